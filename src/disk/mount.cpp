/*
 * Each function runs one command through the runner and turns its outcome into a bool, an optional
 * or nothing.
 */
#include "disk/mount.h"

#include "sys/file_ops.h"
#include "sys/text.h"

namespace qv {

bool mount_device(CommandRunner& runner, const std::string& device, const std::string& target) {
  create_dirs(target);
  // The result of create_dirs is not looked at: with no directory to mount on, mount itself fails.
  return succeeded(runner.run_output({"mount", device, target}));
}

void unmount(CommandRunner& runner, const std::string& target) {
  (void)runner.run_output({"umount", target});
}

std::optional<std::string> partition_uuid(CommandRunner& runner, const std::string& device) {
  auto result = runner.run_output({"blkid", "-s", "UUID", "-o", "value", device});
  if (!succeeded(result) || !is_valid_utf8(result->out)) return std::nullopt;
  std::string uuid(trim(result->out));
  if (uuid.empty()) return std::nullopt;
  return uuid;
}

}  // namespace qv
