#pragma once
// The unattended run's answers: the command line's values with the defaults of every option that
// was not given.
#include <optional>
#include <string>
#include <vector>

#include "main/command_line.h"

namespace qv {

struct UnattendedOptions {
  std::string packages_file;
  std::string templates_dir;
  std::optional<std::string> disk;
  std::optional<std::string> packages;
  std::string username;
  std::string password;                      // --password, or the default when none is given
  std::optional<std::string> password_file;  // --password-file: the password is its first line
  bool password_given = false;               // --password was given
  bool default_password = false;             // neither --password nor --password-file given
  std::string hostname;
  std::string timezone;
  std::string locale;
  std::string keyboard;
  bool dry_run = false;
};

// All eleven options with their defaults (the catalogue and templates inside data_dir); nothing is
// validated here.
UnattendedOptions read_options(const CommandLine& line, const std::string& default_password,
                               const std::string& data_dir);

// "a, b,,c" -> {"a", "b", "", "c"}: split at every comma, each piece trimmed, empty pieces kept.
std::vector<std::string> split_package_list(const std::string& text);

}  // namespace qv
