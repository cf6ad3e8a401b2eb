#pragma once
// What a disk held before: the signatures libblkid recognises (file systems, RAID superblocks at
// either end, LVM, LUKS, ZFS labels, partition tables and their backup headers, an ISO's hybrid
// MBR), found and wiped with wipefs so that no tool mistakes the new disk for its past.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk.h"
#include "sys/command_runner.h"

namespace qv {

struct Signature {
  std::string device;  // "/dev/sdb"
  std::uint64_t offset = 0;
  std::string type;  // "iso9660", "linux_raid_member", "zfs_member", "gpt"...
  bool operator==(const Signature&) const = default;
};

// wipefs's report of what it erased (or, with --no-act, would erase), one line per signature:
// "/dev/sdb: 5 bytes were erased at offset 0x00008001 (iso9660): 43 44 30 30 31". Other lines
// are passed over.
std::vector<Signature> parse_wipefs_report(std::string_view out);

// "Wiped iso9660 signature at offset 0x8001 on /dev/sdb".
std::string wiped_text(const Signature& signature);
// "Would wipe iso9660 signature at offset 0x8001 on /dev/sdb".
std::string would_wipe_text(const Signature& signature);

enum class WipeMode { Wipe, DryRun };

// wipefs --all on one device (with --no-act for a dry run), every signature logged at "INFO" as
// it was wiped (or would be) and wipefs's own warnings at "WARN". Errors: "Failed to execute
// wipefs: {}", "wipefs failed on {} (exit {}): {}".
std::expected<std::vector<Signature>, std::string> wipe_signatures(CommandRunner& runner,
                                                                   const std::string& device,
                                                                   WipeMode mode);

// Everything the disk held: each partition of its old table first (their nodes go when the
// table does), then the whole disk. The first failure stops the rest.
std::expected<std::vector<Signature>, std::string> wipe_disk_past(CommandRunner& runner,
                                                                  const Disk& disk, WipeMode mode);

// Writes zeros over the disk's first and last MiB (only the first when the disk is smaller than
// two), where the new table leaves gaps. wipefs erases a ZFS label's uberblocks only until
// libblkid stops seeing it, and leaves the label's pool description; ZFS keeps two labels in
// each of these places. Logged at "INFO". Errors: "Failed to execute dd: {}", "dd failed on {}
// (exit {}): {}".
std::expected<void, std::string> clear_disk_ends(CommandRunner& runner, const Disk& disk);

}  // namespace qv
