// sudo, its rules and the X server's set-user-ID bit (end of step 7).
#include "install/steps.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

constexpr std::string_view kWheelRule = "%wheel ALL=(ALL) ALL\n";

void chown_root(StepContext& ctx, const std::string& path) {
  (void)ctx.runner().run_status({"chown", "root:root", path});
}

// The owner goes first so that the set-user-ID bit is the last thing written.
void make_setuid_root(StepContext& ctx, std::string_view rel) {
  const std::string path = ctx.target_path(rel);
  if (!exists(path)) return;
  chown_root(ctx, path);
  set_mode(path, 04755);
}

}  // namespace

void set_privileges(StepContext& ctx) {
  make_setuid_root(ctx, "usr/bin/sudo");

  const std::string sudoers = ctx.target_path("etc/sudoers");
  if (exists(sudoers)) {
    chown_root(ctx, sudoers);
    set_mode(sudoers, 0440);
  }

  create_dirs(ctx.target_path("etc/sudoers.d"));
  const std::string wheel = ctx.target_path("etc/sudoers.d/wheel");
  write_file(wheel, kWheelRule);
  set_mode(wheel, 0440);
  chown_root(ctx, wheel);

  make_setuid_root(ctx, "usr/bin/Xorg");
}

}  // namespace qv
