#pragma once
// What the boot chain can tell before it runs, for a plan that must match what it then does.
#include <string>
#include <string_view>
#include <vector>

#include "disk/boot_mode.h"

namespace qv {

// What starts the installed system in UEFI mode. A PC with Secure Boot on (almost every PC sold
// for a decade) starts only images signed by a key its firmware trusts: Debian's shim, signed by
// the Microsoft UEFI CA, which then starts GRUB signed by the distribution's key, which starts
// the kernel signed by the same key. Without those files only GRUB built on the spot can be
// installed, and it is signed by nobody.
enum class BootLoaderChain { Signed, Unsigned };

// The files of the signed chain, relative to a system's root, as Debian's shim-signed and
// grub-efi-amd64-signed install them; grub-install copies them from there.
inline constexpr const char* kSignedChainFiles[] = {
    "usr/lib/shim/shimx64.efi.signed", "usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed"};

// Signed in UEFI mode when every file of kSignedChainFiles is a regular file below root (links
// followed: the tree is the installer's own copy or the running live system), else Unsigned.
// Legacy BIOS firmware checks no signature: Unsigned.
BootLoaderChain boot_loader_chain(BootMode mode, const std::string& root);

// "signed boot chain (shim, GRUB)" or "unsigned GRUB: the disk starts only with Secure Boot off".
const char* boot_loader_chain_text(BootLoaderChain chain);

// grub-install's argv for the boot mode, the new system mounted at target: GRUB's EFI image into
// the EFI system partition, at the removable-media path that firmware finds without a boot entry
// (UEFI), or its core image onto disk, the whole disk that was partitioned (Legacy BIOS). With
// the signed chain, Debian's --uefi-secure-boot: grub-install then puts shim at that path
// (EFI/BOOT/BOOTX64.EFI) with the signed GRUB beside it (grubx64.efi, the name shim starts) and
// a grub.cfg there that leads the signed GRUB, whose modules are built in, to boot/grub/grub.cfg.
std::vector<std::string> grub_install_argv(BootMode mode, BootLoaderChain chain,
                                           std::string_view target, std::string_view disk);

}  // namespace qv
