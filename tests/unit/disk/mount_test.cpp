// The mount, umount and blkid helpers through the recording fake runner.
#include "disk/mount.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/fake_runner.h"
#include "support/temp_dir.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

using testing::FakeRunner;
using Argv = std::vector<std::string>;

// The runner is fake and creates nothing, so the directory found afterwards was made by
// mount_device itself. The single recorded call also shows that no external mkdir was run.
TEST(MountDevice, CreatesTheTargetAndItsParentsThenRunsPlainMount) {
  testing::TempDir dir;
  const std::string target = dir / "mnt/target/boot/efi";
  FakeRunner runner;
  EXPECT_TRUE(mount_device(runner, "/dev/vdz1", target));
  EXPECT_TRUE(is_directory(target));
  ASSERT_EQ(runner.calls.size(), 1u);
  // No -t and no -o: the file system type is left for mount to detect, and its default options
  // apply.
  EXPECT_EQ(runner.calls[0].argv, (Argv{"mount", "/dev/vdz1", target}));
  EXPECT_TRUE(runner.calls[0].captured) << "mount's chatter is captured and dropped";
  EXPECT_EQ(runner.calls[0].input, std::nullopt);
}

TEST(MountDevice, ExistingTargetIsUsedUnchanged) {
  testing::TempDir dir;
  const std::string target = dir.mkdir("mnt/target");
  // Mode 0700 differs from what a newly created directory usually gets, so recreating the
  // directory or resetting its mode would show up below.
  ASSERT_TRUE(set_mode(target, 0700));
  dir.write("mnt/target/lost+found-marker", "x");
  FakeRunner runner;
  EXPECT_TRUE(mount_device(runner, "/dev/nvme9n1p3", target));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(testing::slurp(dir / "mnt/target/lost+found-marker"), "x");
}

TEST(MountDevice, FalseUnlessMountExitsWithZero) {
  testing::TempDir dir;
  const std::string target = dir / "t";
  // The result is either the output of a program that ran or the error of one that did not start;
  // mount_device has to turn both into false.
  struct Case {
    const char* name;
    FakeRunner::Result result;
  } cases[] = {
      {"exit 32", CommandOutput{ExitStatus::exited(32), "", "mount: wrong fs type\n"}},
      {"killed", CommandOutput{ExitStatus::signaled(9), "", ""}},
      {"missing mount",
       std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner;
    runner.script("mount", c.result);
    EXPECT_FALSE(mount_device(runner, "/dev/vdz3", target));
  }
}

// The two scripted answers are used up in order: the first call exits with 32 and the second finds
// no program. Neither stops the caller, and both attempts are recorded. The argument may be a
// mount point or a device and is passed on as it is.
TEST(Unmount, RunsUmountWithTheOneArgumentWhateverHappens) {
  FakeRunner runner;
  runner.script_exit("umount", 32);
  runner.script_missing("umount");
  unmount(runner, "/mnt/target/boot/efi");
  unmount(runner, "/dev/vdz2");
  EXPECT_EQ(runner.calls_of("umount"),
            (std::vector<Argv>{{"umount", "/mnt/target/boot/efi"}, {"umount", "/dev/vdz2"}}));
}

TEST(PartitionUuid, AsksBlkidForTheValueOnly) {
  FakeRunner runner;
  runner.script_output("blkid", "0b6c6d4e-2a8f-4c55-9a61-0d7e5b2f9c11\n");
  // The line feed that blkid prints after the value must not end up in the UUID.
  EXPECT_EQ(partition_uuid(runner, "/dev/vdz3"), "0b6c6d4e-2a8f-4c55-9a61-0d7e5b2f9c11");
  EXPECT_EQ(runner.calls_of("blkid"),
            (std::vector<Argv>{{"blkid", "-s", "UUID", "-o", "value", "/dev/vdz3"}}));
}

// A UUID is returned only when the exit status is zero and the trimmed output is non-empty valid
// UTF-8. The rows with 1A2B-3C4D show the difference: with exit 0 it is the answer, while with
// exit 1 or a signal the same text is discarded.
TEST(PartitionUuid, Table) {
  struct Case {
    const char* name;
    FakeRunner::Result result;
    std::optional<std::string> uuid;
  } cases[] = {
      {"vfat form", CommandOutput{ExitStatus::exited(0), "1A2B-3C4D\n", ""}, "1A2B-3C4D"},
      {"surrounding whitespace", CommandOutput{ExitStatus::exited(0), " \tabc-def \r\n", ""},
       "abc-def"},
      {"nothing printed", CommandOutput{ExitStatus::exited(0), "", ""}, std::nullopt},
      {"only whitespace", CommandOutput{ExitStatus::exited(0), " \n\t\n", ""}, std::nullopt},
      {"no filesystem", CommandOutput{ExitStatus::exited(2), "", ""}, std::nullopt},
      {"non-zero with output", CommandOutput{ExitStatus::exited(1), "1A2B-3C4D\n", ""},
       std::nullopt},
      {"killed", CommandOutput{ExitStatus::signaled(15), "1A2B-3C4D\n", ""}, std::nullopt},
      {"invalid UTF-8", CommandOutput{ExitStatus::exited(0), "1A2B-\xFF\n", ""}, std::nullopt},
      {"missing blkid",
       std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner;
    runner.script("blkid", c.result);
    EXPECT_EQ(partition_uuid(runner, "/dev/vdz2"), c.uuid);
  }
}

}  // namespace
}  // namespace qv
