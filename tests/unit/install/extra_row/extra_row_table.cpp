// The layout table of this test build: the installer's rows with one more, a /srv file system
// between swap and the root. The linker takes this definition and never pulls the library's
// layout_rows.o, which holds nothing else.
#include "disk/layout_table.h"

namespace qv {
namespace {

// A Linux file system like the root, of a fixed size, mounted at /srv.
constexpr PlannedPartition srv_row() {
  PlannedPartition row = kRootPartition;
  row.role = PartitionRole::Data;
  row.name = "srv";
  row.size_rule = SizeRule::FixedMib;
  row.fixed_mib = 64;
  row.label = "srv";
  row.mount_point = "/srv";
  row.fstab_placeholder = "SRV_ENTRY";
  return row;
}

constexpr PlannedPartition kUefiPartitions[] = {kEfiPartition, kSwapPartition, srv_row(),
                                                kRootPartition};
constexpr PlannedPartition kLegacyBiosPartitions[] = {kBiosBootPartition, kSwapPartition, srv_row(),
                                                      kRootPartition};
static_assert(sound_layout_table(kUefiPartitions) && sound_layout_table(kLegacyBiosPartitions));

}  // namespace

std::span<const PlannedPartition> planned_partitions(BootMode mode) {
  if (mode == BootMode::Uefi) return kUefiPartitions;
  return kLegacyBiosPartitions;
}

}  // namespace qv
