#pragma once
// The command line. The unattended mode reads it strictly: every argument after the program name
// is one of the installer's own options, a value option takes the next argument or the text after
// "=" ("--disk=/dev/sdb"), and anything else is refused before a disk is looked at. A mistyped
// option or an empty shell variable must never turn a dry run into a real one, or make the
// installer pick a disk the user did not name.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// True when any argument, the program name included, is exactly "--unattended".
bool wants_unattended(const std::vector<std::string>& args);

enum class RunMode { Help, Version, Unattended, Wizard };

// What the program does with this command line. "--help" (or "-h") before "--version" before the
// rest. With "--unattended" they count only on a command line parse_command_line accepts (the run
// then reports what is wrong with any other); without it they are found as whole words after the
// program name, and every other argument is left to the toolkit of the wizard.
RunMode choose_mode(const std::vector<std::string>& args);

// The eleven options that take a value, in the order the help lists them.
extern const std::vector<std::string> kValueOptions;
// The options that take none: "--unattended", "--dry-run", "--help", "-h", "--version".
extern const std::vector<std::string> kFlagOptions;

// The unattended command line as given, not yet defaulted.
struct CommandLine {
  bool dry_run = false;
  bool help = false;  // "--help" or "-h"
  bool version = false;
  // Each value option with its value, in the order given; an option given twice keeps its first.
  std::vector<std::pair<std::string, std::string>> values;
};

// Reads every argument after the program name. Errors, each naming the argument:
// "Unknown option: {}", "Unexpected argument: {}" (a word that is no option), "Missing value for
// {}" (a value option last, or followed by one of the installer's own options: what an empty
// unquoted shell variable leaves), "Option {} takes no value" ("--dry-run=yes"). The text after
// "=" is the value whatever it looks like, the empty text included.
std::expected<CommandLine, std::string> parse_command_line(const std::vector<std::string>& args);

// The value given for name, or nothing when it was not given.
std::optional<std::string> option_value(const CommandLine& line, std::string_view name);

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
