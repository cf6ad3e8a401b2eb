#pragma once
// The answers of one installation, one record for both faces: the unattended mode reads them from
// its options (and the answer file), the wizard from its pages, the dry run tells them, and the
// engine installs them. Each answer starts at its default, the same silence in both faces.
#include <optional>
#include <string>
#include <vector>

#include "install/install_defaults.h"
#include "install/keyboards.h"
#include "install/session_kind.h"

namespace qv {

// Where the account's password comes from.
enum class PasswordSource {
  BuiltIn,  // neither --password nor --password-file: the build's default, expired at first log-in
  Option,   // --password, or typed into the wizard
  File,     // --password-file: the first line of the file
  Hash,     // --password-hash: a SHA-512 crypt hash, written as it is
};

// What the machine does after a successful installation.
enum class AfterAction { None, PowerOff, Reboot };

struct InstallAnswers {
  std::string username{kInstallDefaults.username};
  PasswordSource password_source = PasswordSource::Option;
  std::string password;  // clear text: handed to the hashing step only, never logged or written
  std::string password_hash;  // with PasswordSource::Hash, written as it is
  std::string hostname{kInstallDefaults.hostname};
  std::string timezone{kInstallDefaults.timezone};  // a zoneinfo name
  std::string locale{kInstallDefaults.locale};
  std::string keymap{kInstallDefaults.keymap};  // the console's, as loadkeys names it
  // The installed desktop's X layout and variant (xkb names, the variant possibly empty): the
  // same layout as `keymap`, named as X names it.
  std::string x_layout = "us";
  std::string x_variant;
  SessionKind session = kInstallDefaults.session;
  std::vector<std::string> packages;
  std::string templates_dir;
  // Lines for the user's ~/.ssh/authorized_keys; empty: the file is not written.
  std::string authorized_keys;
  // An executable of the live system run as root inside the new system once it is written (the
  // last writing step done, before the clean-up); none: no script.
  std::optional<std::string> run_after;
  AfterAction after = AfterAction::None;

  // The built-in password must be changed at the first log-in: every copy of the installer knows
  // it.
  bool password_expired() const { return password_source == PasswordSource::BuiltIn; }

  // Both names of a row of the keyboard table.
  void set_keyboard(const KeyboardLayout& layout) {
    keymap = layout.keymap;
    x_layout = layout.x_layout;
    x_variant = layout.x_variant;
  }
  // The chosen row, its names viewed in this record.
  KeyboardLayout keyboard() const { return {x_layout, x_variant, keymap}; }
};

}  // namespace qv
