// The user's home and Openbox desktop (rest of step 11).
#include <fmt/format.h>

#include "install/account_ids.h"
#include "install/openbox_rc.h"
#include "install/session.h"
#include "install/steps.h"
#include "install/template_list.h"
#include "log/log.h"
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

// Builds the whole profile as one string before the single write. If the base template cannot be
// read, the error is logged as a warning and the function returns without writing a .bash_profile;
// the caller carries on with the other files.
void write_login_profile(StepContext& ctx, const std::string& home_rel) {
  auto profile = read_template(ctx.config.templates_dir, template_name(TemplateId::BashProfile));
  if (!profile) {
    log_message("WARN", escape_controls(profile.error()));
    return;
  }
  std::string text = std::move(*profile);
  if (starts_x_from_login_shell(ctx)) {
    // Without this part the profile still logs in, it just does not start X.
    if (auto startx =
            read_template(ctx.config.templates_dir, template_name(TemplateId::BashProfileStartx)))
      text += *startx;
  }
  text += "\n";
  ctx.write_target(home_rel + "/.bash_profile", text);
}

// Derives the user's rc.xml and environment from the target's own system-wide Openbox files, so
// those must already be in the target when this runs. The menu and autostart come from templates
// and are installed even when etc/xdg/openbox is absent.
void write_openbox_config(StepContext& ctx, const std::string& home_rel) {
  const std::string dir_rel = home_rel + "/.config/openbox";
  create_dirs(ctx.target_path(dir_rel));
  if (exists(ctx.target_path("etc/xdg/openbox"))) {
    const std::string rc = ctx.target_path("etc/xdg/openbox/rc.xml");
    if (exists(rc)) {
      auto text = read_file(rc);
      // Text that cannot be read or is not valid UTF-8 never reaches the editor; the user then
      // gets no rc.xml from here.
      if (text && is_valid_utf8(*text))
        ctx.write_target(dir_rel + "/rc.xml", edit_openbox_rc(std::move(*text)));
    }
    const std::string environment = ctx.target_path("etc/xdg/openbox/environment");
    if (exists(environment)) ctx.copy_to_target(environment, dir_rel + "/environment");
  }
  install_template(ctx, template_name(TemplateId::OpenboxMenu), {}, dir_rel + "/menu.xml");
  install_template(ctx, template_name(TemplateId::OpenboxAutostart), {}, dir_rel + "/autostart",
                   0755);
}

}  // namespace

// Everything below the home is written first and handed to the user by the recursive chown at the
// end, so a file added after that call would keep the installer's ownership. home_rel is relative
// to the target, as write_target and install_template take it; home is the resolved path for
// create_dirs and chown.
void configure_user_desktop(StepContext& ctx) {
  const std::string home_rel = "home/" + ctx.config.username;
  const std::string home = ctx.target_path(home_rel);
  for (const char* dir : {"/.config", "/.local/share", "/.cache"}) create_dirs(home + dir);

  write_login_profile(ctx, home_rel);
  install_template(ctx, template_name(TemplateId::Xinitrc), {}, home_rel + "/.xinitrc", 0755);
  write_openbox_config(ctx, home_rel);

  create_dirs(home + "/.config/tint2");
  install_template(ctx, template_name(TemplateId::Tint2rc), {},
                   home_rel + "/.config/tint2/tint2rc");

  create_dirs(ctx.target_path("usr/share/applications"));
  // This entry lies outside the home, so the final chown does not touch it.
  ctx.write_target("usr/share/applications/xterm.desktop", kXtermDesktopEntry);

  create_dirs(home + "/.config/picom");
  install_template(ctx, template_name(TemplateId::Picom), {},
                   home_rel + "/.config/picom/picom.conf");

  // Optional: the dock settings come from the live system, and without them neither the file nor
  // its directory is created.
  const std::string dock = ctx.live_path("/etc/vodovev/dock.toml");
  if (exists(dock)) {
    create_dirs(home + "/.config/vodovev");
    ctx.copy_to_target(dock, home_rel + "/.config/vodovev/dock.toml");
  }

  (void)ctx.runner().run_status({"chown", "-R", fmt::format("{}:{}", kUserId, kGroupId), home});
}

}  // namespace qv
