// The /sys/block fallback on a fixture tree shaped like the kernel's: entries that are links into a
// devices directory, partitions as subdirectories with a `partition` file, sizes in sectors.
#include "disk/sysfs_disks.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "disk_printers.h"

#include "support/temp_dir.h"

namespace qv {
namespace {

using Disks = std::vector<Disk>;

// Builds a throwaway device tree and checks which disks read_sysfs_disks reports from it, in what
// order and with what details. Each test fills the tree first and then passes sys_block() to the
// reader, which has to follow the links to reach the sizes, models and partitions. The last two
// tests need no tree: they pin down the name filter and the number parser by themselves.
class SysfsTree {
 public:
  // A block device whose /sys/block entry is a link into devices/, as the kernel lays it out.
  void add(const std::string& name, const std::string& size) {
    // The link target is resolved from sys/block, so two steps up lead back to the root of the
    // tree, where devices/ lies.
    const std::string real = "devices/" + name;
    dir.mkdir(real);
    if (!size.empty()) dir.write(real + "/size", size);
    ::symlink(("../../" + real).c_str(), (dir / "sys/block/" + name).c_str());
  }
  // The device entry is what makes this count as a disk: vdq below has a valid size but no such
  // entry and is not listed.
  void add_disk(const std::string& name, const std::string& size) {
    add(name, size);
    dir.mkdir("devices/" + name + "/device");
  }
  // The partition file holds 1 whatever the partition is called, so the expected paths follow from
  // the directory names, not from this number.
  void add_partition(const std::string& disk, const std::string& part, const std::string& size) {
    const std::string base = "devices/" + disk + "/" + part;
    dir.write(base + "/partition", "1\n");
    if (!size.empty()) dir.write(base + "/size", size);
  }
  void write(const std::string& name, const std::string& file, const std::string& text) {
    dir.write("devices/" + name + "/" + file, text);
  }
  std::string sys_block() const { return dir / "sys/block"; }

  testing::TempDir dir;
  // symlink() creates no missing parents, so sys/block must exist before the first add().
  SysfsTree() { dir.mkdir("sys/block"); }
};

TEST(ReadSysfsDisks, FiltersSortsAndReadsTheFixtureTree) {
  SysfsTree t;
  // Created out of order: the result must not follow the directory's own order.
  t.add_disk("sda", "16777216\n");
  t.write("sda", "device/model", "QEMU HARDDISK   \n");
  t.write("sda", "removable", "1\n");
  t.add_partition("sda", "sda2", "4096\n");
  t.add_partition("sda", "sda10", "");  // unreadable size: 0 bytes
  // A leading plus is accepted. The expected order is sda1, sda10, sda2, because paths are sorted
  // as text and not by partition number.
  t.add_partition("sda", "sda1", "+2048\n");
  t.write("sda", "queue/rotational", "1\n");

  t.add_disk("nvme0n1", " 976773168 \n");
  t.write("nvme0n1", "device/model", "Samsung SSD 970 EVO Plus 500GB          \n");
  t.write("nvme0n1", "removable", "0\n");
  t.add_partition("nvme0n1", "nvme0n1p2", "975699968\n");
  t.add_partition("nvme0n1", "nvme0n1p1", "1048576\n");
  t.dir.mkdir("devices/nvme0n1/nvme0n1p9");  // no `partition` file: not a partition
  t.dir.mkdir("devices/nvme0n1/holders");

  t.add_disk("mmcblk0", "62333952\n");  // no device/model file: "Unknown"
  t.write("mmcblk0", "removable", " 1 \n");
  // The smallest disk listed is 1 MiB: 2048 sectors of 512 bytes are exactly 1048576, so sdz
  // stays, and sdy with one sector less is dropped.
  t.add_disk("sdy", "2047\n");
  t.add_disk("sdz", "2048\n");
  // Only the value 1 means removable, with blanks around it ignored as for mmcblk0; sdz is
  // expected as not removable.
  t.write("sdz", "removable", "2\n");
  // These have a device entry and 4 GiB each, so nothing but their names can keep them out of the
  // result.
  for (const char* virt : {"loop0", "sr0", "dm-0", "zram0", "ram0", "nbd0"})
    t.add_disk(virt, "8388608\n");
  for (const char* area : {"mmcblk0boot0", "mmcblk0boot1", "mmcblk0rpmb"})
    t.add_disk(area, "8192\n");
  t.add("vdq", "8388608\n");  // no `device`
  t.add("vdr", "8388608\n");
  ::symlink("../nowhere", (t.dir / "devices/vdr/device").c_str());  // dangling: links are followed
  // A disk whose size cannot be read is left out, whereas a partition in the same state, like
  // sda10, stays with 0 bytes.
  t.add_disk("sdw", "12abc\n");
  t.add_disk("sdv", "");  // size unreadable

  auto disks = read_sysfs_disks(t.sys_block());
  ASSERT_TRUE(disks.has_value());
  const Disks expected = {
      {.path = "/dev/mmcblk0", .model = "Unknown", .size = 62333952ull * 512, .removable = true},
      {.path = "/dev/nvme0n1",
       .model = "Samsung SSD 970 EVO Plus 500GB",
       .size = 976773168ull * 512,
       .partitions = {{.path = "/dev/nvme0n1p1", .size = 1048576ull * 512},
                      {.path = "/dev/nvme0n1p2", .size = 975699968ull * 512}}},
      {.path = "/dev/sda",
       .model = "QEMU HARDDISK",
       .size = 16777216ull * 512,
       .removable = true,
       .partitions = {{.path = "/dev/sda1", .size = 2048 * 512},
                      {.path = "/dev/sda10", .size = 0},
                      {.path = "/dev/sda2", .size = 4096 * 512}}},
      {.path = "/dev/sdz", .model = "Unknown", .size = 1048576},
  };
  EXPECT_EQ(*disks, expected);
}

TEST(ReadSysfsDisks, MissingDirectoryIsNothingAndEmptyDirectoryNoDisks) {
  testing::TempDir dir;
  // This has to run before the mkdir below. No value means there was nothing to read, which a
  // caller can tell apart from a readable directory without disks.
  EXPECT_FALSE(read_sysfs_disks(dir / "sys/block").has_value());
  dir.mkdir("sys/block");
  EXPECT_EQ(read_sysfs_disks(dir / "sys/block"), Disks{});
}

TEST(ReadSysfsDisks, SizeBeyondSixtyFourBitsInBytesIsSkipped) {
  SysfsTree t;
  // Multiplied by 512 without a check, this would wrap to 0. One sector less gives 2^64 - 512
  // bytes, which still fits, and the oversized disk does not spoil the listing of the other one.
  t.add_disk("sda", "36028797018963968\n");  // 2^55 sectors: 2^64 bytes
  t.add_disk("sdb", "36028797018963967\n");
  auto disks = read_sysfs_disks(t.sys_block());
  ASSERT_TRUE(disks.has_value());
  ASSERT_EQ(disks->size(), 1u);
  EXPECT_EQ((*disks)[0].path, "/dev/sdb");
  EXPECT_EQ((*disks)[0].size, 36028797018963967ull * 512);
}

// The whole name has to match: mmcblk, a number, then either boot with a number or rpmb with
// nothing after it. A partition part in between, as in mmcblk0p2boot0, rules it out.
TEST(IsEmmcHardwareArea, BootAreasAndRpmbOfAnyEmmcOnly) {
  for (const char* name : {"mmcblk0boot0", "mmcblk0boot1", "mmcblk12boot1", "mmcblk0rpmb"})
    EXPECT_TRUE(is_emmc_hardware_area(name)) << name;
  for (const char* name : {"mmcblk0", "mmcblk0p1", "mmcblk0p2boot0", "mmcblkboot0", "mmcblk0boot",
                           "mmcblk0bootx", "mmcblk0rpmb1", "sdaboot0", "nvme0n1"})
    EXPECT_FALSE(is_emmc_hardware_area(name)) << name;
}

// Blanks are trimmed at the ends only, and at most one plus may precede the digits. UINT64_MAX is
// accepted here because this is a count of sectors; whether it fits in bytes is for the listing to
// check.
TEST(ParseSectorCount, DecimalWithOptionalPlus) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"2048\n", 2048},
      {"  +2048 \t\n", 2048},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {" \n", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_sector_count(text), value);
  }
}

}  // namespace
}  // namespace qv
