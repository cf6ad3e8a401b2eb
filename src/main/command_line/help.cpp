#include "main/command_line/help.h"

#include <string_view>

#include <fmt/format.h>

#include "log/log.h"
#include "main/command_line/option_table.h"

namespace qv {
namespace {

// A value option: its name and value, what it is, and its default on the line below.
constexpr std::size_t kValueColumn = 26;
// The modes and the options without a value: name, then what it does.
constexpr std::size_t kFlagColumn = 28;

// The help's lines after the first stand under its first; a name too long for its column gets a
// line of its own.
std::string indented(std::string_view left, std::string_view help, std::size_t column) {
  std::string text;
  if (left.size() >= column) {
    text += fmt::format("  {}\n", left);
    left = "";
  }
  for (std::size_t start = 0;;) {
    const std::size_t end = help.find('\n', start);
    text += fmt::format("  {:<{}}{}\n", start == 0 ? left : "", column,
                        help.substr(start, end - start));
    if (end == std::string_view::npos) return text;
    start = end + 1;
  }
}

std::string option_lines(OptionGroup group, const std::string& data_dir) {
  std::string text;
  for (const OptionSpec& o : option_table()) {
    if (o.group != group) continue;
    if (o.takes_value()) {
      text += indented(fmt::format("{} {}", o.name, o.value_name), o.help, kValueColumn);
      text += indented("", fmt::format("(default: {})", shown_default(o, data_dir)), kValueColumn);
    } else {
      const std::string left =
          o.alias.empty() ? std::string(o.name) : fmt::format("{}, {}", o.alias, o.name);
      text += indented(left, o.help, kFlagColumn);
    }
  }
  return text;
}

}  // namespace

std::string help_text(const std::string& data_dir) {
  return fmt::format(
      "Usage: quenvora-installer [--unattended [--dry-run] [OPTION VALUE]...]\n"
      "       quenvora-installer --help | --version\n"
      "\n"
      "Installs Quenvora from the running live system onto a local disk. The disk is erased.\n"
      "\n"
      "Modes:\n"
      "  without --unattended        the graphical wizard; other arguments are ignored\n"
      "{}"
      "\n"
      "Options of the unattended mode. A value is the next argument, or follows \"=\" as in\n"
      "--disk=/dev/sdb. An unknown option, a stray argument, or a value that is missing or is\n"
      "itself one of these options is an error, and nothing is done:\n"
      "{}"
      "\n"
      "Other options:\n"
      "{}"
      "\n"
      "Exit status: 0 when the installation succeeded (or a dry run found nothing to stop a real\n"
      "run), 1 otherwise.\n"
      "Log: every line is echoed to standard error and appended to {}.\n",
      option_lines(OptionGroup::Mode, data_dir), option_lines(OptionGroup::Unattended, data_dir),
      option_lines(OptionGroup::Other, data_dir), kLogFile);
}

std::string version_text() { return fmt::format("quenvora-installer {}\n", QV_VERSION); }

}  // namespace qv
