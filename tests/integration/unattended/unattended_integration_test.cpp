// The real binary, run as a black box in a private mount namespace with stub programs first on
// PATH. Device names are made up; nothing here reaches a disk of the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sys/process_runner.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::slurp;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kStubs[] = {
    "lsblk",  "sfdisk",  "partprobe", "mkfs.ext4", "mkfs.vfat", "mkswap",   "mount",
    "umount", "swapon",  "swapoff",   "blkid",     "rsync",     "ldd",      "grub-install",
    "sync",   "openssl", "reboot",    "wipefs",    "dd",        "poweroff", "chroot"};

// Two fixed NVMe disks behind a removable USB stick; none of these devices exists here.
constexpr const char* kLsblk = R"({"blockdevices": [
  {"name": "qvsdz", "size": 16008609792, "type": "disk", "model": "USB Stick  ", "serial": "S1",
   "rm": true, "children": [{"name": "qvsdz1", "size": 16007561216, "type": "part",
   "fstype": "iso9660", "label": "QUENVORA", "mountpoint": "/run/live", "uuid": "2031-04-07"}]},
  {"name": "qvnvme7n1", "size": 500000000000, "type": "disk", "model": "Fast NVMe", "serial": "N1",
   "rm": false},
  {"name": "qvnvme8n1", "size": 250000000000, "type": "disk", "model": "Second", "serial": "N2",
   "rm": "0"}
]})";

// Two mandatory packages and one optional one. A run without --packages therefore reports
// "busybox, runit", sorted by name although runit is listed first, and leaves openbox out. The
// path given for openbox does not exist, so the entry does not depend on what the machine has
// installed.
constexpr const char* kCatalogue = R"(groups:
  - name: base
    packages:
      - {name: runit, description: init, mandatory: true}
      - {name: busybox, description: tools, mandatory: true}
  - name: desktop
    packages:
      - {name: openbox, description: wm, check_path: /nonexistent/qv/openbox}
)";

// What one run left behind, read from the files in the work directory once the sandbox has
// returned. The text fields are copies and stay valid after a later run in the same test; whatever
// goes through the work path is read from the disk at that moment instead.
struct Outcome {
  // Stays -1 when the sandbox failed. No exit status has that value, so a test that expects 0 or 1
  // fails as well and does not mistake a run that never happened for a result.
  int status = -1;
  std::string out, err, log, target, modes, shadow;
  std::string mounts;  // mount points below /mnt/target left after the run, one a line
  // One entry for each recorded call, in the order of the record, with the program's name first
  // and its arguments after it. Tests rely on that order, for instance to check that the last call
  // of a run was an umount.
  std::vector<std::vector<std::string>> calls;
  // Kept so that all_stdin and the tests can read further files such as log.stat or kept.log. Read
  // them before the directory is removed or used for another run.
  std::string work;

  // Filters without reordering, so [0] is the first call of that program: of several mounts, the
  // one of the root partition. A program that was not called gives an empty list, which is how the
  // tests show that a step was not reached.
  std::vector<std::vector<std::string>> calls_of(const std::string& name) const {
    std::vector<std::vector<std::string>> found;
    for (const auto& c : calls)
      if (c[0] == name) found.push_back(c);
    return found;
  }
  // Every recorded stdin text, concatenated.
  std::string all_stdin() const {
    // A directory is iterated in no particular order, so the texts are joined in no particular
    // order either: search the result for a substring, and do not compare it as a whole. The log
    // directory must still exist, since the iterator throws when it cannot open it.
    std::string text;
    for (const auto& e : fs::directory_iterator(work + "/log"))
      if (e.path().filename().string().starts_with("stdin.")) text += slurp(e.path());
    return text;
  }
};

// Gives each test its own work directory. A test first writes control files with cfg, then calls
// run, which starts the installer through the sandbox script and collects the results from the
// same directory. Control files stay in force for later runs in the same test, and so does the log
// directory unless the test removes it.
class Unattended : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp and keeps the test body from running. work_ is still empty at
    // this point, which tells TearDown that there is nothing to remove.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    fs::create_directories(QV_INTEGRATION_WORK);
    // mkdtemp replaces the six X in place, so it needs a writable string. work_ is set only once
    // the directory exists; if the assertion fails, work_ does not name a directory that was not
    // made here.
    std::string tmpl = std::string(QV_INTEGRATION_WORK) + "/run-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    work_ = tmpl;
    fs::create_directories(work_ + "/stubs");
    fs::create_directories(work_ + "/cfg");
    for (const char* name : kStubs) fs::create_symlink(QV_STUB_SCRIPT, work_ + "/stubs/" + name);
    // The defaults for a run that succeeds. A test that needs something else writes the same file
    // again before run, and the later text replaces this one.
    cfg("lsblk.stdout", kLsblk);
    cfg("blkid.stdout", "0f1e2d3c-aaaa-bbbb-cccc-1234567890ab\n");
    cfg("sfdisk.stdin", "");
    cfg("openssl.stdin", "");
    // Hands openssl on to the real program, so the password hash in the shadow file is a real one.
    // The tests that look for an entry starting with $6$, the prefix of SHA-512 crypt, depend on
    // this.
    cfg("openssl.exec", "/usr/bin/openssl");
    catalogue_ = write("packages.yaml", kCatalogue);
    // The templates come straight from the source tree, so a template changed there is tested as
    // it is. A test that needs an incomplete set must work on a copy, not here.
    templates_ = std::string(QV_SOURCE_DIR) + "/pkgbuild/packages/brevandor/artifacts/templates";
  }
  void TearDown() override {
    // A failed test keeps its directory for inspection. HasFailure covers the whole test, so in a
    // test that calls TearDown between its cases, the directories of all cases after the first
    // failure stay too.
    if (!work_.empty() && !HasFailure()) fs::remove_all(work_);
  }

  void cfg(const std::string& name, const std::string& text) { write("cfg/" + name, text); }
  // Creates the parent directories as needed and replaces an existing file. The stream is a
  // temporary that is closed at the end of its statement, so the text is on its way to the file
  // before a run can read it. The full path is returned for use as an argument.
  std::string write(const std::string& rel, const std::string& text) {
    std::string path = work_ + "/" + rel;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
    return path;
  }

  // The installer with the test's catalogue and templates plus the given arguments.
  Outcome run(std::vector<std::string> args, unsigned uid = 0, bool with_data = true) {
    // The order matters because the first occurrence of an option wins. The fixture's catalogue
    // and templates come before the test's arguments, so a test that passes its own
    // --packages-file or --templates-dir must set with_data to false; otherwise its value has no
    // effect.
    std::vector<std::string> argv = {"--unattended"};
    if (with_data) {
      argv.insert(argv.end(), {"--packages-file", catalogue_, "--templates-dir", templates_});
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return run_binary(argv, uid);
  }

  // The installer with exactly these arguments after its name.
  Outcome run_binary(const std::vector<std::string>& args, unsigned uid) {
    // The sandbox script takes the work directory, the user id to run as and then the command
    // itself. Everything after the installer's path reaches the installer unchanged, without
    // --unattended being added, which is what the help and version test needs.
    std::vector<std::string> argv = {QV_SANDBOX_SCRIPT, work_, std::to_string(uid),
                                     QV_INSTALLER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    qv::ProcessRunner runner;
    // This result is that of the sandbox script, not of the installer. The installer's own exit
    // status arrives through the status file, so a refused installation is still a sandbox run
    // that succeeded.
    auto result = runner.run_output(argv);
    Outcome r;
    r.work = work_;
    // A sandbox that could not run the installer must not pass for a run that ended with 0.
    if (!qv::succeeded(result) || !fs::exists(work_ + "/status")) {
      ADD_FAILURE() << "the sandbox did not run the installer: "
                    << (result ? result->err : result.error().message);
      return r;
    }
    // stoi throws when the file does not begin with a number, which ends the test with an error
    // and not with a made-up status.
    r.status = std::stoi(slurp(work_ + "/status"));
    r.out = slurp(work_ + "/stdout");
    r.err = slurp(work_ + "/stderr");
    r.log = slurp(work_ + "/installer.log");
    r.target = slurp(work_ + "/target.list");
    r.modes = slurp(work_ + "/target.modes");
    r.shadow = slurp(work_ + "/shadow");
    r.mounts = slurp(work_ + "/mounts");
    // The record has one call a line with its fields separated by tabs: "mount",
    // "/dev/qvnvme7n1p3" and "/mnt/target" joined by tabs become a vector of three. An argument
    // that itself holds a tab or a line break would be split here, so expectations on calls should
    // use arguments without them.
    std::istringstream calls(slurp(work_ + "/log/calls"));
    for (std::string line; std::getline(calls, line);) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
      r.calls.push_back(fields);
    }
    if (::testing::Test::HasFailure()) ADD_FAILURE() << "stderr:\n" << r.err;
    return r;
  }

  std::string work_, catalogue_, templates_;
};

// Lines of stderr without their timestamps.
std::vector<std::string> stderr_lines(const std::string& err) {
  // Cuts at the first "] [", which is the one behind the timestamp: "[time] [INFO] [  5%] Text"
  // becomes "[INFO] [  5%] Text", with the bracket of the progress intact. The closing "Error:
  // ..." line has no bracket in front and passes unchanged. Empty input gives an empty list, so a
  // caller that uses back() relies on there being output.
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("[") && line.find("] [") != std::string::npos)
      line = line.substr(line.find("] [") + 2);
    lines.push_back(line);
  }
  return lines;
}

// Every program the unattended run may start must be on a live medium: the maintainer's page
// names each one the sandbox stands in for.
TEST(UnattendedPrograms, TheDistributionPageNamesEachStubbedProgram) {
  std::ifstream in(QV_SOURCE_DIR "/doc/distribution.md");
  ASSERT_TRUE(in.is_open());
  std::stringstream page;
  page << in.rdbuf();
  for (const char* name : kStubs)
    EXPECT_NE(page.str().find("`" + std::string(name) + "`"), std::string::npos)
        << "doc/distribution.md does not name " << name << ", which the unattended run starts";
}

// The catalogue named here does not exist either, so the test also fixes the order of the checks:
// if the file were read before the user id was looked at, the error would be about the file.
TEST_F(Unattended, RefusesNonRootBeforeReadingAnything) {
  Outcome r = run({"--packages-file", "/nonexistent/qv/packages.yaml"}, 65534, false);
  EXPECT_EQ(r.status, 1);
  // ElementsAre compares the whole output, so these three lines are all there may be. The refusal
  // shows up twice, once as a log line with its level and once as the plain last line for the
  // caller.
  EXPECT_THAT(stderr_lines(r.err), ElementsAre("[INFO] Starting unattended installation",
                                               "[ERROR] Unattended mode requires root",
                                               "Error: Unattended mode requires root"));
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(Unattended, MissingCatalogueIsFatalAndNamesTheFile) {
  // The fixture's own catalogue would win over this one, so it is left out and the templates
  // directory is passed by hand.
  Outcome r =
      run({"--packages-file", "/nonexistent/qv/packages.yaml", "--templates-dir", templates_}, 0,
          false);
  EXPECT_EQ(r.status, 1);
  // The log line carries the extra prefix "Failed to load packages: " that the final error line
  // lacks. Both expectations stop at the colon and leave the system's reason open.
  EXPECT_THAT(r.err, HasSubstr("[ERROR] Failed to load packages: Failed to read packages file "
                               "/nonexistent/qv/packages.yaml: "));
  EXPECT_THAT(stderr_lines(r.err).back(),
              HasSubstr("Error: Failed to read packages file /nonexistent/qv/packages.yaml: "));
  // The catalogue is loaded before the disks are listed, so a wrong path ends the run without a
  // single look at the hardware.
  EXPECT_TRUE(r.calls_of("lsblk").empty());
}

TEST_F(Unattended, NoDisksFound) {
  // A well-formed listing without entries. It leads to a different message from a listing whose
  // disks are all ineligible, where the run gives a reason for each of them.
  cfg("lsblk.stdout", R"({"blockdevices": []})");
  Outcome r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(stderr_lines(r.err),
              AllOf(Contains("[ERROR] No disks found"), Contains("Error: No disks found")));
  EXPECT_TRUE(r.calls_of("sfdisk").empty());
}

TEST_F(Unattended, WholeRunAutoSelectsTheFirstFixedDisk) {
  // No --disk is given, so the choice falls to the installer. The USB stick comes first in the
  // listing but is removable and mounted; of the two fixed disks that follow, the first in the
  // listing is taken, not the smaller.
  Outcome r = run({"--password", "s3cret-Pass"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Installation completed successfully\n");
  auto lines = stderr_lines(r.err);
  // The size is in units of 1024^3 bytes: 500000000000 / 1073741824 = 465.66, shown as 465.7.
  EXPECT_THAT(lines, Contains("[INFO] Auto-selected disk: /dev/qvnvme7n1 (Fast NVMe, 465.7 GB)"));
  EXPECT_THAT(lines, Contains("[INFO] Disk: /dev/qvnvme7n1"));
  EXPECT_THAT(lines, Contains("[INFO] Packages: busybox, runit"));
  EXPECT_THAT(lines, Contains("[INFO] User: user, Host: quenvora, TZ: UTC"));
  EXPECT_THAT(lines, Contains("[INFO] Partitioning /dev/qvnvme7n1..."));
  EXPECT_THAT(lines, Contains("[INFO] Installation completed successfully"));
  // In "[INFO] [  5%] ..." the progress bracket starts at index 7, the number fills 8 to 10, and
  // the percent sign is at 11. That is why index 11 is tested and six characters from 7 are kept,
  // which gives "[  5%]". Log lines whose text does not start with such a bracket are passed by.
  std::vector<std::string> progress;
  for (const auto& l : lines)
    if (l.starts_with("[INFO] [") && l.size() > 12 && l[11] == '%')
      progress.push_back(l.substr(7, 6));
  // The full sequence in order: a step that is added, dropped, repeated or moved has to be changed
  // here too.
  EXPECT_THAT(progress, ElementsAre("[  5%]", "[ 10%]", "[ 25%]", "[ 40%]", "[ 50%]", "[ 60%]",
                                    "[ 62%]", "[ 65%]", "[ 68%]", "[ 70%]", "[ 75%]", "[ 80%]",
                                    "[ 83%]", "[ 95%]", "[ 98%]"));
  // The same lines reach the log file, which is root's alone like the kept one.
  EXPECT_THAT(r.log, HasSubstr("[INFO] Installation completed successfully\n"));
  // Mode and owner: readable and writable for its owner, who is user id 0.
  EXPECT_EQ(slurp(r.work + "/log.stat"), "600 0\n");
  ASSERT_EQ(r.calls_of("sfdisk").size(), 1u);
  EXPECT_THAT(r.calls_of("sfdisk")[0], ElementsAre("sfdisk", "--force", "/dev/qvnvme7n1"));
  // The root file system is the third partition. The kernel puts a "p" between a disk name that
  // ends in a digit and the partition number, hence qvnvme7n1p3.
  EXPECT_THAT(r.calls_of("mkfs.ext4")[0],
              ElementsAre("mkfs.ext4", "-F", "-L", "quenvora", "/dev/qvnvme7n1p3"));
  EXPECT_THAT(r.calls_of("mount")[0], ElementsAre("mount", "/dev/qvnvme7n1p3", "/mnt/target"));
  // The doubled -x keeps rsync on the file system of /usr and leaves out the directories that are
  // mount points, so nothing mounted below /usr is copied along.
  EXPECT_THAT(r.calls_of("rsync")[0],
              ElementsAre("rsync", "-a", "-H", "-A", "-X", "-xx", "/usr/", "/mnt/target/usr/"));
  // The password travels on openssl's standard input only.
  for (const auto& call : r.calls)
    for (const auto& arg : call) EXPECT_THAT(arg, Not(HasSubstr("s3cret-Pass")));
  EXPECT_THAT(r.err, Not(HasSubstr("s3cret-Pass")));
  EXPECT_THAT(r.log, Not(HasSubstr("s3cret-Pass")));
  // The installed system keeps the run's lines up to its clean-up, root's alone.
  const std::string kept = slurp(r.work + "/kept.log");
  EXPECT_EQ(slurp(r.work + "/kept.stat"), "600 0\n");
  EXPECT_THAT(kept, HasSubstr("] [INFO] Starting unattended installation\n"));
  EXPECT_THAT(kept, HasSubstr("] [INFO] Partitioning /dev/qvnvme7n1...\n"));
  // The log is copied into the target while that is still mounted, so the copy ends with the line
  // that announces the clean-up. The message of success comes later and is found in the live log
  // alone.
  EXPECT_THAT(kept, ::testing::EndsWith("] [INFO] [ 98%] Cleaning up...\n"));
  // The kept text must be a byte-for-byte beginning of the live log, timestamps included. A second
  // log written separately, with its own times, would not pass.
  EXPECT_TRUE(r.log.starts_with(kept));
  EXPECT_THAT(kept, Not(HasSubstr("s3cret-Pass")));
  EXPECT_EQ(r.out.find("s3cret-Pass"), std::string::npos);
  // The counterpart of the checks for absence above. Without it they would also pass if the
  // password were lost on the way and openssl had never received it.
  EXPECT_THAT(r.all_stdin(), HasSubstr("s3cret-Pass\n"));
  // The listing shows paths relative to its starting directory, one a line. The line break in the
  // expected text pins the end of the path, so a longer name such as hostname.bak would not match.
  EXPECT_THAT(r.target, HasSubstr("./target/etc/hostname\n"));
  EXPECT_THAT(r.target, HasSubstr("./target/boot/initramfs.img\n"));
  // No boot mode is configured for this test, so it takes the legacy BIOS path: the boot loader
  // goes onto the whole disk, not onto a partition.
  EXPECT_THAT(r.calls_of("grub-install")[0],
              ElementsAre("grub-install", "--target=i386-pc", "--boot-directory=/mnt/target/boot",
                          "/dev/qvnvme7n1"));
}

// Options in any order, with their values as the next word or after "=".
TEST_F(Unattended, OptionsInAnyOrderAndEitherForm) {
  Outcome r = run({"--username", "ann", "--disk=/dev/qvnvme8n1", "--packages", "a, b,,c",
                   "--username=ann", "--hostname=ann-pc"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto lines = stderr_lines(r.err);
  EXPECT_THAT(lines, Contains("[INFO] Disk: /dev/qvnvme8n1"));
  EXPECT_THAT(lines, Contains("[INFO] Packages: a, b, , c"));
  EXPECT_THAT(lines, Contains("[INFO] User: ann, Host: ann-pc, TZ: UTC"));
  for (const auto& l : lines) EXPECT_FALSE(l.starts_with("[INFO] Auto-selected")) << l;
  ASSERT_EQ(r.calls_of("sfdisk").size(), 1u);
  EXPECT_THAT(r.calls_of("sfdisk")[0], ElementsAre("sfdisk", "--force", "/dev/qvnvme8n1"));
}

// A typo, an empty unquoted shell variable or a lost value: the command line does not say what
// the user meant, so nothing is run at all, not even the disk listing.
TEST_F(Unattended, CommandLinesThatDoNotSayWhatWasMeantAreRefusedBeforeAnyProgramRuns) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--dryrun"}, "Unknown option: --dryrun"},
      {{"--disk", "/dev/qvnvme8n1", "--hostnmae", "box"}, "Unknown option: --hostnmae"},
      {{"--keyboard", "--dry-run"}, "Missing value for --keyboard"},
      {{"--password", "--dry-run"}, "Missing value for --password"},
      {{"--hostname", "--disk", "/dev/qvnvme8n1"}, "Missing value for --hostname"},
      {{"--password", "--help"}, "Missing value for --password"},
      {{"--disk"}, "Missing value for --disk"},
      {{"--dry-run=no"}, "Option --dry-run takes no value"},
      {{"--disk", "/dev/qvnvme8n1", "/dev/qvnvme7n1"}, "Unexpected argument: /dev/qvnvme7n1"},
      // A wrapper that appends the user's disk to its own: neither may be erased on a guess.
      {{"--disk", "/dev/qvnvme8n1", "--dry-run", "--disk=/dev/qvnvme7n1"},
       "Option --disk given twice with different values: /dev/qvnvme8n1 and /dev/qvnvme7n1"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(error);
    fs::remove_all(work_ + "/log");
    Outcome r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    auto lines = stderr_lines(r.err);
    EXPECT_THAT(lines, Contains("[ERROR] " + error));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Error: " + error);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(r.target, ".\n");
  }
}

TEST_F(Unattended, PartitioningFailureStopsBeforeTheEngine) {
  // The stub fails with a text on its standard error, and that text must reach the user: it is
  // expected at the end of the message, without its final line break.
  cfg("sfdisk.exit", "1");
  cfg("sfdisk.stderr", "sfdisk: cannot open /dev/qvnvme7n1: No such device\n");
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 1);
  const std::string text =
      "Partitioning failed: sfdisk failed (exit exit status: 1): sfdisk: cannot open "
      "/dev/qvnvme7n1: No such device";
  EXPECT_THAT(stderr_lines(r.err), AllOf(Contains("[ERROR] " + text), Contains("Error: " + text)));
  // Mounting the root partition is the first step after partitioning, so no mount means that the
  // copying engine did not start.
  EXPECT_TRUE(r.calls_of("mount").empty());
}

TEST_F(Unattended, DiskMissingFromDiscoveryIsNotPartitioned) {
  // The name of a partition where a disk is wanted. It is not an entry at the top of the listing,
  // so it counts as not found, and the installer does not fall back to the disk that the name
  // begins with.
  Outcome r = run({"--disk", "/dev/qvnvme7n1p1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(stderr_lines(r.err),
              Contains("Error: Partitioning failed: Disk not found: /dev/qvnvme7n1p1"));
  EXPECT_TRUE(r.calls_of("sfdisk").empty());
}

// None of these may be wiped: a RAM disk listed first, the live medium listed as a fixed disk, an
// empty card reader, a disk whose volume is mounted below a crypt layer, and one with active swap.
constexpr const char* kIneligibleLsblk = R"({"blockdevices": [
  {"name": "zram9", "size": 4294967296, "type": "disk", "rm": false, "mountpoint": "[SWAP]"},
  {"name": "qvsdy", "size": 16008609792, "type": "disk", "model": "Live Medium", "rm": false,
   "children": [{"name": "qvsdy1", "type": "part", "mountpoint": "/run/live/medium"}]},
  {"name": "qvmmcz", "size": 0, "type": "disk", "model": "Card Reader", "rm": false},
  {"name": "qvsdw", "size": 250000000000, "type": "disk", "model": "Crypt", "rm": false,
   "children": [{"name": "qvsdw1", "type": "part", "children": [
     {"name": "qvsdw1_crypt", "type": "crypt", "mountpoint": "/home"}]}]},
  {"name": "qvsdv", "size": 250000000000, "type": "disk", "model": "Swap", "rm": false,
   "children": [{"name": "qvsdv1", "type": "part", "mountpoint": "[SWAP]"}]}
]})";

// The last "]" closes the outer array, and the new disk is inserted right in front of it. It
// therefore stands behind all the others, which makes the automatic choice go past every
// ineligible one first. The inserted text starts with a comma, so the array must already hold an
// entry.
std::string with_eligible_disk(std::string lsblk) {
  lsblk.insert(lsblk.rfind(']'), R"(, {"name": "qvnvme7n1", "size": 500000000000, "type": "disk",
    "model": "Fast NVMe", "serial": "N1", "rm": false})");
  return lsblk;
}

TEST_F(Unattended, AutoSelectionPassesOverIneligibleDisks) {
  // The good disk is the last of the list. If one of the checks for eligibility stopped working,
  // an earlier disk would be chosen and the expectations below would fail.
  cfg("lsblk.stdout", with_eligible_disk(kIneligibleLsblk));
  cfg("mount.exit", "32");  // the engine's first step ends the run; the disk choice is what counts
  Outcome r = run({});
  auto lines = stderr_lines(r.err);
  EXPECT_THAT(lines, Contains("[INFO] Auto-selected disk: /dev/qvnvme7n1 (Fast NVMe, 465.7 GB)"));
  // Each disk that is passed over is logged with its reason even when another one is found, so the
  // user can see why a disk was not considered.
  EXPECT_THAT(lines, Contains("[INFO] Passed over disk: /dev/qvsdy has a file system mounted at "
                              "/run/live/medium"));
  ASSERT_EQ(r.calls_of("sfdisk").size(), 1u);
  EXPECT_THAT(r.calls_of("sfdisk")[0], ElementsAre("sfdisk", "--force", "/dev/qvnvme7n1"));
}

TEST_F(Unattended, NoEligibleDiskSaysWhyEachWasPassedOver) {
  // The same listing without the eligible disk. /dev/qvsdw is the deep case: its mount point
  // belongs to the crypt device below its partition, so the search has to go through the whole
  // tree and not just the direct children.
  cfg("lsblk.stdout", kIneligibleLsblk);
  Outcome r = run({});
  EXPECT_EQ(r.status, 1);
  // The reasons appear in the order of the listing, joined by "; ". The comparison is exact, so a
  // change in the wording of one reason breaks this test along with those that name a single disk.
  const std::string text =
      "No eligible disk: /dev/zram9 is a RAM-backed or virtual device; /dev/qvsdy has a file "
      "system mounted at /run/live/medium; /dev/qvmmcz reports no size (a reader with no "
      "medium?); /dev/qvsdw has a file system mounted at /home; /dev/qvsdv holds active swap";
  EXPECT_THAT(stderr_lines(r.err), AllOf(Contains("[ERROR] " + text), Contains("Error: " + text)));
  EXPECT_EQ(r.out, "");
  // Listing the disks is the one thing the run may do here. All other recorded programs, even
  // those that just read, would fail this check.
  for (const auto& call : r.calls) EXPECT_EQ(call[0], "lsblk");
}

TEST_F(Unattended, GivenDiskThatIsIneligibleIsRefusedWithTheReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/dev/qvsdy", "/dev/qvsdy has a file system mounted at /run/live/medium"},
      {"/dev/zram9", "/dev/zram9 is a RAM-backed or virtual device"},
      {"/dev/qvmmcz", "/dev/qvmmcz reports no size (a reader with no medium?)"},
      {"/dev/qvsdv", "/dev/qvsdv holds active swap"},
  };
  for (const auto& [disk, why] : cases) {
    SCOPED_TRACE(disk);
    // Called by hand to give each case a new work directory with the default control files. The
    // listing must therefore be written after SetUp, which has just put the default one in place.
    TearDown();
    SetUp();
    cfg("lsblk.stdout", kIneligibleLsblk);
    Outcome r = run({"--disk", disk});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(stderr_lines(r.err).back(), "Error: Disk not eligible: " + why);
    for (const auto& call : r.calls) EXPECT_EQ(call[0], "lsblk");
  }
}

// The kernel's swap list is read too, not only what lsblk shows.
TEST_F(Unattended, ActiveSwapInTheKernelsListMakesTheDiskIneligible) {
  // Text in the format of /proc/swaps, with its heading line. The default listing shows no
  // partitions on this disk, so the kernel's list is the sole hint here, and the installer has to
  // match the partition qvnvme7n1p2 to the disk it belongs to.
  cfg("proc-swaps",
      "Filename\tType\tSize\tUsed\tPriority\n/dev/qvnvme7n1p2 partition\t8388604\t0\t-2\n");
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(stderr_lines(r.err).back(),
            "Error: Disk not eligible: /dev/qvnvme7n1 holds active swap (/dev/qvnvme7n1p2)");
  EXPECT_TRUE(r.calls_of("sfdisk").empty());
}

TEST_F(Unattended, RootMountFailureEndsTheRun) {
  // 32 is the status with which mount reports that mounting failed. Partitioning has succeeded by
  // then, so this covers the first failure inside the engine, before something is copied.
  cfg("mount.exit", "32");
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(stderr_lines(r.err),
              AllOf(Contains("[ERROR] Failed to mount root partition"),
                    Contains("Error: Installation failed: Failed to mount root partition")));
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.calls_of("rsync").empty());
}

TEST_F(Unattended, InvalidUserNameIsRefusedBeforeAnyDiskIsTouched) {
  // The disk is valid, so the user name alone can cause the refusal. No call is recorded at all,
  // which shows that the name is checked even before the disks are listed.
  Outcome r = run({"--disk", "/dev/qvnvme7n1", "--username", "../root"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(stderr_lines(r.err), AllOf(Contains("[ERROR] Invalid user name: ../root"),
                                         Contains("Error: Invalid user name: ../root")));
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(Unattended, DefaultPasswordIsUsedButNeverShown) {
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The default goes the same way as a given password, through standard input. The line below then
  // searches the error output, the log and the standard output together for it.
  EXPECT_THAT(r.all_stdin(), HasSubstr(std::string(QV_DEFAULT_PASSWORD) + "\n"));
  EXPECT_THAT(r.err + r.log + r.out, Not(HasSubstr(QV_DEFAULT_PASSWORD)));
  // The warning tells the user that a default password was set without naming it. The run goes on,
  // since a missing password is no error.
  EXPECT_THAT(stderr_lines(r.err),
              Contains("[WARN] No password given: the account gets the default password, which "
                       "must be changed at the first log-in"));
  // The user's last password change is day 0: the first log-in asks for a new password.
  EXPECT_THAT(r.shadow, ::testing::ContainsRegex("\nuser:\\$6\\$[^:]+:0:"));
}

// Each of these would end up in a file of the new system: refused before anything runs.
TEST_F(Unattended, BadValuesAreRefusedBeforeAnyProgramRuns) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--hostname", "pc\n10.0.0.1 bank"}, "Invalid host name: pc\\n10.0.0.1 bank"},
      {{"--timezone", "../../../etc/shadow"}, "Invalid time zone: ../../../etc/shadow"},
      {{"--timezone", "Mars/Olympus"}, "Unknown time zone: Mars/Olympus"},
      // Files of the zone directory that are no zone: a link back to /etc/localtime, a table.
      {{"--timezone", "localtime"}, "Unknown time zone: localtime"},
      {{"--timezone", "zone.tab"}, "Unknown time zone: zone.tab"},
      {{"--hostname", std::string(65, 'h')}, "Invalid host name: " + std::string(65, 'h')},
      {{"--locale", "en_US.UTF-8\nLC_ALL=x"}, "Invalid locale: en_US.UTF-8\\nLC_ALL=x"},
      {{"--keyboard", "us;reboot"}, "Invalid keyboard layout: us;reboot"},
      // A keymap that loadkeys would read as an option at every boot.
      {{"--keyboard=-d"}, "Invalid keyboard layout: -d"},
      {{"--locale=-a"}, "Invalid locale: -a"},
      {{"--password", "two\nlines"}, "Password must not contain a line break or a NUL character"},
      {{"--username", "root"}, "User name root is already an account of the installed system"},
      {{"--username", "wheel"}, "User name wheel is already an account of the installed system"},
      {{"--username", "a\nb"}, "Invalid user name: a\\nb"},
      {{"--password", "pw", "--password-file", "/nonexistent/qv/pw"},
       "Give only one of --password, --password-file and --password-hash"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(error);
    TearDown();
    SetUp();
    std::vector<std::string> argv = {"--disk", "/dev/qvnvme7n1"};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome r = run(argv);
    EXPECT_EQ(r.status, 1);
    auto lines = stderr_lines(r.err);
    EXPECT_THAT(lines, AllOf(Contains("[ERROR] " + error), Contains("Error: " + error)));
    EXPECT_EQ(lines.back(), "Error: " + error);
    EXPECT_TRUE(r.calls.empty());
  }
}

// The installed system has only the locales and keymaps of the live one: a name the live system
// lacks is refused before anything runs, with what it has; one it has is taken.
TEST_F(Unattended, LocaleAndKeymapMustBeOnTheLiveSystem) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: the dry run goes through
  };
  const Case cases[] = {
      {{"--locale", "xx_YY.FOO", "--keyboard", "qq"},
       "Unknown locale: xx_YY.FOO (the live system has: "},
      {{"--locale", "de_DE.UTF-8"}, "Unknown locale: de_DE.UTF-8 (the live system has: "},
      {{"--keyboard", "qq"}, "Unknown keyboard layout: qq (the live system's console knows: "},
      {{"--locale", "fr_FR.UTF-8"}, ""},
      {{"--locale", "C"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    TearDown();
    SetUp();
    cfg("locales", "fr_FR.utf8\n");
    std::vector<std::string> argv = {"--disk", "/dev/qvnvme7n1", "--password", "pw", "--dry-run"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Outcome r = run(argv);
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    const std::string last = stderr_lines(r.err).back();
    EXPECT_THAT(last, HasSubstr("Error: " + c.error));
    if (c.error.starts_with("Unknown locale"))
      EXPECT_THAT(last, AllOf(HasSubstr("en_US.utf8"), HasSubstr("fr_FR.utf8")));
    else
      EXPECT_THAT(last, HasSubstr("knows: us"));
    EXPECT_TRUE(r.calls.empty());
  }
}

TEST_F(Unattended, PasswordFromTheFirstLineOfAFile) {
  // The space inside the first line belongs to the password and must survive; the line break and
  // everything behind it do not.
  const std::string file = write("pw", "file-Pass 1\nsecond line\n");
  ::chmod(file.c_str(), 0640);
  Outcome r = run({"--disk", "/dev/qvnvme7n1", "--password-file", file});
  EXPECT_EQ(r.status, 0) << r.err;
  // Mode 0640 lets the group read the file. That leads to a warning with the mode in it, but the
  // password is still used.
  EXPECT_THAT(stderr_lines(r.err),
              Contains("[WARN] Password file " + file + " can be read by other users (mode 0640)"));
  EXPECT_THAT(r.all_stdin(), HasSubstr("file-Pass 1\n"));
  EXPECT_THAT(r.all_stdin(), Not(HasSubstr("second line")));
  EXPECT_THAT(r.err, Not(HasSubstr("file-Pass")));
  EXPECT_THAT(r.err, Not(HasSubstr("default password")));
  // The field for the last password change is empty here, where the default password gives 0. A
  // password that the user chose does not have to be changed at the first log-in.
  EXPECT_THAT(r.shadow, ::testing::ContainsRegex("\nuser:\\$6\\$[^:]+::"));
}

TEST_F(Unattended, UnreadablePasswordFileIsAClearError) {
  // The file is read ahead of all programs, so a wrong path costs nothing: the system's reason is
  // passed on, and no call is recorded.
  Outcome r = run({"--disk", "/dev/qvnvme7n1", "--password-file", "/nonexistent/qv/pw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(stderr_lines(r.err).back(),
            "Error: Cannot read password file /nonexistent/qv/pw: No such file or directory (os "
            "error 2)");
  EXPECT_TRUE(r.calls.empty());
}

// Neither a FIFO without a writer (which would block the run for ever) nor an endless device is
// read; nothing runs.
TEST_F(Unattended, PasswordFileThatIsNotASmallRegularFileIsRefused) {
  // The kind of file has to be found out before it is opened for reading, because opening a FIFO
  // that nobody writes to blocks. If that check broke, this test would hang and not merely fail.
  const std::string fifo = work_ + "/pw-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 5000 bytes against a limit of 4096. The file is refused as a whole; it is not cut off at the
  // limit to make a password of what fits.
  const std::string big = write("pw-big", std::string(5000, 'x'));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {fifo, "a FIFO, not a regular file"},
      {"/dev/zero", "a device, not a regular file"},
      {work_ + "/cfg", "a directory, not a regular file"},
      {big, "larger than 4096 bytes"},
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    fs::remove_all(work_ + "/log");
    Outcome r = run({"--disk", "/dev/qvnvme7n1", "--password-file", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(stderr_lines(r.err).back(), "Error: Cannot read password file " + path + ": " + why);
    EXPECT_TRUE(r.calls.empty());
  }
}

// A mistyped templates directory, or one that lacks a template the run renders, would leave the
// new system without its configuration: refused before anything runs.
TEST_F(Unattended, TemplatesAreCheckedBeforeAnyProgramRuns) {
  // Without options, fs::copy creates the new directory and copies the files directly inside the
  // old one, but not its subdirectories. One template is then removed from the copy, which leaves
  // the source tree as it was.
  const std::string partial = work_ + "/templates";
  fs::copy(templates_, partial);
  fs::remove(partial + "/etc-hosts.conf");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/nonexistent/qv/templates", "Templates directory not found: /nonexistent/qv/templates"},
      {partial, "Failed to read template " + partial +
                    "/etc-hosts.conf: No such file or directory (os error 2)"},
  };
  // A dry run must find the same fault, or it would promise an installation that a real run
  // refuses.
  for (bool dry : {false, true}) {
    for (const auto& [dir, error] : cases) {
      SCOPED_TRACE(dir + (dry ? " (dry run)" : ""));
      fs::remove_all(work_ + "/log");
      std::vector<std::string> args = {"--packages-file", catalogue_,      "--templates-dir", dir,
                                       "--disk",          "/dev/qvnvme7n1"};
      if (dry) args.push_back("--dry-run");
      // The templates directory is what is being tested, so the fixture's one, which would come
      // first and win, is left out. The catalogue is passed in the arguments for the same reason.
      Outcome r = run(args, 0, false);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(stderr_lines(r.err).back(), "Error: " + error);
      EXPECT_TRUE(r.calls.empty());
      EXPECT_EQ(r.target, ".\n");
    }
  }
}

// A live system without time zone data installs; with nothing to compare it with, a well-formed
// zone name is taken as given.
TEST_F(Unattended, LiveSystemWithoutZoneDataStillInstalls) {
  // Mars/Olympus is refused as unknown when zone data is there. Here the same name must go
  // through, which shows that the lack of data turns off the comparison and not just the message.
  cfg("no-zoneinfo", "");
  for (const char* zone : {"UTC", "Mars/Olympus"}) {
    SCOPED_TRACE(zone);
    fs::remove_all(work_ + "/log");
    Outcome r = run({"--disk", "/dev/qvnvme7n1", "--password", "pw", "--timezone", zone});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Installation completed successfully\n");
  }
}

// Under a umask of 000 the installed system still gets no world-writable file or directory.
TEST_F(Unattended, TheCallersUmaskDoesNotReachTheInstalledSystem) {
  // With this umask, a new file gets 666 and a new directory 777 unless the installer sets the
  // mode itself or a umask of its own. The modes below therefore come from the installer and not
  // from the shell that started it.
  cfg("umask", "000");
  Outcome r = run({"--disk", "/dev/qvnvme7n1", "--password", "pw"});
  // Fatal, because the list of modes says nothing about a run that broke off half-way.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.modes, HasSubstr("644 ./target/etc/passwd\n"));
  EXPECT_THAT(r.modes, HasSubstr("644 ./target/boot/grub/grub.cfg\n"));
  EXPECT_THAT(r.modes, HasSubstr("755 ./target/home\n"));
  EXPECT_THAT(r.modes, HasSubstr("755 ./target/boot\n"));
  // The intended exception: /tmp is open to everyone but carries the sticky bit, so users cannot
  // delete each other's files.
  EXPECT_THAT(r.modes, HasSubstr("1777 ./target/tmp\n"));
}

TEST_F(Unattended, HelpAndVersionNeedNoRootNoDisplayAndTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string expected_start;
  };
  // The third case puts --help behind a complete request to install. It must still print the help
  // and nothing more, even though a disk has been named.
  const Case cases[] = {
      {{"--help"}, "Usage: quenvora-installer"},
      {{"-h"}, "Usage: quenvora-installer"},
      {{"--unattended", "--disk", "/dev/qvnvme7n1", "--help"}, "Usage: quenvora-installer"},
      {{"--version"}, std::string("quenvora-installer ") + QV_PROJECT_VERSION + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ::unsetenv("DISPLAY");
    // Goes around run, which would put --unattended in front and ask for root. The user id is an
    // unprivileged one, to show that these two options are answered before the check for root.
    Outcome r = run_binary(c.args, 65534);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(c.expected_start)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.log, "");  // not even a log line
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(r.target, ".\n");
    EXPECT_THAT(r.out, Not(HasSubstr(QV_DEFAULT_PASSWORD)));
  }
}

// The calls of programs that change something: everything but the disk listing and wipefs told
// to act on nothing.
std::vector<std::vector<std::string>> writing_calls(const Outcome& r) {
  std::vector<std::vector<std::string>> found;
  for (const auto& c : r.calls) {
    const bool no_act = c[0] == "wipefs" && std::find(c.begin(), c.end(), "--no-act") != c.end();
    if (c[0] != "lsblk" && !no_act) found.push_back(c);
  }
  return found;
}

TEST_F(Unattended, DryRunPrintsThePlanForBothBootModesAndRunsNothingThatWrites) {
  for (bool uefi : {false, true}) {
    SCOPED_TRACE(uefi ? "UEFI" : "Legacy BIOS");
    fs::remove_all(work_ + "/log");
    if (uefi) cfg("uefi", "");
    // The disk was a live stick: what wipefs would erase is in the plan, as a real run logs it.
    cfg("wipefs.stdout",
        "/dev/qvnvme7n1: 5 bytes were erased at offset 0x00008001 (iso9660): 43 44 30 30 31\n"
        "/dev/qvnvme7n1: 2 bytes were erased at offset 0x000001fe (PMBR): 55 aa\n");
    Outcome r = run({"--dry-run", "--password", "s3cret-Pass", "--hostname", "ann-pc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Disk: /dev/qvnvme7n1 (Fast NVMe, 465.7 GB), erased completely\n"
                                 "Would wipe iso9660 signature at offset 0x8001 on /dev/qvnvme7n1\n"
                                 "Would wipe PMBR signature at offset 0x1fe on /dev/qvnvme7n1\n"));
    EXPECT_THAT(r.calls_of("wipefs"),
                ElementsAre(ElementsAre("wipefs", "--all", "--no-act", "/dev/qvnvme7n1")));
    EXPECT_THAT(r.out, HasSubstr(uefi ? "Boot mode: UEFI\n" : "Boot mode: Legacy BIOS\n"));
    EXPECT_THAT(r.out, HasSubstr(uefi ? "  /dev/qvnvme7n1p1  EFI: 512 MiB, EFI system; vfat"
                                      : "  /dev/qvnvme7n1p1  bios_boot: 1 MiB, BIOS boot"));
    EXPECT_THAT(r.out, HasSubstr(uefi ? "--target=x86_64-efi"
                                      : "--target=i386-pc, onto "
                                        "/dev/qvnvme7n1\n"));
    EXPECT_THAT(r.out, HasSubstr("  /dev/qvnvme7n1p3  root: the rest, about"));
    EXPECT_THAT(r.out, HasSubstr("User: user\nHost name: ann-pc\nTime zone: UTC\n"
                                 "Locale: en_US.UTF-8\nKeymap: us\n"));
    EXPECT_THAT(r.out, HasSubstr("Packages: busybox, runit\n"));
    EXPECT_THAT(r.out + r.err + r.log, Not(HasSubstr("s3cret-Pass")));
    EXPECT_THAT(stderr_lines(r.err), Contains("[INFO] Dry run complete: nothing was written"));
    EXPECT_THAT(r.calls_of("lsblk"), Not(::testing::IsEmpty()));
    EXPECT_THAT(writing_calls(r), ::testing::IsEmpty());
    EXPECT_EQ(r.target, ".\n");
  }
}

TEST_F(Unattended, DryRunRefusesWhatARealRunRefusesWithTheSameErrorLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    unsigned uid;
    std::string error;
  };
  // Each text is the beginning of the last error line. The reason behind "/dev/qvsdz" is left
  // open, since the stick is both removable and mounted, and either could be named.
  const Case cases[] = {
      {"not root", {}, 65534, "Error: Unattended mode requires root"},
      {"bad host name", {"--hostname", "a b"}, 0, "Error: Invalid host name: a b"},
      {"missing catalogue",
       {"--packages-file", "/nonexistent/qv/p.yaml"},
       0,
       "Error: Failed to read packages file /nonexistent/qv/p.yaml: No such file or directory"},
      {"live medium", {"--disk", "/dev/qvsdz"}, 0, "Error: Disk not eligible: /dev/qvsdz"},
      {"a partition",
       {"--disk", "/dev/qvnvme7n1p1"},
       0,
       "Error: Partitioning failed: Disk not found: /dev/qvnvme7n1p1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both kinds of run are held to the same text, the same status and an untouched target. A
    // check added to one path alone makes one of the two passes fail.
    for (bool dry : {true, false}) {
      SCOPED_TRACE(dry ? "dry run" : "real run");
      fs::remove_all(work_ + "/log");
      std::vector<std::string> args = c.args;
      if (dry) args.push_back("--dry-run");
      // The test's own catalogue would come first, and the first occurrence of an option wins.
      const bool with_data = c.args.empty() || c.args[0] != "--packages-file";
      // Leaving out the fixture's data drops the templates as well, so they are added again.
      // Otherwise the run could fail over the templates and not over the catalogue.
      if (!with_data) args.insert(args.end(), {"--templates-dir", templates_});
      Outcome r = run(args, c.uid, with_data);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // Fatal, because the next line takes the last element, which an empty list does not have.
      ASSERT_FALSE(stderr_lines(r.err).empty());
      EXPECT_THAT(stderr_lines(r.err).back(), ::testing::StartsWith(c.error));
      EXPECT_THAT(writing_calls(r), ::testing::IsEmpty());
      EXPECT_EQ(r.target, ".\n");
    }
  }
}

// Disks the kernel holds, as lsblk's tree shows them, though nothing of them is mounted: a
// whole-disk LVM physical volume, a partition in a running RAID array, an open encrypted
// partition, a multipath path; and a disk far too small for the live system.
constexpr const char* kHeldLsblk = R"({"blockdevices": [
  {"name": "qvsdt", "size": 250000000000, "type": "disk", "model": "PV", "rm": false,
   "children": [{"name": "vg-data", "type": "lvm"}]},
  {"name": "qvsdu", "size": 250000000000, "type": "disk", "model": "RAID", "rm": false,
   "children": [{"name": "qvsdu1", "type": "part", "children": [
     {"name": "md127", "type": "raid1", "children": [{"name": "md127p1", "type": "part"}]}]}]},
  {"name": "qvsdr", "size": 250000000000, "type": "disk", "model": "LUKS", "rm": false,
   "children": [{"name": "qvsdr2", "type": "part", "fstype": "crypto_LUKS", "children": [
     {"name": "luks-0c8d", "type": "crypt", "mountpoint": null}]}]},
  {"name": "qvsdq", "size": 250000000000, "type": "disk", "model": "SAN", "rm": false,
   "children": [{"name": "mpatha", "type": "mpath"}]},
  {"name": "qvsds", "size": 314572800, "type": "disk", "model": "Tiny", "rm": false}
]})";

TEST_F(Unattended, DisksTheKernelHoldsOrTooSmallAreRefusedBeforeAnythingWrites) {
  // The wording depends on where the holder sits. Directly on the disk it reads "is in use by"; on
  // a partition it reads "has", the partition, then "in use by". In the RAID case the holder named
  // is md127, the device right above the partition, and not md127p1 on top of it. The size of the
  // small disk is 314572800 / 1073741824 = 0.29, shown as 0.3.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/dev/qvsdt", "/dev/qvsdt is in use by vg-data (lvm)"},
      {"/dev/qvsdu", "/dev/qvsdu has /dev/qvsdu1 in use by md127 (raid1)"},
      {"/dev/qvsdr", "/dev/qvsdr has /dev/qvsdr2 in use by luks-0c8d (crypt)"},
      {"/dev/qvsdq", "/dev/qvsdq is in use by mpatha (mpath)"},
      // 300 MiB: whatever this machine's /usr holds, more than that is needed.
      {"/dev/qvsds", "/dev/qvsds is too small (0.3 GB; the installation needs at least "},
  };
  for (const auto& [disk, why] : cases) {
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(disk + (dry ? " dry run" : ""));
      fs::remove_all(work_ + "/log");
      cfg("lsblk.stdout", kHeldLsblk);
      std::vector<std::string> args = {"--disk", disk};
      if (dry) args.push_back("--dry-run");
      Outcome r = run(args);
      EXPECT_EQ(r.status, 1);
      // Only the beginning is compared, because the space needed depends on how much /usr holds on
      // the machine that runs the test.
      EXPECT_THAT(stderr_lines(r.err).back(),
                  ::testing::StartsWith("Error: Disk not eligible: " + why));
      EXPECT_THAT(writing_calls(r), ::testing::IsEmpty());
      EXPECT_EQ(r.target, ".\n");
    }
  }
  // Chosen automatically, none of them is taken, and the run says why for each.
  fs::remove_all(work_ + "/log");
  // The listing written in the loop is still in place, so this run sees the same five disks
  // without a choice having been made for it.
  Outcome r = run({});
  EXPECT_EQ(r.status, 1);
  const std::string last = stderr_lines(r.err).back();
  EXPECT_THAT(last,
              ::testing::StartsWith("Error: No eligible disk: /dev/qvsdt is in use by vg-data "
                                    "(lvm); /dev/qvsdu has /dev/qvsdu1 in use by md127"));
  EXPECT_THAT(last,
              HasSubstr("; /dev/qvsds is too small (0.3 GB; the installation needs at least "));
  // The size of the live system is logged as well, so the user can see where the required minimum
  // in the last reason comes from.
  EXPECT_THAT(stderr_lines(r.err), Contains(::testing::StartsWith("[INFO] Live system to copy: ")));
  EXPECT_THAT(writing_calls(r), ::testing::IsEmpty());
}

// Scripts name disks by stable links; the link is followed to the disk it names. A device that
// does not exist on this machine cannot be opened exclusively: that is logged and left to sfdisk.
TEST_F(Unattended, DiskGivenByALinkIsTheDiskTheLinkNames) {
  fs::create_directories(work_ + "/by-id");
  // Both links point to devices that do not exist, so the installer has to resolve a link without
  // needing its target to be there. They lie in the work directory and not in /dev, which shows
  // that it is the link that counts and not a well-known place.
  fs::create_symlink("/dev/qvnvme8n1", work_ + "/by-id/nvme-Second_N2");
  fs::create_symlink("/dev/qvnvme8n1p1", work_ + "/by-id/nvme-Second_N2-part1");
  cfg("mount.exit", "32");  // the engine's first step ends the run; the disk is what counts
  Outcome r = run({"--disk", work_ + "/by-id/nvme-Second_N2"});
  EXPECT_THAT(stderr_lines(r.err),
              AllOf(Contains("[INFO] Disk " + work_ + "/by-id/nvme-Second_N2 is /dev/qvnvme8n1"),
                    Contains("[INFO] Disk: /dev/qvnvme8n1"),
                    Contains("[WARN] Could not check that /dev/qvnvme8n1 is free: No such file "
                             "or directory")));
  ASSERT_EQ(r.calls_of("sfdisk").size(), 1u);
  // sfdisk must get the name of the device and not the link, because the names of the partitions
  // are derived from it: p3 behind qvnvme8n1 is a device, behind the link it is not.
  EXPECT_THAT(r.calls_of("sfdisk")[0], ElementsAre("sfdisk", "--force", "/dev/qvnvme8n1"));

  fs::remove_all(work_ + "/log");
  // A link to a partition is followed too and then refused like the partition's own name. The
  // message shows the resolved name, and the disk around the partition is left alone.
  r = run({"--disk", work_ + "/by-id/nvme-Second_N2-part1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(stderr_lines(r.err).back(),
            "Error: Partitioning failed: Disk not found: /dev/qvnvme8n1p1");
  EXPECT_THAT(writing_calls(r), ::testing::IsEmpty());
}

TEST_F(Unattended, SigtermDuringTheCopyCleansUpAndFails) {
  // mount really mounts a tmpfs at the target inside the sandbox, so what is left mounted after
  // the run can be read from the namespace's mount table.
  cfg("mount.exec", write("real-mount",
                          "#!/bin/sh\nfor a; do last=$a; done\n"
                          "exec /bin/mount -t tmpfs qv-target \"$last\"\n"));
  ::chmod((work_ + "/real-mount").c_str(), 0755);
  // The mounts are real in this test, so the unmounting has to be real too; with the plain stub
  // the target would stay in the mount table and the check for leftovers would fail.
  cfg("umount.exec", "/bin/umount");
  cfg("rsync.signal", "TERM");
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  // The status is 1 and not 143: once the engine is at work, a signal becomes an ordinary failure
  // with a clean-up and an error line. Before partitioning, the same signal ends the program with
  // 128 plus its number.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(stderr_lines(r.err),
              AllOf(Contains("[ERROR] Installation interrupted (SIGTERM)"),
                    Contains("Error: Installation failed: Installation interrupted (SIGTERM)")));
  // The target is the one mount made by then. The mounts below it, such as /dev and /proc, belong
  // to a later stage that the signal must prevent.
  ASSERT_THAT(r.calls_of("mount"),
              ElementsAre(ElementsAre("mount", "/dev/qvnvme7n1p3", "/mnt/target")));
  EXPECT_EQ(r.mounts, "");
  // The copy was the last piece of work; swap and the target were released after it.
  EXPECT_EQ(r.calls_of("rsync").size(), 1u);
  EXPECT_TRUE(r.calls_of("ldd").empty());
  EXPECT_TRUE(r.calls_of("grub-install").empty());
  EXPECT_THAT(r.calls_of("swapoff"), ElementsAre(ElementsAre("swapoff", "/dev/qvnvme7n1p2")));
  EXPECT_THAT(r.calls_of("umount"), Contains(ElementsAre("umount", "/mnt/target")));
  // Nothing may run after the target is released, and the release of swap must come before it.
  EXPECT_EQ(r.calls.back(), (std::vector<std::string>{"umount", "/mnt/target"}));
}

// A target that something keeps busy is tried again, then detached; the run does not end in
// success, and says why on both of its outputs.
TEST_F(Unattended, ABusyTargetIsDetachedAndTheRunFails) {
  cfg("mount.exec", write("real-mount",
                          "#!/bin/sh\nfor a; do last=$a; done\n"
                          "exec /bin/mount -t tmpfs qv-target \"$last\"\n"));
  // Busy until it is asked to detach; every other mount point is really released.
  cfg("umount.exec", write("busy-umount",
                           "#!/bin/sh\n"
                           "if [ \"$1\" = /mnt/target ]; then\n"
                           "  echo 'umount: /mnt/target: target is busy.' >&2; exit 32\n"
                           "fi\n"
                           "exec /bin/umount \"$@\"\n"));
  ::chmod((work_ + "/real-mount").c_str(), 0755);
  ::chmod((work_ + "/busy-umount").c_str(), 0755);
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string why =
      "/mnt/target could not be unmounted (umount: /mnt/target: target is busy.); it was detached "
      "and is released once unused";
  EXPECT_THAT(stderr_lines(r.err),
              AllOf(Contains("[WARN] " + why),
                    Contains("Error: Installation failed: Installation incomplete: " + why)));
  EXPECT_THAT(r.log, Not(HasSubstr("Installation completed successfully")));
  using Argv = std::vector<std::string>;
  const Argv busy = {"umount", "/mnt/target"};
  // Nothing was bound below the target, so only the target itself is unmounted.
  EXPECT_THAT(r.calls_of("umount"),
              ElementsAre(busy, busy, busy, busy, Argv{"umount", "-l", "/mnt/target"}));
  EXPECT_EQ(r.mounts, "");
}

TEST_F(Unattended, SignalBeforePartitioningEndsTheRunAtOnce) {
  cfg("lsblk.signal", "TERM");
  Outcome r = run({});
  // SIGTERM is 15, so the status is 143, the value a shell reports for a program ended by that
  // signal. No disk has been changed yet, so there is nothing to clean up first.
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_TRUE(r.calls_of("sfdisk").empty());
}

TEST_F(Unattended, ClosedStandardErrorDoesNotStopTheRun) {
  // Each log line also goes to standard error, and writing to a closed descriptor fails. Such a
  // failure must not break off an installation half-way, so the result is read from the status,
  // standard output and the log file.
  cfg("stderr-closed", "");
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Installation completed successfully\n");
  EXPECT_THAT(r.log, HasSubstr("[INFO] Installation completed successfully\n"));
  // Installing the boot loader comes late in the run, so a call to it shows that the work was
  // really done and not just reported.
  EXPECT_FALSE(r.calls_of("grub-install").empty());
}

}  // namespace

namespace {

// A hash of the form `openssl passwd -6` makes; its digest is made up.
const std::string kHash = "$6$qvTestSalt$" + std::string(43, 'a') + std::string(43, 'Z');

// Everything a fleet's answer file gives, as one writes it.
std::string fleet_answers() {
  return "# the lab's machines\n"
         "disk = /dev/qvnvme8n1\n"
         "username = ann\n"
         "password-hash = " +
         kHash +
         "\n"
         "hostname = lab-07\n"
         "  timezone=Europe/Berlin  \n"
         "\n"
         "session = text\n"
         "ssh-authorized-key = ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIQvTestKeyText ann@lab\n"
         "after = poweroff\n";
}

}  // namespace

// The file's answers, the command line's over them, and the plan never shows the hash.
TEST_F(Unattended, AnswerFileGivesTheAnswersAndTheCommandLineWins) {
  const std::string answers = write("answers.conf", fleet_answers());
  Outcome r = run({"--dry-run", "--answers", answers, "--hostname", "cli-host"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Disk: /dev/qvnvme8n1 (Second, "));
  EXPECT_THAT(r.out, HasSubstr("User: ann\nHost name: cli-host\nTime zone: Europe/Berlin\n"));
  EXPECT_THAT(r.out, HasSubstr("Session: text\nPassword: a SHA-512 crypt hash, written as it is\n"
                               "SSH keys: 1 in ~/.ssh/authorized_keys\n"));
  EXPECT_THAT(r.out, HasSubstr("Afterwards: power off\n"));
  EXPECT_THAT(stderr_lines(r.err), Contains("[INFO] Read 8 answers from " + answers));
  EXPECT_THAT(r.out + r.err + r.log, Not(HasSubstr("qvTestSalt")));
  EXPECT_THAT(writing_calls(r), ::testing::IsEmpty());

  // A password form on the command line leaves out the file's hash.
  Outcome given = run({"--dry-run", "--answers", answers, "--password", "s3cret-Pass"});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_THAT(given.out, HasSubstr("Password: given on the command line or in the answer file\n"));
}

// Each refusal names the file's line, and nothing is looked at: not even the disks are listed.
TEST_F(Unattended, AnswerFileRefusalsNameTheLineBeforeAnythingIsRead) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hostname = a\ncolour = blue\n", ":2: Unknown answer: colour"},
      {"dry-run = yes\n", ":1: Unknown answer: dry-run"},
      {"answers = other.conf\n", ":1: Unknown answer: answers"},
      {"--hostname = a\n", ":1: Unknown answer: --hostname"},
      {"hostname = a\n\n# again\nhostname = b\n",
       ":4: Repeated answer: hostname (first on line 1)"},
      {"password = pw\npassword-hash = " + kHash + "\n",
       ":2: Give only one of password, password-file and password-hash"},
      {"hostname lab-07\n", ":1: Not a name = value line"},
      {"username = ann\nhostname = a b\n", ":2: Invalid host name: a b"},
      {"timezone = ../../etc/shadow\n", ":1: Invalid time zone: ../../etc/shadow"},
      {"session = wayland\n", ":1: Invalid session: wayland (graphical or text)"},
      {"after = halt\n", ":1: Invalid after-action: halt (poweroff, reboot or none)"},
      {"disk =\n", ":1: Empty value for disk"},
      {"hostname = \"lab\n", ":1: Unterminated quote in the value of hostname"},
      {"hostname = a\tb\n", ":1: Control character in the value of hostname"},
      // The hash's form: the error never quotes it.
      {"password-hash = $1$salt$abc\n",
       ":1: Invalid password hash: not a SHA-512 crypt hash ($6$salt$...)"},
      {"password-hash = " + kHash + ":0:\n",
       ":1: Invalid password hash: not a SHA-512 crypt hash ($6$salt$...)"},
      {"password-hash = " + kHash.substr(0, kHash.size() - 1) + "\n",
       ":1: Invalid password hash: not a SHA-512 crypt hash ($6$salt$...)"},
      {"ssh-authorized-key = AAAA ann@lab\n", ":1: Invalid SSH public key: AAAA ann@lab"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(error);
    fs::remove_all(work_ + "/log");
    const std::string answers = write("answers.conf", text);
    Outcome r = run({"--answers", answers});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(stderr_lines(r.err).empty());
    EXPECT_EQ(stderr_lines(r.err).back(), "Error: " + answers + error);
    EXPECT_THAT(r.err, Not(HasSubstr("qvTestSalt")));
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(r.target, ".\n");
  }
  fs::remove_all(work_ + "/log");
  Outcome missing = run({"--answers", work_ + "/none.conf"});
  EXPECT_EQ(stderr_lines(missing.err).back(),
            "Error: Cannot read answer file " + work_ +
                "/none.conf: No such file or directory (os error 2)");
  EXPECT_TRUE(missing.calls.empty());
  Outcome directory = run({"--answers", work_});
  EXPECT_EQ(stderr_lines(directory.err).back(),
            "Error: Cannot read answer file " + work_ + ": a directory, not a regular file");
}

// The hash reaches etc/shadow as it was given; openssl is not asked. The key goes in with sshd's
// modes and the user as its owner, and the machine is powered off after the success line.
TEST_F(Unattended, AnswerFileInstallsTheHashTheKeyAndPowersOff) {
  const std::string answers = write("answers.conf", fleet_answers());
  Outcome r = run({"--answers", answers});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.shadow, HasSubstr("ann:" + kHash + ":"));
  EXPECT_TRUE(r.calls_of("openssl").empty());
  EXPECT_THAT(r.modes, HasSubstr("700 ./target/home/ann/.ssh\n"));
  EXPECT_THAT(r.modes, HasSubstr("600 ./target/home/ann/.ssh/authorized_keys\n"));
  const std::string owners = slurp(r.work + "/target.owners");
  EXPECT_THAT(owners, HasSubstr("1000:1000 ./target/home/ann/.ssh\n"));
  EXPECT_THAT(owners, HasSubstr("1000:1000 ./target/home/ann/.ssh/authorized_keys\n"));
  EXPECT_EQ(slurp(r.work + "/authorized_keys"),
            "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIQvTestKeyText ann@lab\n");
  EXPECT_THAT(r.calls_of("poweroff"), ElementsAre(ElementsAre("poweroff")));
  EXPECT_THAT(r.calls.back(), ElementsAre("poweroff"));
  EXPECT_THAT(stderr_lines(r.err), Contains("[INFO] Powering off"));
  EXPECT_THAT(r.err + r.log + slurp(r.work + "/kept.log"), Not(HasSubstr("qvTestSalt")));
}

// Started at boot, nobody confirms: the disk must be named, by a stable name.
TEST_F(Unattended, AtBootTheDiskMustBeNamedByAStableName) {
  const std::string need =
      "a run started at boot needs the disk named by a stable name (/dev/disk/by-id/... or "
      "/dev/disk/by-path/...)";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "No disk given: " + need},
      {{"--disk", "/dev/qvnvme7n1"}, "Disk /dev/qvnvme7n1 is not a stable name: " + need},
      {{"--disk", "/dev/disk/by-id/../../qvnvme7n1"},
       "Disk /dev/disk/by-id/../../qvnvme7n1 is not a stable name: " + need},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(error);
    fs::remove_all(work_ + "/log");
    std::vector<std::string> argv = {"--at-boot", "--password", "pw"};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome r = run(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(stderr_lines(r.err).back(), "Error: " + error);
    EXPECT_TRUE(r.calls.empty());
  }
}

// The site's script runs inside the new root with /dev, /proc and /sys bound; its lines reach the
// log, its failure makes the run incomplete, and the binds and its copy are gone afterwards.
TEST_F(Unattended, RunAfterFailureMakesTheRunIncompleteAndReleasesTheBinds) {
  const std::string script = write(
      "site/after.sh", "#!/bin/sh\necho configured the printer\necho no network >&2\nexit 3\n");
  // chroot's stand-in runs the script from the target as the real one would find it.
  write("chroot-run", "#!/bin/sh\nexec sh \"$1$2\"\n");
  fs::permissions(work_ + "/chroot-run", fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
  cfg("chroot.exec", work_ + "/chroot-run");
  // Relative to the answer file's own directory.
  const std::string answers = write("site/answers.conf", "run-after = after.sh\n");
  Outcome r = run({"--disk", "/dev/qvnvme7n1", "--password", "pw", "--answers", answers});
  EXPECT_EQ(r.status, 1);
  const std::string failed = "The script " + script + " failed (exit status: 3)";
  EXPECT_EQ(stderr_lines(r.err).back(),
            "Error: Installation failed: Installation incomplete: " + failed);
  auto lines = stderr_lines(r.err);
  EXPECT_THAT(lines, Contains("[INFO] run-after: configured the printer"));
  EXPECT_THAT(lines, Contains("[INFO] run-after: no network"));
  for (const char* dir : {"dev", "proc", "sys"}) {
    EXPECT_THAT(r.calls_of("mount"), Contains(ElementsAre("mount", "--bind", std::string("/") + dir,
                                                          std::string("/mnt/target/") + dir)));
    EXPECT_THAT(r.calls_of("umount"),
                Contains(ElementsAre("umount", std::string("/mnt/target/") + dir)));
  }
  EXPECT_THAT(r.calls_of("chroot"),
              ElementsAre(ElementsAre("chroot", "/mnt/target", "/root/.quenvora-run-after")));
  EXPECT_THAT(r.target, Not(HasSubstr("quenvora-run-after")));
  // The clean-up still ran: the log was kept and the target let go.
  EXPECT_THAT(slurp(r.work + "/kept.log"), HasSubstr("[ 98%] Cleaning up..."));
  EXPECT_EQ(r.mounts, "");
  EXPECT_TRUE(r.calls_of("poweroff").empty());

  // A path that is no readable file is refused before any disk is touched.
  fs::remove_all(work_ + "/log");
  Outcome missing = run({"--disk", "/dev/qvnvme7n1", "--run-after", work_ + "/none.sh"});
  EXPECT_EQ(
      stderr_lines(missing.err).back(),
      "Error: Cannot read script " + work_ + "/none.sh: No such file or directory (os error 2)");
  EXPECT_TRUE(missing.calls_of("sfdisk").empty());
}
