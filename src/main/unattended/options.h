#pragma once
// The unattended run's answers: the command line's values with the defaults of every option that
// was not given.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "install/install_answers.h"
#include "main/command_line/command_line.h"

namespace qv {

// The options' answers, with what the run still has to read to complete them: the password file,
// the key file, the script (read only to check it), the package list against the catalogue.
struct UnattendedOptions {
  InstallAnswers answers;  // packages: filled once the catalogue is read
  std::string packages_file;
  std::optional<std::string> disk;
  std::optional<std::string> packages;        // --packages as given
  std::string password_file;                  // the path, for PasswordSource::File
  std::optional<std::string> authorized_key;  // --ssh-authorized-key
  std::optional<std::string> authorized_keys_file;
  bool at_boot = false;
  bool dry_run = false;
};

// Every option with its defaults (the catalogue and templates inside data_dir). Values are checked
// by check_answers before; the one error here is "Give only one of --password, --password-file and
// --password-hash".
std::expected<UnattendedOptions, std::string> read_options(const CommandLine& line,
                                                           const std::string& default_password,
                                                           const std::string& data_dir);

// "a, b,,c" -> {"a", "b", "", "c"}: split at every comma, each piece trimmed, empty pieces kept.
std::vector<std::string> split_package_list(const std::string& text);

}  // namespace qv
