// Steps 14 and 15: the machine identity, then the run's log kept in the target, swap off and every
// mount under the target released, innermost first and the target root last.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "disk/disk_usage.h"
#include "disk/layout_table.h"
#include "install/steps.h"
#include "install/steps/machine_id.h"
#include "log/log.h"
#include "sys/errno_text.h"
#include "sys/file_ops.h"
#include "sys/text.h"

#include <unistd.h>

#include <cerrno>

namespace qv {

std::string machine_id_text(u128 id) {
  return fmt::format("{:016x}{:016x}\n", static_cast<unsigned long long>(id >> 64),
                     static_cast<unsigned long long>(id));
}

void write_machine_id(StepContext& ctx) {
  // Always a new identity: one the copy of /etc might have brought is the live system's, shared
  // by every machine installed from the same medium.
  ctx.write_target("etc/machine-id", machine_id_text(random_u128(ctx.live_path("/dev/urandom"))));
}

void flush_target(StepContext& ctx) {
  for (const Fd& fs : ctx.mounted_filesystems)
    if (::syncfs(fs.get()) != 0)
      ctx.essential_failed(
          fmt::format("Writing to the target disk failed ({})", errno_words(errno)));
}

void keep_installation_log(StepContext& ctx) {
  ctx.create_target_dirs("var/log");
  // Private from the start: the lines name the user and the disk. The engine runs as root, so the
  // file is root's; a link there is replaced, never followed.
  ctx.write_target("var/log/installer.log", run_record(), 0600, 0600);
}

namespace {

// How often a busy mount is tried again, and the pause before each try: long enough for a program
// that was just stopped to let go of its files.
constexpr int kUnmountRetries = 3;
constexpr std::chrono::seconds kUnmountPause{1};

// What other steps bind below the target (the run-after script's chroot, the initramfs builder).
constexpr const char* kBoundBelowTarget[] = {"dev/pts", "dev", "proc", "sys", "run"};

using MountTable = std::optional<std::vector<MountEntry>>;

// Whether the mount table lists path; a table that could not be read says yes.
bool listed(const MountTable& table, const std::string& path) {
  return !table ||
         std::ranges::any_of(*table, [&](const MountEntry& e) { return e.mountpoint == path; });
}

std::string umount_failure_text(const std::expected<CommandOutput, RunError>& result) {
  if (!result) return run_result_text(std::unexpected(result.error()), "umount");
  const std::string_view err = trim(result->err);
  return err.empty() ? exit_status_text(result->status) : std::string(err);
}

}  // namespace

bool release_mount(StepContext& ctx, const std::string& path) {
  auto result = ctx.runner().run_output({"umount", path});
  if (succeeded(result) || !listed(read_mount_table(ctx.env.host), path)) return true;
  for (int retry = 0; retry < kUnmountRetries; ++retry) {
    if (ctx.env.host.sleep) ctx.env.host.sleep(kUnmountPause);
    result = ctx.runner().run_output({"umount", path});
    if (succeeded(result)) return true;
  }
  // Detached from the tree at once; the kernel releases the file system when its last user lets
  // go, and nobody can say when: the disk is not safe to remove or boot.
  const std::string why = umount_failure_text(result);
  if (succeeded(ctx.runner().run_output({"umount", "-l", path})))
    ctx.essential_failed(fmt::format(
        "{} could not be unmounted ({}); it was detached and is released once unused", path, why));
  else
    ctx.essential_failed(
        fmt::format("{} could not be unmounted ({}); it stays mounted", path, why));
  return false;
}

void clean_up(StepContext& ctx) {
  flush_target(ctx);
  // Last write into the target, while it is still mounted.
  keep_installation_log(ctx);
  // An open directory keeps its file system busy: closed before the unmounts.
  ctx.mounted_filesystems.clear();
  // Other steps may have bound these; each the mount table lists (or every one, when the table
  // cannot be read) is released. One that is not mounted costs no umount: under emulation each
  // start of a program takes tens of milliseconds.
  const MountTable table = read_mount_table(ctx.env.host);
  std::vector<const char*> bound;
  for (const char* dir : kBoundBelowTarget)
    if (listed(table, ctx.target_path(dir))) bound.push_back(dir);
  release_layout(ctx, ctx.config.partitions.partitions.size(), bound);
}

}  // namespace qv
