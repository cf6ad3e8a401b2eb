// The pure parts of partitioning: device names, swap size, the sfdisk script, the vfat label and
// the closing log text.
#include "disk/partition_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/layouts.h"

#include "disk_printers.h"

namespace qv {
namespace {

using ::testing::ElementsAre;

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// The p keeps the disk's own number apart from the partition's: without it, partition 2 of
// /dev/loop7 would read /dev/loop72. A name that ends in a letter, such as /dev/sdb, takes the
// number directly.
TEST(PartitionPath, PSeparatorAfterATrailingDigit) {
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"/dev/nvme0n1", 1, "/dev/nvme0n1p1"}, {"/dev/nvme0n1", 3, "/dev/nvme0n1p3"},
      {"/dev/mmcblk0", 3, "/dev/mmcblk0p3"}, {"/dev/sdb", 2, "/dev/sdb2"},
      {"/dev/vda", 1, "/dev/vda1"},          {"/dev/loop7", 2, "/dev/loop7p2"},
  };
  for (const auto& [disk, number, path] : cases) EXPECT_EQ(partition_path(disk, number), path);
}

// Bytes are cut to whole MiB, divided by ten rounding down, then capped. 40 GiB less one MiB is
// 40959 MiB and gives 4095; 40 GiB is 40960 and gives 4096. Below 10 MiB the result is 0, and
// UINT64_MAX must not overflow.
TEST(SwapSizeMib, TenthOfTheDiskCappedAt4096) {
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
      {0, 0},
      {9 * kMiB, 0},
      {20 * kMiB, 2},
      {20 * kMiB - 1, 1},  // whole MiB first: 19 MiB
      {8 * kGiB, 819},
      {16 * kGiB, 1638},
      {40 * kGiB - kMiB, 4095},
      {40 * kGiB, 4096},
      {100 * kGiB, 4096},
      {500000000000, 4096},
      {UINT64_MAX, 4096},
  };
  for (const auto& [bytes, mib] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(swap_size_mib(bytes), mib);
  }
}

// smallest_disk_bytes has to undo a swap size that depends on its own result. Root does not grow
// with every MiB: in BIOS mode, disks of 1149 and 1150 MiB both leave 1032 for it, because swap
// goes from 114 to 115.
TEST(SmallestDisk, RootPartitionHoldsWhatIsNeededAfterBootPartitionAndSwap) {
  struct Case {
    BootMode mode;
    std::uint64_t root_bytes;
    std::uint64_t disk_mib;
  };
  // 1141 MiB: 2 for the table, 1 for bios_boot, 114 of swap leave exactly 1024 for root.
  const Case cases[] = {
      {BootMode::LegacyBios, 1024 * kMiB, 1141},
      {BootMode::LegacyBios, 1024 * kMiB + 1, 1142},  // part of a MiB needs a whole one
      {BootMode::Uefi, 1024 * kMiB, 1708},            // 512 MiB EFI, 170 of swap
      {BootMode::LegacyBios, 100 * kGiB, 106499},     // swap at its 4096 MiB cap
      {BootMode::LegacyBios, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root_bytes);
    const std::uint64_t smallest = smallest_disk_bytes(c.mode, c.root_bytes);
    EXPECT_EQ(smallest, c.disk_mib * kMiB);
    // The plan the partitioner would write on that disk, and on one MiB less.
    const std::int64_t boot = c.mode == BootMode::Uefi ? 512 : 1;
    // Trying one MiB less proves that the result is the smallest and not merely large enough: 1140
    // MiB leaves 1140 - 114 - 2 - 1 = 1023 for root, one short of 1024.
    for (const std::uint64_t mib : {c.disk_mib, c.disk_mib - 1}) {
      const std::int64_t root_mib =
          static_cast<std::int64_t>(mib - swap_size_mib(mib * kMiB)) - 2 - boot;
      // The sign is tested first. With 0 bytes needed, the 2 MiB disk gives root_mib = -1, which
      // would become a huge number when cast to unsigned and seem to fit.
      const bool fits =
          root_mib >= 0 && static_cast<std::uint64_t>(root_mib) * kMiB >= c.root_bytes;
      EXPECT_EQ(fits, mib == c.disk_mib) << mib;
    }
  }
}

// For 10 GiB that is 1 GiB more plus a fixed 512 MiB. The fixed part remains even when there is
// nothing to copy.
TEST(RootBytesNeeded, TheCopyATenthMoreAndRoomToSpare) {
  EXPECT_EQ(root_bytes_needed(0), 512 * kMiB);
  EXPECT_EQ(root_bytes_needed(10 * kGiB), 11 * kGiB + 512 * kMiB);
}

// The modes differ only in the first partition. The swap line is kept even at size 0, so root is
// the third partition in every script.
TEST(SfdiskScript, FourLinesPerBootMode) {
  EXPECT_EQ(sfdisk_script(BootMode::Uefi, 1638),
            "label: gpt\n"
            "size=512M, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=EFI\n"
            "size=1638M, type=0657FD6D-A4AB-43C4-84E5-0933C84B4F4F, name=swap\n"
            "type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=root\n");
  EXPECT_EQ(sfdisk_script(BootMode::LegacyBios, 0),
            "label: gpt\n"
            "size=1M, type=21686148-6449-6E6F-744E-656564454649, name=bios_boot\n"
            "size=0M, type=0657FD6D-A4AB-43C4-84E5-0933C84B4F4F, name=swap\n"
            "type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=root\n");
}

// Both modes have three partitions with root as number 3; only the role of the first one changes.
TEST(PlanLayout, EfiOnlyInUefiMode) {
  EXPECT_THAT(
      testing::layout_words(plan_layout("/dev/nvme0n1", BootMode::Uefi)),
      ElementsAre("EFI 1 /dev/nvme0n1p1", "swap 2 /dev/nvme0n1p2", "root 3 /dev/nvme0n1p3"));
  EXPECT_THAT(testing::layout_words(plan_layout("/dev/sda", BootMode::LegacyBios)),
              ElementsAre("bios_boot 1 /dev/sda1", "swap 2 /dev/sda2", "root 3 /dev/sda3"));
}

// A file system mounted inside another comes after it, whatever the table's order; swap last.
TEST(UseOrder, ByMountPointDepthThenSwap) {
  // Depth counts the names in the path, so doubled and trailing slashes add nothing: "//var//log"
  // is 2 and "/srv/" is 1.
  for (const auto& [mount_point, depth] : std::vector<std::pair<std::string, std::size_t>>{
           {"/", 0}, {"/home", 1}, {"/srv/", 1}, {"/boot/efi", 2}, {"//var//log", 2}})
    EXPECT_EQ(mount_depth(mount_point), depth) << mount_point;
  // EFI is first in the table but comes after root here, since its mount point lies inside root's
  // file system.
  EXPECT_THAT(testing::layout_words({use_order(plan_layout("/dev/sda", BootMode::Uefi))}),
              ElementsAre("root 3 /dev/sda3", "EFI 1 /dev/sda1", "swap 2 /dev/sda2"));
  // bios_boot drops out of the order: it has no file system to mount and is not swap.
  EXPECT_THAT(testing::layout_words({use_order(plan_layout("/dev/sda", BootMode::LegacyBios))}),
              ElementsAre("root 3 /dev/sda3", "swap 2 /dev/sda2"));
}

// Counting bytes would cut too early and could split a character: the Chinese ones take 3 bytes
// each and the emoji 4. After the three letters of "EFI" there is room for eight emoji, so the
// ninth goes.
TEST(VfatLabel, ElevenCharactersNotBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"EFI", "EFI"},
      {"", ""},
      {"ABCDEFGHIJK", "ABCDEFGHIJK"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJK"},
      {"ÄÖÜäöüßÉÈÊË", "ÄÖÜäöüßÉÈÊË"},  // 11 characters, 22 bytes
      {"ÄÖÜäöüßÉÈÊËX", "ÄÖÜäöüßÉÈÊË"},
      {"启动分区启动分区启动分区", "启动分区启动分区启动分"},
      {"EFI🙂🙂🙂🙂🙂🙂🙂🙂🙂", "EFI🙂🙂🙂🙂🙂🙂🙂🙂"},
  };
  for (const auto& [label, cut] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(vfat_label(label), cut);
  }
}

// Only the optional parts are wrapped: efi and swap print as None or as Some with a quoted path,
// while root is a plain path.
TEST(PartitioningCompleteText, NoneAndSomeForms) {
  EXPECT_EQ(partitioning_complete_text(testing::bios_layout("/dev/sda")),
            "Partitioning complete: root=/dev/sda3, efi=None, swap=Some(\"/dev/sda2\")");
  EXPECT_EQ(partitioning_complete_text(testing::uefi_layout("/dev/nvme0n1")),
            "Partitioning complete: root=/dev/nvme0n1p3, efi=Some(\"/dev/nvme0n1p1\"), "
            "swap=Some(\"/dev/nvme0n1p2\")");
}

}  // namespace
}  // namespace qv
