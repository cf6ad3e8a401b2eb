#pragma once
// What the partitioner makes of the planned partitions (disk/layout_table.h) for one disk: device
// names, swap and disk sizes, the sfdisk script, as pure functions of the boot mode and disk size.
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

// What the root file system must have room for when copied_bytes of the live system are copied
// onto it: the copy, a tenth more for ext4's own tables and journal and the files the engine
// writes (the initramfs, the account and configuration files), and 512 MiB to spare.
std::uint64_t root_bytes_needed(std::uint64_t copied_bytes);

// The smallest disk whose root partition, after the table's own room, the boot partition and
// swap (a tenth of the disk, at most 4 GiB), has root_bytes. A whole number of MiB.
std::uint64_t smallest_disk_bytes(BootMode mode, std::uint64_t root_bytes);

// The sfdisk input: the label line, then one line for each planned partition of the boot mode
// (swap of swap_mib MiB). Every line ends in "\n".
std::string sfdisk_script(BootMode mode, std::uint64_t swap_mib);

// The planned partitions of the boot mode on this disk, numbered in table order, with their device
// paths.
PartitionLayout plan_layout(std::string_view disk_path, BootMode mode);

// The first 11 characters (not bytes) of a UTF-8 label: the most a FAT volume label holds.
std::string vfat_label(std::string_view label);

// "Partitioning complete: root=/dev/sda3, efi=None, swap=Some(\"/dev/sda2\")".
std::string partitioning_complete_text(const PartitionLayout& layout);

}  // namespace qv
