// The layout's partitions put to use below the target and released again, both in the one order
// disk/partition_layout.h gives: step 1, its failure path and the clean-up share these two.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "disk/mount.h"
#include "disk/partition_layout.h"
#include "install/steps.h"
#include "log/log.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

bool is_swap(const LaidOutPartition& p) { return p.row.role == PartitionRole::Swap; }
bool is_root(const LaidOutPartition& p) { return p.row.role == PartitionRole::Root; }

std::string mount_dir(const StepContext& ctx, const LaidOutPartition& p) {
  return is_root(p) ? ctx.env.target : ctx.target_path(p.row.mount_point);
}

void watch_filesystem(StepContext& ctx, const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ctx.mounted_filesystems.push_back(std::move(fd));
}

// One file system mounted where its row says; false when mount failed.
bool mount_one(StepContext& ctx, const LaidOutPartition& p) {
  const std::string dir = mount_dir(ctx, p);
  if (is_root(p))
    create_dirs(dir);
  else
    ctx.create_target_dirs(p.row.mount_point);
  return mount_device(ctx.runner(), p.device, dir);
}

// Once mounted, each file system is watched for writes the disk loses; the root directory is the
// installer's alone until the clean-up gives it back its mode, so that no other user of the live
// system reaches the new system's files while they are written (the user's own among them, whose
// owner may be a live user's uid too).
void take_mounted(StepContext& ctx, const LaidOutPartition& p) {
  const std::string dir = mount_dir(ctx, p);
  watch_filesystem(ctx, dir);
  if (!is_root(p)) return;
  if (struct stat st; ::stat(dir.c_str(), &st) == 0) ctx.target_root_mode = st.st_mode & 07777;
  set_mode(dir, 0700);
}

}  // namespace

LayoutMounts mount_layout(StepContext& ctx) {
  LayoutMounts outcome;
  for (const LaidOutPartition& p : use_order(ctx.config.partitions)) {
    ++outcome.tried;
    bool used = true;
    if (is_swap(p)) {
      if (succeeded(ctx.runner().run_status({"swapon", p.device})))
        log_message("INFO", fmt::format("Activated swap on {}", p.device));
    } else {
      used = mount_one(ctx, p);
    }
    // A mount or swapon stopped by the signal may have done its work all the same.
    if (const int signal = ctx.env.interrupted(); signal != 0) {
      outcome.signal = signal;
      return outcome;
    }
    if (!used) {
      outcome.failed = std::string(p.row.name);
      return outcome;
    }
    if (!is_swap(p)) take_mounted(ctx, p);
  }
  return outcome;
}

void release_layout(StepContext& ctx, std::size_t tried, std::span<const char* const> inner) {
  std::vector<LaidOutPartition> used = use_order(ctx.config.partitions);
  used.resize(std::min(tried, used.size()));
  const LaidOutPartition* root = nullptr;
  for (auto it = used.rbegin(); it != used.rend(); ++it) {
    if (is_swap(*it))
      (void)ctx.runner().run_status({"swapoff", it->device});
    else if (is_root(*it))
      root = &*it;
    else
      release_mount(ctx, mount_dir(ctx, *it));
  }
  // Each one given is attempted: the caller knows what other steps may have bound there.
  for (const char* dir : inner) release_mount(ctx, ctx.target_path(dir));
  if (root == nullptr) return;
  // The root's own mode, kept from other users while the run wrote the user's files, comes last.
  set_mode(ctx.env.target, ctx.target_root_mode);
  release_mount(ctx, ctx.env.target);
}

}  // namespace qv
