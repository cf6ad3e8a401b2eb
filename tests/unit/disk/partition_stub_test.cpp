// partition_disk through the real process runner, with small stub programs first on PATH in place
// of lsblk, sfdisk and the formatting tools. The stub lsblk names /dev/qvtest0, which does not
// exist, and every program partition_disk may start has a stub, so no real disk tool can run.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "support/layouts.h"

#include "disk_printers.h"

#include "disk/partition.h"
#include "support/temp_dir.h"
#include "sys/process_runner.h"

namespace qv {
namespace {

class PartitionStubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = ::getenv("PATH");
    saved_path_ = path ? path : "";
    stub(
        "lsblk",
        R"(printf '{"blockdevices": [{"name": "qvtest0", "size": 8589934592, "type": "disk"}]}\n')");
    for (const char* tool : {"wipefs", "dd", "partprobe", "mkfs.vfat", "mkswap", "mkfs.ext4"})
      stub(tool, "echo \"$0 $*\" >> \"" + dir / "ran" + "\"");
    ::setenv("PATH", (dir / "bin:/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  void stub(const std::string& name, const std::string& body) {
    dir.write("bin/" + name, "#!/bin/sh\n" + body + "\n", 0755);
  }

  std::expected<PartitionLayout, std::string> run() {
    dir.write("root/proc/self/mountinfo", "");
    const Disk listed{.path = "/dev/qvtest0", .model = "Unknown", .size = 8589934592};
    return partition_disk(listed, Host{&runner, dir / "root", [](auto) {}});
  }

  testing::TempDir dir;
  ProcessRunner runner;
  std::string saved_path_;
};

// No real dd may run: it would create /dev/qvtest0 as a file.
const std::string kDdFirst =
    " if=/dev/zero of=/dev/qvtest0 bs=1M count=1 conv=notrunc,fsync status=none\n";
const std::string kDdLast =
    " if=/dev/zero of=/dev/qvtest0 bs=1M count=1 seek=8588886016 oflag=seek_bytes "
    "conv=notrunc,fsync status=none\n";

const char* kBiosScript =
    "label: gpt\n"
    "size=1M, type=21686148-6449-6E6F-744E-656564454649, name=bios_boot\n"
    "size=819M, type=0657FD6D-A4AB-43C4-84E5-0933C84B4F4F, name=swap\n"
    "type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=root\n";

TEST_F(PartitionStubTest, SfdiskExitingOneReportsItsStatusAndError) {
  // Reading to the end of input shows the script arrived whole and the pipe was closed.
  stub("sfdisk", "cat > \"" + dir / "script" + "\"\necho \"$*\" > \"" + dir / "args" +
                     "\"\necho 'Checking that no-one is using this disk right now ... OK'\n"
                     "echo 'sfdisk: cannot open /dev/qvtest0: No such file or directory' >&2\n"
                     "exit 1");
  auto layout = run();
  ASSERT_FALSE(layout.has_value());
  EXPECT_EQ(
      layout.error(),
      "sfdisk failed (exit exit status: 1): sfdisk: cannot open /dev/qvtest0: No such file or "
      "directory");
  EXPECT_EQ(testing::slurp(dir / "script"), kBiosScript);
  EXPECT_EQ(testing::slurp(dir / "args"), "--force /dev/qvtest0\n");
  // The disk's past was wiped first; nothing ran after sfdisk.
  EXPECT_EQ(testing::slurp(dir / "ran"), dir / "bin/wipefs --all /dev/qvtest0\n" + dir / "bin/dd" +
                                             kDdFirst + dir / "bin/dd" + kDdLast);
}

TEST_F(PartitionStubTest, SuccessfulRunDeliversTheScriptAndFormats) {
  stub("sfdisk", "cat > \"" + dir / "script" + "\"\necho 'The partition table has been altered.'");
  auto layout = run();
  ASSERT_TRUE(layout.has_value()) << layout.error();
  EXPECT_EQ(*layout, testing::bios_layout("/dev/qvtest0"));
  EXPECT_EQ(testing::slurp(dir / "script"), kBiosScript);
  EXPECT_EQ(
      testing::slurp(dir / "ran"),
      dir / "bin/wipefs --all /dev/qvtest0\n" + dir / "bin/dd" + kDdFirst + dir / "bin/dd" +
          kDdLast + dir / "bin/partprobe /dev/qvtest0\n" +
          dir / "bin/wipefs --all /dev/qvtest0p1\n" + dir / "bin/wipefs --all /dev/qvtest0p2\n" +
          dir / "bin/mkswap -L swap /dev/qvtest0p2\n" + dir / "bin/wipefs --all /dev/qvtest0p3\n" +
          dir / "bin/mkfs.ext4 -F -L quenvora /dev/qvtest0p3\n");
}

}  // namespace
}  // namespace qv
