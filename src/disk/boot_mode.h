#pragma once
// How the live machine booted: UEFI exactly when the firmware directory exists, asked afresh at
// every use.
#include "sys/host.h"

namespace qv {

enum class BootMode { Uefi, LegacyBios };

// "UEFI" or "Legacy BIOS".
const char* boot_mode_text(BootMode mode);

// UEFI exactly when <root>/sys/firmware/efi can be queried (links followed).
bool is_uefi(const Host& host = production_host());
BootMode boot_mode(const Host& host = production_host());

}  // namespace qv
