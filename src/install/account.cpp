// Privileges (end of step 7) and the account databases (start of step 11).
#include "install/account_ids.h"
#include "install/password_hash.h"
#include "install/steps.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

constexpr std::string_view kWheelRule = "%wheel ALL=(ALL) ALL\n";

void chown_root(StepContext& ctx, const std::string& path) {
  (void)ctx.run().run_status({"chown", "root:root", path});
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

void create_user_account(StepContext& ctx) {
  const std::string& user = ctx.config.username;
  if (!install_template(ctx, "etc-passwd.conf",
                        {{"USERNAME", user}, {"UID", kUserId}, {"GID", kGroupId}}, "etc/passwd"))
    ctx.essential_failed("Writing etc/passwd failed");

  install_template(ctx, "etc-group.conf", {{"USERNAME", user}, {"GID", kGroupId}}, "etc/group");

  // Hashed even when the shadow template turns out to be missing.
  const std::string hash =
      hash_password(ctx.run(), ctx.config.password, ctx.live_path("/dev/urandom"));
  // Created private, so the hash is never readable by others, not even for a moment.
  if (!install_template(ctx, "etc-shadow.conf", {{"USERNAME", user}, {"PASSWORD_HASH", hash}},
                        "etc/shadow", 0600, 0600))
    ctx.essential_failed("Writing etc/shadow failed");

  install_template(ctx, "etc-nsswitch.conf", {}, "etc/nsswitch.conf");
}

}  // namespace qv
