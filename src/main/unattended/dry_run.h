#pragma once
// What an unattended run would do, told on standard output instead of done: the disk, the
// partition table, the boot loader, the values of the new system (never the password) and what the
// copy of /etc leaves out.
#include <string>
#include <vector>

#include "disk/boot_mode.h"
#include "disk/disk.h"
#include "disk/signatures.h"
#include "install/boot/boot_chain.h"
#include "install/install_answers.h"

namespace qv {

struct DryRunPlan {
  Disk disk;
  std::vector<Signature> signatures;  // what a real run would wipe first
  BootMode mode = BootMode::LegacyBios;
  // What the installed tree (the live system's copy) lets grub-install put on the disk.
  BootLoaderChain chain = BootLoaderChain::Unsigned;
  InstallAnswers answers;  // told in words, never the password or its hash
};

// The plan as lines of text, the partition table as the partitioner would write it for this disk
// and boot mode, after the signatures the disk holds.
std::string dry_run_plan_text(const DryRunPlan& plan);

}  // namespace qv
