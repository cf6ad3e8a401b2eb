#pragma once
// The unattended mode's command line: eleven options, each found by searching the whole argument
// list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The argument after the first argument exactly equal to name, whatever it looks like; nothing when
// name is absent or last. The program name takes part in the search like any other argument.
std::optional<std::string> option_value(const std::vector<std::string>& args,
                                        const std::string& name);

// True when any argument, the program name included, is exactly "--unattended".
bool wants_unattended(const std::vector<std::string>& args);

// The eleven options that take a value, in the order the help lists them.
extern const std::vector<std::string> kValueOptions;

// True when an argument after the program name is exactly flag and is not the value of one of the
// value options before it: "--password --help" sets a password, it asks for no help.
bool has_flag(const std::vector<std::string>& args, std::string_view flag);

struct UnattendedOptions {
  std::string packages_file;
  std::string templates_dir;
  std::optional<std::string> disk;
  std::optional<std::string> packages;
  std::string username;
  std::string password;                      // --password, or the default when none is given
  std::optional<std::string> password_file;  // --password-file: the password is its first line
  bool default_password = false;             // neither --password nor --password-file given
  std::string hostname;
  std::string timezone;
  std::string locale;
  std::string keyboard;
};

// All eleven options with their defaults (the catalogue and templates inside data_dir); nothing is
// validated here.
UnattendedOptions read_options(const std::vector<std::string>& args,
                               const std::string& default_password, const std::string& data_dir);

// "a, b,,c" -> {"a", "b", "", "c"}: split at every comma, each piece trimmed, empty pieces kept.
std::vector<std::string> split_package_list(const std::string& text);

}  // namespace qv
