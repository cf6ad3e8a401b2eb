#include "disk/partition_plan.h"

#include <algorithm>

#include <fmt/format.h>

#include "disk/layout_table.h"

namespace qv {
namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kMaxSwapMib = 4096;

std::string debug_text(const std::optional<std::string>& value) {
  return value ? fmt::format("Some(\"{}\")", *value) : "None";
}

}  // namespace

std::string partition_path(std::string_view disk_path, int number) {
  // /dev/nvme0n11 would read as namespace 11; the kernel separates such names with "p".
  const bool digit_end = !disk_path.empty() && disk_path.back() >= '0' && disk_path.back() <= '9';
  return fmt::format("{}{}{}", disk_path, digit_end ? "p" : "", number);
}

std::uint64_t swap_size_mib(std::uint64_t disk_bytes) {
  return std::min(disk_bytes / kMiB / 10, kMaxSwapMib);
}

std::uint64_t root_bytes_needed(std::uint64_t copied_bytes) {
  return copied_bytes + copied_bytes / 10 + 512 * kMiB;
}

std::uint64_t smallest_disk_bytes(BootMode mode, std::uint64_t root_bytes) {
  // The first partition starts at 1 MiB and the backup table takes the disk's last sectors.
  constexpr std::uint64_t kTableMib = 2;
  // The root partition grows with the disk (swap takes at most one MiB of every ten), so the
  // smallest disk is found by bisection over whole MiB.
  auto root_fits = [&](std::uint64_t disk_mib) {
    const std::uint64_t taken =
        kTableMib + sized_partitions_mib(mode, swap_size_mib(disk_mib * kMiB));
    return disk_mib >= taken && (disk_mib - taken) * kMiB >= root_bytes;
  };
  std::uint64_t low = 0;
  std::uint64_t high = root_bytes / kMiB + kTableMib + sized_partitions_mib(mode, kMaxSwapMib) + 1;
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2;
    if (root_fits(mid))
      high = mid;
    else
      low = mid + 1;
  }
  return low * kMiB;
}

std::string sfdisk_script(BootMode mode, std::uint64_t swap_mib) {
  // No start offsets and no root size: sfdisk aligns the partitions and gives root the rest.
  std::string script = "label: gpt\n";
  for (const PlannedPartition& p : planned_partitions(mode)) {
    if (auto mib = partition_size_mib(p, swap_mib)) script += fmt::format("size={}M, ", *mib);
    script += fmt::format("type={}, name={}\n", p.type_guid, p.name);
  }
  return script;
}

PartitionLayout plan_layout(std::string_view disk_path, BootMode mode) {
  PartitionLayout layout;
  int number = 0;
  for (const PlannedPartition& p : planned_partitions(mode)) {
    ++number;
    layout.partitions.push_back({p, number, partition_path(disk_path, number)});
  }
  return layout;
}

std::string vfat_label(std::string_view label) {
  constexpr int kMaxChars = 11;
  int chars = 0;
  size_t end = 0;
  for (; end < label.size(); ++end) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    const bool starts_char = (static_cast<unsigned char>(label[end]) & 0xC0) != 0x80;
    if (starts_char && ++chars > kMaxChars) break;
  }
  return std::string(label.substr(0, end));
}

std::string partitioning_complete_text(const PartitionLayout& layout) {
  return fmt::format("Partitioning complete: root={}, efi={}, swap={}",
                     layout.device(PartitionRole::Root).value_or(""),
                     debug_text(layout.device(PartitionRole::Efi)),
                     debug_text(layout.device(PartitionRole::Swap)));
}

}  // namespace qv
