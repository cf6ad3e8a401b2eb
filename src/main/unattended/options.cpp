#include "main/unattended/options.h"

#include "install/install_defaults.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace qv {

UnattendedOptions read_options(const CommandLine& line, const std::string& default_password,
                               const std::string& data_dir) {
  auto value = [&](const char* name, std::string_view fallback) {
    return option_value(line, name).value_or(std::string(fallback));
  };
  UnattendedOptions o;
  o.packages_file =
      option_value(line, "--packages-file").value_or(join_path(data_dir, "packages.yaml"));
  o.templates_dir =
      option_value(line, "--templates-dir").value_or(join_path(data_dir, "templates"));
  o.disk = option_value(line, "--disk");
  o.packages = option_value(line, "--packages");
  o.username = value("--username", kInstallDefaults.username);
  const std::optional<std::string> password = option_value(line, "--password");
  o.password_file = option_value(line, "--password-file");
  o.password_given = password.has_value();
  o.default_password = !password && !o.password_file;
  o.password = password.value_or(default_password);
  o.hostname = value("--hostname", kInstallDefaults.hostname);
  o.timezone = value("--timezone", kInstallDefaults.timezone);
  o.locale = value("--locale", kInstallDefaults.locale);
  o.keyboard = value("--keyboard", kInstallDefaults.keymap);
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
