// sudo, its rules and the X server's set-user-ID bit (end of step 7).
#include "install/steps.h"
#include "sys/beneath.h"

namespace qv {
namespace {

// The installer's own sudoers: root may do anything, and the rules in sudoers.d (the wheel rule
// below) apply. The live system's file is never carried over: live media often let their user run
// everything without a password. A user's PATH has no sbin directory, so sudo searches its own
// fixed one: "sudo poweroff" finds /usr/sbin/poweroff, and nothing the user put on PATH runs as
// root by a system command's name.
constexpr std::string_view kSudoers =
    "Defaults secure_path=\"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\"\n"
    "root ALL=(ALL:ALL) ALL\n"
    "@includedir /etc/sudoers.d\n";
constexpr std::string_view kWheelRule = "%wheel ALL=(ALL) ALL\n";

void chown_root(StepContext& ctx, const std::string& path) {
  (void)ctx.runner().run_status({"chown", "root:root", path});
}

// The owner goes first so that the set-user-ID bit is the last thing written. Only a regular file
// itself, with no link on the way: chown and chmod follow links, and a copied link may name a file
// of the live system.
void make_setuid_root(StepContext& ctx, std::string_view rel) {
  if (!is_plain_file_beneath(ctx.env.target, rel)) return;
  chown_root(ctx, ctx.target_path(rel));
  set_mode_beneath(ctx.env.target, rel, 04755);
}

// A rule file with its final mode from the start; chown only once it is known to be this file.
void write_rules(StepContext& ctx, std::string_view rel, std::string_view text) {
  if (ctx.write_target(rel, text, 0440, 0440)) chown_root(ctx, ctx.target_path(rel));
}

}  // namespace

void set_privileges(StepContext& ctx) {
  make_setuid_root(ctx, "usr/bin/sudo");
  ctx.create_target_dirs("etc/sudoers.d");
  write_rules(ctx, "etc/sudoers", kSudoers);
  write_rules(ctx, "etc/sudoers.d/wheel", kWheelRule);
  make_setuid_root(ctx, "usr/bin/Xorg");
}

}  // namespace qv
