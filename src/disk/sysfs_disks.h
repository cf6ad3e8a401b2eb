#pragma once
// The kernel's /sys/block tree as a source of disks when lsblk cannot be used.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk.h"

namespace qv {

// A sysfs "size" text: surrounding whitespace, an optional "+", then decimal digits that fit 64
// bits. Anything else (an empty text, a sign, a fraction) is nothing.
std::optional<std::uint64_t> parse_sector_count(std::string_view text);

// An eMMC's hardware boot areas and replay-protected block (mmcblk0boot0, mmcblk0boot1,
// mmcblk0rpmb): the kernel lists them beside the eMMC, but they are parts of it that firmware owns,
// a few MiB each, and never an installation target.
bool is_emmc_hardware_area(std::string_view name);

// The logical block size the kernel reports for the disk (<sys_block>/<name>/queue/
// logical_block_size), or nothing when it cannot be read or is not a power of two from 512 up.
std::optional<std::uint64_t> read_logical_sector_size(const std::string& sys_block,
                                                      std::string_view disk_name);

// The disks below sys_block, sorted by name: not loop/sr/ram/dm-/nbd/zram, not an eMMC's boot
// areas or RPMB, backed by a `device`,
// at least 1 MiB (sizes count 512-byte sectors), partitions sorted by path. Nothing when sys_block
// does not exist; an unreadable directory lists no disks.
std::optional<std::vector<Disk>> read_sysfs_disks(const std::string& sys_block);

}  // namespace qv
