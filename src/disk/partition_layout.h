#pragma once
// The partitions of one disk as the partitioner lays them out: the rows of the layout table
// (disk/layout_table.h) in disk order, each with its number and device. What happens after
// partitioning (the formatting, the mounts, fstab, the unmounts) goes through these rows, so a row
// added to the table is made, used and released without another line elsewhere.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/layout_table.h"

namespace qv {

struct LaidOutPartition {
  PlannedPartition row;
  int number = 0;      // on the disk and in the device name
  std::string device;  // "/dev/sda3"
  bool operator==(const LaidOutPartition&) const = default;
};

struct PartitionLayout {
  std::vector<LaidOutPartition> partitions;  // in disk order
  bool operator==(const PartitionLayout&) const = default;

  // The partition of this role; none when the layout has none (no EFI partition under BIOS).
  const LaidOutPartition* find(PartitionRole role) const;
  std::optional<std::string> device(PartitionRole role) const;
};

// "/" 0, "/home" 1, "/boot/efi" 2.
std::size_t mount_depth(std::string_view mount_point);

// What the new system puts to use of the layout, in the order it is put to use: the file systems
// with a mount point by its depth (one mounted inside another after it; disk order within a
// depth), then swap. Released in the reverse order.
std::vector<LaidOutPartition> use_order(const PartitionLayout& layout);

}  // namespace qv
