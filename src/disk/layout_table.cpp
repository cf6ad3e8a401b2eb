/*
 * Picks the partition rows for a boot mode and turns their size rules into MiB; the row order is
 * checked at compile time, so a misnumbered table does not build.
 */
#include "disk/layout_table.h"

namespace qv {
namespace {

constexpr PlannedPartition kUefiPartitions[] = {kEfiPartition, kSwapPartition, kRootPartition};
constexpr PlannedPartition kLegacyBiosPartitions[] = {kBiosBootPartition, kSwapPartition,
                                                      kRootPartition};

// sfdisk numbers the partitions of a script in the order of its lines, and only the last may take
// the rest of the disk.
constexpr bool in_disk_order(std::span<const PlannedPartition> partitions) {
  int number = 1;
  for (const PlannedPartition& p : partitions) {
    // Rows numbered 1, 3 fail at the second, where 2 is expected.
    if (p.number != number++) return false;
    // A table with no Rest row passes too.
    if (p.size_rule == SizeRule::Rest && p.number != static_cast<int>(partitions.size()))
      return false;
  }
  return true;
}
static_assert(in_disk_order(kUefiPartitions) && in_disk_order(kLegacyBiosPartitions),
              "partitions numbered from 1 in order, the rest of the disk to the last");

}  // namespace

// The span views a static array, so it stays valid after the return.
std::span<const PlannedPartition> planned_partitions(BootMode mode) {
  if (mode == BootMode::Uefi) return kUefiPartitions;
  return kLegacyBiosPartitions;
}

std::optional<std::uint64_t> partition_size_mib(const PlannedPartition& partition,
                                                std::uint64_t swap_mib) {
  switch (partition.size_rule) {
    case SizeRule::FixedMib:
      return partition.fixed_mib;
    case SizeRule::Swap:
      return swap_mib;
    case SizeRule::Rest:
      break;
  }
  return std::nullopt;
}

std::uint64_t sized_partitions_mib(BootMode mode, std::uint64_t swap_mib) {
  std::uint64_t total = 0;
  // The Rest row adds 0: with swap_mib 4096, UEFI gives 512 + 4096 = 4608 and Legacy BIOS 1 + 4096
  // = 4097.
  for (const PlannedPartition& p : planned_partitions(mode))
    total += partition_size_mib(p, swap_mib).value_or(0);
  return total;
}

}  // namespace qv
