#pragma once
// The partitions of an installed system, one row each in disk order, for both boot modes. The
// sfdisk script, the formatting, the dry run's plan and, through disk/partition_layout.h, the
// mounts, fstab and the unmounts are all made from these rows, so the layout changes here or
// nowhere (a new row's fstab line also needs its placeholder in the fstab template).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "disk/boot_mode.h"

namespace qv {

// A fixed number of MiB, the swap size of the disk (a tenth, at most 4 GiB), or what the partitions
// before it leave of the disk.
enum class SizeRule { FixedMib, Swap, Rest };

// What else names the partition: the boot loader writes into the BIOS boot partition and the EFI
// system partition, the root is the target itself; a Data file system is only mounted where its
// row says.
enum class PartitionRole { BiosBoot, Efi, Swap, Root, Data };

// A row's number on the disk (and in its device name) is its place in the table, from 1.
struct PlannedPartition {
  PartitionRole role = PartitionRole::Root;
  std::string_view name{};  // the GPT partition name, also the partition's word in messages
  SizeRule size_rule = SizeRule::Rest;
  std::uint64_t fixed_mib = 0;   // with SizeRule::FixedMib
  std::string_view type_guid{};  // the published GPT partition type
  std::string_view type_name{};  // that type's name for people
  std::string_view fstype{};     // "vfat", "swap" or "ext4"; empty for a partition left unformatted
  std::string_view label{};      // the file system's label
  std::string_view mount_point{};  // where the new system mounts it; empty when it is not mounted
  std::string_view unformatted_use{};  // what fills it instead, when it has no file system
  // The fstab template's placeholder for its line ("ROOT_ENTRY"); empty: no line.
  std::string_view fstab_placeholder{};
  bool operator==(const PlannedPartition&) const = default;
};

// grub-install writes its core image here on a GPT disk that a BIOS boots.
inline constexpr PlannedPartition kBiosBootPartition{
    .role = PartitionRole::BiosBoot,
    .name = "bios_boot",
    .size_rule = SizeRule::FixedMib,
    .fixed_mib = 1,
    .type_guid = "21686148-6449-6E6F-744E-656564454649",
    .type_name = "BIOS boot",
    .unformatted_use = "GRUB's core image",
};
inline constexpr PlannedPartition kEfiPartition{
    .role = PartitionRole::Efi,
    .name = "EFI",
    .size_rule = SizeRule::FixedMib,
    .fixed_mib = 512,
    .type_guid = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B",
    .type_name = "EFI system",
    .fstype = "vfat",
    .label = "EFI",
    .mount_point = "/boot/efi",
    .fstab_placeholder = "EFI_ENTRY",
};
inline constexpr PlannedPartition kSwapPartition{
    .role = PartitionRole::Swap,
    .name = "swap",
    .size_rule = SizeRule::Swap,
    .type_guid = "0657FD6D-A4AB-43C4-84E5-0933C84B4F4F",
    .type_name = "Linux swap",
    .fstype = "swap",
    .label = "swap",
    .fstab_placeholder = "SWAP_ENTRY",
};
inline constexpr PlannedPartition kRootPartition{
    .role = PartitionRole::Root,
    .name = "root",
    .size_rule = SizeRule::Rest,
    .type_guid = "0FC63DAF-8483-4772-8E79-3D69D8477DE4",
    .type_name = "Linux filesystem",
    .fstype = "ext4",
    .label = "quenvora",
    .mount_point = "/",
    .fstab_placeholder = "ROOT_ENTRY",
};

// The rows of the boot mode, in partition order: partition 1 is the EFI system partition (UEFI) or
// the BIOS boot partition (Legacy BIOS), 2 is swap, 3 is root. Defined alone in layout_rows.cpp.
std::span<const PlannedPartition> planned_partitions(BootMode mode);

// What a table needs: only its last row takes the rest of the disk (sfdisk numbers the partitions
// of a script in the order of its lines), and every row the new system uses (mounted, or swap) has
// its fstab line.
constexpr bool sound_layout_table(std::span<const PlannedPartition> partitions) {
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    const PlannedPartition& p = partitions[i];
    if ((p.size_rule == SizeRule::Rest) != (i + 1 == partitions.size())) return false;
    const bool used = !p.mount_point.empty() || p.role == PartitionRole::Swap;
    if (used && p.fstab_placeholder.empty()) return false;
  }
  return !partitions.empty();
}

// The partition's size in MiB when swap takes swap_mib; nothing for the one that takes the rest.
std::optional<std::uint64_t> partition_size_mib(const PlannedPartition& partition,
                                                std::uint64_t swap_mib);

// What the sized partitions of the boot mode take together, in MiB: all but the rest.
std::uint64_t sized_partitions_mib(BootMode mode, std::uint64_t swap_mib);

}  // namespace qv
