#pragma once
// The partitions of an installed system, one row each in disk order, for both boot modes. The
// sfdisk script, the formatting, the mounts and the dry run's plan are all made from these rows,
// so the layout changes here or nowhere.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "disk/boot_mode.h"

namespace qv {

// A fixed number of MiB, the swap size of the disk (a tenth, at most 4 GiB), or what the partitions
// before it leave of the disk.
enum class SizeRule { FixedMib, Swap, Rest };

// The field of a PartitionLayout that receives the partition's device path; the BIOS boot
// partition has none, nothing after partitioning uses it.
enum class PartitionRole { BiosBoot, Efi, Swap, Root };

struct PlannedPartition {
  int number = 0;  // the partition's number on the disk and in its device name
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
};

// grub-install writes its core image here on a GPT disk that a BIOS boots.
inline constexpr PlannedPartition kBiosBootPartition{
    .number = 1,
    .role = PartitionRole::BiosBoot,
    .name = "bios_boot",
    .size_rule = SizeRule::FixedMib,
    .fixed_mib = 1,
    .type_guid = "21686148-6449-6E6F-744E-656564454649",
    .type_name = "BIOS boot",
    .unformatted_use = "GRUB's core image",
};
inline constexpr PlannedPartition kEfiPartition{
    .number = 1,
    .role = PartitionRole::Efi,
    .name = "EFI",
    .size_rule = SizeRule::FixedMib,
    .fixed_mib = 512,
    .type_guid = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B",
    .type_name = "EFI system",
    .fstype = "vfat",
    .label = "EFI",
    .mount_point = "/boot/efi",
};
inline constexpr PlannedPartition kSwapPartition{
    .number = 2,
    .role = PartitionRole::Swap,
    .name = "swap",
    .size_rule = SizeRule::Swap,
    .type_guid = "0657FD6D-A4AB-43C4-84E5-0933C84B4F4F",
    .type_name = "Linux swap",
    .fstype = "swap",
    .label = "swap",
};
inline constexpr PlannedPartition kRootPartition{
    .number = 3,
    .role = PartitionRole::Root,
    .name = "root",
    .size_rule = SizeRule::Rest,
    .type_guid = "0FC63DAF-8483-4772-8E79-3D69D8477DE4",
    .type_name = "Linux filesystem",
    .fstype = "ext4",
    .label = "quenvora",
    .mount_point = "/",
};

// The rows of the boot mode, in partition order: partition 1 is the EFI system partition (UEFI) or
// the BIOS boot partition (Legacy BIOS), 2 is swap, 3 is root.
std::span<const PlannedPartition> planned_partitions(BootMode mode);

// The partition's size in MiB when swap takes swap_mib; nothing for the one that takes the rest.
std::optional<std::uint64_t> partition_size_mib(const PlannedPartition& partition,
                                                std::uint64_t swap_mib);

// What the sized partitions of the boot mode take together, in MiB: all but the rest.
std::uint64_t sized_partitions_mib(BootMode mode, std::uint64_t swap_mib);

}  // namespace qv
