/*
 * Asks lsblk for the machine's disks and turns to /sys/block only when that run or the parsing of
 * its output fails. Whichever source answers, each disk then gets its logical sector size from
 * sysfs. When both sources fail the list is empty, so callers see no error.
 */
#include "disk/disk.h"

#include <fmt/format.h>

#include "disk/lsblk.h"
#include "disk/sysfs_disks.h"
#include "log/log.h"

namespace qv {
namespace {

std::optional<std::vector<Disk>> disks_from_lsblk_run(CommandRunner& runner) {
  auto result = runner.run_output(
      {"lsblk", "-J", "-b", "-o", "NAME,SIZE,TYPE,MODEL,SERIAL,RM,FSTYPE,LABEL,MOUNTPOINT,UUID"});
  if (!succeeded(result)) return std::nullopt;
  return parse_lsblk(result->out);
}

std::vector<Disk> listed_disks(const Host& host) {
  // A parsed but empty list still counts as an answer, so sysfs is not consulted then.
  if (auto disks = disks_from_lsblk_run(host.runner())) {
    log_message("INFO", fmt::format("Detected {} disk(s) via lsblk", disks->size()));
    return std::move(*disks);
  }
  log_message("INFO", "lsblk not available, falling back to sysfs");
  auto disks = read_sysfs_disks(host.path("/sys/block"));
  if (!disks) return {};
  log_message("INFO", fmt::format("Detected {} disk(s) via sysfs", disks->size()));
  return std::move(*disks);
}

}  // namespace

double size_in_gib(std::uint64_t bytes) { return static_cast<double>(bytes) / 1073741824.0; }

std::vector<Disk> list_disks(const Host& host) {
  std::vector<Disk> disks = listed_disks(host);
  const std::string sys_block = host.path("/sys/block");
  for (Disk& disk : disks) {
    // For "/dev/sda" rfind gives 4, leaving "sda"; without a slash, npos + 1 wraps to 0 and keeps
    // the whole path.
    const std::string_view name = std::string_view(disk.path).substr(disk.path.rfind('/') + 1);
    disk.logical_sector_size = read_logical_sector_size(sys_block, name).value_or(512);
  }
  return disks;
}

}  // namespace qv
