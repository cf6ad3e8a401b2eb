#pragma once
// Candidate disks for the installation, from lsblk's JSON or, failing that, from /sys/block.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sys/host.h"

namespace qv {

struct DiskPartition {
  std::string path;  // "/dev/sda1"
  std::uint64_t size = 0;
  std::optional<std::string> fstype{};
  std::optional<std::string> label{};
  std::optional<std::string> mountpoint{};
  std::optional<std::string> uuid{};
  bool operator==(const DiskPartition&) const = default;
};

// A device the kernel has built on a disk or on one of its partitions: an LVM volume or physical
// volume in use, a RAID array, an open encrypted volume, a multipath map.
struct DiskHolder {
  std::string name;                 // as lsblk names it: "vg-root", "md0", "sda2_crypt"
  std::optional<std::string> type;  // "lvm", "raid1", "crypt", "mpath", "dm"...
  std::string on;                   // the disk or partition it is built on: "/dev/sda2"
  bool operator==(const DiskHolder&) const = default;
};

struct Disk {
  std::string path;        // "/dev/sda"
  std::string model;       // trimmed; "Unknown" when the source has none
  std::uint64_t size = 0;  // bytes
  bool removable = false;
  // The kernel's logical block size (/sys/block/<name>/queue/logical_block_size): 512 on most
  // disks, including 512e ones; 4096 on 4Kn disks. 512 when sysfs does not say.
  std::uint64_t logical_sector_size = 512;
  std::optional<std::string> serial{};
  std::vector<DiskPartition> partitions{};
  // Every mount point lsblk shows anywhere in the disk's tree: the disk itself, its partitions and
  // volumes inside them ("[SWAP]" for active swap). Empty in the /sys/block fallback.
  std::vector<std::string> mountpoints{};
  // The devices lsblk shows built directly on the disk or on one of its partitions. Empty in the
  // /sys/block fallback; the kernel's own holders lists are read when disks are assessed.
  std::vector<DiskHolder> holders{};
  bool operator==(const Disk&) const = default;
};

// The byte count in GiB (divided by 2^30): what the installer's texts show as "GB".
double size_in_gib(std::uint64_t bytes);

// Never fails: lsblk first, /sys/block (below host.root) when lsblk cannot be used; each disk's
// logical sector size from /sys/block either way.
std::vector<Disk> list_disks(const Host& host = production_host());

}  // namespace qv
