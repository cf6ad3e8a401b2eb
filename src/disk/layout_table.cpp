/*
 * Turns layout rows into MiB figures for a swap size the caller supplies.
 */
#include "disk/layout_table.h"

namespace qv {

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
  // The row taking the rest has no size and adds 0: UEFI with 4096 MiB of swap gives 512 + 4096 =
  // 4608.
  for (const PlannedPartition& p : planned_partitions(mode))
    total += partition_size_mib(p, swap_mib).value_or(0);
  return total;
}

}  // namespace qv
