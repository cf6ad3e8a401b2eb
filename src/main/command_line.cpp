#include "main/command_line.h"

#include <algorithm>

#include <fmt/format.h>

#include "sys/text.h"

namespace qv {
namespace {

bool listed(const std::vector<std::string>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// "--disk=/dev/sdb" is "--disk" with a value; "--disk" alone has none.
std::string_view name_part(std::string_view arg) {
  return arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg;
}

// One of the installer's own options, in either form: never a value of another option.
bool is_own_option(std::string_view arg) {
  const std::string_view name = name_part(arg);
  return listed(kValueOptions, name) || listed(kFlagOptions, name);
}

std::unexpected<std::string> refused(std::string_view what, std::string_view arg) {
  return std::unexpected(fmt::format("{}: {}", what, escape_controls(arg)));
}

void set_flag(CommandLine& line, std::string_view flag) {
  if (flag == "--dry-run") line.dry_run = true;
  if (flag == "--help" || flag == "-h") line.help = true;
  if (flag == "--version") line.version = true;
}

}  // namespace

const std::vector<std::string> kValueOptions = {"--disk",          "--packages", "--packages-file",
                                                "--templates-dir", "--username", "--password",
                                                "--password-file", "--hostname", "--timezone",
                                                "--locale",        "--keyboard"};

const std::vector<std::string> kFlagOptions = {"--unattended", "--dry-run", "--help", "-h",
                                               "--version"};

std::expected<CommandLine, std::string> parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string_view name = name_part(arg);
    const bool attached = name.size() < arg.size();
    if (listed(kFlagOptions, name)) {
      if (attached) return std::unexpected(fmt::format("Option {} takes no value", name));
      set_flag(line, name);
      continue;
    }
    if (!listed(kValueOptions, name)) {
      if (arg.starts_with("-")) return refused("Unknown option", arg);
      return refused("Unexpected argument", arg);
    }
    std::string value;
    if (attached) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size() && !is_own_option(args[i + 1])) {
      value = args[++i];
    } else {
      return std::unexpected(fmt::format("Missing value for {}", name));
    }
    const bool seen = std::any_of(line.values.begin(), line.values.end(),
                                  [&](const auto& given) { return given.first == name; });
    if (!seen) line.values.emplace_back(std::string(name), std::move(value));
  }
  return line;
}

std::optional<std::string> option_value(const CommandLine& line, std::string_view name) {
  for (const auto& [option, value] : line.values)
    if (option == name) return value;
  return std::nullopt;
}

}  // namespace qv
