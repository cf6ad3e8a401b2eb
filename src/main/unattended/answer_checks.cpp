/*
 * Checks the text of the answers one at a time and stops at the first bad one. check_given_answers
 * goes through the answer file and then the command line, handing each value to check_answer,
 * which picks the rule by the option's name. A bad value in the file is refused even when the
 * command line overrides it.
 */
#include "main/unattended/answer_checks.h"

#include <fmt/format.h>

#include "install/checks/value_checks.h"
#include "main/command_line/option_table.h"
#include "sys/text.h"

namespace qv {

std::expected<void, std::string> check_answer(std::string_view option, const std::string& value,
                                              const std::string& zoneinfo_dir) {
  if (option == "--username") return validate_username(value);
  if (option == "--password") return validate_password(value);
  if (option == "--password-hash") return validate_password_hash(value);
  if (option == "--hostname") return validate_hostname(value);
  if (option == "--timezone") return validate_timezone(value, zoneinfo_dir);
  if (option == "--locale") return validate_locale(value);
  if (option == "--keyboard") return validate_keymap(value);
  if (option == "--ssh-authorized-key") return validate_authorized_key(value);
  // The word is part of the condition, so "text" falls through to the success at the end, while
  // "kiosk" is refused here.
  if (option == "--session" && value != "graphical" && value != "text")
    return std::unexpected(
        fmt::format("Invalid session: {} (graphical or text)", escape_controls(value)));
  if (option == "--after" && value != "poweroff" && value != "reboot" && value != "none")
    return std::unexpected(
        fmt::format("Invalid after-action: {} (poweroff, reboot or none)", escape_controls(value)));
  // Also reached by a name that matches no rule: whether an option exists is not checked here.
  return {};
}

std::expected<void, std::string> check_given_answers(const CommandLine& line,
                                                     const AnswerFile* file,
                                                     const std::string& zoneinfo_dir) {
  if (file != nullptr) {
    for (const Answer& answer : file->answers) {
      // A file's empty path or disk is a line left half written, not a choice.
      const OptionSpec* spec = find_option(answer.option);
      // spec is used without a null check because parse_answers stores only names it found in the
      // option table; answers built another way must keep to that. parse_answers also leaves an
      // empty file name empty instead of joining the directory to it, so it can still be
      // recognised here.
      if (answer.value.empty() && (answer.option == "--disk" || spec->names_file))
        return std::unexpected(fmt::format("{}:{}: Empty value for {}", escape_controls(file->path),
                                           answer.line, answer.option.substr(2)));
      if (auto valid = check_answer(answer.option, answer.value, zoneinfo_dir); !valid)
        return std::unexpected(
            fmt::format("{}:{}: {}", escape_controls(file->path), answer.line, valid.error()));
    }
  }
  // These errors go back unchanged, as a command-line value has no path or line to name.
  for (const auto& [option, value] : line.values)
    if (auto valid = check_answer(option, value, zoneinfo_dir); !valid) return valid;
  return {};
}

}  // namespace qv
