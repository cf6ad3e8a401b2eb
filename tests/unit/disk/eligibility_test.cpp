// Which listed disks may be wiped: each rule against a temporary live root holding the mount table,
// the swap list and the /sys links that tie a mounted device to its disk.
#include "disk/eligibility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "disk/partition_plan.h"

#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using ::testing::ElementsAre;

constexpr std::uint64_t kGiB = 1073741824;

Disk disk(std::string path, std::vector<std::string> parts = {},
          std::vector<std::string> mountpoints = {}, std::uint64_t size = 64 * kGiB) {
  Disk d{.path = std::move(path), .model = "Model", .size = size};
  for (std::string& p : parts) d.partitions.push_back({.path = std::move(p)});
  d.mountpoints = std::move(mountpoints);
  return d;
}

class EligibilityTest : public ::testing::Test {
 protected:
  void SetUp() override { mountinfo(""); }

  void mountinfo(const std::string& lines) { root.write("proc/self/mountinfo", lines); }
  void swaps(const std::string& lines) {
    root.write("proc/swaps", "Filename\tType\tSize\tUsed\tPriority\n" + lines);
  }
  // A block device in /sys as the kernel shows it: its directory under devices/, reached from
  // class/block/<name> and dev/block/<number>. A partition sits inside its disk's directory.
  void sys_device(const std::string& name, const std::string& number,
                  const std::string& disk = "") {
    const std::string dir =
        disk.empty() ? "sys/devices/qv/block/" + name : "sys/devices/qv/block/" + disk + "/" + name;
    root.mkdir(dir);
    if (!disk.empty()) root.write(dir + "/partition", "1\n");
    link("../../" + dir.substr(4), "sys/class/block/" + name);
    link("../../" + dir.substr(4), "sys/dev/block/" + number);
  }
  void sys_slave(const std::string& name, const std::string& below) {
    root.mkdir("sys/devices/qv/block/" + name + "/slaves");
    link("../../" + below, "sys/devices/qv/block/" + name + "/slaves/" + below);
  }
  void link(const std::string& text, const std::string& rel) {
    std::filesystem::create_directories(std::filesystem::path(root / rel).parent_path());
    std::filesystem::create_symlink(text, root / rel);
  }

  // A holder below a device's /sys/block entry, as the kernel lists it (a link to the holder).
  void sys_holder(const std::string& device_dir, const std::string& holder) {
    root.mkdir("sys/block/" + device_dir + "/holders");
    link("../../../" + holder, "sys/block/" + device_dir + "/holders/" + holder);
  }

  std::vector<std::optional<std::string>> refusals(std::vector<Disk> disks,
                                                   std::uint64_t copied_bytes = 0) {
    std::vector<std::optional<std::string>> out;
    for (const CandidateDisk& c :
         assess_disks(std::move(disks), Host{&runner, root.path(), {}}, copied_bytes))
      out.push_back(c.refusal);
    return out;
  }

  testing::TempDir root;
  testing::FakeRunner runner;
};

TEST_F(EligibilityTest, DevicesThatCannotHoldASystem) {
  EXPECT_THAT(
      refusals({disk("/dev/zram0"), disk("/dev/ram1"), disk("/dev/nbd0"), disk("/dev/loop3"),
                disk("/dev/dm-0"), disk("/dev/mmcblk0", {}, {}, 0), disk("/dev/sda")}),
      ElementsAre("is a RAM-backed or virtual device", "is a RAM-backed or virtual device",
                  "is a RAM-backed or virtual device", "is a RAM-backed or virtual device",
                  "is a RAM-backed or virtual device", "reports no size (a reader with no medium?)",
                  std::nullopt));
}

TEST_F(EligibilityTest, MountPointsLsblkShowsAnywhereInTheTree) {
  EXPECT_THAT(refusals({disk("/dev/sda", {}, {"/run/live/medium"}), disk("/dev/sdb", {}, {"/"}),
                        disk("/dev/sdc", {}, {"[SWAP]"}), disk("/dev/sdd", {}, {"/home", "/"})}),
              ElementsAre("has a file system mounted at /run/live/medium",
                          "holds the running system's root file system", "holds active swap",
                          "holds the running system's root file system"));
}

TEST_F(EligibilityTest, MountTableTracedToTheDiskThroughSys) {
  // The root is mounted as /dev/root: only the device number leads to its disk. /home sits on
  // device-mapper over a partition of another disk; the live medium is mounted by its path.
  sys_device("qva", "8:0");
  sys_device("qva2", "8:2", "qva");
  sys_device("qvb", "8:16");
  sys_device("qvb3", "8:19", "qvb");
  sys_device("dm-0", "254:0");
  sys_slave("dm-0", "qvb3");
  sys_device("qvc", "8:32");
  mountinfo(
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/root rw\n"
      "23 22 0:5 / /dev rw shared:2 - devtmpfs udev rw\n"
      "24 22 254:0 / /home rw shared:3 - ext4 /dev/mapper/vg-home rw\n"
      "25 22 0:40 / /run/live/medium ro - iso9660 /dev/qvd1 ro\n"
      "26 22 0:41 / /media/my\\040stick rw - vfat /dev/qve rw\n");
  EXPECT_THAT(
      refusals({disk("/dev/qva"), disk("/dev/qvb"), disk("/dev/qvc"),
                disk("/dev/qvd", {"/dev/qvd1"}), disk("/dev/qve")}),
      ElementsAre("holds the running system's root file system", "has /dev/dm-0 mounted at /home",
                  std::nullopt, "has /dev/qvd1 mounted at /run/live/medium",
                  "has /dev/qve mounted at /media/my stick"));
}

TEST_F(EligibilityTest, PartitionsTheListingDoesNotShowAreMatchedByName) {
  // nvme0n10 is a namespace of its own, not a partition of nvme0n1.
  mountinfo(
      "30 1 0:50 / /mnt/a rw - btrfs /dev/qvnvme0n10 rw\n"
      "31 1 0:51 / /mnt/b rw - ext4 /dev/qvsdf7 rw\n");
  EXPECT_THAT(refusals({disk("/dev/qvnvme0n1"), disk("/dev/qvsdf"), disk("/dev/qvsd")}),
              ElementsAre(std::nullopt, "has /dev/qvsdf7 mounted at /mnt/b", std::nullopt));
}

TEST_F(EligibilityTest, ActiveSwapFromTheSwapList) {
  swaps(
      "/dev/qvsda2                             partition\t8388604\t0\t-2\n"
      "/swapfile                               file\t1048572\t0\t-3\n");
  EXPECT_THAT(refusals({disk("/dev/qvsda", {"/dev/qvsda1", "/dev/qvsda2"}), disk("/dev/qvsdb")}),
              ElementsAre("holds active swap (/dev/qvsda2)", std::nullopt));
}

// What the kernel has built on a disk, as /sys/block shows it: a whole-disk physical volume, a RAID
// member partition, an open encrypted partition (device-mapper without a readable name), the
// second device of a mounted two-disk btrfs, and empty holders lists that hold nothing.
TEST_F(EligibilityTest, DevicesTheKernelHasBuiltOnADiskOrItsPartitions) {
  sys_holder("qva", "dm-0");
  root.write("sys/block/dm-0/dm/name", "vg-data\n");
  root.write("sys/block/qvb/qvb2/partition", "2\n");
  sys_holder("qvb/qvb2", "md127");
  root.write("sys/block/qvc/qvc1/partition", "1\n");
  sys_holder("qvc/qvc1", "dm-3");
  root.mkdir("sys/block/qvd/holders");
  root.mkdir("sys/block/qvd/qvd1/holders");
  root.write("sys/block/qvd/qvd1/partition", "1\n");
  // The mount table names only the first device of the btrfs; /sys/fs/btrfs knows both.
  sys_device("qve", "8:64");
  sys_device("qve1", "8:65", "qve");
  sys_device("qvf", "8:80");
  sys_device("qvf1", "8:81", "qvf");
  mountinfo("40 1 0:70 / /data rw - btrfs /dev/qve1 rw\n");
  root.mkdir("sys/fs/btrfs/0d2b6a1c-5e1f-4f3a-9d61-0123456789ab/devices");
  link("../../../../devices/qv/block/qve/qve1",
       "sys/fs/btrfs/0d2b6a1c-5e1f-4f3a-9d61-0123456789ab/devices/qve1");
  link("../../../../devices/qv/block/qvf/qvf1",
       "sys/fs/btrfs/0d2b6a1c-5e1f-4f3a-9d61-0123456789ab/devices/qvf1");
  root.mkdir("sys/fs/btrfs/features");
  EXPECT_THAT(refusals({disk("/dev/qva"), disk("/dev/qvb", {"/dev/qvb1", "/dev/qvb2"}),
                        disk("/dev/qvc"), disk("/dev/qvd"), disk("/dev/qve"), disk("/dev/qvf")}),
              ElementsAre("is in use by /dev/mapper/vg-data", "has /dev/qvb2 in use by /dev/md127",
                          "has /dev/qvc1 in use by /dev/dm-3", std::nullopt,
                          "has /dev/qve1 mounted at /data",
                          "has /dev/qvf1 in a mounted btrfs file system"));
}

// The same devices as lsblk's tree shows them: a RAID array right on the disk, a volume on a
// partition; a mount point, when there is one, is the reason shown first.
TEST_F(EligibilityTest, DevicesLsblkShowsBuiltOnADisk) {
  Disk raid = disk("/dev/qva");
  raid.holders = {{"md0", "raid1", "/dev/qva"}};
  Disk lvm = disk("/dev/qvb", {"/dev/qvb1"});
  lvm.holders = {{"vg-root", "lvm", "/dev/qvb1"}, {"vg-swap", "lvm", "/dev/qvb1"}};
  Disk mapped = disk("/dev/qvc", {}, {"/home"});
  mapped.holders = {{"qvc_crypt", "crypt", "/dev/qvc"}};
  Disk untyped = disk("/dev/qvd");
  untyped.holders = {{"odd", std::nullopt, "/dev/qvd"}};
  EXPECT_THAT(refusals({raid, lvm, mapped, untyped}),
              ElementsAre("is in use by md0 (raid1)", "has /dev/qvb1 in use by vg-root (lvm)",
                          "has a file system mounted at /home", "is in use by odd"));
}

// The smallest disk is the one whose root partition, after the boot partition and a tenth for
// swap, still holds the copy with its room: one MiB less is refused with both sizes.
TEST_F(EligibilityTest, DiskTooSmallForTheCopyIsRefused) {
  constexpr std::uint64_t kMiB = 1048576;
  constexpr std::uint64_t copied = 2 * kGiB;
  for (const bool uefi : {false, true}) {
    SCOPED_TRACE(uefi ? "UEFI" : "Legacy BIOS");
    if (uefi) root.mkdir("sys/firmware/efi");
    const std::uint64_t smallest = smallest_disk_bytes(uefi ? BootMode::Uefi : BootMode::LegacyBios,
                                                       root_bytes_needed(copied));
    const auto verdicts =
        refusals({disk("/dev/qva", {}, {}, smallest), disk("/dev/qvb", {}, {}, smallest - kMiB),
                  disk("/dev/qvc", {}, {}, 500 * kGiB)},
                 copied);
    EXPECT_EQ(verdicts[0], std::nullopt);
    EXPECT_EQ(
        verdicts[1],
        fmt::format("is too small ({:.1f} GB; the installation needs at least {:.1f} GB)",
                    size_in_gib(smallest - kMiB), std::ceil(size_in_gib(smallest) * 10) / 10));
    EXPECT_EQ(verdicts[2], std::nullopt);
    // Without a measure no size is refused.
    EXPECT_EQ(refusals({disk("/dev/qvb", {}, {}, smallest - kMiB)}, 0)[0], std::nullopt);
  }
  // A disk in use says so rather than that it is small.
  EXPECT_EQ(refusals({disk("/dev/qvd", {}, {"/"}, 100 * kMiB)}, copied)[0],
            "holds the running system's root file system");
}

// BIOS firmware reads 512-byte sectors: a 4Kn disk can take an installation only in UEFI mode.
// 512e disks (4096-byte physical, 512-byte logical sectors) are like any other.
TEST_F(EligibilityTest, DisksWithLargeSectorsOnlyInUefiMode) {
  Disk four_k = disk("/dev/nvme0n1");
  four_k.logical_sector_size = 4096;
  Disk in_use = four_k;
  in_use.path = "/dev/nvme1n1";
  in_use.mountpoints = {"/"};
  const std::vector<Disk> disks = {four_k, disk("/dev/sda"), in_use};
  EXPECT_THAT(refusals(disks),
              ElementsAre("has 4096-byte sectors, which BIOS firmware cannot start from; start the "
                          "live medium in UEFI mode",
                          std::nullopt, "holds the running system's root file system"));
  root.mkdir("sys/firmware/efi");
  EXPECT_THAT(refusals(disks), ElementsAre(std::nullopt, std::nullopt,
                                           "holds the running system's root file system"));
}

TEST_F(EligibilityTest, WithoutAMountTableNoDiskIsShownFree) {
  std::filesystem::remove(root / "proc/self/mountinfo");
  auto verdicts = refusals({disk("/dev/zram0"), disk("/dev/qvsda")});
  EXPECT_EQ(verdicts[0], "is a RAM-backed or virtual device");
  ASSERT_TRUE(verdicts[1]);
  EXPECT_THAT(*verdicts[1], ::testing::StartsWith("may be in use (cannot read " + root.path() +
                                                  "/proc/self/mountinfo: "));
}

TEST_F(EligibilityTest, RefusalSentenceNamesTheDisk) {
  EXPECT_EQ(refusal_sentence({disk("/dev/zram0"), "is a RAM-backed or virtual device"}),
            "/dev/zram0 is a RAM-backed or virtual device");
  EXPECT_EQ(refusal_sentence({disk("/dev/sda"), std::nullopt}), "/dev/sda");
}

TEST(ParseMountinfo, FieldsAroundOptionalTagsAndEscapes) {
  EXPECT_THAT(
      parse_mountinfo("36 35 98:0 /mnt1 /mnt\\0402 rw,noatime master:1 shared:4 - ext3 "
                      "/dev/root rw,errors=continue\n"
                      "garbage line\n"
                      "37 35 0:3 / /proc rw - proc proc rw\n"),
      ElementsAre(MountEntry{"98:0", "/mnt 2", "/dev/root"}, MountEntry{"0:3", "/proc", "proc"}));
}

}  // namespace
}  // namespace qv
