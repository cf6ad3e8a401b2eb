/*
 * Picks the run mode from the raw arguments, parsing them strictly only when --unattended is among
 * them.
 */
#include "main/command_line/run_mode.h"

#include <algorithm>
#include <string_view>

#include "main/command_line/command_line.h"

namespace qv {

bool wants_unattended(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--unattended") != args.end();
}

RunMode choose_mode(const std::vector<std::string>& args) {
  if (wants_unattended(args)) {
    auto line = parse_command_line(args);
    if (line && line->help) return RunMode::Help;
    if (line && line->version) return RunMode::Version;
    return RunMode::Unattended;
  }
  auto has_word = [&](std::string_view word) {
    // The size test keeps begin() + 1 within range when args is empty, and the search skips the
    // program name.
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), word) != args.end();
  };
  if (has_word("--help") || has_word("-h")) return RunMode::Help;
  if (has_word("--version")) return RunMode::Version;
  return RunMode::Wizard;
}

}  // namespace qv
