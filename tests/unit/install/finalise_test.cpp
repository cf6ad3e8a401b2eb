/*
 * Runs the steps that give the target its machine-id and its copy of the installation log, on the
 * fixture's own live and target directories. The tests of a single step take a context from the
 * fixture and call that step directly, so they first create the directories or files it meets in
 * the target. One test runs the whole engine instead, because the moment the log is copied,
 * relative to the unmounts, shows only there.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "install/machine_id.h"
#include "install/steps.h"
#include "log/log.h"
#include "sys/file_ops.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

TEST(MachineId, ThirtyTwoLowercaseHexDigitsAndANewline) {
  // The text is the number with its highest digit first, padded with zeros: 1 << 64 is the lowest
  // digit of the upper half, so its 1 stands sixteenth from the left.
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
  // The last byte read is the most significant, so the text starts with a0. The two digits of a
  // byte keep their order, or it would start with 0a.
  f.live.write("dev/urandom",
               std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\xa0", 16));
  auto ctx = f.context();
  write_machine_id(ctx);
  EXPECT_EQ(f.target_file("etc/machine-id"), "a00f0e0d0c0b0a090807060504030201\n");
}

// The live tree gets no dev/urandom here. The clock's value changes from run to run, so only the
// shape is checked: upper 64 bits zero, then sixteen digits and the newline.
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
    // Sixteen equal bytes read the same in either byte order, so this test rests on the
    // replacement alone.
    f.live.write("dev/urandom", std::string(16, '\x11'));
    auto ctx = f.context();
    write_machine_id(ctx);
    EXPECT_EQ(f.target_file("etc/machine-id"), "11111111111111111111111111111111\n");
  }
}

TEST(KeptLog, TheRunsLinesReachTheTargetPrivatelyBeforeTheUnmounts) {
  EngineFixture f;
  f.config.password = "Pa55-qv-kept";
  log_message("INFO", "Partitioning /dev/sda...");  // what the caller logged before the engine
  std::optional<std::string> at_first_umount;
  // Only the first umount takes a snapshot. A log copied or extended between two unmounts would
  // still pass the comparison with the live log, but not the one with this snapshot.
  f.runner.on("umount", [&](const std::vector<std::string>&) {
    if (!at_first_umount) at_first_umount = slurp(f.target / "var/log/installer.log");
  });
  auto sink = f.run();
  ASSERT_TRUE(sink->finished);
  EXPECT_EQ(sink->error, std::nullopt);

  const std::string kept = f.target_file("var/log/installer.log");
  EXPECT_EQ(mode_of(f.target / "var/log/installer.log"), 0600u);
  // Exactly what went to the live log, the caller's lines first and the last step's announcement
  // last; the file was complete before anything was unmounted.
  EXPECT_EQ(kept, slurp(current_log_file()));
  EXPECT_THAT(kept, ::testing::StartsWith("["));
  EXPECT_THAT(kept, ::testing::HasSubstr("] [INFO] Partitioning /dev/sda...\n"));
  EXPECT_THAT(kept, ::testing::EndsWith("] [INFO] [ 98%] Cleaning up...\n"));
  // Also fails if no umount ran, since an empty optional equals no string.
  EXPECT_EQ(at_first_umount, kept);
  EXPECT_THAT(kept, ::testing::Not(::testing::HasSubstr("Pa55-qv-kept")));
}

// Writing through the link would overwrite a file outside the target.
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

}  // namespace
}  // namespace qv::testing
