#include "disk/eligibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "disk/boot_mode.h"
#include "disk/partition_plan.h"

namespace qv {
namespace {

// Devices that live in memory or stand for something else: an installation on them would vanish
// at power-off or land on whatever they map.
bool is_virtual_device(std::string_view path) {
  constexpr std::array<std::string_view, 5> prefixes = {"zram", "ram", "nbd", "loop", "dm-"};
  std::string_view name = path.substr(path.rfind('/') + 1);
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return name.starts_with(p); });
}

// A size in GiB with one decimal, rounded up: a disk shown as just under it must not seem to fit.
double gib_rounded_up(std::uint64_t bytes) { return std::ceil(size_in_gib(bytes) * 10.0) / 10.0; }

}  // namespace

std::optional<std::string> disk_refusal(const Disk& disk, const DiskUsage& usage, BootMode mode,
                                        std::uint64_t smallest_size) {
  if (is_virtual_device(disk.path)) return "is a RAM-backed or virtual device";
  if (disk.size == 0) return "reports no size (a reader with no medium?)";
  if (auto use = usage.in_use.find(disk.path); use != usage.in_use.end()) return use->second;
  if (usage.unknown) return fmt::format("may be in use ({})", *usage.unknown);
  // BIOS reads disks in 512-byte sectors: SeaBIOS refuses a 4Kn disk outright and GRUB's boot
  // sector, which counts in 512-byte sectors, never finds its core image on one. Installing would
  // report success on a disk that can never start.
  if (mode == BootMode::LegacyBios && disk.logical_sector_size > 512)
    return fmt::format(
        "has {}-byte sectors, which BIOS firmware cannot start from; start the live medium in "
        "UEFI mode",
        disk.logical_sector_size);
  if (disk.size < smallest_size)
    return fmt::format("is too small ({:.1f} GB; the installation needs at least {:.1f} GB)",
                       size_in_gib(disk.size), gib_rounded_up(smallest_size));
  return std::nullopt;
}

std::vector<CandidateDisk> assess_disks(std::vector<Disk> disks, const Host& host,
                                        std::uint64_t copied_bytes) {
  const DiskUsage usage = read_disk_usage(disks, host);
  const BootMode mode = boot_mode(host);
  const std::uint64_t smallest =
      copied_bytes == 0 ? 0 : smallest_disk_bytes(mode, root_bytes_needed(copied_bytes));
  std::vector<CandidateDisk> out;
  out.reserve(disks.size());
  for (Disk& disk : disks) {
    std::optional<std::string> refusal = disk_refusal(disk, usage, mode, smallest);
    out.push_back({std::move(disk), std::move(refusal)});
  }
  return out;
}

std::vector<CandidateDisk> list_candidate_disks(std::uint64_t copied_bytes, const Host& host) {
  return assess_disks(list_disks(host), host, copied_bytes);
}

std::string refusal_sentence(const CandidateDisk& candidate) {
  if (!candidate.refusal) return candidate.disk.path;
  return fmt::format("{} {}", candidate.disk.path, *candidate.refusal);
}

}  // namespace qv
