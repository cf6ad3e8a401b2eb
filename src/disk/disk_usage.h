#pragma once
// Which listed disks the running system is using: what lsblk shows mounted anywhere in a disk's
// tree, what /proc/self/mountinfo says is mounted (the running root and the live medium among it),
// what /proc/swaps says is active swap, every device of a mounted btrfs (/sys/fs/btrfs), and every
// device the kernel has built on a disk or its partitions (/sys/block/*/holders and lsblk's tree:
// LVM, RAID, open encrypted volumes, multipath). Mounts and swaps are traced to their whole disks
// through /sys, partitions and device-mapper or RAID volumes included, so a disk whose data a
// volume on top of it serves is found too.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk.h"
#include "sys/host.h"

namespace qv {

struct DiskUsage {
  // Disk path ("/dev/sda") -> what uses it, as a phrase that follows the path: "holds the running
  // system's root file system", "has /dev/sda1 mounted at /boot", "holds active swap (/dev/sda2)",
  // "has /dev/sda2 in use by /dev/mapper/vg-root", "is in use by /dev/md0".
  // The first use found for a disk is kept; the running root is looked for first.
  std::map<std::string, std::string> in_use;
  // Set when the mount table could not be read: then no disk can be shown to be free.
  std::optional<std::string> unknown;
};

// Reads host.root's /proc/self/mountinfo, /proc/swaps (absent: no swap) and /sys for the given
// disks. A mount table that cannot be read leaves `unknown` set rather than failing.
DiskUsage read_disk_usage(const std::vector<Disk>& disks, const Host& host);

// One line of /proc/self/mountinfo: the device number, the mount point and the mount source.
struct MountEntry {
  std::string device_number;  // "8:2"
  std::string mountpoint;     // octal escapes decoded
  std::string source;         // "/dev/sda2", "overlay", "tmpfs"
  bool operator==(const MountEntry&) const = default;
};

// The entries of a mountinfo text; malformed lines are passed over.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// The entries of host.root's /proc/self/mountinfo; nullopt when it cannot be read.
std::optional<std::vector<MountEntry>> read_mount_table(const Host& host);

// The device paths of a /proc/swaps text (heading left out; swap files included as paths).
std::vector<std::string> parse_swaps(std::string_view text);

}  // namespace qv
