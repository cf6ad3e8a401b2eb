#pragma once
// Mounting and filesystem UUIDs. Each runs one program, never logs, and reports only through its
// result; callers decide what a failure means.
#include <optional>
#include <string>

#include "sys/command_runner.h"

namespace qv {

// Creates target (and parents), then runs `mount device target`; true on exit code 0.
bool mount_device(CommandRunner& runner, const std::string& device, const std::string& target);

// Runs `umount target`, ignoring every outcome.
void unmount(CommandRunner& runner, const std::string& target);

// The filesystem UUID blkid reports, trimmed; absent on any failure or an empty answer.
std::optional<std::string> partition_uuid(CommandRunner& runner, const std::string& device);

}  // namespace qv
