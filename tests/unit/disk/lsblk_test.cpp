// lsblk's JSON through the schema reader and the disk filter, and list_disks choosing between lsblk
// and /sys/block.
#include "disk/lsblk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "disk_printers.h"

#include "disk/disk.h"
#include "support/fake_runner.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using Disks = std::vector<Disk>;

// The text is spliced in right after the type, so it must be empty or begin with a comma: `,
// "size": null` gives an object with name, type and size. Because it is pasted unchecked, a case
// can also pass in repeated keys or broken values.
std::string one_device(const std::string& fields) {
  return R"({"blockdevices": [{"name": "sda", "type": "disk")" + fields + "}]}";
}

// What the parser is expected to make of a device that gives only a name and the type disk: the
// model reads "Unknown" and the other fields keep their defaults.
Disk unknown_disk(std::string path) { return Disk{.path = std::move(path), .model = "Unknown"}; }

// One row of the table. An empty list in `expected` means the document was accepted and held no
// disks, which is a different outcome from no value.
struct DocumentCase {
  const char* what;
  std::string json;
  std::optional<Disks> expected;  // nothing: the whole document is rejected
};

// Accepted documents come first, rejected ones after. Strictness depends on depth: a device or its
// direct child with a wrongly typed size or a repeated key rejects the document, while a
// grandchild is read leniently. There a name of 3 becomes "?", the later of two names wins, a type
// given as an array counts as none, and entries that are not objects add no holder. The size limit
// is tested on both sides: 18446744073709551615 is the largest 64-bit value and passes, one more
// is rejected.
std::vector<DocumentCase> document_cases() {
  // Shared by the rows whose odd or missing fields must leave no trace in the result.
  const Disks sda = {unknown_disk("/dev/sda")};
  return {
      {"zero disks is a list, not a failure", R"({"blockdevices": []})", Disks{}},
      {"whitespace around the document", " \n\t{\"blockdevices\": []}\n\n", Disks{}},
      {"size, model trimmed, serial as is",
       one_device(R"(, "size": 8589934592, "model": "  QEMU HARDDISK  ", "serial": " QM0001 ")"),
       Disks{{.path = "/dev/sda",
              .model = "QEMU HARDDISK",
              .size = 8589934592,
              .serial = " QM0001 "}}},
      {"largest 64-bit size", one_device(R"(, "size": 18446744073709551615)"),
       Disks{{.path = "/dev/sda", .model = "Unknown", .size = 18446744073709551615u}}},
      {"size null is 0", one_device(R"(, "size": null)"), sda},
      {"negative zero size is 0", one_device(R"(, "size": -0)"), sda},
      {"model absent is Unknown", one_device(""), sda},
      {"model null is Unknown", one_device(R"(, "model": null)"), sda},
      {"blank model is empty", one_device(R"(, "model": "   ")"),
       Disks{{.path = "/dev/sda", .model = ""}}},
      {"type null is not a disk",
       R"({"blockdevices": [{"name": "sda", "type": null}, {"name": "sdb"}]})", Disks{}},
      {"loop and sr names are skipped even as disks",
       R"({"blockdevices": [{"name": "loop0", "type": "disk"}, {"name": "sr0", "type": "disk"},
           {"name": "sda", "type": "disk"}]})",
       sda},
      {"rom and loop types are skipped",
       R"({"blockdevices": [{"name": "cd", "type": "rom"}, {"name": "lp", "type": "loop"}]})",
       Disks{}},
      {"zram0 of type disk is accepted", R"({"blockdevices": [{"name": "zram0", "type": "disk"}]})",
       Disks{unknown_disk("/dev/zram0")}},
      {"keys not listed are skipped whatever they hold",
       R"({"version": 2, "blockdevices": [{"name": "sda", "type": "disk", "hctl": "0:0:0:0",
           "extra": {"a": [1, {"b": null}], "name": 5}, "list": [[], {}], "x": 1.5,
           "extra": "repeated but not listed"}], "tail": [{"name": 1}]})",
       sda},
      {"crypt and lvm children are no partitions but holders", one_device(R"(, "children": [
           {"name": "sda1", "type": "part", "size": 1048576, "fstype": "vfat", "label": "EFI",
            "mountpoint": "/boot/efi", "uuid": "B41E-77C2"},
           {"name": "sda2_crypt", "type": "crypt", "size": 7}, {"name": "vg-root", "type": "lvm"},
           {"name": "sda3", "type": "part", "fstype": null}])"),
       Disks{{.path = "/dev/sda",
              .model = "Unknown",
              .partitions = {{.path = "/dev/sda1",
                              .size = 1048576,
                              .fstype = "vfat",
                              .label = "EFI",
                              .mountpoint = "/boot/efi",
                              .uuid = "B41E-77C2"},
                             {.path = "/dev/sda3"}},
              .mountpoints = {"/boot/efi"},
              .holders = {{"sda2_crypt", "crypt", "/dev/sda"}, {"vg-root", "lvm", "/dev/sda"}}}}},
      {"grandchildren only give a name and a type, however malformed",
       one_device(R"(, "children": [{"name": "sda1", "type": "part",
           "children": [{"size": "x", "name": 3}, {"name": "a", "name": "b", "type": ["lvm"]},
                        "text", 7, null]}])"),
       Disks{{.path = "/dev/sda",
              .model = "Unknown",
              .partitions = {{.path = "/dev/sda1"}},
              .holders = {{"?", std::nullopt, "/dev/sda1"}, {"b", std::nullopt, "/dev/sda1"}}}}},
      {"an eMMC's boot areas and RPMB are not disks",
       R"({"blockdevices": [{"name": "mmcblk0", "type": "disk"},
           {"name": "mmcblk0boot0", "type": "disk"}, {"name": "mmcblk0boot1", "type": "disk"},
           {"name": "mmcblk0rpmb", "type": "disk"}]})",
       Disks{unknown_disk("/dev/mmcblk0")}},
      {"children null", one_device(R"(, "children": null)"), sda},

      {"size as a string rejects the document",
       R"({"blockdevices": [{"name": "sdb", "type": "disk"},
           {"name": "sda", "type": "disk", "size": "8589934592"}]})",
       std::nullopt},
      {"negative size", one_device(R"(, "size": -1)"), std::nullopt},
      {"fractional size", one_device(R"(, "size": 512.0)"), std::nullopt},
      {"size beyond 64 bits", one_device(R"(, "size": 18446744073709551616)"), std::nullopt},
      {"child size as a string", one_device(R"(, "children": [{"name": "sda1", "size": "1"}])"),
       std::nullopt},
      {"repeated name", R"({"blockdevices": [{"name": "sda", "name": "sdb", "type": "disk"}]})",
       std::nullopt},
      {"repeated rm", one_device(R"(, "rm": false, "rm": true)"), std::nullopt},
      {"repeated key in a child",
       one_device(R"(, "children": [{"name": "sda1", "uuid": null, "uuid": "x"}])"), std::nullopt},
      {"repeated blockdevices", R"({"blockdevices": [], "blockdevices": []})", std::nullopt},
      {"missing name", R"({"blockdevices": [{"type": "disk"}]})", std::nullopt},
      {"missing name in a child", one_device(R"(, "children": [{"type": "part"}])"), std::nullopt},
      {"name not a string", R"({"blockdevices": [{"name": null, "type": "disk"}]})", std::nullopt},
      {"model not a string", one_device(R"(, "model": 7)"), std::nullopt},
      {"type a number", R"({"blockdevices": [{"name": "sda", "type": 1}]})", std::nullopt},
      {"children not an array", one_device(R"(, "children": {"name": "sda1"})"), std::nullopt},
      {"child not an object", one_device(R"(, "children": ["sda1"])"), std::nullopt},
      {"device not an object", R"({"blockdevices": ["sda"]})", std::nullopt},
      {"blockdevices null", R"({"blockdevices": null})", std::nullopt},
      {"blockdevices missing", R"({"devices": []})", std::nullopt},
      {"root an array", R"([{"blockdevices": []}])", std::nullopt},
      {"empty output", "", std::nullopt},
      {"not JSON", "lsblk: unknown column: MOUNTPOINT", std::nullopt},
      {"text after the document", R"({"blockdevices": []} {})", std::nullopt},
      {"cut short", R"({"blockdevices": [{"name": "sda", "type": "di)", std::nullopt},
      {"invalid UTF-8 in a string", one_device(", \"model\": \"\xff\""), std::nullopt},
  };
}

TEST(ParseLsblk, DocumentsAreReadOrRejectedWhole) {
  for (const DocumentCase& c : document_cases()) {
    SCOPED_TRACE(c.what);
    // Compares the optional itself, not its content, so a rejected document cannot pass for an
    // empty list or the other way round.
    EXPECT_EQ(parse_lsblk(c.json), c.expected);
  }
}

// Unlike size, an rm value of an unexpected type does not reject the document; it only counts as
// not removable. A repeated rm key still rejects it, as the table above shows.
TEST(ParseLsblk, RemovableOnlyForTrueOneAndTheTextOne) {
  // Each text is pasted in as raw JSON, so "1" in quotes is a string and 1 a number. The match is
  // exact: 1.0, the string " 1" and the string "true" all count as false.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"true", true},   {"1", true},
      {R"("1")", true}, {"false", false},
      {"0", false},     {R"("0")", false},
      {"null", false},  {R"("true")", false},
      {"1.0", false},   {"2", false},
      {"-1", false},    {R"(" 1")", false},
      {"[1]", false},   {R"({"rm": 1})", false},
  };
  for (const auto& [rm, removable] : cases) {
    SCOPED_TRACE(rm);
    auto disks = parse_lsblk(one_device(", \"rm\": " + rm));
    // These two assertions stop the test before the indexing below could read from a rejected or
    // empty result.
    ASSERT_TRUE(disks.has_value());
    ASSERT_EQ(disks->size(), 1u);
    EXPECT_EQ((*disks)[0].removable, removable);
  }
  // Leaving the key out altogether must give the same answer as false.
  auto absent = parse_lsblk(one_device(""));
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE((*absent)[0].removable);
}

TEST(ParseLsblk, LaptopOutputListsDisksAndPartitionsOnly) {
  // The fixture directory is a string literal from the build, joined to the file name at compile
  // time, so the macro has to expand to a quoted path.
  auto disks = parse_lsblk(testing::slurp(QV_FIXTURES_DIR "/lsblk/debian12-laptop.json"));
  ASSERT_TRUE(disks.has_value());
  // The order counts, because vectors are compared element by element. Fields left out of an
  // initializer are expected at their defaults. The stick's mount point appears twice, once on its
  // partition and once in the disk's own list, which gathers the mounts of the whole tree.
  const Disks expected = {
      {.path = "/dev/sda",
       .model = "Ultra Fit",
       .size = 30752636928,
       .removable = true,
       .serial = "4C530001180327117382",
       .partitions = {{.path = "/dev/sda1",
                       .size = 30751588352,
                       .fstype = "vfat",
                       .label = "QVSTICK",
                       .mountpoint = "/media/mara/QVSTICK",
                       .uuid = "7A1C-3E55"}},
       .mountpoints = {"/media/mara/QVSTICK"}},
      {.path = "/dev/zram1", .model = "Unknown", .size = 1073741824, .mountpoints = {"[SWAP]"}},
      {.path = "/dev/nvme0n1",
       .model = "Samsung SSD 970 EVO Plus 500GB",
       .size = 500107862016,
       .serial = "S4EVNX0R512345A",
       .partitions =
           {{.path = "/dev/nvme0n1p1", .size = 536870912, .fstype = "vfat", .uuid = "B41E-77C2"},
            {.path = "/dev/nvme0n1p2",
             .size = 511705088,
             .fstype = "ext2",
             .uuid = "5be1c7a0-3f1e-4d6b-9a2c-7d0e4c9f1b22"},
            {.path = "/dev/nvme0n1p3",
             .size = 499057786880,
             .fstype = "crypto_LUKS",
             .uuid = "0c8d7f3e-91a4-4b57-b2e6-5f3a9d1c8e40"}},
       // The encrypted volume is open: the kernel holds the partition below it.
       .holders = {{"nvme0n1p3_crypt", "crypt", "/dev/nvme0n1p3"}}},
  };
  EXPECT_EQ(*disks, expected);
}

TEST(ParseLsblk, VirtualMachineOutput) {
  auto disks = parse_lsblk(testing::slurp(QV_FIXTURES_DIR "/lsblk/debian12-vm.json"));
  ASSERT_TRUE(disks.has_value());
  // The extra parentheses around the list keep the macro from taking the commas inside the braces
  // as separators between its arguments.
  EXPECT_EQ(
      *disks,
      (Disks{
          unknown_disk("/dev/zram3"),
          {.path = "/dev/vdx", .model = "Unknown", .size = 274877906944, .mountpoints = {"/"}}}));
}

// Where anything of a disk is mounted counts, however deep: the disk itself, a partition, a crypt
// volume, or a logical volume inside one. Those keys are outside the schema, so a value of another
// type is passed over rather than rejecting the document.
TEST(ParseLsblk, MountPointsOfTheWholeTree) {
  // Three shapes of tree: a disk mounted directly, one with LVM inside an encrypted partition, and
  // one encrypted as a whole with no partitions. The number 7 on qvb and the array on vg-odd are
  // the values of another type that must be passed over.
  auto disks = parse_lsblk(R"({"blockdevices": [
    {"name": "qva", "type": "disk", "mountpoint": "/run/live/medium"},
    {"name": "qvb", "type": "disk", "mountpoint": 7, "children": [
      {"name": "qvb1", "type": "part", "mountpoint": "/boot"},
      {"name": "qvb2", "type": "part", "mountpoint": null, "children": [
        {"name": "qvb2_crypt", "type": "crypt", "mountpoint": null, "children": [
          {"name": "vg-root", "type": "lvm", "mountpoint": "/"},
          {"name": "vg-swap", "type": "lvm", "mountpoint": "[SWAP]"},
          {"name": "vg-odd", "type": "lvm", "mountpoint": ["/not", "/taken"]}]}]}]},
    {"name": "qvc", "type": "disk", "children": [
      {"name": "qvc_crypt", "type": "crypt", "mountpoint": "/home"}]}
  ]})");
  ASSERT_TRUE(disks.has_value());
  // Guards the indexes 0 to 2 used below.
  ASSERT_EQ(disks->size(), 3u);
  EXPECT_THAT((*disks)[0].mountpoints, ElementsAre("/run/live/medium"));
  // Only the set of mount points is fixed here, not the order in which the tree is walked. The
  // number and the array have added nothing.
  EXPECT_THAT((*disks)[1].mountpoints, UnorderedElementsAre("/boot", "/", "[SWAP]"));
  EXPECT_THAT((*disks)[2].mountpoints, ElementsAre("/home"));
  // The child of qvc is of type crypt, so it is not listed as a partition, yet its mount at /home
  // was still counted above.
  EXPECT_TRUE((*disks)[2].partitions.empty());
  // Only what is built right on the disk or a partition is its holder; the volumes further up
  // hold that one.
  EXPECT_THAT((*disks)[1].holders, ElementsAre(DiskHolder{"qvb2_crypt", "crypt", "/dev/qvb2"}));
  // With no partition in between, the holder sits on the disk itself, so the path it names is the
  // disk's.
  EXPECT_THAT((*disks)[2].holders, ElementsAre(DiskHolder{"qvc_crypt", "crypt", "/dev/qvc"}));
}

// list_disks against a fake lsblk and a /sys/block tree holding one other disk, so the log lines
// and the result show which source answered.
class ListDisksSourceTest : public ::testing::Test {
 protected:
  // The log is cleared so that the exact line lists below see only what this test wrote. The tree
  // gets a disk, sdq, that none of the lsblk scripts name.
  void SetUp() override {
    testing::clear_log();
    root.write("sys/block/sdq/size", "4096\n");
    root.mkdir("sys/block/sdq/device");
  }

  // The Host is built anew for each call from the fixture's runner and root, so a test may change
  // scripts or files between calls. Neither the machine's real lsblk nor its real /sys is
  // consulted.
  std::vector<Disk> list() { return list_disks(Host{&runner, root.path(), {}}); }

  testing::TempDir root;
  testing::FakeRunner runner;
  // The kernel gives the size file in units of 512 bytes, so the 4096 written in SetUp stands for
  // 2097152 bytes.
  const Disks sysfs_disks = {{.path = "/dev/sdq", .model = "Unknown", .size = 4096 * 512}};
};

TEST_F(ListDisksSourceTest, LsblkAnswersWithItsExactArguments) {
  runner.script_output("lsblk", R"({"blockdevices": [{"name": "vdz", "type": "disk"}]})");
  EXPECT_EQ(list(), Disks{unknown_disk("/dev/vdz")});
  // One call exactly: a good answer must not lead to a second run, and the indexing below needs an
  // entry to look at.
  ASSERT_EQ(runner.calls.size(), 1u);
  // The arguments and the parser belong together. Without -b lsblk prints sizes as text such as
  // 8G, and a size that is text rejects the whole document; a column dropped from the list would
  // silently leave its field empty.
  EXPECT_THAT(runner.calls[0].argv,
              ElementsAre("lsblk", "-J", "-b", "-o",
                          "NAME,SIZE,TYPE,MODEL,SERIAL,RM,FSTYPE,LABEL,MOUNTPOINT,UUID"));
  // The output has to be captured for the parser to have anything to read, and lsblk is given
  // nothing on its standard input.
  EXPECT_TRUE(runner.calls[0].captured);
  EXPECT_FALSE(runner.calls[0].input.has_value());
  EXPECT_THAT(testing::logged_lines(), ElementsAre("[INFO] Detected 1 disk(s) via lsblk"));
}

// The loop device is filtered out, which leaves a valid but empty list. Were that taken for a
// failure, sdq from the /sys/block tree would show up in the result.
TEST_F(ListDisksSourceTest, ZeroDisksFromLsblkDoNotFallBack) {
  runner.script_output("lsblk", R"({"blockdevices": [{"name": "loop0", "type": "loop"}]})");
  EXPECT_EQ(list(), Disks{});
  EXPECT_THAT(testing::logged_lines(), ElementsAre("[INFO] Detected 0 disk(s) via lsblk"));
}

TEST_F(ListDisksSourceTest, EveryLsblkFailureFallsBackToSysfs) {
  // The rows for exit 1 and the kill carry a well-formed document on purpose: its text alone would
  // parse as zero disks, so only the exit status can cause the fallback. The last row is the
  // reverse, a clean exit with a document the parser rejects.
  const std::vector<std::pair<const char*, testing::FakeRunner::Result>> failures = {
      {"missing", std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"})},
      {"exit 1", CommandOutput{ExitStatus::exited(1), R"({"blockdevices": []})", "lsblk: oops"}},
      {"killed", CommandOutput{ExitStatus::signaled(9), R"({"blockdevices": []})", ""}},
      {"size as text",
       CommandOutput{ExitStatus::exited(0),
                     R"({"blockdevices": [{"name": "sda", "type": "disk", "size": "1"}]})", ""}},
  };
  for (const auto& [what, result] : failures) {
    SCOPED_TRACE(what);
    // Without this the lines of the previous round would still be there, and the exact match of
    // two lines would fail from the second case on.
    testing::clear_log();
    runner.script("lsblk", result);
    EXPECT_EQ(list(), sysfs_disks);
    // The first line reads the same for each kind of failure, even where lsblk did start.
    EXPECT_THAT(testing::logged_lines(),
                ElementsAre("[INFO] lsblk not available, falling back to sysfs",
                            "[INFO] Detected 1 disk(s) via sysfs"));
  }
}

// Whichever source lists a disk, its logical sector size is the kernel's, from the disk's queue;
// a value that is unreadable or no sector size at all counts as the usual 512.
TEST_F(ListDisksSourceTest, LogicalSectorSizeFromTheDisksQueue) {
  // The last four texts fall back to 512 for different reasons: nothing to read, zero, a number
  // that is no power of two, and digits followed by a letter.
  const std::vector<std::pair<const char*, std::uint64_t>> cases = {
      {"4096\n", 4096}, {"512\n", 512}, {"", 512}, {"0\n", 512}, {"1000\n", 512}, {"4k\n", 512}};
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    // Both disks get the same text because each source lists a different one: vdz comes from the
    // scripted lsblk, sdq from the /sys/block tree.
    root.write("sys/block/vdz/queue/logical_block_size", text);
    root.write("sys/block/sdq/queue/logical_block_size", text);
    runner.script_output("lsblk", R"({"blockdevices": [{"name": "vdz", "type": "disk"}]})");
    // at(0) throws on an empty list, so a source that finds nothing fails the test instead of
    // reading past the end.
    EXPECT_EQ(list().at(0).logical_sector_size, want);
    // From here the same round runs through the fallback, so the second check is on sdq. The next
    // round scripts an answer for lsblk again.
    runner.script_missing("lsblk");
    EXPECT_EQ(list().at(0).logical_sector_size, want);
  }
}

TEST_F(ListDisksSourceTest, NoSysBlockGivesAnEmptyListAndOneLine) {
  // A separate root is needed because SetUp has already put a /sys/block tree into the fixture's
  // own.
  testing::TempDir bare;
  runner.script_missing("lsblk");
  // The call must return normally with an empty list. The log tells this from a real count of
  // zero: no "Detected" line follows the fallback line, whereas an empty answer from lsblk logs
  // "Detected 0 disk(s)".
  EXPECT_EQ(list_disks(Host{&runner, bare.path(), {}}), Disks{});
  EXPECT_THAT(testing::logged_lines(),
              ElementsAre("[INFO] lsblk not available, falling back to sysfs"));
}

}  // namespace
}  // namespace qv
