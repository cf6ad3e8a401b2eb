// The tables themselves, alone in this file: a test build links a table of its own in their place
// (tests/unit/install/extra_row/extra_row_table.cpp), so nothing else may live here.
#include "disk/layout_table.h"

namespace qv {
namespace {

constexpr PlannedPartition kUefiPartitions[] = {kEfiPartition, kSwapPartition, kRootPartition};
constexpr PlannedPartition kLegacyBiosPartitions[] = {kBiosBootPartition, kSwapPartition,
                                                      kRootPartition};
static_assert(sound_layout_table(kUefiPartitions) && sound_layout_table(kLegacyBiosPartitions),
              "the rest of the disk to the last row, an fstab line for every row in use");

}  // namespace

std::span<const PlannedPartition> planned_partitions(BootMode mode) {
  if (mode == BootMode::Uefi) return kUefiPartitions;
  return kLegacyBiosPartitions;
}

}  // namespace qv
