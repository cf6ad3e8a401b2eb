#pragma once
// The answers of one installation, as the engine receives them.
#include <optional>
#include <string>
#include <vector>

#include "disk/partition.h"
#include "install/session_kind.h"

namespace qv {

// Everything one installation needs; built by the unattended mode or the wizard and moved into
// the engine.
struct InstallConfig {
  std::string disk;
  PartitionLayout partitions;
  std::string username;
  std::string password;  // clear text: handed to the hashing step only, never logged or written
  // Given instead of the password: a SHA-512 crypt hash made beforehand, written as it is.
  std::optional<std::string> password_hash;
  // The password must be changed at the first log-in: set when the account gets the build's
  // default password, which every copy of the installer knows.
  bool password_expired = false;
  std::string hostname;
  std::string timezone;
  std::string locale;
  std::string keymap;  // the console's, as loadkeys names it
  // The installed desktop's X layout and variant (xkb names, the variant possibly empty): the
  // same layout as `keymap`, named as X names it.
  std::string x_layout = "us";
  std::string x_variant;
  SessionKind session = SessionKind::Graphical;
  std::vector<std::string> packages;
  std::string templates_dir;
  // Lines for the user's ~/.ssh/authorized_keys; empty: the file is not written.
  std::string authorized_keys;
  // An executable of the live system run as root inside the new system once it is written (the
  // last writing step done, before the clean-up); empty: none.
  std::string run_after;
};

}  // namespace qv
