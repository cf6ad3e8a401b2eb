#include "main/unattended/options.h"

#include <algorithm>

#include "sys/paths.h"
#include "sys/text.h"

namespace qv {

std::optional<std::string> option_value(const std::vector<std::string>& args,
                                        const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  return *std::next(it);
}

bool wants_unattended(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--unattended") != args.end();
}

const std::vector<std::string> kValueOptions = {"--disk",          "--packages", "--packages-file",
                                                "--templates-dir", "--username", "--password",
                                                "--password-file", "--hostname", "--timezone",
                                                "--locale",        "--keyboard"};

bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != flag) continue;
    // After a value option the word is that option's value (option_value takes it unchanged).
    const bool is_value =
        std::find(kValueOptions.begin(), kValueOptions.end(), args[i - 1]) != kValueOptions.end();
    if (!is_value) return true;
  }
  return false;
}

UnattendedOptions read_options(const std::vector<std::string>& args,
                               const std::string& default_password, const std::string& data_dir) {
  auto value = [&](const char* name, const char* fallback) {
    return option_value(args, name).value_or(fallback);
  };
  UnattendedOptions o;
  o.packages_file =
      option_value(args, "--packages-file").value_or(join_path(data_dir, "packages.yaml"));
  o.templates_dir =
      option_value(args, "--templates-dir").value_or(join_path(data_dir, "templates"));
  o.disk = option_value(args, "--disk");
  o.packages = option_value(args, "--packages");
  o.username = value("--username", "user");
  const std::optional<std::string> password = option_value(args, "--password");
  o.password_file = option_value(args, "--password-file");
  o.default_password = !password && !o.password_file;
  o.password = password.value_or(default_password);
  o.hostname = value("--hostname", "quenvora");
  o.timezone = value("--timezone", "UTC");
  o.locale = value("--locale", "en_US.UTF-8");
  o.keyboard = value("--keyboard", "us");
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
