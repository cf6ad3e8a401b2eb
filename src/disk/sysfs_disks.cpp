/*
 * Builds the disk list from a sysfs block tree, reading one small file per fact. read_sysfs_disks
 * sorts the names and hands each to disk_at, which filters it, reads its size and description, and
 * has partitions_of look through its directory. Every size passes through size_bytes and
 * parse_sector_count, so malformed text never becomes a number. An entry that fails a check is
 * left out without an error; only a missing tree gives no list at all.
 */
#include "disk/sysfs_disks.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "sys/file_ops.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::uint64_t kSectorBytes = 512;
constexpr std::uint64_t kMinDiskBytes = 1048576;

// Virtual devices that are never installation targets.
bool is_virtual(std::string_view name) {
  constexpr std::array<std::string_view, 6> prefixes = {"loop", "sr", "ram", "dm-", "nbd", "zram"};
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return name.starts_with(p); });
}

// Names as UTF-8 text, sorted by bytes.
std::vector<std::string> sorted_names(const std::string& dir) {
  std::vector<std::string> names;
  auto listing = list_dir(dir);
  if (!listing) return names;
  for (const std::string& raw : *listing) names.push_back(utf8_lossy(raw));
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes of a sysfs size file, or nothing when it cannot be read, parsed or held in 64 bits.
std::optional<std::uint64_t> size_bytes(const std::string& size_file) {
  auto text = read_file(size_file);
  if (!text) return std::nullopt;
  auto sectors = parse_sector_count(*text);
  // The product must fit 64 bits: 36028797018963967 sectors still do, and one more would wrap to 0
  // bytes.
  if (!sectors || *sectors > UINT64_MAX / kSectorBytes) return std::nullopt;
  return *sectors * kSectorBytes;
}

std::vector<DiskPartition> partitions_of(const std::string& disk_dir, const std::string& name) {
  std::vector<DiskPartition> parts;
  for (const std::string& entry : sorted_names(disk_dir)) {
    // Holders, queue and the like share the directory; only partitions have a `partition` file.
    if (!entry.starts_with(name)) continue;
    const std::string dir = join_path(disk_dir, entry);
    if (!exists(join_path(dir, "partition"))) continue;
    DiskPartition part;
    part.path = "/dev/" + entry;
    // A partition whose size cannot be read stays in the list with size 0, whereas disk_at drops a
    // disk in that state.
    part.size = size_bytes(join_path(dir, "size")).value_or(0);
    parts.push_back(std::move(part));
  }
  // Sorted names give paths sorted by bytes: /dev/sda10 before /dev/sda2.
  return parts;
}

std::optional<Disk> disk_at(const std::string& sys_block, const std::string& name) {
  if (is_virtual(name) || is_emmc_hardware_area(name)) return std::nullopt;
  const std::string dir = join_path(sys_block, name);
  if (!exists(join_path(dir, "device"))) return std::nullopt;
  auto size = size_bytes(join_path(dir, "size"));
  // 2048 sectors are exactly 1 MiB and pass; 2047 do not.
  if (!size || *size < kMinDiskBytes) return std::nullopt;

  Disk disk;
  disk.path = "/dev/" + name;
  disk.size = *size;
  auto model = read_file(join_path(dir, "device/model"));
  // Only an unreadable model becomes "Unknown"; a blank one gives an empty string.
  disk.model = model ? std::string(trim(utf8_lossy(*model))) : "Unknown";
  auto removable = read_file(join_path(dir, "removable"));
  disk.removable = removable && trim(*removable) == "1";
  disk.partitions = partitions_of(dir, name);
  return disk;
}

}  // namespace

bool is_emmc_hardware_area(std::string_view name) {
  if (!name.starts_with("mmcblk")) return false;
  std::string_view rest = name.substr(6);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return false;
  // "mmcblk0boot1" leaves "boot1" here. Plain "mmcblk0" leaves nothing and fails both tests below,
  // so the eMMC itself still counts as a disk.
  rest.remove_prefix(digits);
  if (rest == "rpmb") return true;
  // all_of is true for an empty range, so "boot" without a number has to be turned away first.
  if (!rest.starts_with("boot") || rest.size() == 4) return false;
  return std::all_of(rest.begin() + 4, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> parse_sector_count(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since the wrapped value could not be told from a real one. At
    // 1844674407370955161 a further 5 gives exactly UINT64_MAX and passes; a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint64_t> read_logical_sector_size(const std::string& sys_block,
                                                      std::string_view disk_name) {
  // The name becomes one path component: a slash or a leading dot, as in "..", could lead out of
  // the disk's own directory.
  if (disk_name.empty() || disk_name.find('/') != std::string_view::npos ||
      disk_name.starts_with('.'))
    return std::nullopt;
  auto text =
      read_file(join_path(sys_block, fmt::format("{}/queue/logical_block_size", disk_name)), 64);
  if (!text) return std::nullopt;
  auto bytes = parse_sector_count(*text);
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, but 520 & 519 is 512. The
  // lower bound also keeps out 0, which the bit test alone would accept.
  if (!bytes || *bytes < kSectorBytes || (*bytes & (*bytes - 1)) != 0) return std::nullopt;
  return bytes;
}

std::optional<std::vector<Disk>> read_sysfs_disks(const std::string& sys_block) {
  if (!exists(sys_block)) return std::nullopt;
  std::vector<Disk> disks;
  for (const std::string& name : sorted_names(sys_block))
    if (auto disk = disk_at(sys_block, name)) disks.push_back(std::move(*disk));
  return disks;
}

}  // namespace qv
