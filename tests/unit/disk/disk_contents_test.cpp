// What a disk row and the Summary say a disk holds and will get, from lsblk's fields alone.
#include <gtest/gtest.h>

#include "disk/disk_contents.h"

namespace qv {
namespace {

// The expected texts say MB and GB but count in these powers of two, so 100 * kMiB has to read as
// "100 MB" and 237 * kGiB + kGiB / 2 as "237.5 GB".
constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// An fstype of nullopt stands for a partition without a file system. The mount point and uuid stay
// unset, so the expected texts rest on path, size, fstype and label alone.
DiskPartition part(const char* path, std::uint64_t size, std::optional<std::string> fstype,
                   std::optional<std::string> label = std::nullopt) {
  DiskPartition p;
  p.path = path;
  p.size = size;
  p.fstype = std::move(fstype);
  p.label = std::move(label);
  return p;
}

TEST(DiskContents, EachPartitionNamesWhatItIsWhenItsFieldsTellIt) {
  const struct {
    DiskPartition partition;
    const char* said;
  } cases[] = {
      {part("/dev/sda1", 100 * kMiB, "vfat", "SYSTEM"),
       "EFI system partition (vfat \"SYSTEM\", 100 MB)"},
      {part("/dev/sda2", 16 * kMiB, std::nullopt), "no file system, 16 MB"},
      {part("/dev/sda3", 237 * kGiB + kGiB / 2, "ntfs", "Windows"),
       "Windows (ntfs \"Windows\", 237.5 GB)"},
      {part("/dev/sda4", 20 * kGiB, "ntfs", "Data"), "ntfs \"Data\", 20.0 GB"},
      {part("/dev/vda2", 2 * kGiB, "swap", "swap"), "swap (swap \"swap\", 2.0 GB)"},
      {part("/dev/vda3", 17 * kGiB, "ext4", "quenvora"),
       "earlier Quenvora (ext4 \"quenvora\", 17.0 GB)"},
      {part("/dev/nvme0n1p2", 50 * kGiB, "btrfs"), "Linux (btrfs, 50.0 GB)"},
      {part("/dev/sdb1", 8 * kGiB, "crypto_LUKS"), "encrypted (LUKS) (crypto_LUKS, 8.0 GB)"},
      {part("/dev/sdb2", 8 * kGiB, "BitLocker"), "Windows (BitLocker) (BitLocker, 8.0 GB)"},
      // A label is the disk's own bytes: a line break in it cannot start a new line of text.
      {part("/dev/sdc1", kGiB, "ext4", "a\nb"), "Linux (ext4 \"a\\nb\", 1.0 GB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.partition.path);
    EXPECT_EQ(partition_text(c.partition), c.said);
  }
}

TEST(DiskContents, ADiskListsItsPartitionsInOrderOrSaysEmpty) {
  Disk disk;
  disk.path = "/dev/sda";
  // Checked before partitions are assigned, since the same object is filled in below for the
  // second case.
  EXPECT_EQ(disk_contents_text(disk), "empty");
  disk.partitions = {part("/dev/sda1", 100 * kMiB, "vfat", "SYSTEM"),
                     part("/dev/sda2", 200 * kGiB, "ntfs", "Windows")};
  EXPECT_EQ(disk_contents_text(disk),
            "EFI system partition (vfat \"SYSTEM\", 100 MB), Windows (ntfs \"Windows\", 200.0 GB)");
}

TEST(DiskContents, PlannedLayoutFollowsTheBootModeWithTheRestForRoot) {
  // 20 GiB is 20480 MiB; swap takes a tenth, 2048 MiB, and the EFI partition 512 MiB, which leaves
  // 17920 MiB, or 17.5 GB.
  EXPECT_EQ(planned_layout_text(BootMode::Uefi, 20 * kGiB),
            "EFI 512 MiB, swap 2048 MiB, root 17.5 GB");
  // A tenth of 102400 MiB would be 10240, so the expected 4096 pins an upper limit on swap. The
  // remaining 98303 MiB is just under 96 GiB and rounds to 96.0.
  EXPECT_EQ(planned_layout_text(BootMode::LegacyBios, 100 * kGiB),
            "bios_boot 1 MiB, swap 4096 MiB, root 96.0 GB");
}

}  // namespace
}  // namespace qv
