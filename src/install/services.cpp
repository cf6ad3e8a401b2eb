// runit stages, getty services and the display manager (step 12).
#include <fmt/format.h>

#include "install/session.h"
#include "install/steps.h"
#include "install/template_list.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

// Consoles up to this one get a getty: 1 to 3 without a display manager, 2 and 3 with one.
constexpr int kLastConsole = 3;

void write_display_manager(StepContext& ctx) {
  create_dirs(ctx.target_path("etc/sv/qvrdm"));
  install_template(ctx, template_name(TemplateId::QvrdmRun), {}, "etc/sv/qvrdm/run", 0755);

  create_dirs(ctx.target_path("usr/local/sbin"));
  install_template(ctx, template_name(TemplateId::GenerateXorgConf), {},
                   "usr/local/sbin/generate-xorg-conf", 0755);

  // No mode is passed for the PAM file, so a new one gets the default 0666 less the umask, unlike
  // the two executables above.
  create_dirs(ctx.target_path("etc/pam.d"));
  install_template(ctx, template_name(TemplateId::QvrdmPam), {}, "etc/pam.d/qvrdm");

  // The configuration is the administrator's once it exists.
  create_dirs(ctx.target_path("etc/qvrdm"));
  if (!exists(ctx.target_path("etc/qvrdm/config.toml")))
    install_template(ctx, template_name(TemplateId::QvrdmConfig), {}, "etc/qvrdm/config.toml");

  // Only the directories are made here; no pictures are put into them.
  for (const char* time_of_day : {"morning", "afternoon", "evening", "night"})
    create_dirs(ctx.target_path(fmt::format("usr/share/qvrdm/backgrounds/{}", time_of_day)));
}

}  // namespace

// The results of install_template are not looked at: a template that cannot be read costs its own
// file, and the remaining services are still set up.
void setup_services(StepContext& ctx) {
  // The order gives the file names: the first entry becomes etc/runit/1, the third etc/runit/3.
  constexpr TemplateId kStages[] = {TemplateId::RunitStage1, TemplateId::RunitStage2,
                                    TemplateId::RunitStage3};
  for (int stage = 1; stage <= 3; ++stage)
    install_template(ctx, template_name(kStages[stage - 1]), {}, fmt::format("etc/runit/{}", stage),
                     0755);

  // Asked once, so that the choice of consoles and the display manager's files below rest on the
  // same answer.
  const bool display_manager = display_manager_in_use(ctx);
  // The display manager owns the first console.
  for (int tty = display_manager ? 2 : 1; tty <= kLastConsole; ++tty) {
    const std::string dir = fmt::format("etc/sv/getty-tty{}", tty);
    create_dirs(ctx.target_path(dir));
    install_template(ctx, template_name(TemplateId::GettyRun), {{"TTY_NUM", std::to_string(tty)}},
                     dir + "/run", 0755);
  }

  if (display_manager) write_display_manager(ctx);
}

}  // namespace qv
