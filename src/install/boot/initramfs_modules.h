#pragma once
// The kernel modules of the installed system's initramfs: what the init script must load before
// it can see the root file system when the kernel's disk and file system drivers are modules, as
// they are in distribution kernels.
//
// The set is generic, so that the disk also boots when it moves to another machine (a USB disk
// installed on one PC and started on another, a disk moved from a VM to a PC): the drivers of
// every disk interface PCs and virtual machines use, the root file system's driver, with what
// those need; plus the drivers of the target disk's own controller chain as the live kernel sees
// it (the modalias of each device from the disk up to its bus), for a controller the generic set
// does not name.
#include <string>
#include <vector>

#include "install/step_context.h"

namespace qv {

// The names and aliases asked for: the generic drivers, "ext4", and the modaliases found in
// sys_root/block/<disk name> and the devices above it.
std::vector<std::string> initramfs_module_requests(const std::string& sys_root,
                                                   const std::string& disk);

// Puts the modules the installed kernel needs into staging/lib/modules/<version>/ (decompressed:
// busybox's insmod reads plain files) and their load order into staging/etc/modules, one archive
// path per line; the version is installed_kernel_version's. Returns the archive paths (without a
// leading "/"), empty when usr/lib/modules is empty or absent (everything built in) and the archive
// stays as it was. No tree for the installed kernel beside others, or a module that cannot be
// staged, is an essential failure: the disk may not boot without it.
std::vector<std::string> stage_initramfs_modules(StepContext& ctx, const std::string& staging);

}  // namespace qv
