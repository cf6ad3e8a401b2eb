#include "main/unattended/options.h"

#include "sys/text.h"

namespace qv {

UnattendedOptions read_options(const CommandLine& line, const std::string& default_password,
                               const std::string& data_dir) {
  // The value given or the option table's default; every option read this way has one.
  auto value = [&](std::string_view name) {
    return option_or_default(line, name, data_dir).value_or("");
  };
  UnattendedOptions o;
  o.packages_file = value("--packages-file");
  o.templates_dir = value("--templates-dir");
  o.disk = option_value(line, "--disk");
  o.packages = option_value(line, "--packages");
  o.username = value("--username");
  const std::optional<std::string> password = option_value(line, "--password");
  o.password_file = option_value(line, "--password-file");
  o.password_given = password.has_value();
  o.default_password = !password && !o.password_file;
  o.password = password.value_or(default_password);
  o.hostname = value("--hostname");
  o.timezone = value("--timezone");
  o.locale = value("--locale");
  o.keyboard = value("--keyboard");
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
