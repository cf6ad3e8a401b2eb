// The account databases: passwd, group, shadow with the hashed password, nsswitch (step 11).
#include "install/checks/template_list.h"
#include "install/steps.h"
#include "install/steps/account_ids.h"
#include "install/steps/password_hash.h"
#include "log/log.h"
#include "sys/text.h"

namespace qv {

std::string expire_password(std::string_view shadow, std::string_view user) {
  std::string out;
  for (std::string_view line : split_lines(shadow)) {
    // name:hash:last change:...; a last change of 0 makes the first log-in ask for a new one.
    const std::size_t first = line.find(':');
    const std::size_t second = first == line.npos ? first : line.find(':', first + 1);
    if (second != line.npos && line.substr(0, first) == user) {
      const std::size_t third = line.find(':', second + 1);
      out += line.substr(0, second + 1);
      out += '0';
      if (third != line.npos) out += line.substr(third);
    } else {
      out += line;
    }
    out += '\n';
  }
  if (!shadow.empty() && shadow.back() != '\n') out.pop_back();
  return out;
}

void create_user_account(StepContext& ctx) {
  const std::string& user = ctx.config.answers.username;
  if (!install_template(ctx, template_name(TemplateId::EtcPasswd),
                        {{"USERNAME", user}, {"UID", kUserId}, {"GID", kGroupId}}, "etc/passwd"))
    ctx.essential_failed("Writing etc/passwd failed");

  install_template(ctx, template_name(TemplateId::EtcGroup),
                   {{"USERNAME", user}, {"GID", kGroupId}}, "etc/group");

  // Hashed even when the shadow template turns out to be missing. A hash given instead of the
  // password (checked for its form) is written as it is.
  const std::string hash =
      ctx.config.answers.password_source == PasswordSource::Hash
          ? ctx.config.answers.password_hash
          : hash_password(ctx.runner(), ctx.config.answers.password, ctx.live_path("/dev/urandom"));
  // A locked account nobody can log in to is no installed system.
  if (hash == kLockedHash) ctx.essential_failed("Hashing the password failed");

  auto shadow =
      render_template(ctx.config.answers.templates_dir, template_name(TemplateId::EtcShadow),
                      {{"USERNAME", user}, {"PASSWORD_HASH", hash}});
  if (!shadow) log_message("WARN", escape_controls(shadow.error()));
  std::string text = shadow ? std::move(*shadow) : std::string();
  if (shadow && ctx.config.answers.password_expired()) text = expire_password(text, user);
  // Created private, so the hash is never readable by others, not even for a moment.
  if (!shadow || !ctx.write_target("etc/shadow", text, 0600, 0600))
    ctx.essential_failed("Writing etc/shadow failed");

  install_template(ctx, template_name(TemplateId::EtcNsswitch), {}, "etc/nsswitch.conf");
}

}  // namespace qv
