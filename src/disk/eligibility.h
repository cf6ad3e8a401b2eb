#pragma once
// Which listed disks may receive the installation. A disk is not eligible when the running system
// uses it (anything of it mounted, active swap, the running root, the live medium, a device the
// kernel has built on it: LVM, RAID, an open encrypted volume, a mounted btrfs that spans it), when
// it is a RAM-backed or virtual device (zram, ram, nbd, loop, device-mapper), when it reports no
// size (an empty card reader), when the firmware of this boot mode cannot start from it (Legacy
// BIOS and a disk with sectors larger than 512 bytes), or when it is too small for what the
// installation copies.
// Everything that picks a disk (the unattended mode, the wizard, the partitioner's last check)
// asks here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/boot_mode.h"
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

// Why `disk` cannot be chosen given what the system uses, the boot mode the installation is for
// and the smallest size the installation fits on (0: size not checked); nothing when it can.
std::optional<std::string> disk_refusal(const Disk& disk, const DiskUsage& usage, BootMode mode,
                                        std::uint64_t smallest_size = 0);

// Each disk with its verdict, in the order given; reads the system's use once (below host.root).
// copied_bytes is what the installation will copy from the live system; a disk too small for it
// (root_bytes_needed, for the boot mode of host) is refused. 0 checks no size.
std::vector<CandidateDisk> assess_disks(std::vector<Disk> disks, const Host& host,
                                        std::uint64_t copied_bytes);

// list_disks, then assess_disks.
std::vector<CandidateDisk> list_candidate_disks(std::uint64_t copied_bytes,
                                                const Host& host = production_host());

// "/dev/zram0 is a RAM-backed or virtual device"; for an eligible disk its path alone.
std::string refusal_sentence(const CandidateDisk& candidate);

}  // namespace qv
