// partition_disk and format_partition against a fake runner: the order of the programs, their
// arguments and input, the log lines, the pause, and every error text.
#include "disk/partition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "disk_printers.h"

#include <fmt/format.h>

#include "support/fake_runner.h"
#include "support/layouts.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Argvs = std::vector<std::vector<std::string>>;
using std::chrono::milliseconds;

// Binary units: 8 * kGiB is 8589934592 bytes, the number the re-check test spells out in its JSON.
constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// The complete listing command. A test that compares argvs() with Argvs{kLsblk} shows that the run
// stopped after the listing and no writing program was started.
const std::vector<std::string> kLsblk = {
    "lsblk", "-J", "-b", "-o", "NAME,SIZE,TYPE,MODEL,SERIAL,RM,FSTYPE,LABEL,MOUNTPOINT,UUID"};

// GoogleTest builds a new fixture for each test, so the runner, the recorded pauses and the open
// answer start fresh there. Within a test nothing is reset: a test that loops over cases must
// clear what it compares, or calls and log lines of the previous case are counted again.
class PartitionDiskTest : public ::testing::Test {
 protected:
  // The captured log is not a member of the fixture, so without this the lines of an earlier test
  // would end up in this test's comparisons.
  void SetUp() override { testing::clear_log(); }

  // lsblk lists `name` with one old partition, which must not be mistaken for the disk.
  void lsblk_lists(const std::string& name, std::uint64_t size) {
    // Kept so that run_at() can choose a disk of the same size. partition_disk compares the chosen
    // disk with a new listing and refuses one whose size differs.
    listed_size = size;
    // Doubled braces are literal braces for fmt. The name is used twice: "sda" lists the disk sda
    // with the child sda9, and "nvme0n1" lists nvme0n19, with no p before the digit. The wipe of
    // that child must therefore use the listed name, not one worked out from a partition number.
    runner.always("lsblk", CommandOutput{ExitStatus::exited(0),
                                         fmt::format(R"({{"blockdevices": [{{"name": "{0}",
                                           "size": {1}, "type": "disk", "children": [
                                           {{"name": "{0}9", "type": "part"}}]}}]}})",
                                                     name, size),
                                         ""});
  }

  // The fixture's root has no sys/firmware/efi, so a run through here takes the BIOS path:
  // partition 1 is bios_boot and the log says EFI=false.
  std::expected<PartitionLayout, std::string> run(const std::string& disk) {
    return run_at(root.path(), disk);
  }
  // A root with sys/firmware/efi boots through UEFI. Unless the test wrote one, the root gets an
  // empty mount table: nothing is mounted.
  std::expected<PartitionLayout, std::string> run_at(const std::string& root_path,
                                                     const std::string& disk) {
    const std::string mountinfo = root_path + "/proc/self/mountinfo";
    if (!exists(mountinfo)) {
      create_dirs(root_path + "/proc/self");
      write_file(mountinfo, "");
    }
    // Model and size have to agree with what lsblk_lists() reports, or the run ends with "Disk
    // changed since it was listed". The JSON there gives no model, which goes with "Unknown" here;
    // it gives no serial either, so that is left unset.
    const Disk chosen{.path = disk, .model = "Unknown", .size = listed_size};
    return partition_disk(chosen, host_at(root_path));
  }
  // The kernel's answer to an exclusive open of the disk is the test's: free unless it says.
  Host host_at(const std::string& root_path) {
    // Host holds the address of the runner, so a test may assign a new FakeRunner to the member
    // between runs. Pauses are recorded instead of slept, which keeps the tests fast. Both lambdas
    // capture this, so the Host must not outlive the fixture.
    Host host{&runner, root_path, [this](milliseconds d) { sleeps.push_back(d); }};
    // Returns an errno value, with 0 for an open that succeeded. The path is recorded to show
    // which node was asked about.
    host.try_exclusive_open = [this](const std::string& device) {
      opened.push_back(device);
      return open_error;
    };
    return host;
  }

  // Only the arguments, in call order, so that a whole run can be compared in one expectation.
  // Input and the captured flag are checked on runner.calls itself.
  Argvs argvs() const {
    Argvs out;
    for (const auto& c : runner.calls) out.push_back(c.argv);
    return out;
  }

  // Used to show that a failing partition_disk hands its error back and does not log it as well.
  std::vector<std::string> error_lines() const {
    std::vector<std::string> out;
    for (const auto& line : testing::logged_lines())
      if (line.starts_with("[ERROR]")) out.push_back(line);
    return out;
  }

  testing::TempDir root;
  testing::FakeRunner runner;
  std::vector<milliseconds> sleeps;
  std::uint64_t listed_size = 0;    // the size the chosen disk had when it was listed
  std::vector<std::string> opened;  // devices opened exclusively
  // An errno value such as EBUSY; 0 means the disk is free.
  int open_error = 0;
};

// One complete run: the boot mode and disk that go in, and the script, layout, commands and
// closing log text that must come out.
struct LayoutCase {
  bool uefi;
  std::string disk;
  std::uint64_t size;
  std::string script;
  PartitionLayout layout;
  // A BIOS case has five commands and a UEFI case six: partition 1 is wiped in both modes, but
  // bios_boot gets no file system.
  Argvs formats;  // after sfdisk and partprobe
  std::string complete;
};

// The sizes are picked around the swap rule, a tenth of the disk in whole MiB and at most 4096. 8
// GiB is 8192 MiB and gives 819, 16 GiB gives 1638, 40 GiB just reaches 4096, 100 GiB is capped
// there, and 20 MiB gives 2. The disk names cover both ways of naming partitions, sda1 and
// nvme0n1p1.
std::vector<LayoutCase> layout_cases() {
  // Starts with a comma because each case puts its own size in front, as in "size=819M" +
  // swap_type.
  const std::string swap_type = ", type=0657FD6D-A4AB-43C4-84E5-0933C84B4F4F, name=swap\n";
  const std::string bios =
      "label: gpt\nsize=1M, type=21686148-6449-6E6F-744E-656564454649, name=bios_boot\n";
  const std::string efi =
      "label: gpt\nsize=512M, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=EFI\n";
  // Has no size, so sfdisk gives root all the space that is left. For that reason it must be the
  // last line of the script.
  const std::string root = "type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=root\n";
  return {
      {false,
       "/dev/sda",
       8 * kGiB,
       bios + "size=819M" + swap_type + root,
       testing::bios_layout("/dev/sda"),
       {{"wipefs", "--all", "/dev/sda1"},
        {"wipefs", "--all", "/dev/sda2"},
        {"mkswap", "-L", "swap", "/dev/sda2"},
        {"wipefs", "--all", "/dev/sda3"},
        {"mkfs.ext4", "-F", "-L", "quenvora", "/dev/sda3"}},
       R"(root=/dev/sda3, efi=None, swap=Some("/dev/sda2"))"},
      {true,
       "/dev/sda",
       100 * kGiB,
       efi + "size=4096M" + swap_type + root,
       testing::uefi_layout("/dev/sda"),
       {{"wipefs", "--all", "/dev/sda1"},
        {"mkfs.vfat", "-F", "32", "-n", "EFI", "/dev/sda1"},
        {"wipefs", "--all", "/dev/sda2"},
        {"mkswap", "-L", "swap", "/dev/sda2"},
        {"wipefs", "--all", "/dev/sda3"},
        {"mkfs.ext4", "-F", "-L", "quenvora", "/dev/sda3"}},
       R"(root=/dev/sda3, efi=Some("/dev/sda1"), swap=Some("/dev/sda2"))"},
      {false,
       "/dev/nvme0n1",
       40 * kGiB,
       bios + "size=4096M" + swap_type + root,
       testing::bios_layout("/dev/nvme0n1"),
       {{"wipefs", "--all", "/dev/nvme0n1p1"},
        {"wipefs", "--all", "/dev/nvme0n1p2"},
        {"mkswap", "-L", "swap", "/dev/nvme0n1p2"},
        {"wipefs", "--all", "/dev/nvme0n1p3"},
        {"mkfs.ext4", "-F", "-L", "quenvora", "/dev/nvme0n1p3"}},
       R"(root=/dev/nvme0n1p3, efi=None, swap=Some("/dev/nvme0n1p2"))"},
      {true,
       "/dev/nvme0n1",
       16 * kGiB,
       efi + "size=1638M" + swap_type + root,
       testing::uefi_layout("/dev/nvme0n1"),
       {{"wipefs", "--all", "/dev/nvme0n1p1"},
        {"mkfs.vfat", "-F", "32", "-n", "EFI", "/dev/nvme0n1p1"},
        {"wipefs", "--all", "/dev/nvme0n1p2"},
        {"mkswap", "-L", "swap", "/dev/nvme0n1p2"},
        {"wipefs", "--all", "/dev/nvme0n1p3"},
        {"mkfs.ext4", "-F", "-L", "quenvora", "/dev/nvme0n1p3"}},
       R"(root=/dev/nvme0n1p3, efi=Some("/dev/nvme0n1p1"), swap=Some("/dev/nvme0n1p2"))"},
      {true,
       "/dev/mmcblk0",
       20 * kMiB,
       efi + "size=2M" + swap_type + root,
       testing::uefi_layout("/dev/mmcblk0"),
       {{"wipefs", "--all", "/dev/mmcblk0p1"},
        {"mkfs.vfat", "-F", "32", "-n", "EFI", "/dev/mmcblk0p1"},
        {"wipefs", "--all", "/dev/mmcblk0p2"},
        {"mkswap", "-L", "swap", "/dev/mmcblk0p2"},
        {"wipefs", "--all", "/dev/mmcblk0p3"},
        {"mkfs.ext4", "-F", "-L", "quenvora", "/dev/mmcblk0p3"}},
       R"(root=/dev/mmcblk0p3, efi=Some("/dev/mmcblk0p1"), swap=Some("/dev/mmcblk0p2"))"},
  };
}

// Runs each case from start to end and compares everything that can be observed: the returned
// layout, every command, the script, the pause, the device opened and the full log.
TEST_F(PartitionDiskTest, ScriptProgramsLogAndLayoutPerBootModeAndDisk) {
  for (const LayoutCase& c : layout_cases()) {
    SCOPED_TRACE(fmt::format("{} uefi={}", c.disk, c.uefi));
    testing::TempDir case_root;
    // This directory alone switches the case to UEFI; the mode is not passed to partition_disk.
    if (c.uefi) case_root.mkdir("sys/firmware/efi");
    // Drops the calls and scripted answers of the previous case. The Host made in run_at() points
    // to this member, so the new runner is the one used.
    runner = testing::FakeRunner();
    sleeps.clear();
    opened.clear();
    testing::clear_log();
    // substr(5) cuts off "/dev/", because lsblk reports bare names: "/dev/nvme0n1" becomes
    // "nvme0n1".
    lsblk_lists(c.disk.substr(5), c.size);
    // The blank lines and the indentation are there on purpose: the log line expected below has
    // them trimmed away.
    runner.script_output("sfdisk", "\n  The partition table has been altered.\n\n");

    auto layout = run_at(case_root.path(), c.disk);
    // ASSERT, not EXPECT: the next line dereferences the layout, which is not allowed when it
    // holds an error.
    ASSERT_TRUE(layout.has_value()) << layout.error();
    EXPECT_EQ(*layout, c.layout);

    // The old partition and then the whole disk are wiped, and the disk's ends zeroed, before
    // sfdisk writes.
    Argvs expected = {kLsblk,
                      {"wipefs", "--all", c.disk + "9"},
                      {"wipefs", "--all", c.disk},
                      {"dd", "if=/dev/zero", "of=" + c.disk, "bs=1M", "count=1",
                       "conv=notrunc,fsync", "status=none"},
                      {"dd", "if=/dev/zero", "of=" + c.disk, "bs=1M", "count=1",
                       fmt::format("seek={}", c.size - kMiB), "oflag=seek_bytes",
                       "conv=notrunc,fsync", "status=none"},
                      {"sfdisk", "--force", c.disk},
                      {"partprobe", c.disk}};
    expected.insert(expected.end(), c.formats.begin(), c.formats.end());
    // The second dd counts its seek in bytes because of oflag=seek_bytes. For the 8 GiB disk that
    // is 8589934592 - 1048576 = 8588886016, the start of the last MiB, where a GPT keeps its
    // backup header.
    EXPECT_EQ(argvs(), expected);
    // sfdisk is the sixth call, after lsblk, two wipefs and two dd. The check keeps the index 5
    // below within the vector.
    ASSERT_GE(runner.calls.size(), 6u);
    EXPECT_EQ(runner.calls[5].input, c.script);
    for (const auto& call : runner.calls) EXPECT_TRUE(call.captured) << call.argv[0];
    // Exactly one pause of two seconds for a whole run, whatever the mode or disk.
    EXPECT_THAT(sleeps, ElementsAre(milliseconds(2000)));
    // The kernel was asked for the disk's node below the live root.
    EXPECT_THAT(opened, ElementsAre(case_root.path() + c.disk));

    std::vector<std::string> lines = {
        fmt::format("[INFO] Auto-partitioning {} (EFI={})", c.disk, c.uefi),
        "[INFO] Detected 1 disk(s) via lsblk", "[INFO] sfdisk script:"};
    // Each line of the script is a log line of its own, indented below the first; the script's
    // final line feed adds no empty line.
    for (size_t start = 0, nl; (nl = c.script.find('\n', start)) != std::string::npos;
         start = nl + 1)
      lines.push_back("[INFO]   " + c.script.substr(start, nl - start));
    lines.push_back(fmt::format(
        "[INFO] Cleared the first and last MiB of {} (old labels outside the new partitions)",
        c.disk));
    lines.push_back("[INFO] sfdisk output: The partition table has been altered.");
    lines.push_back("[INFO] Partitioning complete: " + c.complete);
    // Compares the whole log in order, so an extra line fails too. wipefs has no scripted output
    // here, so no "Wiped" line may appear.
    EXPECT_THAT(testing::logged_lines(), ElementsAreArray(lines));
  }
}

// The path has to match a listed disk exactly. The cases are a partition of the listed disk, a
// disk that is not there, a name without /dev/, a trailing slash and an empty path.
TEST_F(PartitionDiskTest, OnlyAListedDiskIsWritten) {
  lsblk_lists("sda", 8 * kGiB);
  for (const char* path : {"/dev/sda9", "/dev/sdb", "sda", "/dev/sda/", ""}) {
    SCOPED_TRACE(path);
    // Only the calls are cleared; the lsblk answer set before the loop has to stay for the next
    // path.
    runner.calls.clear();
    testing::clear_log();
    auto result = run(path);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), fmt::format("Disk not found: {}", path));
    // A path that is not found ends the run after the listing, before any wipe.
    EXPECT_EQ(argvs(), Argvs{kLsblk});
    EXPECT_THAT(testing::logged_lines(),
                ElementsAre(fmt::format("[INFO] Auto-partitioning {} (EFI=false)", path),
                            "[INFO] Detected 1 disk(s) via lsblk"));
  }
}

// sfdisk --force does not look whether the disk is in use: the kernel's answer to an exclusive open
// stops it. A node that cannot be opened at all is left for sfdisk to report.
TEST_F(PartitionDiskTest, ADiskTheKernelHoldsIsNotWritten) {
  lsblk_lists("sda", 8 * kGiB);
  // EBUSY is what Linux answers to an exclusive open of a block device that is mounted or
  // otherwise claimed.
  open_error = EBUSY;
  auto busy = run("/dev/sda");
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error(),
            "Disk in use: /dev/sda is held by the system (an exclusive open answered: Device or "
            "resource busy)");
  // The open is tried after the listing and before the first wipefs, so a busy disk keeps its
  // signatures and its table.
  EXPECT_EQ(argvs(), Argvs{kLsblk});
  EXPECT_THAT(opened, ElementsAre(root.path() + "/dev/sda"));

  runner.calls.clear();
  testing::clear_log();
  // Any other error says nothing about use, so the run goes on with a warning. Here ENOENT must
  // still end in success with sfdisk called.
  open_error = ENOENT;
  EXPECT_TRUE(run("/dev/sda").has_value());
  EXPECT_EQ(argvs().at(5), (std::vector<std::string>{"sfdisk", "--force", "/dev/sda"}));
  EXPECT_THAT(testing::logged_lines(),
              ::testing::Contains(
                  "[WARN] Could not check that /dev/sda is free: No such file or directory"));
}

// Between the listing and Install the disk may have gone, been swapped for another or been
// mounted: partitioning lists it again and writes nothing unless it is still the same free disk.
TEST_F(PartitionDiskTest, TheChosenDiskIsCheckedAgainBeforeAnythingIsWritten) {
  // The user's earlier choice, passed straight to partition_disk. Its partition sda1 is absent
  // from the listing of the last run below, which still succeeds: a different partition list alone
  // does not count as a changed disk.
  const Disk listed{.path = "/dev/sda",
                    .model = "Old Disk",
                    .size = 8 * kGiB,
                    .serial = "S1",
                    .partitions = {{.path = "/dev/sda1"}}};
  // The opening part ends in a comma and the closing brackets follow, so the fields passed in must
  // start with a key and leave the disk object open.
  auto lsblk = [](const std::string& fields) {
    return CommandOutput{ExitStatus::exited(0),
                         R"({"blockdevices": [{"name": "sda", "type": "disk", )" + fields + "}]}",
                         ""};
  };
  // The same model, size and serial as the chosen disk. The two mount cases build on it, so that
  // only the mount can be the reason for their refusal. In the messages 8589934592 bytes reads as
  // 8.0 GB, which means the figure is divided by 1024 three times.
  const std::string same = R"("size": 8589934592, "model": "Old Disk", "serial": "S1")";
  // A mount can be seen from two sides, the mountpoint in the lsblk output and the kernel's mount
  // table. Each of the last two cases sets just one of them, so either must be enough to refuse
  // the disk.
  const struct {
    const char* name;
    std::string fields;
    std::string mountinfo;
    std::string error;
  } cases[] = {
      {"another disk under the name", R"("size": 8589934592, "model": "New Disk", "serial": "S1")",
       "",
       "Disk changed since it was listed: /dev/sda was Old Disk (8.0 GB, serial S1), is now "
       "New Disk (8.0 GB, serial S1)"},
      {"another size", R"("size": 4294967296, "model": "Old Disk", "serial": "S1")", "",
       "Disk changed since it was listed: /dev/sda was Old Disk (8.0 GB, serial S1), is now "
       "Old Disk (4.0 GB, serial S1)"},
      {"another serial", R"("size": 8589934592, "model": "Old Disk", "serial": "S2")", "",
       "Disk changed since it was listed: /dev/sda was Old Disk (8.0 GB, serial S1), is now "
       "Old Disk (8.0 GB, serial S2)"},
      {"mounted since", same + R"(, "children": [{"name": "sda1", "type": "part",
        "mountpoint": "/media/stick"}])",
       "", "Disk not eligible: /dev/sda has a file system mounted at /media/stick"},
      {"mounted, as the kernel says", same, "40 1 0:60 / /mnt rw - ext4 /dev/sda1 rw\n",
       "Disk not eligible: /dev/sda has /dev/sda1 mounted at /mnt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir case_root;
    // Written even when empty, because these runs call partition_disk directly and do not get the
    // empty table that run_at() supplies.
    case_root.write("proc/self/mountinfo", c.mountinfo);
    runner = testing::FakeRunner();
    runner.always("lsblk", lsblk(c.fields));
    // The pause is left empty and no exclusive-open answer is set, so sleeps and opened play no
    // part in this test.
    auto result = partition_disk(listed, Host{&runner, case_root.path(), {}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(argvs(), Argvs{kLsblk});
  }
  // Unchanged and free, it goes ahead.
  testing::TempDir free_root;
  free_root.write("proc/self/mountinfo", "");
  runner = testing::FakeRunner();
  runner.always("lsblk", lsblk(same));
  // The counterpart to the refusals: without it, a check that refused every disk would pass the
  // loop above.
  EXPECT_TRUE(partition_disk(listed, Host{&runner, free_root.path(), {}}).has_value());
}

// With lsblk missing, the disk is found through /sys/block, and the run must go on as if lsblk had
// listed it.
TEST_F(PartitionDiskTest, DiskLookedUpInSysfsWhenLsblkIsMissing) {
  runner.always_missing("lsblk");
  // sysfs counts in sectors of 512 bytes whatever the disk's own sector size: 16777216 * 512 =
  // 8589934592.
  root.write("sys/block/sdq/size", "16777216\n");  // 8 GiB in sectors
  root.mkdir("sys/block/sdq/device");
  // Set by hand because lsblk_lists() is not called here; the size has to match the one worked out
  // from sysfs.
  listed_size = 8 * kGiB;
  auto layout = run("/dev/sdq");
  ASSERT_TRUE(layout.has_value()) << layout.error();
  // /sys/block names no partitions here: the whole disk alone is wiped.
  ASSERT_GE(runner.calls.size(), 5u);
  // Call 0 is the failed attempt to run lsblk. With no old partition there is one wipefs fewer, so
  // sfdisk is call 4 here and not 5.
  EXPECT_EQ(runner.calls[1].argv, (std::vector<std::string>{"wipefs", "--all", "/dev/sdq"}));
  EXPECT_EQ(runner.calls[4].argv, (std::vector<std::string>{"sfdisk", "--force", "/dev/sdq"}));
  // Proves that sectors were turned into bytes: 8 GiB gives 819 MiB of swap, while 16777216 read
  // as bytes would be 16 MiB and give 1.
  EXPECT_THAT(*runner.calls[4].input, ::testing::HasSubstr("size=819M,"));
}

TEST_F(PartitionDiskTest, SfdiskFailuresStopBeforeAnythingElse) {
  using Result = testing::FakeRunner::Result;
  // The ways sfdisk can fail: it does not start, waiting for it fails, it exits with a nonzero
  // status, or a signal ends it. The message carries trimmed stderr and not stdout, and with no
  // stderr it ends after the colon. A byte that is not valid UTF-8, such as 0xff, is replaced by
  // U+FFFD, the bytes EF BF BD.
  const std::vector<std::pair<Result, std::string>> cases = {
      {std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"}),
       "Failed to execute sfdisk: No such file or directory"},
      {std::unexpected(RunError{RunError::Kind::Wait, "No child processes"}),
       "sfdisk wait failed: No child processes"},
      {CommandOutput{ExitStatus::exited(1), "partial output\n",
                     "\n sfdisk: cannot open /dev/sda: Device or resource busy \n"},
       "sfdisk failed (exit exit status: 1): sfdisk: cannot open /dev/sda: Device or resource "
       "busy"},
      {CommandOutput{ExitStatus::signaled(9), "", ""},
       "sfdisk failed (exit signal: 9 (SIGKILL)): "},
      {CommandOutput{ExitStatus::exited(4), "", "bad \xff byte\n"},
       "sfdisk failed (exit exit status: 4): bad \xEF\xBF\xBD byte"},
  };
  lsblk_lists("sda", 8 * kGiB);
  for (const auto& [result, error] : cases) {
    SCOPED_TRACE(error);
    runner.calls.clear();
    testing::clear_log();
    runner.script("sfdisk", result);
    auto layout = run("/dev/sda");
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error(), error);
    // First and last argument are enough to tell the calls apart; the full arguments are compared
    // in the layout test. Nothing may follow sfdisk, neither partprobe nor a format.
    Argvs programs;
    for (const auto& argv : argvs()) programs.push_back({argv[0], argv.back()});
    EXPECT_EQ(programs, (Argvs{{"lsblk", kLsblk.back()},
                               {"wipefs", "/dev/sda9"},
                               {"wipefs", "/dev/sda"},
                               {"dd", "status=none"},
                               {"dd", "status=none"},
                               {"sfdisk", "/dev/sda"}}));
    // The pause belongs to the steps after a successful sfdisk, so a failed run must not wait.
    EXPECT_THAT(sleeps, IsEmpty());
    EXPECT_THAT(error_lines(), IsEmpty());  // the caller logs the error it gets
    // The case with "partial output" on stdout would show up here if the output of a failed sfdisk
    // were logged.
    for (const auto& line : testing::logged_lines())
      EXPECT_FALSE(line.starts_with("[INFO] sfdisk output"));
  }
}

// A former live stick: its old partition and the whole disk are wiped and each signature logged
// before sfdisk writes; sfdisk's own warnings are logged; a new partition is wiped before mkfs.
TEST_F(PartitionDiskTest, WhatTheDiskHeldIsWipedAndLoggedBeforeTheTable) {
  lsblk_lists("sdb", 8 * kGiB);
  // Answers for one program are used up in call order. The four wipefs answers in this test go to
  // sdb9, sdb, sdb1 and sdb2; the fifth call, for sdb3, has none of its own.
  runner.script_output("wipefs",
                       "/dev/sdb9: 2 bytes were erased at offset 0x00000036 (vfat): 46\n");
  // Two lines of output must give two log lines. Offsets lose their leading zeros there:
  // 0x00008001 becomes 0x8001.
  runner.script_output("wipefs",
                       "/dev/sdb: 5 bytes were erased at offset 0x00008001 (iso9660): 43 44\n"
                       "/dev/sdb: 2 bytes were erased at offset 0x000001fe (PMBR): 55 aa\n");
  // Exit status 0 with text on stderr: the run goes on, and the text becomes a warning.
  runner.script_output("sfdisk", "The partition table has been altered.\n", 0,
                       "The device contains 'iso9660' signature and it may remain on the "
                       "device.\n");
  // The empty answer holds the place of partition 1. Without it the zfs_member line would be given
  // to sdb1.
  runner.script_output("wipefs", "");  // partition 1
  runner.script_output("wipefs",
                       "/dev/sdb2: 8 bytes were erased at offset 0x1fff0000 (zfs_member): 0c\n");
  ASSERT_TRUE(run("/dev/sdb").has_value());

  std::vector<std::string> order;
  for (const auto& c : runner.calls) order.push_back(c.argv[0] + " " + c.argv.back());
  EXPECT_THAT(
      order,
      ElementsAre("lsblk NAME,SIZE,TYPE,MODEL,SERIAL,RM,FSTYPE,LABEL,MOUNTPOINT,UUID",
                  "wipefs /dev/sdb9", "wipefs /dev/sdb", "dd status=none", "dd status=none",
                  "sfdisk /dev/sdb", "partprobe /dev/sdb", "wipefs /dev/sdb1", "wipefs /dev/sdb2",
                  "mkswap /dev/sdb2", "wipefs /dev/sdb3", "mkfs.ext4 /dev/sdb3"));
  std::vector<std::string> told;
  // "ipe" is found in both "Wiped" and "wipefs", so the filter does not depend on the capital
  // letter. The other conditions let through the clearing of the disk's ends and what sfdisk said.
  for (const auto& line : testing::logged_lines())
    if (line.find("ipe") != std::string::npos || line.find("Cleared") != std::string::npos ||
        line.starts_with("[WARN]") || line.starts_with("[INFO] sfdisk output"))
      told.push_back(line);
  EXPECT_THAT(told,
              ElementsAre("[INFO] Wiped vfat signature at offset 0x36 on /dev/sdb9",
                          "[INFO] Wiped iso9660 signature at offset 0x8001 on /dev/sdb",
                          "[INFO] Wiped PMBR signature at offset 0x1fe on /dev/sdb",
                          "[INFO] Cleared the first and last MiB of /dev/sdb (old labels outside "
                          "the new partitions)",
                          "[INFO] sfdisk output: The partition table has been altered.",
                          "[WARN] sfdisk: The device contains 'iso9660' signature and it may "
                          "remain on the device.",
                          "[INFO] Wiped zfs_member signature at offset 0x1fff0000 on /dev/sdb2"));
}

// Fails one wipe before the table is written and one after it, and checks in both cases that the
// next step does not start.
TEST_F(PartitionDiskTest, AWipeThatFailsStopsWhatFollows) {
  lsblk_lists("sdb", 8 * kGiB);
  // The first answer is for the old partition sdb9, so the failure after it hits the whole disk.
  runner.script_output("wipefs", "");
  runner.script_output("wipefs", "", 1, "wipefs: error: /dev/sdb: probing initialization failed\n");
  auto before_table = run("/dev/sdb");
  ASSERT_FALSE(before_table.has_value());
  EXPECT_EQ(before_table.error(),
            "wipefs failed on /dev/sdb (exit exit status: 1): wipefs: error: /dev/sdb: probing "
            "initialization failed");
  EXPECT_THAT(runner.calls_of("sfdisk"), IsEmpty());

  // A new runner also loses the lsblk answer, which is why the disk is listed again.
  runner = testing::FakeRunner();
  lsblk_lists("sdb", 8 * kGiB);
  // Three good wipes, for sdb9, sdb and sdb1, put the failure at the new partition 2.
  for (int i = 0; i < 3; ++i) runner.script_output("wipefs", "");
  runner.script_missing("wipefs");  // partition 2
  auto before_swap = run("/dev/sdb");
  ASSERT_FALSE(before_swap.has_value());
  EXPECT_EQ(before_swap.error(), "Failed to execute wipefs: No such file or directory");
  // sfdisk has already run once by then, so the new table was written before this error; mkswap
  // must not run on a partition whose wipe failed.
  EXPECT_THAT(runner.calls_of("sfdisk"), ::testing::SizeIs(1));
  EXPECT_THAT(runner.calls_of("mkswap"), IsEmpty());
}

TEST_F(PartitionDiskTest, PartprobeOutcomeIsIgnored) {
  lsblk_lists("sda", 8 * kGiB);
  runner.always_missing("partprobe");
  EXPECT_TRUE(run("/dev/sda").has_value());
  // Takes the place of the missing-program answer, so the second run sees partprobe start and
  // fail.
  runner.always("partprobe", CommandOutput{ExitStatus::exited(1), "", "Error: busy"});
  EXPECT_TRUE(run("/dev/sda").has_value());
  // One pause for each run: the wait is not skipped when partprobe is missing or fails.
  EXPECT_EQ(sleeps.size(), 2u);
}

// Partitions are formatted in the order of their numbers, and the first failure ends the run. The
// error names the partition and its role but not the tool's stderr or exit status.
TEST_F(PartitionDiskTest, FirstFormatFailureStopsTheRest) {
  struct Case {
    bool uefi;
    std::string disk, failing;
    testing::FakeRunner::Result result;
    std::string error;
    // The formatting programs that were started, with the failing one last.
    std::vector<std::string> formats_run;
  };
  const CommandOutput failed{ExitStatus::exited(1), "", "mkfs: cannot open"};
  const std::vector<Case> cases = {
      {true,
       "/dev/nvme0n1",
       "mkfs.vfat",
       failed,
       "Failed to format EFI partition /dev/nvme0n1p1",
       {"mkfs.vfat"}},
      {true,
       "/dev/nvme0n1",
       "mkswap",
       std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"}),
       "Failed to format swap partition /dev/nvme0n1p2",
       {"mkfs.vfat", "mkswap"}},
      {false,
       "/dev/sda",
       "mkswap",
       failed,
       "Failed to format swap partition /dev/sda2",
       {"mkswap"}},
      {false,
       "/dev/sda",
       "mkfs.ext4",
       CommandOutput{ExitStatus::signaled(15), "", ""},
       "Failed to format root partition /dev/sda3",
       {"mkswap", "mkfs.ext4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    testing::TempDir case_root;
    if (c.uefi) case_root.mkdir("sys/firmware/efi");
    runner = testing::FakeRunner();
    testing::clear_log();
    lsblk_lists(c.disk.substr(5), 8 * kGiB);
    // Scripted by program name, so only this tool fails and the steps before it go through.
    runner.script(c.failing, c.result);
    auto layout = run_at(case_root.path(), c.disk);
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error(), c.error);
    std::vector<std::string> formats_run;
    // The prefix "mk" picks mkfs.vfat, mkfs.ext4 and mkswap and leaves out wipefs, which runs
    // before each of them.
    for (const auto& call : runner.calls)
      if (call.argv[0].starts_with("mk")) formats_run.push_back(call.argv[0]);
    EXPECT_EQ(formats_run, c.formats_run);
    EXPECT_THAT(error_lines(), IsEmpty());
    for (const auto& line : testing::logged_lines())
      EXPECT_FALSE(line.starts_with("[INFO] Partitioning complete"));
  }
}

// The label option differs by tool, -L or -n, and so does -F: it means force for mkfs.ext4 and the
// FAT size for mkfs.vfat. A vfat label is cut to 11 characters, so "ÉFI-Système-Quenvora" becomes
// "ÉFI-Système".
TEST(FormatPartition, ArgumentsPerFilesystem) {
  const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> cases = {
      {"ext4", "quenvora", {"mkfs.ext4", "-F", "-L", "quenvora", "/dev/qv1"}},
      {"vfat", "EFI", {"mkfs.vfat", "-F", "32", "-n", "EFI", "/dev/qv1"}},
      {"vfat", "ÉFI-Système-Quenvora", {"mkfs.vfat", "-F", "32", "-n", "ÉFI-Système", "/dev/qv1"}},
      {"swap", "swap", {"mkswap", "-L", "swap", "/dev/qv1"}},
  };
  for (const auto& [fstype, label, argv] : cases) {
    SCOPED_TRACE(fstype + " " + label);
    testing::FakeRunner runner;
    EXPECT_TRUE(format_partition(runner, "/dev/qv1", fstype, label));
    // Exactly one program: format_partition does not wipe. The wipefs calls seen in the
    // partition_disk tests are made outside it.
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].argv, argv);
    EXPECT_TRUE(runner.calls[0].captured);
  }
}

// A nonzero exit, a signal and a failure to start all give the same false; the caller cannot tell
// them apart.
TEST(FormatPartition, FalseUnlessTheToolExitsWithZero) {
  const std::vector<testing::FakeRunner::Result> failures = {
      CommandOutput{ExitStatus::exited(1), "", ""},
      CommandOutput{ExitStatus::signaled(9), "", ""},
      std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"}),
  };
  for (const auto& failure : failures) {
    testing::FakeRunner runner;
    runner.script("mkfs.ext4", failure);
    EXPECT_FALSE(format_partition(runner, "/dev/qv1", "ext4", "root"));
  }
}

// An unsupported type is turned down before any program runs. The result is a bare bool, so the
// reason can only be found in the log.
TEST(FormatPartition, UnknownTypeRunsNothingAndLogsAnError) {
  testing::clear_log();
  testing::FakeRunner runner;
  EXPECT_FALSE(format_partition(runner, "/dev/qv1", "btrfs", "root"));
  EXPECT_THAT(runner.calls, IsEmpty());
  EXPECT_THAT(testing::logged_lines(), ElementsAre("[ERROR] Unknown filesystem type: btrfs"));
}

}  // namespace
}  // namespace qv
