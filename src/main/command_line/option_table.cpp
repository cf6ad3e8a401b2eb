/*
 * Holds the fixed table of the installer's options and answers lookups in it. The help text, the
 * manual page filler and the lookups below read the same entries, so a changed entry shows up in
 * all of them. A name goes through find_option to its entry, and default_value turns that entry's
 * kind and fallback into the value a run takes. shown_default builds on default_value and falls
 * back to the entry's prose when there is no value. The table is constant, so the calls share no
 * mutable state and need no order.
 */
#include "main/command_line/option_table.h"

#include <algorithm>
#include <array>

#include "install/install_defaults.h"
#include "sys/paths.h"

namespace qv {
namespace {

using enum OptionGroup;
using enum DefaultKind;

// The order is part of the behaviour: --help prints each group in it, and fill_manual_options
// refuses a page whose @option marks come in another, so moving or adding an entry means changing
// the page too. With no default_kind given, the kind is None and the fallback is only prose for
// the reader, as with --disk; marking such an entry Value would hand that sentence to the run as
// its value. An entry without value_name is a switch and takes no value.
constexpr std::array kOptions = {
    OptionSpec{.name = "--unattended",
               .help = "install without questions, from the options below;\n"
                       "needs root; progress goes to standard error",
               .group = Mode},
    OptionSpec{.name = "--disk",
               .value_name = "DEVICE",
               .help = "the whole disk to erase and install on",
               .fallback = "the first non-removable disk found"},
    OptionSpec{.name = "--packages",
               .value_name = "LIST",
               .help = "comma-separated package names",
               .fallback = "the catalogue's mandatory and detected packages"},
    OptionSpec{.name = "--packages-file",
               .value_name = "PATH",
               .help = "the package catalogue",
               .default_kind = DataFile,
               .fallback = "packages.yaml",
               .names_file = true},
    OptionSpec{.name = "--templates-dir",
               .value_name = "PATH",
               .help = "templates of the new system's files",
               .default_kind = DataFile,
               .fallback = "templates",
               .names_file = true,
               .answer = &InstallAnswers::templates_dir},
    OptionSpec{.name = "--username",
               .value_name = "NAME",
               .help = "login name of the one user",
               .default_kind = Value,
               .fallback = kInstallDefaults.username,
               .answer = &InstallAnswers::username,
               .plan_label = "User"},
    // The built-in password is a setting of the build; it must never be printed.
    OptionSpec{.name = "--password",
               .value_name = "PASSWORD",
               .help = "that user's password",
               .fallback = "(built in), to be changed at the first log-in"},
    OptionSpec{.name = "--password-file",
               .value_name = "PATH",
               .help = "read the password from the first line of this regular file",
               .fallback = "none",
               .names_file = true},
    OptionSpec{.name = "--password-hash",
               .value_name = "HASH",
               .help = "that password as a SHA-512 crypt hash ($6$...), made\n"
                       "beforehand with `openssl passwd -6`",
               .fallback = "none"},
    OptionSpec{.name = "--hostname",
               .value_name = "NAME",
               .help = "the computer's name, at most 64 characters",
               .default_kind = Value,
               .fallback = kInstallDefaults.hostname,
               .answer = &InstallAnswers::hostname,
               .plan_label = "Host name"},
    OptionSpec{.name = "--timezone",
               .value_name = "ZONE",
               .help = "a zone name below /usr/share/zoneinfo",
               .default_kind = Value,
               .fallback = kInstallDefaults.timezone,
               .answer = &InstallAnswers::timezone,
               .plan_label = "Time zone"},
    OptionSpec{.name = "--locale",
               .value_name = "LOCALE",
               .help = "the system locale, one the live system has generated\n"
                       "(locale -a lists them)",
               .default_kind = Value,
               .fallback = kInstallDefaults.locale,
               .answer = &InstallAnswers::locale,
               .plan_label = "Locale"},
    OptionSpec{.name = "--keyboard",
               .value_name = "LAYOUT",
               .help = "an X layout from xkb-data (de, gb, us(intl)) or a console\n"
                       "keymap from console-data (de-latin1, uk); sets both",
               .default_kind = Value,
               .fallback = kInstallDefaults.keymap},
    OptionSpec{.name = "--session",
               .value_name = "KIND",
               .help = "graphical (an X11 log-in) or text (a console log-in)",
               .default_kind = Value,
               .fallback = "graphical"},
    OptionSpec{.name = "--ssh-authorized-key",
               .value_name = "KEY",
               .help = "one public key (\"ssh-ed25519 AAAA... comment\") for the\n"
                       "user's ~/.ssh/authorized_keys",
               .fallback = "none"},
    OptionSpec{.name = "--ssh-authorized-keys-file",
               .value_name = "PATH",
               .help = "a file of such keys, one a line, for the same file",
               .fallback = "none",
               .names_file = true},
    OptionSpec{.name = "--run-after",
               .value_name = "SCRIPT",
               .help = "run this executable as root inside the installed system\n"
                       "(chroot) once it is written; its failure fails the run",
               .fallback = "none",
               .names_file = true},
    OptionSpec{.name = "--after",
               .value_name = "ACTION",
               .help = "after a successful installation: poweroff, reboot or none",
               .default_kind = Value,
               .fallback = "none"},
    OptionSpec{.name = "--at-boot",
               .help = "the live medium started this run at boot: nobody confirms,\n"
                       "so --disk must name a /dev/disk/by-id or by-path link"},
    OptionSpec{.name = "--answers",
               .value_name = "FILE",
               .help = "read these options from FILE, one \"name = value\" a line\n"
                       "(names without the dashes); the command line wins",
               .fallback = "none"},
    OptionSpec{.name = "--dry-run",
               .help = "make every check of a real run, then print its plan on\n"
                       "standard output instead of writing anything"},
    OptionSpec{.name = "--help", .alias = "-h", .help = "show this help and exit", .group = Other},
    OptionSpec{.name = "--version", .help = "show the version and exit", .group = Other},
};

}  // namespace

// The span views the static array, so it and pointers to its entries stay valid for the whole run.
std::span<const OptionSpec> option_table() { return kOptions; }

// Matches the whole word, case included: "-h" finds the --help entry, but "--disk=/dev/sdb" finds
// nothing, so the "=" part must be cut off first. The pointer refers to the table itself and is
// not to be freed.
const OptionSpec* find_option(std::string_view name) {
  auto it = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionSpec& o) {
    // Without the test for an empty alias, an empty word would equal the missing alias of the
    // first entry and be taken for --unattended.
    return o.name == name || (!o.alias.empty() && o.alias == name);
  });
  return it == kOptions.end() ? nullptr : &*it;
}

// An alias works here as well as a name, since the lookup goes through find_option. An unknown
// name and an option without a default value both give nothing, so a caller that must tell them
// apart has to ask find_option.
std::optional<std::string> default_value(std::string_view name, const std::string& data_dir) {
  const OptionSpec* option = find_option(name);
  if (option == nullptr) return std::nullopt;
  switch (option->default_kind) {
    case Value:
      // The word "none" can be a real value: --after is of kind Value and yields the string
      // "none", while --run-after shows the same word but is of kind None and yields nothing.
      return std::string(option->fallback);
    case DataFile:
      return join_path(data_dir, option->fallback);
    case None:
      break;
  }
  return std::nullopt;
}

// For --password the kind is None, so the text is the "(built in)" phrase and not the password. A
// switch such as --dry-run gives an empty string.
std::string shown_default(const OptionSpec& option, const std::string& data_dir) {
  return default_value(option.name, data_dir).value_or(std::string(option.fallback));
}

}  // namespace qv
