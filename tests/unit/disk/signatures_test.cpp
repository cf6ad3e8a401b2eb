// Reading wipefs's report and the wipe of one device against a fake runner: the arguments, the
// signatures found, the log lines and the error texts.
#include "disk/signatures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "disk_printers.h"

#include "support/fake_runner.h"
#include "support/log_capture.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Eight lines go in and four signatures come out. Both the singular "1 byte was" and the plural
// "bytes were" count, while the ioctl notice, the offset 0xzz, the type without parentheses and
// the garbage line are skipped without failing the parse. The device "/dev/disk/by-id/a: b" holds
// a colon and a space itself, so cutting the line at the first ": " would give the wrong device.
TEST(ParseWipefsReport, OneSignaturePerErasedLineWhateverElseWipefsSays) {
  const std::string report =
      "/dev/sdb: 5 bytes were erased at offset 0x00008001 (iso9660): 43 44 30 30 31\n"
      "/dev/sdb: 1 byte was erased at offset 0x00000000 (mac): 45\n"
      "/dev/sdb: 8 bytes were erased at offset 0xfffffe00 (gpt): 45 46 49 20 50 41 52 54\n"
      "/dev/sdb: calling ioctl to re-read partition table: Success\n"
      "/dev/disk/by-id/a: b: 4 bytes were erased at offset 0xffff0000 (linux_raid_member): fc\n"
      "/dev/sdb: 8 bytes were erased at offset 0xzz (gpt): 45\n"
      "/dev/sdb: 8 bytes were erased at offset 0x200 gpt\n"
      "garbage\n";
  EXPECT_THAT(parse_wipefs_report(report),
              ElementsAre(Signature{"/dev/sdb", 0x8001, "iso9660"}, Signature{"/dev/sdb", 0, "mac"},
                          Signature{"/dev/sdb", 0xfffffe00, "gpt"},
                          Signature{"/dev/disk/by-id/a: b", 0xffff0000, "linux_raid_member"}));
  // An empty report is a normal answer and gives an empty list, not an error.
  EXPECT_THAT(parse_wipefs_report(""), IsEmpty());
}

// The offset loses the zero padding wipefs prints, so 0x00008001 becomes 0x8001, and offset zero
// still shows one digit as 0x0.
TEST(SignatureText, OffsetInShortHex) {
  const Signature s{"/dev/sdb", 0x8001, "iso9660"};
  EXPECT_EQ(wiped_text(s), "Wiped iso9660 signature at offset 0x8001 on /dev/sdb");
  EXPECT_EQ(would_wipe_text(s), "Would wipe iso9660 signature at offset 0x8001 on /dev/sdb");
  EXPECT_EQ(wiped_text({"/dev/sdb", 0, "PMBR"}), "Wiped PMBR signature at offset 0x0 on /dev/sdb");
}

class WipeSignaturesTest : public ::testing::Test {
 protected:
  // The captured log outlives a single test, and the tests compare all of its lines, so a line
  // left by an earlier test would fail them.
  void SetUp() override { testing::clear_log(); }
  testing::FakeRunner runner;
};

TEST_F(WipeSignaturesTest, WipesAndLogsEachSignatureAndWipefsWarnings) {
  // The error stream ends in an empty line. One warning is expected below, so empty lines must not
  // reach the log.
  runner.script_output("wipefs",
                       "/dev/sdb: 4 bytes were erased at offset 0xffff0000 (linux_raid_member): "
                       "fc 4e 2b a9\n"
                       "/dev/sdb: 8 bytes were erased at offset 0xfffa3000 (zfs_member): 0c b1\n",
                       0, "wipefs: /dev/sdb: ignoring nested \"dos\" partition table\n\n");
  auto found = wipe_signatures(runner, "/dev/sdb", WipeMode::Wipe);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_THAT(*found, ElementsAre(Signature{"/dev/sdb", 0xffff0000, "linux_raid_member"},
                                  Signature{"/dev/sdb", 0xfffa3000, "zfs_member"}));
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].argv, (std::vector<std::string>{"wipefs", "--all", "/dev/sdb"}));
  // The signatures are parsed from the program's output, so the call has to be the capturing kind.
  EXPECT_TRUE(runner.calls[0].captured);
  // Signatures are logged before warnings. In the last line the first "wipefs: " is added by the
  // code under test and the second belongs to the program's own message.
  EXPECT_THAT(
      testing::logged_lines(),
      ElementsAre("[INFO] Wiped linux_raid_member signature at offset 0xffff0000 on /dev/sdb",
                  "[INFO] Wiped zfs_member signature at offset 0xfffa3000 on /dev/sdb",
                  "[WARN] wipefs: wipefs: /dev/sdb: ignoring nested \"dos\" partition table"));
}

// The scripted report still says "were erased" although nothing is. The log wording therefore has
// to follow the mode passed in, not the text of the report.
TEST_F(WipeSignaturesTest, DryRunAsksWipefsToActOnNothing) {
  runner.script_output("wipefs",
                       "/dev/sdb: 5 bytes were erased at offset 0x00008001 (iso9660): 43 44\n");
  auto found = wipe_signatures(runner, "/dev/sdb", WipeMode::DryRun);
  ASSERT_TRUE(found.has_value());
  EXPECT_THAT(*found, ElementsAre(Signature{"/dev/sdb", 0x8001, "iso9660"}));
  // The --no-act argument alone keeps this run from changing the disk; --all is still needed so
  // that the same signatures are listed.
  EXPECT_EQ(runner.calls.at(0).argv,
            (std::vector<std::string>{"wipefs", "--all", "--no-act", "/dev/sdb"}));
  EXPECT_THAT(testing::logged_lines(),
              ElementsAre("[INFO] Would wipe iso9660 signature at offset 0x8001 on /dev/sdb"));
}

TEST_F(WipeSignaturesTest, FailuresAreErrorsAndWhatWasWipedIsStillLogged) {
  runner.script_missing("wipefs");
  EXPECT_EQ(wipe_signatures(runner, "/dev/sdb", WipeMode::Wipe).error(),
            "Failed to execute wipefs: No such file or directory");
  // Exit status 1 comes together with one erased signature. The report has to be read before the
  // status is judged, or the PMBR wipe that did happen would go unlogged.
  runner.script_output("wipefs", "/dev/sdb: 2 bytes were erased at offset 0x000001fe (PMBR): 55\n",
                       1,
                       "wipefs: error: /dev/sdb: probing initialization failed: Device or "
                       "resource busy\n");
  EXPECT_EQ(wipe_signatures(runner, "/dev/sdb", WipeMode::Wipe).error(),
            "wipefs failed on /dev/sdb (exit exit status: 1): wipefs: error: /dev/sdb: probing "
            "initialization failed: Device or resource busy");
  // One line for both calls: a program that could not start logs nothing here, and the error
  // stream of a failed run goes into the returned error, not into a warning.
  EXPECT_THAT(testing::logged_lines(),
              ElementsAre("[INFO] Wiped PMBR signature at offset 0x1fe on /dev/sdb"));
}

TEST_F(WipeSignaturesTest, OldPartitionsBeforeTheWholeDiskAndTheFirstFailureStops) {
  const Disk disk{.path = "/dev/sdb",
                  .model = "Stick",
                  .size = 1,
                  .partitions = {{.path = "/dev/sdb1"}, {.path = "/dev/sdb2"}}};
  // Answers are used up in the order they are scripted: sdb1 reports ext4, sdb2 nothing, the whole
  // disk dos. The joined result keeps that order, and the empty answer adds no entry.
  runner.script_output("wipefs",
                       "/dev/sdb1: 2 bytes were erased at offset 0x00000438 (ext4): 53\n");
  runner.script_output("wipefs", "");
  runner.script_output("wipefs", "/dev/sdb: 2 bytes were erased at offset 0x000001fe (dos): 55\n");
  auto found = wipe_disk_past(runner, disk, WipeMode::Wipe);
  ASSERT_TRUE(found.has_value());
  EXPECT_THAT(*found, ElementsAre(Signature{"/dev/sdb1", 0x438, "ext4"},
                                  Signature{"/dev/sdb", 0x1fe, "dos"}));
  // Wiping the whole disk erases its partition table, after which the old partitions may no longer
  // be reachable under their own names, so it comes last.
  EXPECT_THAT(runner.calls_of("wipefs"), ElementsAre(ElementsAre("wipefs", "--all", "/dev/sdb1"),
                                                     ElementsAre("wipefs", "--all", "/dev/sdb2"),
                                                     ElementsAre("wipefs", "--all", "/dev/sdb")));

  // A new runner also forgets the recorded calls, so the count of one below belongs to the failing
  // run: sdb2 and the whole disk were not tried.
  runner = testing::FakeRunner();
  runner.script_output("wipefs", "", 1, "busy");
  EXPECT_EQ(wipe_disk_past(runner, disk, WipeMode::Wipe).error(),
            "wipefs failed on /dev/sdb1 (exit exit status: 1): busy");
  EXPECT_EQ(runner.calls.size(), 1u);
}

// ZFS keeps two labels in the first and two in the last 512 KiB; wipefs leaves their pool
// descriptions, so both ends are zeroed.
TEST_F(WipeSignaturesTest, TheDisksEndsAreZeroedAndASmallDiskOnlyAtItsStart) {
  // The fsync makes dd flush before it exits, so a write error on the device shows in its exit
  // status.
  const std::vector<std::string> first = {"dd",      "if=/dev/zero",       "of=/dev/sdb", "bs=1M",
                                          "count=1", "conv=notrunc,fsync", "status=none"};
  ASSERT_TRUE(clear_disk_ends(runner, Disk{.path = "/dev/sdb", .model = "Old", .size = 4294967296})
                  .has_value());
  // The second seek is the size less one MiB: 4294967296 - 1048576 = 4293918720. With
  // oflag=seek_bytes it counts bytes, not blocks of bs, so the last MiB is hit even on a disk
  // whose size is no multiple of 1 MiB.
  EXPECT_THAT(runner.calls_of("dd"),
              ElementsAre(first, ElementsAre("dd", "if=/dev/zero", "of=/dev/sdb", "bs=1M",
                                             "count=1", "seek=4293918720", "oflag=seek_bytes",
                                             "conv=notrunc,fsync", "status=none")));
  EXPECT_THAT(testing::logged_lines(),
              ElementsAre("[INFO] Cleared the first and last MiB of /dev/sdb (old labels outside "
                          "the new partitions)"));

  runner = testing::FakeRunner();
  // At exactly 1 MiB the first and last MiB are the same bytes, so a single dd is enough.
  ASSERT_TRUE(clear_disk_ends(runner, Disk{.path = "/dev/sdb", .model = "Old", .size = 1048576})
                  .has_value());
  EXPECT_THAT(runner.calls_of("dd"), ElementsAre(first));

  runner = testing::FakeRunner();
  // The first write succeeds and the second fails, which shows that the result of the write at the
  // end is checked too.
  runner.script_output("dd", "", 0);
  runner.script_output("dd", "", 1, "dd: error writing '/dev/sdb': No space left on device\n");
  EXPECT_EQ(
      clear_disk_ends(runner, Disk{.path = "/dev/sdb", .model = "Old", .size = 4294967296}).error(),
      "dd failed on /dev/sdb (exit exit status: 1): dd: error writing '/dev/sdb': No space "
      "left on device");
  runner.script_missing("dd");
  EXPECT_EQ(
      clear_disk_ends(runner, Disk{.path = "/dev/sdb", .model = "Old", .size = 4294967296}).error(),
      "Failed to execute dd: No such file or directory");
}

}  // namespace
}  // namespace qv
