#include "disk/eligibility.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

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

}  // namespace

std::optional<std::string> disk_refusal(const Disk& disk, const DiskUsage& usage) {
  if (is_virtual_device(disk.path)) return "is a RAM-backed or virtual device";
  if (disk.size == 0) return "reports no size (a reader with no medium?)";
  if (auto use = usage.in_use.find(disk.path); use != usage.in_use.end()) return use->second;
  if (usage.unknown) return fmt::format("may be in use ({})", *usage.unknown);
  return std::nullopt;
}

std::vector<CandidateDisk> assess_disks(std::vector<Disk> disks, const Host& host) {
  const DiskUsage usage = read_disk_usage(disks, host);
  std::vector<CandidateDisk> out;
  out.reserve(disks.size());
  for (Disk& disk : disks) {
    std::optional<std::string> refusal = disk_refusal(disk, usage);
    out.push_back({std::move(disk), std::move(refusal)});
  }
  return out;
}

std::vector<CandidateDisk> list_candidate_disks(const Host& host) {
  return assess_disks(list_disks(host), host);
}

std::string refusal_sentence(const CandidateDisk& candidate) {
  if (!candidate.refusal) return candidate.disk.path;
  return fmt::format("{} {}", candidate.disk.path, *candidate.refusal);
}

}  // namespace qv
