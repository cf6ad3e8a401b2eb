// The user's home and Openbox desktop (rest of step 11).
#include <sys/stat.h>

#include <fmt/format.h>

#include "install/checks/template_list.h"
#include "install/steps.h"
#include "install/steps/account_ids.h"
#include "install/steps/openbox_rc.h"
#include "install/steps/session.h"
#include "log/log.h"
#include "sys/beneath.h"
#include "sys/file_ops.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::string_view kXtermDesktopEntry =
    "[Desktop Entry]\n"
    "Name=Terminal\n"
    "Comment=X11 Terminal Emulator\n"
    "Exec=xterm\n"
    "Icon=utilities-terminal\n"
    "Terminal=false\n"
    "Type=Application\n"
    "Categories=System;TerminalEmulator;\n";

void write_login_profile(StepContext& ctx, const std::string& home_rel) {
  auto profile =
      read_template(ctx.config.answers.templates_dir, template_name(TemplateId::BashProfile));
  if (!profile) {
    log_message("WARN", escape_controls(profile.error()));
    return;
  }
  std::string text = std::move(*profile);
  if (starts_x_from_login_shell(ctx)) {
    // Without this part the profile still logs in, it just does not start X.
    if (auto startx = read_template(ctx.config.answers.templates_dir,
                                    template_name(TemplateId::BashProfileStartx)))
      text += *startx;
  }
  text += "\n";
  ctx.write_target(home_rel + "/.bash_profile", text);
}

// A system file the user gets a copy of: a regular file (never through a link, which could name
// any file of the live system) that every user may read anyway.
std::optional<FileContents> readable_system_file(StepContext& ctx, std::string_view rel) {
  auto file = read_file_beneath(ctx.env.target, rel);
  if (!file || (file->mode & S_IROTH) == 0) return std::nullopt;
  return std::move(*file);
}

void write_openbox_config(StepContext& ctx, const std::string& home_rel) {
  const std::string dir_rel = home_rel + "/.config/openbox";
  ctx.create_target_dirs(dir_rel);
  if (auto rc = readable_system_file(ctx, "etc/xdg/openbox/rc.xml"); rc && is_valid_utf8(rc->text))
    ctx.write_target(dir_rel + "/rc.xml", edit_openbox_rc(std::move(rc->text)));
  if (auto environment = readable_system_file(ctx, "etc/xdg/openbox/environment"))
    ctx.write_target(dir_rel + "/environment", environment->text, 0600, environment->mode);
  install_template(ctx, template_name(TemplateId::OpenboxMenu), {}, dir_rel + "/menu.xml");
  install_template(ctx, template_name(TemplateId::OpenboxAutostart), {}, dir_rel + "/autostart",
                   0755);
}

}  // namespace

void configure_user_desktop(StepContext& ctx) {
  const std::string home_rel = "home/" + ctx.config.answers.username;
  const std::string home = ctx.target_path(home_rel);
  for (const char* dir : {"/.config", "/.local/share", "/.cache"})
    ctx.create_target_dirs(home_rel + dir);

  write_login_profile(ctx, home_rel);
  install_template(ctx, template_name(TemplateId::Xinitrc), {}, home_rel + "/.xinitrc", 0755);
  write_openbox_config(ctx, home_rel);

  ctx.create_target_dirs(home_rel + "/.config/tint2");
  install_template(ctx, template_name(TemplateId::Tint2rc), {},
                   home_rel + "/.config/tint2/tint2rc");

  ctx.create_target_dirs("usr/share/applications");
  ctx.write_target("usr/share/applications/xterm.desktop", kXtermDesktopEntry);

  ctx.create_target_dirs(home_rel + "/.config/picom");
  install_template(ctx, template_name(TemplateId::Picom), {},
                   home_rel + "/.config/picom/picom.conf");

  const std::string dock = ctx.live_path("/etc/vodovev/dock.toml");
  if (exists(dock)) {
    ctx.create_target_dirs(home_rel + "/.config/vodovev");
    ctx.copy_to_target(dock, home_rel + "/.config/vodovev/dock.toml");
  }

  (void)ctx.runner().run_status({"chown", "-R", fmt::format("{}:{}", kUserId, kGroupId), home});
}

}  // namespace qv
