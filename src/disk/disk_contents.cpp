/*
 * Turns what a disk scan found into short phrases. A disk's text is joined from its partitions'
 * texts, each made of a kind deduced from file system and label, those two values themselves, and
 * a size. The planned layout is worded from the partition plan instead, and shares only the size
 * format, for the partition that takes the remaining space.
 */
#include "disk/disk_contents.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include <fmt/format.h>

#include "disk/layout_table.h"
#include "disk/partition_plan.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1024 * kMiB;

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values other than EOF, so bytes above 127 must arrive as
  // unsigned char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  // The division truncates: one byte under 1 GiB reads "1023 MB".
  if (bytes < kGiB) return fmt::format("{} MB", bytes / kMiB);
  return fmt::format("{:.1f} GB", size_in_gib(bytes));
}

std::string partition_kind(const DiskPartition& partition) {
  const std::string fstype = lower(partition.fstype.value_or(""));
  const std::string label = lower(partition.label.value_or(""));
  if (fstype == "swap") return "swap";
  // Installers label the EFI system partition so; its type GUID is not among what lsblk was asked.
  if (fstype == "vfat" && is_one_of(label, {"efi", "esp", "system", "efi system"}))
    return "EFI system partition";
  // Tested before the general Linux list, which ignores labels and would claim this partition if
  // its file system is listed there. Only the disk's side is lowered, so the plan's constants must
  // be lower case to match.
  if (fstype == kRootPartition.fstype && label == kRootPartition.label) return "earlier Quenvora";
  if (is_one_of(fstype, {"ext2", "ext3", "ext4", "btrfs", "xfs", "f2fs", "jfs", "reiserfs"}))
    return "Linux";
  // An ntfs label without "windows" in it falls through to the empty kind.
  if (fstype == "ntfs" && label.find("windows") != std::string::npos) return "Windows";
  if (fstype == "bitlocker") return "Windows (BitLocker)";
  if (fstype == "crypto_luks") return "encrypted (LUKS)";
  if (fstype == "lvm2_member") return "LVM";
  if (fstype == "linux_raid_member") return "RAID member";
  return {};
}

std::string partition_text(const DiskPartition& partition) {
  std::string detail;
  if (partition.fstype && !partition.fstype->empty())
    detail = escape_controls(*partition.fstype);
  else
    detail = "no file system";
  if (partition.label && !partition.label->empty())
    detail += fmt::format(" \"{}\"", escape_controls(*partition.label));
  const std::string size = size_text(partition.size);
  const std::string kind = partition_kind(partition);
  if (kind.empty()) return fmt::format("{}, {}", detail, size);
  return fmt::format("{} ({}, {})", kind, detail, size);
}

std::string disk_contents_text(const Disk& disk) {
  if (disk.partitions.empty()) return "empty";
  std::string text;
  for (const DiskPartition& p : disk.partitions) {
    if (!text.empty()) text += ", ";
    text += partition_text(p);
  }
  return text;
}

std::string planned_layout_text(BootMode mode, std::uint64_t disk_bytes) {
  const std::uint64_t swap_mib = swap_size_mib(disk_bytes);
  // A partition without a fixed size gets what these leave: with 2560 MiB sized, a 20 GiB disk
  // leaves 17920 MiB, shown as "17.5 GB". A disk smaller than the sum shows "0 MB", because the
  // unsigned subtraction would otherwise wrap.
  const std::uint64_t sized = sized_partitions_mib(mode, swap_mib) * kMiB;
  std::string text;
  for (const PlannedPartition& p : planned_partitions(mode)) {
    if (!text.empty()) text += ", ";
    if (std::optional<std::uint64_t> mib = partition_size_mib(p, swap_mib))
      text += fmt::format("{} {} MiB", p.name, *mib);
    else
      text += fmt::format("{} {}", p.name, size_text(disk_bytes > sized ? disk_bytes - sized : 0));
  }
  return text;
}

}  // namespace qv
