#pragma once
// What a disk holds now and what the installer would make of it, in words for the person choosing
// it, from what lsblk already told (no disk is opened or mounted to find out).
#include <cstdint>
#include <string>

#include "disk/boot_mode.h"
#include "disk/disk.h"

namespace qv {

// What a partition is when its file system and label tell it: "EFI system partition", "swap",
// "earlier Quenvora", "Linux", "Windows", "encrypted (LUKS)", ...; empty when they do not.
std::string partition_kind(const DiskPartition& partition);

// One partition: its kind, then file system, label and size: `Windows (ntfs "Windows", 237.5 GB)`,
// `ext4 "data" 20.0 GB` when the kind is unknown, `no file system, 1 MB` for a bare one. Labels are
// escaped: they are the disk's own bytes.
std::string partition_text(const DiskPartition& partition);

// Every partition of the disk, in order, separated by ", "; "empty" when it has none.
std::string disk_contents_text(const Disk& disk);

// The partitions installing makes on a disk of disk_bytes in the boot mode, with their sizes:
// "EFI 512 MiB, swap 2048 MiB, root 17.5 GB".
std::string planned_layout_text(BootMode mode, std::uint64_t disk_bytes);

// A byte count as people read it: "512 MB" below 1 GiB, "237.5 GB" from there.
std::string size_text(std::uint64_t bytes);

}  // namespace qv
