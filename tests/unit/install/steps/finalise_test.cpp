#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "install/steps.h"
#include "install/steps/machine_id.h"
#include "log/log.h"
#include "sys/file_ops.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

TEST(MachineId, ThirtyTwoLowercaseHexDigitsAndANewline) {
  const u128 one = 1;
  const struct {
    u128 id;
    const char* text;
  } cases[] = {
      {0, "00000000000000000000000000000000\n"},
      {0xabcdef, "00000000000000000000000000abcdef\n"},
      {one << 64, "00000000000000010000000000000000\n"},
      {~u128{0}, "ffffffffffffffffffffffffffffffff\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(machine_id_text(c.id), c.text);
}

TEST(MachineId, DrawnFromTheLiveRandomDeviceLittleEndian) {
  EngineFixture f;
  f.target.mkdir("etc");
  f.live.write("dev/urandom",
               std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\xa0", 16));
  auto ctx = f.context();
  write_machine_id(ctx);
  EXPECT_EQ(f.target_file("etc/machine-id"), "a00f0e0d0c0b0a090807060504030201\n");
}

TEST(MachineId, WithoutARandomDeviceTheClockGivesAnIdentityAllTheSame) {
  EngineFixture f;
  f.target.mkdir("etc");
  auto ctx = f.context();
  write_machine_id(ctx);
  const std::string id = f.target_file("etc/machine-id");
  EXPECT_TRUE(std::regex_match(id, std::regex("0{16}[0-9a-f]{16}\n"))) << id;
}

// The identity a copy of /etc brought would be the live system's, shared by every installation.
TEST(MachineId, AnExistingIdentityIsReplacedByANewOne) {
  for (const std::string existing : {"0123456789abcdef0123456789abcdef\n", ""}) {
    EngineFixture f;
    f.target.write("etc/machine-id", existing);
    f.live.write("dev/urandom", std::string(16, '\x11'));
    auto ctx = f.context();
    write_machine_id(ctx);
    EXPECT_EQ(f.target_file("etc/machine-id"), "11111111111111111111111111111111\n");
  }
}

TEST(KeptLog, TheRunsLinesReachTheTargetPrivatelyBeforeTheUnmounts) {
  EngineFixture f;
  f.config.answers.password = "Pa55-qv-kept";
  log_message("INFO", "Partitioning /dev/sda...");  // what the caller logged before the engine
  std::optional<std::string> at_first_umount;
  f.runner.on("umount", [&](const std::vector<std::string>&) {
    if (!at_first_umount) at_first_umount = slurp(f.target / "var/log/installer.log");
  });
  auto sink = f.run();
  ASSERT_TRUE(sink->fields.finished);
  EXPECT_EQ(sink->fields.error, std::nullopt);

  const std::string kept = f.target_file("var/log/installer.log");
  EXPECT_EQ(mode_of(f.target / "var/log/installer.log"), 0600u);
  // Exactly what went to the live log, the caller's lines first and the last step's announcement
  // last; the file was complete before anything was unmounted.
  EXPECT_EQ(kept, slurp(current_log_file()));
  EXPECT_THAT(kept, ::testing::StartsWith("["));
  EXPECT_THAT(kept, ::testing::HasSubstr("] [INFO] Partitioning /dev/sda...\n"));
  EXPECT_THAT(kept, ::testing::EndsWith("] [INFO] [ 98%] Cleaning up...\n"));
  EXPECT_EQ(at_first_umount, kept);
  EXPECT_THAT(kept, ::testing::Not(::testing::HasSubstr("Pa55-qv-kept")));
}

TEST(KeptLog, ALinkInTheTargetIsReplacedNotFollowed) {
  EngineFixture f;
  TempDir outside;
  outside.write("victim", "untouched\n");
  f.target.mkdir("var/log");
  ASSERT_TRUE(make_link(outside / "victim", f.target / "var/log/installer.log"));
  auto ctx = f.context();
  keep_installation_log(ctx);
  EXPECT_EQ(slurp(outside / "victim"), "untouched\n");
  EXPECT_TRUE(is_regular_file(f.target / "var/log/installer.log"));
  EXPECT_FALSE(is_link(f.target / "var/log/installer.log"));
}

// The live system's mount table, listing the given mount points.
void write_mount_table(EngineFixture& f, const std::vector<std::string>& mount_points) {
  std::string table = "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sdb2 rw\n";
  for (const std::string& point : mount_points)
    table += "36 22 8:3 / " + point + " rw,relatime - ext4 /dev/sda3 rw\n";
  f.live.write("proc/self/mountinfo", table);
}

CommandOutput umount_result(int code, const std::string& path) {
  return {ExitStatus::exited(code), {}, code == 0 ? "" : "umount: " + path + ": target is busy.\n"};
}

// A mount that is still in use is tried again after a pause, then detached; one that is gone after
// a failed umount (nothing was mounted there) is no failure.
TEST(ReleaseMount, BusyMountsAreRetriedThenDetachedAndReported) {
  using Argv = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<int> codes;  // umount's exit codes, in order
    bool listed;             // in the mount table after a failure
    std::size_t attempts;    // plain umount runs
    bool lazy;               // umount -l ran
    std::string failure;     // the essential failure, after the path
  } cases[] = {
      {"unmounted at once", {0}, true, 1, false, ""},
      {"nothing was mounted there", {32}, false, 1, false, ""},
      {"busy, then free", {32, 0}, true, 2, false, ""},
      {"busy throughout, detached",
       {32, 32, 32, 32, 0},
       true,
       4,
       true,
       " could not be unmounted (umount: P: target is busy.); it was detached and is released "
       "once unused"},
      {"not even detached",
       {32, 32, 32, 32, 32},
       true,
       4,
       true,
       " could not be unmounted (umount: P: target is busy.); it stays mounted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    std::vector<std::chrono::milliseconds> pauses;
    f.env.host.sleep = [&](std::chrono::milliseconds d) { pauses.push_back(d); };
    const std::string path = f.target / "boot/efi";
    write_mount_table(f, c.listed ? std::vector<std::string>{path} : std::vector<std::string>{});
    for (int code : c.codes) f.runner.script("umount", umount_result(code, path));
    auto ctx = f.context();

    EXPECT_EQ(release_mount(ctx, path), c.failure.empty());
    std::vector<Argv> expected(c.attempts, Argv{"umount", path});
    if (c.lazy) expected.push_back({"umount", "-l", path});
    EXPECT_EQ(f.runner.calls_of("umount"), expected);
    EXPECT_EQ(pauses.size(), c.attempts - 1);
    if (c.failure.empty()) {
      EXPECT_THAT(ctx.failed_essentials, ::testing::IsEmpty());
    } else {
      const std::string failure = path + std::regex_replace(c.failure, std::regex("P"), path);
      EXPECT_THAT(ctx.failed_essentials, ::testing::ElementsAre(failure));
      EXPECT_TRUE(logged("[WARN] " + failure));
    }
  }
}

// Of the places other steps bind below the target, only what the mount table lists is unmounted;
// without a readable table every one is tried.
TEST(CleanUp, UnmountsTheBindsTheMountTableListsOrAllWithoutOne) {
  for (const bool with_table : {true, false}) {
    SCOPED_TRACE(with_table ? "with a mount table" : "without one");
    EngineFixture f;
    f.legacy_layout(false);
    if (with_table) write_mount_table(f, {f.target.path(), f.target / "proc"});
    auto ctx = f.context();
    clean_up(ctx);
    std::vector<std::vector<std::string>> expected;
    for (const char* dir : {"dev/pts", "dev", "proc", "sys", "run"})
      if (!with_table || std::string(dir) == "proc") expected.push_back({"umount", f.target / dir});
    expected.push_back({"umount", f.target.path()});
    EXPECT_EQ(f.runner.calls_of("umount"), expected);
  }
}

// A target that stays mounted is no installed system: the run ends incomplete, naming it.
TEST(ReleaseMount, ARunThatLeavesTheTargetMountedDoesNotSucceed) {
  EngineFixture f;
  write_mount_table(f, {f.target.path()});
  f.runner.always("umount", umount_result(32, f.target.path()));
  auto sink = f.run();
  ASSERT_TRUE(sink->fields.finished);
  EXPECT_EQ(sink->fields.error, "Installation incomplete: " + f.target.path() +
                                    " could not be unmounted (umount: " + f.target.path() +
                                    ": target is busy.); it stays mounted");
  EXPECT_NE(sink->fields.percent, 100u);
}

}  // namespace
}  // namespace qv::testing
