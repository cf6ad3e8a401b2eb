// One row added to the layout table (this build's own table, extra_row_table.cpp) and nothing else
// changed: the partitioner makes and formats it, step 1 mounts it inside the root, fstab names it,
// and the clean-up releases it before the root, all on the fake runner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "disk/partition.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Argv = std::vector<std::string>;

constexpr std::uint64_t kDiskBytes = 100ull << 30;

// partition_disk on a UEFI machine whose lsblk lists /dev/sda, empty; every program succeeds.
std::expected<PartitionLayout, std::string> partition_sda(FakeRunner& runner) {
  TempDir root;
  root.mkdir("sys/firmware/efi");
  root.write("proc/self/mountinfo", "");
  runner.always("lsblk", CommandOutput{ExitStatus::exited(0),
                                       fmt::format(R"({{"blockdevices": [{{"name": "sda",
                                         "size": {}, "type": "disk"}}]}})",
                                                   kDiskBytes),
                                       ""});
  Host host{&runner, root.path(), [](std::chrono::milliseconds) {}};
  host.try_exclusive_open = [](const std::string&) { return 0; };
  return partition_disk(Disk{.path = "/dev/sda", .model = "Unknown", .size = kDiskBytes}, host);
}

TEST(ExtraLayoutRow, IsMadeFormattedMountedInFstabAndReleased) {
  FakeRunner partitioner;
  auto layout = partition_sda(partitioner);
  ASSERT_TRUE(layout.has_value()) << layout.error();
  // Made: its own line of the script, after swap and before the root, which becomes partition 4.
  const auto sfdisk = std::find_if(partitioner.calls.begin(), partitioner.calls.end(),
                                   [](const RecordedCall& c) { return c.argv[0] == "sfdisk"; });
  ASSERT_NE(sfdisk, partitioner.calls.end());
  EXPECT_THAT(sfdisk->input.value_or(""),
              HasSubstr("name=swap\nsize=64M, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, "
                        "name=srv\ntype=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=root\n"));
  EXPECT_EQ(layout->device(PartitionRole::Root), "/dev/sda4");
  // Formatted.
  EXPECT_THAT(partitioner.calls_of("mkfs.ext4"),
              ElementsAre(Argv{"mkfs.ext4", "-F", "-L", "srv", "/dev/sda3"},
                          Argv{"mkfs.ext4", "-F", "-L", "quenvora", "/dev/sda4"}));

  EngineFixture f;
  f.config.partitions = *layout;
  f.write_template("etc-fstab.conf",
                   "{{ROOT_ENTRY}}\n{{SRV_ENTRY}}\n{{EFI_ENTRY}}\n{{SWAP_ENTRY}}\n");
  const std::string target = f.target.path();
  auto sink = f.run();
  expect_completed(*sink);
  // Mounted inside the root, before the deeper EFI partition.
  EXPECT_THAT(
      f.runner.calls_of("mount"),
      ElementsAre(Argv{"mount", "/dev/sda4", target}, Argv{"mount", "/dev/sda3", target + "/srv"},
                  Argv{"mount", "/dev/sda1", target + "/boot/efi"}));
  // In fstab, checked after the root.
  EXPECT_THAT(f.target_file("etc/fstab"),
              HasSubstr("\t/srv\text4\tdefaults\t0\t2\nUUID=0f1e2d3c-1111-4222-8333-444455556666\t"
                        "/boot/efi\t"));
  // Released in reverse, before what other steps bound and the root.
  EXPECT_THAT(f.runner.calls_of("umount"),
              ElementsAre(Argv{"umount", target + "/boot/efi"}, Argv{"umount", target + "/srv"},
                          Argv{"umount", target + "/dev/pts"}, Argv{"umount", target + "/dev"},
                          Argv{"umount", target + "/proc"}, Argv{"umount", target + "/sys"},
                          Argv{"umount", target + "/run"}, Argv{"umount", target}));
}

}  // namespace
}  // namespace qv::testing
