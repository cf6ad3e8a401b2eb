#include "main/unattended/options.h"

#include <algorithm>

#include <fmt/format.h>

#include "sys/paths.h"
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
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), word) != args.end();
  };
  if (has_word("--help") || has_word("-h")) return RunMode::Help;
  if (has_word("--version")) return RunMode::Version;
  return RunMode::Wizard;
}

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

UnattendedOptions read_options(const CommandLine& line, const std::string& default_password,
                               const std::string& data_dir) {
  auto value = [&](const char* name, const char* fallback) {
    return option_value(line, name).value_or(fallback);
  };
  UnattendedOptions o;
  o.packages_file =
      option_value(line, "--packages-file").value_or(join_path(data_dir, "packages.yaml"));
  o.templates_dir =
      option_value(line, "--templates-dir").value_or(join_path(data_dir, "templates"));
  o.disk = option_value(line, "--disk");
  o.packages = option_value(line, "--packages");
  o.username = value("--username", "user");
  const std::optional<std::string> password = option_value(line, "--password");
  o.password_file = option_value(line, "--password-file");
  o.password_given = password.has_value();
  o.default_password = !password && !o.password_file;
  o.password = password.value_or(default_password);
  o.hostname = value("--hostname", "quenvora");
  o.timezone = value("--timezone", "UTC");
  o.locale = value("--locale", "en_US.UTF-8");
  o.keyboard = value("--keyboard", "us");
  o.dry_run = line.dry_run;
  return o;
}

std::vector<std::string> split_package_list(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string_view piece = std::string_view(text).substr(start, comma - start);
    names.emplace_back(trim(piece));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

}  // namespace qv
