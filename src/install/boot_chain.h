#pragma once
// What the boot chain can tell before it runs, for a plan that must match what it then does.
#include <string>
#include <string_view>
#include <vector>

#include "disk/boot_mode.h"

namespace qv {

// grub-install's argv for the boot mode, the new system mounted at target: GRUB's EFI image into
// the EFI system partition, at the removable-media path that firmware finds without a boot entry
// (UEFI), or its core image onto disk, the whole disk that was partitioned (Legacy BIOS).
std::vector<std::string> grub_install_argv(BootMode mode, std::string_view target,
                                           std::string_view disk);

}  // namespace qv
