#pragma once
// Which listed disks may receive the installation. A disk is not eligible when the running system
// uses it (anything of it mounted, active swap, the running root, the live medium), when it is a
// RAM-backed or virtual device (zram, ram, nbd, loop, device-mapper), or when it reports no size
// (an empty card reader). Everything that picks a disk (the unattended mode, the wizard, the
// partitioner's last check) asks here.
#include <optional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "disk/disk_usage.h"
#include "sys/host.h"

namespace qv {

struct CandidateDisk {
  Disk disk;
  // Why the disk cannot be chosen, as a phrase that follows its path ("is a RAM-backed or virtual
  // device"); absent when it can.
  std::optional<std::string> refusal;

  bool eligible() const { return !refusal.has_value(); }
  bool operator==(const CandidateDisk&) const = default;
};

// Why `disk` cannot be chosen given what the system uses; nothing when it can.
std::optional<std::string> disk_refusal(const Disk& disk, const DiskUsage& usage);

// Each disk with its verdict, in the order given; reads the system's use once (below host.root).
std::vector<CandidateDisk> assess_disks(std::vector<Disk> disks, const Host& host);

// list_disks, then assess_disks.
std::vector<CandidateDisk> list_candidate_disks(const Host& host = production_host());

// "/dev/zram0 is a RAM-backed or virtual device"; for an eligible disk its path alone.
std::string refusal_sentence(const CandidateDisk& candidate);

}  // namespace qv
