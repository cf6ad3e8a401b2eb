#pragma once
// The unattended run's answers: the command line's values with the defaults of every option that
// was not given.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "main/command_line.h"

namespace qv {

// Where the account's password comes from.
enum class PasswordSource {
  BuiltIn,  // neither --password nor --password-file: the build's default, expired at first log-in
  Option,   // --password
  File,     // --password-file: the first line of the file
};

struct UnattendedOptions {
  std::string packages_file;
  std::string templates_dir;
  std::optional<std::string> disk;
  std::optional<std::string> packages;
  std::string username;
  PasswordSource password_source = PasswordSource::BuiltIn;
  std::string password;       // as given, or the build's default; empty until a File is read
  std::string password_file;  // the path, for PasswordSource::File
  std::string hostname;
  std::string timezone;
  std::string locale;
  std::string keyboard;
  bool dry_run = false;
};

// All eleven options with their defaults (the catalogue and templates inside data_dir). No value is
// validated here; the one error is "Give either --password or --password-file, not both".
std::expected<UnattendedOptions, std::string> read_options(const CommandLine& line,
                                                           const std::string& default_password,
                                                           const std::string& data_dir);

// "a, b,,c" -> {"a", "b", "", "c"}: split at every comma, each piece trimmed, empty pieces kept.
std::vector<std::string> split_package_list(const std::string& text);

}  // namespace qv
