// The account databases: passwd, group, shadow with the hashed password, nsswitch (step 11).
#include "install/account_ids.h"
#include "install/password_hash.h"
#include "install/steps.h"

namespace qv {

void create_user_account(StepContext& ctx) {
  const std::string& user = ctx.config.username;
  if (!install_template(ctx, "etc-passwd.conf",
                        {{"USERNAME", user}, {"UID", kUserId}, {"GID", kGroupId}}, "etc/passwd"))
    ctx.essential_failed("Writing etc/passwd failed");

  install_template(ctx, "etc-group.conf", {{"USERNAME", user}, {"GID", kGroupId}}, "etc/group");

  // Hashed even when the shadow template turns out to be missing.
  const std::string hash =
      hash_password(ctx.runner(), ctx.config.password, ctx.live_path("/dev/urandom"));
  // Created private, so the hash is never readable by others, not even for a moment.
  if (!install_template(ctx, "etc-shadow.conf", {{"USERNAME", user}, {"PASSWORD_HASH", hash}},
                        "etc/shadow", 0600, 0600))
    ctx.essential_failed("Writing etc/shadow failed");

  install_template(ctx, "etc-nsswitch.conf", {}, "etc/nsswitch.conf");
}

}  // namespace qv
