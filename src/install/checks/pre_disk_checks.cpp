#include "install/checks/pre_disk_checks.h"

#include <fmt/format.h>

#include "install/checks/template_list.h"
#include "install/checks/value_checks.h"
#include "install/keyboards.h"

namespace qv {

std::expected<void, std::string> check_answers(const InstallConfig& config, const Host& live) {
  if (auto valid = validate_install_values(config, live.path("/usr/share/zoneinfo"),
                                           read_live_languages(live.root));
      !valid)
    return valid;
  // The console and the desktop get one layout: a row of the keyboard table.
  auto keyboard = find_keyboard(config.answers.keymap);
  if (!keyboard) return std::unexpected(keyboard.error());
  if (keyboard->x_layout != config.answers.x_layout ||
      keyboard->x_variant != config.answers.x_variant)
    return std::unexpected(
        fmt::format("The X layout {} is not the console keymap {}",
                    x_keyboard_name({config.answers.x_layout, config.answers.x_variant, ""}),
                    config.answers.keymap));
  // A template missing from the directory would leave the new system without runit stages or
  // gettys, and the engine only warns about it.
  return check_templates(config.answers.templates_dir,
                         live_template_needs(config.answers.session, live));
}

std::expected<void, std::string> check_disk_choice(const CandidateDisk& disk) {
  if (!disk.eligible())
    return std::unexpected(fmt::format("Disk not eligible: {}", refusal_sentence(disk)));
  return {};
}

std::expected<void, std::string> check_before_disk(const InstallConfig& config,
                                                   const CandidateDisk& disk, const Host& live) {
  if (auto answers = check_answers(config, live); !answers) return answers;
  return check_disk_choice(disk);
}

}  // namespace qv
