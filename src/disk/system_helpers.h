#pragma once
// Boot mode, mounting and filesystem UUIDs. Each runs at most one program, never logs, and reports
// only through its result; callers decide what a failure means.
#include <optional>
#include <string>

#include "sys/host.h"

namespace qv {

enum class BootMode { Uefi, LegacyBios };

// "UEFI" or "Legacy BIOS".
const char* boot_mode_text(BootMode mode);

// UEFI exactly when <root>/sys/firmware/efi can be queried (links followed); asked afresh each
// time.
bool is_uefi(const Host& host = production_host());
BootMode boot_mode(const Host& host = production_host());

// Creates target (and parents), then runs `mount device target`; true on exit code 0.
bool mount_device(CommandRunner& runner, const std::string& device, const std::string& target);

// Runs `umount target`, ignoring every outcome.
void unmount(CommandRunner& runner, const std::string& target);

// The filesystem UUID blkid reports, trimmed; absent on any failure or an empty answer.
std::optional<std::string> partition_uuid(CommandRunner& runner, const std::string& device);

}  // namespace qv
