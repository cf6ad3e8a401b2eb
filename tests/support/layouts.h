#pragma once
// Layouts for tests: as the partitioner makes them for a disk, with one partition left out (a
// shape only tests make), and their rows as words to compare.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "disk/partition_plan.h"

namespace qv::testing {

inline PartitionLayout uefi_layout(std::string_view disk) {
  return plan_layout(disk, BootMode::Uefi);
}
inline PartitionLayout bios_layout(std::string_view disk) {
  return plan_layout(disk, BootMode::LegacyBios);
}

inline PartitionLayout without(PartitionLayout layout, PartitionRole role) {
  std::erase_if(layout.partitions, [&](const LaidOutPartition& p) { return p.row.role == role; });
  return layout;
}

// "EFI 1 /dev/sda1", a row at a time in disk order.
inline std::vector<std::string> layout_words(const PartitionLayout& layout) {
  std::vector<std::string> words;
  for (const LaidOutPartition& p : layout.partitions)
    words.push_back(std::string(p.row.name) + " " + std::to_string(p.number) + " " + p.device);
  return words;
}

}  // namespace qv::testing
