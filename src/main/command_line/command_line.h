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

// The unattended command line as given, not yet defaulted.
struct CommandLine {
  bool dry_run = false;
  bool help = false;  // "--help" or "-h"
  bool version = false;
  bool at_boot = false;  // "--at-boot": the live medium started the run, nobody is there
  // Each value option with its value, in the order given; an option given twice with
  // the same value counts once.
  std::vector<std::pair<std::string, std::string>> values;
};

// Reads every argument after the program name; the options are those of the option table. Errors,
// each naming the argument: "Unknown option: {}", "Unexpected argument: {}" (a word that is no
// option), "Missing value for
// {}" (a value option last, or followed by one of the installer's own options: what an empty
// unquoted shell variable leaves), "Option {} takes no value" ("--dry-run=yes"),
// "Option {} given twice with different values: {} and {}" (the values of --password not shown).
// The text after "=" is the value whatever it looks like, the empty text included.
std::expected<CommandLine, std::string> parse_command_line(const std::vector<std::string>& args);

// The value given for name, or nothing when it was not given.
std::optional<std::string> option_value(const CommandLine& line, std::string_view name);

// The value given for name, else its default in the option table (the path inside data_dir for a
// data file); nothing when neither exists.
std::optional<std::string> option_or_default(const CommandLine& line, std::string_view name,
                                             const std::string& data_dir);

}  // namespace qv
