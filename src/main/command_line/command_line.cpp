#include "main/command_line/command_line.h"

#include <algorithm>

#include <fmt/format.h>

#include "main/command_line/option_table.h"
#include "sys/text.h"

namespace qv {
namespace {

// "--disk=/dev/sdb" is "--disk" with a value; "--disk" alone has none.
std::string_view name_part(std::string_view arg) {
  return arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg;
}

// One of the installer's own options, in either form: never a value of another option.
bool is_own_option(std::string_view arg) { return find_option(name_part(arg)) != nullptr; }

std::unexpected<std::string> refused(std::string_view what, std::string_view arg) {
  return std::unexpected(fmt::format("{}: {}", what, escape_controls(arg)));
}

// The password's values are never shown.
std::string given_twice(std::string_view name, std::string_view first, std::string_view second) {
  if (name == "--password") return fmt::format("Option {} given twice with different values", name);
  return fmt::format("Option {} given twice with different values: {} and {}", name,
                     escape_controls(first), escape_controls(second));
}

void set_flag(CommandLine& line, std::string_view flag) {
  if (flag == "--dry-run") line.dry_run = true;
  if (flag == "--help") line.help = true;
  if (flag == "--version") line.version = true;
  if (flag == "--at-boot") line.at_boot = true;
}

}  // namespace

std::expected<CommandLine, std::string> parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string_view name = name_part(arg);
    const bool attached = name.size() < arg.size();
    const OptionSpec* option = find_option(name);
    if (option == nullptr) {
      if (arg.starts_with("-")) return refused("Unknown option", arg);
      return refused("Unexpected argument", arg);
    }
    if (!option->takes_value()) {
      if (attached) return std::unexpected(fmt::format("Option {} takes no value", name));
      set_flag(line, option->name);
      continue;
    }
    std::string value;
    if (attached) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size() && !is_own_option(args[i + 1])) {
      value = args[++i];
    } else {
      return std::unexpected(fmt::format("Missing value for {}", name));
    }
    const auto given = std::find_if(line.values.begin(), line.values.end(),
                                    [&](const auto& v) { return v.first == name; });
    if (given == line.values.end()) {
      line.values.emplace_back(std::string(name), std::move(value));
    } else if (given->second != value) {
      // A wrapper that appends the user's option to its own expects the last to win, a reader
      // of the first-wins rule the first: neither may pick the disk that gets erased.
      return std::unexpected(given_twice(name, given->second, value));
    }
  }
  return line;
}

std::optional<std::string> option_value(const CommandLine& line, std::string_view name) {
  for (const auto& [option, value] : line.values)
    if (option == name) return value;
  return std::nullopt;
}

std::optional<std::string> option_or_default(const CommandLine& line, std::string_view name,
                                             const std::string& data_dir) {
  if (auto given = option_value(line, name)) return given;
  return default_value(name, data_dir);
}

}  // namespace qv
