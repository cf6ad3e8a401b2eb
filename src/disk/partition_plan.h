#pragma once
// The fixed GPT layout of an installed system, as pure functions of the boot mode and disk size.
#include <cstdint>
#include <string>
#include <string_view>

#include "disk/boot_mode.h"
#include "disk/partition.h"

namespace qv {

// Disk path, then "p" when the path ends in a digit, then the number: /dev/nvme0n1p2, /dev/sda2.
std::string partition_path(std::string_view disk_path, int number);

// A tenth of the disk in whole MiB, at most 4096.
std::uint64_t swap_size_mib(std::uint64_t disk_bytes);

// The sfdisk input: label line, boot partition (512 MiB EFI system or 1 MiB BIOS boot), swap of
// swap_mib MiB, root over the rest. Every line ends in "\n".
std::string sfdisk_script(BootMode mode, std::uint64_t swap_mib);

// Partition 1 is the EFI partition in UEFI mode only, 2 is swap, 3 is root.
PartitionLayout plan_layout(std::string_view disk_path, BootMode mode);

// The first 11 characters (not bytes) of a UTF-8 label: the most a FAT volume label holds.
std::string vfat_label(std::string_view label);

// "Partitioning complete: root=/dev/sda3, efi=None, swap=Some(\"/dev/sda2\")".
std::string partitioning_complete_text(const PartitionLayout& layout);

}  // namespace qv
