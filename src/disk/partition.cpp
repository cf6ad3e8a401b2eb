#include "disk/partition.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "disk/boot_mode.h"
#include "disk/disk.h"
#include "disk/eligibility.h"
#include "disk/layout_table.h"
#include "disk/partition_plan.h"
#include "disk/signatures.h"
#include "log/log.h"
#include "sys/errno_text.h"
#include "sys/text.h"

namespace qv {
namespace {

std::string trimmed_text(std::string_view bytes) { return std::string(trim(utf8_lossy(bytes))); }

// sfdisk needs the whole script on its input before it writes the table; its output and error are
// read together so that neither pipe can fill and stall it.
std::expected<void, std::string> write_partition_table(CommandRunner& runner,
                                                       const std::string& disk_path,
                                                       const std::string& script) {
  auto result = runner.run_output({"sfdisk", "--force", disk_path}, script);
  if (!result) {
    const RunError& error = result.error();
    if (error.kind == RunError::Kind::Start)
      return std::unexpected(fmt::format("Failed to execute sfdisk: {}", error.message));
    return std::unexpected(fmt::format("sfdisk wait failed: {}", error.message));
  }
  if (!result->status.success())
    return std::unexpected(fmt::format("sfdisk failed (exit {}): {}",
                                       exit_status_text(result->status),
                                       trimmed_text(result->err)));
  log_message("INFO", fmt::format("sfdisk output: {}", trimmed_text(result->out)));
  // sfdisk's warnings (a signature it saw and left, a table it corrected) are for the reader.
  const std::string err = utf8_lossy(result->err);
  for (std::string_view line : split_lines(err))
    if (!trim(line).empty())
      log_message("WARN", escape_controls(fmt::format("sfdisk: {}", trim(line))));
  return {};
}

// Each partition of the plan in partition order, wiped and then given its file system; the first
// failure stops the rest. A new partition can hold what the disk's old layout left inside its
// range (a RAID superblock or ZFS label near its end, an old swap signature past the first
// sectors a FAT writes), which its own formatting would not overwrite.
std::expected<void, std::string> format_partitions(CommandRunner& runner,
                                                   const PartitionLayout& layout) {
  for (const LaidOutPartition& p : layout.partitions) {
    const std::string& device = p.device;
    if (auto wiped = wipe_signatures(runner, device, WipeMode::Wipe); !wiped)
      return std::unexpected(wiped.error());
    if (p.row.fstype.empty()) continue;
    if (!format_partition(runner, device, std::string(p.row.fstype), std::string(p.row.label)))
      return std::unexpected(fmt::format("Failed to format {} partition {}", p.row.name, device));
  }
  return {};
}

// sfdisk --force skips sfdisk's own look for a disk in use, so the kernel is asked here, right
// before sfdisk: an exclusive open fails with EBUSY while anything has claimed the disk or one of
// its partitions (a mount, swap, an LVM volume, a RAID array, an open encrypted volume, a mounted
// btrfs that spans it). The open is closed again at once: held, it would make sfdisk's request to
// re-read the table fail. Any other failure (a node that is not there, no permission) is left to
// sfdisk, which opens the same path and reports it.
std::expected<void, std::string> check_disk_free(const std::string& disk_path, const Host& host) {
  const int err = host.try_exclusive_open(host.path(disk_path));
  if (err == EBUSY)
    return std::unexpected(
        fmt::format("Disk in use: {} is held by the system (an exclusive open answered: {})",
                    disk_path, errno_words(err)));
  if (err != 0)
    log_message("WARN",
                fmt::format("Could not check that {} is free: {}", disk_path, errno_words(err)));
  return {};
}

std::string identity_text(const Disk& disk) {
  return fmt::format("{} ({:.1f} GB, serial {})", disk.model, size_in_gib(disk.size),
                     disk.serial.value_or("none"));
}

}  // namespace

std::expected<Disk, std::string> recheck_disk(const Disk& chosen, const Host& host) {
  // Only a disk that discovery lists may be wiped: a partition or a stray path stops here.
  std::vector<Disk> disks = list_disks(host);
  auto now = std::find_if(disks.begin(), disks.end(),
                          [&](const Disk& d) { return d.path == chosen.path; });
  if (now == disks.end()) return std::unexpected(fmt::format("Disk not found: {}", chosen.path));
  // Another device may have taken the name since it was listed (a stick pulled, another plugged).
  if (now->size != chosen.size || now->model != chosen.model || now->serial != chosen.serial)
    return std::unexpected(fmt::format("Disk changed since it was listed: {} was {}, is now {}",
                                       chosen.path, identity_text(chosen), identity_text(*now)));
  const DiskUsage usage = read_disk_usage(disks, host);
  CandidateDisk candidate{*now, disk_refusal(*now, usage, boot_mode(host))};
  if (!candidate.eligible())
    return std::unexpected(fmt::format("Disk not eligible: {}", refusal_sentence(candidate)));
  if (auto free = check_disk_free(now->path, host); !free) return std::unexpected(free.error());
  return std::move(candidate.disk);
}

std::expected<PartitionLayout, std::string> partition_disk(const Disk& chosen, const Host& host) {
  const std::string& disk_path = chosen.path;
  const BootMode mode = boot_mode(host);
  log_message("INFO",
              fmt::format("Auto-partitioning {} (EFI={})", disk_path, mode == BootMode::Uefi));

  auto disk = recheck_disk(chosen, host);
  if (!disk) return std::unexpected(disk.error());

  const std::string script = sfdisk_script(mode, swap_size_mib(disk->size));
  const PartitionLayout layout = plan_layout(disk_path, mode);
  log_message("INFO", fmt::format("sfdisk script:\n{}", script));

  CommandRunner& runner = host.runner();
  // sfdisk --force writes a table over whatever it finds and leaves other signatures in place:
  // a former live stick would stay an ISO, an old RAID member would be assembled again.
  if (auto wiped = wipe_disk_past(runner, *disk, WipeMode::Wipe); !wiped)
    return std::unexpected(wiped.error());
  if (auto cleared = clear_disk_ends(runner, *disk); !cleared)
    return std::unexpected(cleared.error());
  if (auto table = write_partition_table(runner, disk_path, script); !table)
    return std::unexpected(table.error());

  // The kernel may still hold the old table; partprobe is best effort and the pause lets udev
  // create the new partition nodes before they are formatted.
  (void)runner.run_output({"partprobe", disk_path});
  if (host.sleep) host.sleep(std::chrono::seconds(2));

  if (auto formatted = format_partitions(runner, layout); !formatted)
    return std::unexpected(formatted.error());

  log_message("INFO", partitioning_complete_text(layout));
  return layout;
}

bool format_partition(CommandRunner& runner, const std::string& device, const std::string& fstype,
                      const std::string& label) {
  std::vector<std::string> argv;
  if (fstype == "ext4") {
    argv = {"mkfs.ext4", "-F", "-L", label, device};
  } else if (fstype == "vfat") {
    argv = {"mkfs.vfat", "-F", "32", "-n", vfat_label(label), device};
  } else if (fstype == "swap") {
    argv = {"mkswap", "-L", label, device};
  } else {
    log_message("ERROR", fmt::format("Unknown filesystem type: {}", fstype));
    return false;
  }
  return succeeded(runner.run_output(argv));
}

}  // namespace qv
