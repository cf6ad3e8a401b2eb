#pragma once
// What an unattended run would do, told on standard output instead of done: the disk, the
// partition table, the boot loader, the values of the new system (never the password) and what the
// copy of /etc leaves out.
#include <string>
#include <vector>

#include "disk/boot_mode.h"
#include "disk/disk.h"
#include "disk/signatures.h"
#include "install/boot_chain.h"

namespace qv {

struct DryRunPlan {
  Disk disk;
  std::vector<Signature> signatures;  // what a real run would wipe first
  BootMode mode = BootMode::LegacyBios;
  // What the installed tree (the live system's copy) lets grub-install put on the disk.
  BootLoaderChain chain = BootLoaderChain::Unsigned;
  std::string username;
  std::string hostname;
  std::string timezone;
  std::string locale;
  std::string keymap;
  std::vector<std::string> packages;
  std::string templates_dir;
  bool text_session = false;
  // How the password is given ("given", "a SHA-512 crypt hash", ...): the words, never the secret.
  std::string password_form = "given";
  std::size_t ssh_keys = 0;
  std::string run_after;  // the script's path, or empty
  std::string after = "none";
};

// The plan as lines of text, the partition table as the partitioner would write it for this disk
// and boot mode, after the signatures the disk holds.
std::string dry_run_plan_text(const DryRunPlan& plan);

}  // namespace qv
