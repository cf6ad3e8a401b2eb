// Steps 14 and 15: the machine identity, then the run's log kept in the target, swap off and every
// mount under the target released, innermost first and the target root last.
#include <fmt/format.h>

#include "disk/mount.h"
#include "install/machine_id.h"
#include "install/steps.h"
#include "log/log.h"
#include "sys/errno_text.h"
#include "sys/file_ops.h"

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
  create_dirs(ctx.target_path("var/log"));
  // Private from the start: the lines name the user and the disk. The engine runs as root, so the
  // file is root's; a link there is replaced, never followed.
  ctx.write_target("var/log/installer.log", run_record(), 0600, 0600);
}

void clean_up(StepContext& ctx) {
  flush_target(ctx);
  // Last write into the target, while it is still mounted.
  keep_installation_log(ctx);
  // An open directory keeps its file system busy: closed before the unmounts.
  ctx.mounted_filesystems.clear();
  const PartitionLayout& parts = ctx.config.partitions;
  if (parts.swap) (void)ctx.runner().run_status({"swapoff", *parts.swap});
  if (parts.efi) unmount(ctx.runner(), ctx.target_path("boot/efi"));
  // Attempted whether or not something is mounted there: other steps may have bound them.
  for (const char* dir : {"dev/pts", "dev", "proc", "sys", "run"})
    unmount(ctx.runner(), ctx.target_path(dir));
  unmount(ctx.runner(), ctx.env.target);
}

}  // namespace qv
