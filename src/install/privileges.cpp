// sudo, its rules and the X server's set-user-ID bit (end of step 7).
#include "install/steps.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

constexpr std::string_view kWheelRule = "%wheel ALL=(ALL) ALL\n";

void chown_root(StepContext& ctx, const std::string& path) {
  (void)ctx.runner().run_status({"chown", "root:root", path});
}

// A regular file itself, not a link: chown and chmod follow links, and a copied link may name a
// file of the live system.
bool is_plain_file(const std::string& path) { return !is_link(path) && is_regular_file(path); }

// The owner goes first so that the set-user-ID bit is the last thing written.
void make_setuid_root(StepContext& ctx, std::string_view rel) {
  const std::string path = ctx.target_path(rel);
  if (!is_plain_file(path)) return;
  chown_root(ctx, path);
  set_mode(path, 04755);
}

}  // namespace

void set_privileges(StepContext& ctx) {
  make_setuid_root(ctx, "usr/bin/sudo");

  const std::string sudoers = ctx.target_path("etc/sudoers");
  if (is_plain_file(sudoers)) {
    chown_root(ctx, sudoers);
    set_mode(sudoers, 0440);
  }

  create_dirs(ctx.target_path("etc/sudoers.d"));
  // The rule goes in with its final mode; chown only once it is known to be this file.
  if (ctx.write_target("etc/sudoers.d/wheel", kWheelRule, 0440, 0440))
    chown_root(ctx, ctx.target_path("etc/sudoers.d/wheel"));

  make_setuid_root(ctx, "usr/bin/Xorg");
}

}  // namespace qv
