/*
 * Walks the arguments once, left to right, and returns at the first one it can't accept, so an
 * error never comes with a partly filled result. The option table decides whether a name sets a
 * flag or needs a value. Defaults stay out of the parsed result: they are looked up afterwards,
 * when a value is asked for.
 */
#include "main/command_line.h"

#include <algorithm>

#include <fmt/format.h>

#include "main/option_table.h"
#include "sys/text.h"

namespace qv {
namespace {

// "--disk=/dev/sdb" is "--disk" with a value; "--disk" alone has none.
std::string_view name_part(std::string_view arg) {
  // Cuts at the first "=" and only after "--": "--disk=a=b" gives "--disk", while "-h=x" stays
  // whole.
  return arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg;
}

// One of the installer's own options, in either form: never a value of another option.
bool is_own_option(std::string_view arg) { return find_option(name_part(arg)) != nullptr; }

std::unexpected<std::string> refused(std::string_view what, std::string_view arg) {
  return std::unexpected(fmt::format("{}: {}", what, escape_controls(arg)));
}

void set_flag(CommandLine& line, std::string_view flag) {
  if (flag == "--dry-run") line.dry_run = true;
  if (flag == "--help") line.help = true;
  if (flag == "--version") line.version = true;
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
      // Passes the table's name, not the typed one, so an alias sets the same flag.
      set_flag(line, option->name);
      continue;
    }
    std::string value;
    if (attached) {
      // The 1 skips the "=" itself; "--disk=" gives an empty value, which still counts as given.
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size() && !is_own_option(args[i + 1])) {
      // Steps over the value, or the loop would read it next as an argument.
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

std::optional<std::string> option_or_default(const CommandLine& line, std::string_view name,
                                             const std::string& data_dir) {
  if (auto given = option_value(line, name)) return given;
  return default_value(name, data_dir);
}

}  // namespace qv
