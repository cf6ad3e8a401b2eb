#pragma once
// Wiping the chosen disk: a GPT table of the layout table's rows, then their file systems.
#include <expected>
#include <optional>
#include <string>

#include "disk/disk.h"
#include "disk/partition_layout.h"
#include "sys/host.h"

namespace qv {

// Partitions and formats the disk `chosen` names, as it was listed when it was chosen. Disks come
// and go while a person reads a summary, so right before anything is written the disk is listed
// again and must still be there with the same size, model and serial, and still be eligible; then
// the kernel must let the disk be opened exclusively. What the disk held (disk/signatures.h) is
// wiped before sfdisk writes the table (the disk's first and last MiB zeroed too), and each new
// partition before it is formatted.
// Error texts: "Disk not found: {}", "Disk changed since it was listed: {}",
// "Disk not eligible: {}", "Disk in use: {}", "Failed to execute wipefs: {}", "wipefs failed on
// {} (exit {}): {}", "Failed to execute dd: {}", "dd failed on {} (exit {}): {}", "Failed to
// execute sfdisk: {}", "sfdisk wait failed: {}", "sfdisk failed (exit {}): {}", "Failed to format
// {EFI,swap,root} partition {}".
std::expected<PartitionLayout, std::string> partition_disk(const Disk& chosen,
                                                           const Host& host = production_host());

// The partitioner's last check before it writes, also made by a dry run: the disk as it is listed
// now, if it is still the one that was chosen, may still be wiped and the kernel lets it be opened
// exclusively (a device node that cannot be opened at all is logged and left to sfdisk). Errors:
// "Disk not found: {}", "Disk changed since it was listed: {}", "Disk not eligible: {}",
// "Disk in use: {}".
std::expected<Disk, std::string> recheck_disk(const Disk& chosen, const Host& host);

// Formats one partition as "ext4", "vfat" or "swap"; false on any failure.
bool format_partition(CommandRunner& runner, const std::string& device, const std::string& fstype,
                      const std::string& label);

}  // namespace qv
