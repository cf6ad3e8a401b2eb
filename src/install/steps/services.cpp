// runit stages, getty services and the display manager (step 12).
#include <fmt/format.h>

#include "install/checks/template_list.h"
#include "install/steps.h"
#include "install/steps/session.h"

namespace qv {
namespace {

constexpr int kLastConsole = 3;

void write_display_manager(StepContext& ctx) {
  ctx.create_target_dirs("etc/sv/qvrdm");
  install_template(ctx, template_name(TemplateId::QvrdmRun), {}, "etc/sv/qvrdm/run", 0755);

  ctx.create_target_dirs("etc/pam.d");
  install_template(ctx, template_name(TemplateId::QvrdmPam), {}, "etc/pam.d/qvrdm");

  // The configuration is the administrator's once it exists.
  ctx.create_target_dirs("etc/qvrdm");
  if (!ctx.target_exists("etc/qvrdm/config.toml"))
    install_template(ctx, template_name(TemplateId::QvrdmConfig), {}, "etc/qvrdm/config.toml");

  for (const char* time_of_day : {"morning", "afternoon", "evening", "night"})
    ctx.create_target_dirs(fmt::format("usr/share/qvrdm/backgrounds/{}", time_of_day));
}

}  // namespace

void setup_services(StepContext& ctx) {
  constexpr TemplateId kStages[] = {TemplateId::RunitStage1, TemplateId::RunitStage2,
                                    TemplateId::RunitStage3};
  for (int stage = 1; stage <= 3; ++stage)
    install_template(ctx, template_name(kStages[stage - 1]), {}, fmt::format("etc/runit/{}", stage),
                     0755);

  const bool display_manager = display_manager_in_use(ctx);
  // The display manager owns the first console.
  for (int tty = display_manager ? 2 : 1; tty <= kLastConsole; ++tty) {
    const std::string dir = fmt::format("etc/sv/getty-tty{}", tty);
    ctx.create_target_dirs(dir);
    install_template(ctx, template_name(TemplateId::GettyRun), {{"TTY_NUM", std::to_string(tty)}},
                     dir + "/run", 0755);
  }

  // The X configuration is this machine's: written at every boot (runit stage 1) and at every
  // start of the display manager, never copied from the live medium.
  if (is_graphical(ctx.config)) {
    ctx.create_target_dirs("usr/local/sbin");
    install_template(ctx, template_name(TemplateId::GenerateXorgConf), {},
                     "usr/local/sbin/generate-xorg-conf", 0755);
  }
  if (display_manager) write_display_manager(ctx);
}

}  // namespace qv
