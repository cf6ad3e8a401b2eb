/*
 * Builds the texts of the help and of the version as strings and leaves printing them to the
 * caller. help_text gathers its options in a table local to the call, option_lines lays that table
 * out in two columns, and the result is set into the fixed usage text. The defaults shown come
 * from kInstallDefaults and from the data directory passed in. The rows are written by hand here,
 * so an option appears in the list only when it has a row.
 */
#include "main/help.h"

#include <vector>

#include <fmt/format.h>

#include "install/install_defaults.h"
#include "log/log.h"
#include "sys/paths.h"

namespace qv {
namespace {

// The first three members are bare pointers and own nothing, so they have to point at text that
// outlives the row, as string literals do. fallback owns its text because some defaults are put
// together at run time.
struct OptionHelp {
  const char* name;
  const char* argument;
  const char* what;
  std::string fallback;
};

std::string option_lines(const std::vector<OptionHelp>& options) {
  std::string text;
  for (const OptionHelp& o : options) {
    std::string left = fmt::format("{} {}", o.name, o.argument);
    // Two lines an option: the empty second field pads the default to stand right below the
    // description. "--disk DEVICE" is 13 characters and gets 13 blanks; a left side of 26 or more
    // is not cut but runs straight into its description.
    text += fmt::format("  {:<26}{}\n  {:<26}(default: {})\n", left, o.what, "", o.fallback);
  }
  return text;
}

}  // namespace

std::string help_text(const std::string& data_dir) {
  // The built-in password is a setting of the build; it must never be printed.
  const std::vector<OptionHelp> options = {
      {"--disk", "DEVICE", "the whole disk to erase and install on",
       "the first non-removable disk found"},
      {"--packages", "LIST", "comma-separated package names",
       "the catalogue's mandatory and detected packages"},
      {"--packages-file", "PATH", "the package catalogue", join_path(data_dir, "packages.yaml")},
      {"--templates-dir", "PATH", "templates of the new system's files",
       join_path(data_dir, "templates")},
      {"--username", "NAME", "login name of the one user", std::string(kInstallDefaults.username)},
      {"--password", "PASSWORD", "that user's password",
       "(built in), to be changed at the first log-in"},
      {"--password-file", "PATH", "read the password from the first line of this regular file",
       "none"},
      {"--hostname", "NAME", "the computer's name, at most 64 characters",
       std::string(kInstallDefaults.hostname)},
      {"--timezone", "ZONE", "a zone name below /usr/share/zoneinfo",
       std::string(kInstallDefaults.timezone)},
      {"--locale", "LOCALE", "the system locale", std::string(kInstallDefaults.locale)},
      {"--keyboard", "KEYMAP", "the console keymap", std::string(kInstallDefaults.keymap)},
  };
  // The two "{}" are filled in order, the option list and then the log's path. A literal brace
  // added to this text has to be doubled, while braces inside the arguments, such as in a
  // directory's name, print as they are.
  return fmt::format(
      "Usage: quenvora-installer [--unattended [--dry-run] [OPTION VALUE]...]\n"
      "       quenvora-installer --help | --version\n"
      "\n"
      "Installs Quenvora from the running live system onto a local disk. The disk is erased.\n"
      "\n"
      "Modes:\n"
      "  without --unattended        the graphical wizard; other arguments are ignored\n"
      "  --unattended                install without questions, from the options below;\n"
      "                              needs root; progress goes to standard error\n"
      "\n"
      "Options of the unattended mode. A value is the next argument, or follows \"=\" as in\n"
      "--disk=/dev/sdb. An unknown option, a stray argument, or a value that is missing or is\n"
      "itself one of these options is an error, and nothing is done:\n"
      "{}"
      "  --dry-run                   make every check of a real run, then print its plan on\n"
      "                              standard output instead of writing anything\n"
      "\n"
      "Other options:\n"
      "  -h, --help                  show this help and exit\n"
      "  --version                   show the version and exit\n"
      "\n"
      "Exit status: 0 when the installation succeeded (or a dry run found nothing to stop a real\n"
      "run), 1 otherwise.\n"
      "Log: every line is echoed to standard error and appended to {}.\n",
      option_lines(options), kLogFile);
}

// Ends with its own newline, as the help does, so a caller can write it out unchanged.
std::string version_text() { return fmt::format("quenvora-installer {}\n", QV_VERSION); }

}  // namespace qv
