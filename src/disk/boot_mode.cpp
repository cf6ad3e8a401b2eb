/*
 * Answers both boot mode questions from one existence check below the host's root, caching nothing
 * between calls.
 */
#include "disk/boot_mode.h"

#include "sys/file_ops.h"

namespace qv {

const char* boot_mode_text(BootMode mode) {
  return mode == BootMode::Uefi ? "UEFI" : "Legacy BIOS";
}

bool is_uefi(const Host& host) { return exists(host.path("/sys/firmware/efi")); }

BootMode boot_mode(const Host& host) {
  return is_uefi(host) ? BootMode::Uefi : BootMode::LegacyBios;
}

}  // namespace qv
