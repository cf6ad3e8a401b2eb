#pragma once
// The unattended run's answers: the command line's values with the defaults of every option that
// was not given.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "install/session_kind.h"
#include "main/command_line.h"

namespace qv {

// Where the account's password comes from.
enum class PasswordSource {
  BuiltIn,  // neither --password nor --password-file: the build's default, expired at first log-in
  Option,   // --password
  File,     // --password-file: the first line of the file
  Hash,     // --password-hash: a SHA-512 crypt hash, written as it is
};

// What the machine does after a successful installation.
enum class AfterAction { None, PowerOff, Reboot };

struct UnattendedOptions {
  std::string packages_file;
  std::string templates_dir;
  std::optional<std::string> disk;
  std::optional<std::string> packages;
  std::string username;
  PasswordSource password_source = PasswordSource::BuiltIn;
  std::string password;       // as given, or the build's default; empty until a File is read
  std::string password_file;  // the path, for PasswordSource::File
  std::string password_hash;  // for PasswordSource::Hash
  std::string hostname;
  std::string timezone;
  std::string locale;
  std::string keyboard;
  SessionKind session = SessionKind::Graphical;
  AfterAction after = AfterAction::None;
  std::optional<std::string> run_after;       // the script's path
  std::optional<std::string> authorized_key;  // --ssh-authorized-key
  std::optional<std::string> authorized_keys_file;
  std::string authorized_keys;  // the keys' text, once read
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
