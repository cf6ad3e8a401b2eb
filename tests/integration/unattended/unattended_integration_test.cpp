// The real binary, run as a black box in a private mount namespace with stub programs first on
// PATH. Device names are made up; nothing here reaches a disk of the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr const char* kStubs[] = {"lsblk",   "sfdisk", "partprobe", "mkfs.ext4",    "mkfs.vfat",
                                  "mkswap",  "mount",  "umount",    "swapon",       "swapoff",
                                  "blkid",   "rsync",  "ldd",       "grub-install", "sync",
                                  "openssl", "reboot"};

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

constexpr const char* kCatalogue = R"(groups:
  - name: base
    packages:
      - {name: runit, description: init, mandatory: true}
      - {name: busybox, description: tools, mandatory: true}
  - name: desktop
    packages:
      - {name: openbox, description: wm, check_path: /nonexistent/qv/openbox}
)";

struct Outcome {
  int status = -1;
  std::string out, err, log, target;
  std::string mounts;  // mount points below /mnt/target left after the run, one a line
  std::vector<std::vector<std::string>> calls;
  std::string work;

  std::vector<std::vector<std::string>> calls_of(const std::string& name) const {
    std::vector<std::vector<std::string>> found;
    for (const auto& c : calls)
      if (c[0] == name) found.push_back(c);
    return found;
  }
  // Every recorded stdin text, concatenated.
  std::string all_stdin() const {
    std::string text;
    for (const auto& e : fs::directory_iterator(work + "/log"))
      if (e.path().filename().string().starts_with("stdin.")) text += slurp(e.path());
    return text;
  }
};

class Unattended : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    fs::create_directories(QV_INTEGRATION_WORK);
    std::string tmpl = std::string(QV_INTEGRATION_WORK) + "/run-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    work_ = tmpl;
    fs::create_directories(work_ + "/stubs");
    fs::create_directories(work_ + "/cfg");
    for (const char* name : kStubs) fs::create_symlink(QV_STUB_SCRIPT, work_ + "/stubs/" + name);
    cfg("lsblk.stdout", kLsblk);
    cfg("blkid.stdout", "0f1e2d3c-aaaa-bbbb-cccc-1234567890ab\n");
    cfg("sfdisk.stdin", "");
    cfg("openssl.stdin", "");
    cfg("openssl.exec", "/usr/bin/openssl");
    catalogue_ = write("packages.yaml", kCatalogue);
    templates_ = std::string(QV_SOURCE_DIR) + "/pkgbuild/packages/brevandor/artifacts/templates";
  }
  void TearDown() override {
    if (!work_.empty() && !HasFailure()) fs::remove_all(work_);
  }

  void cfg(const std::string& name, const std::string& text) { write("cfg/" + name, text); }
  std::string write(const std::string& rel, const std::string& text) {
    std::string path = work_ + "/" + rel;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
    return path;
  }

  // The installer with the test's catalogue and templates plus the given arguments.
  Outcome run(std::vector<std::string> args, unsigned uid = 0, bool with_data = true) {
    std::vector<std::string> argv = {QV_SANDBOX_SCRIPT, work_, std::to_string(uid),
                                     QV_INSTALLER_BINARY, "--unattended"};
    if (with_data) {
      argv.insert(argv.end(), {"--packages-file", catalogue_, "--templates-dir", templates_});
    }
    argv.insert(argv.end(), args.begin(), args.end());
    qv::ProcessRunner runner;
    auto result = runner.run_output(argv);
    Outcome r;
    r.work = work_;
    // A sandbox that could not run the installer must not pass for a run that ended with 0.
    if (!qv::succeeded(result) || !fs::exists(work_ + "/status")) {
      ADD_FAILURE() << "the sandbox did not run the installer: "
                    << (result ? result->err : result.error().message);
      return r;
    }
    r.status = std::stoi(slurp(work_ + "/status"));
    r.out = slurp(work_ + "/stdout");
    r.err = slurp(work_ + "/stderr");
    r.log = slurp(work_ + "/installer.log");
    r.target = slurp(work_ + "/target.list");
    r.mounts = slurp(work_ + "/mounts");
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
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("[") && line.find("] [") != std::string::npos)
      line = line.substr(line.find("] [") + 2);
    lines.push_back(line);
  }
  return lines;
}

TEST_F(Unattended, RefusesNonRootBeforeReadingAnything) {
  Outcome r = run({"--packages-file", "/nonexistent/qv/packages.yaml"}, 65534, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(stderr_lines(r.err), ElementsAre("[INFO] Starting unattended installation",
                                               "[ERROR] Unattended mode requires root",
                                               "Error: Unattended mode requires root"));
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(Unattended, MissingCatalogueIsFatalAndNamesTheFile) {
  Outcome r = run({"--packages-file", "/nonexistent/qv/packages.yaml"}, 0, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("[ERROR] Failed to load packages: Failed to read packages file "
                               "/nonexistent/qv/packages.yaml: "));
  EXPECT_THAT(stderr_lines(r.err).back(),
              HasSubstr("Error: Failed to read packages file /nonexistent/qv/packages.yaml: "));
  EXPECT_TRUE(r.calls_of("lsblk").empty());
}

TEST_F(Unattended, NoDisksFound) {
  cfg("lsblk.stdout", R"({"blockdevices": []})");
  Outcome r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(stderr_lines(r.err),
              AllOf(Contains("[ERROR] No disks found"), Contains("Error: No disks found")));
  EXPECT_TRUE(r.calls_of("sfdisk").empty());
}

TEST_F(Unattended, WholeRunAutoSelectsTheFirstFixedDisk) {
  Outcome r = run({"--password", "s3cret-Pass"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Installation completed successfully\n");
  auto lines = stderr_lines(r.err);
  EXPECT_THAT(lines, Contains("[INFO] Auto-selected disk: /dev/qvnvme7n1 (Fast NVMe, 465.7 GB)"));
  EXPECT_THAT(lines, Contains("[INFO] Disk: /dev/qvnvme7n1"));
  EXPECT_THAT(lines, Contains("[INFO] Packages: busybox, runit"));
  EXPECT_THAT(lines, Contains("[INFO] User: user, Host: quenvora, TZ: UTC"));
  EXPECT_THAT(lines, Contains("[INFO] Partitioning /dev/qvnvme7n1..."));
  EXPECT_THAT(lines, Contains("[INFO] Installation completed successfully"));
  std::vector<std::string> progress;
  for (const auto& l : lines)
    if (l.starts_with("[INFO] [") && l.size() > 12 && l[11] == '%')
      progress.push_back(l.substr(7, 6));
  EXPECT_THAT(progress, ElementsAre("[  5%]", "[ 10%]", "[ 25%]", "[ 40%]", "[ 50%]", "[ 60%]",
                                    "[ 62%]", "[ 65%]", "[ 68%]", "[ 70%]", "[ 75%]", "[ 80%]",
                                    "[ 83%]", "[ 95%]", "[ 98%]"));
  // The same lines reach the log file.
  EXPECT_THAT(r.log, HasSubstr("[INFO] Installation completed successfully\n"));
  ASSERT_EQ(r.calls_of("sfdisk").size(), 1u);
  EXPECT_THAT(r.calls_of("sfdisk")[0], ElementsAre("sfdisk", "--force", "/dev/qvnvme7n1"));
  EXPECT_THAT(r.calls_of("mkfs.ext4")[0],
              ElementsAre("mkfs.ext4", "-F", "-L", "quenvora", "/dev/qvnvme7n1p3"));
  EXPECT_THAT(r.calls_of("mount")[0], ElementsAre("mount", "/dev/qvnvme7n1p3", "/mnt/target"));
  EXPECT_THAT(r.calls_of("rsync")[0],
              ElementsAre("rsync", "-a", "-H", "-A", "-X", "/usr/", "/mnt/target/usr/"));
  // The password travels on openssl's standard input only.
  for (const auto& call : r.calls)
    for (const auto& arg : call) EXPECT_THAT(arg, Not(HasSubstr("s3cret-Pass")));
  EXPECT_THAT(r.err, Not(HasSubstr("s3cret-Pass")));
  EXPECT_THAT(r.log, Not(HasSubstr("s3cret-Pass")));
  EXPECT_EQ(r.out.find("s3cret-Pass"), std::string::npos);
  EXPECT_THAT(r.all_stdin(), HasSubstr("s3cret-Pass\n"));
  EXPECT_THAT(r.target, HasSubstr("./target/etc/hostname\n"));
  EXPECT_THAT(r.target, HasSubstr("./target/boot/initramfs.img\n"));
  EXPECT_THAT(r.calls_of("grub-install")[0],
              ElementsAre("grub-install", "--target=i386-pc", "--boot-directory=/mnt/target/boot",
                          "/dev/qvnvme7n1"));
}

TEST_F(Unattended, OptionsAreSearchedInTheWholeList) {
  Outcome r = run({"--hostname", "--disk", "/dev/qvnvme8n1", "--packages", "a, b,,c", "--username",
                   "ann", "--username", "bob"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto lines = stderr_lines(r.err);
  EXPECT_THAT(lines, Contains("[INFO] Disk: /dev/qvnvme8n1"));
  EXPECT_THAT(lines, Contains("[INFO] Packages: a, b, , c"));
  EXPECT_THAT(lines, Contains("[INFO] User: ann, Host: --disk, TZ: UTC"));
  for (const auto& l : lines) EXPECT_FALSE(l.starts_with("[INFO] Auto-selected")) << l;
}

TEST_F(Unattended, PartitioningFailureStopsBeforeTheEngine) {
  cfg("sfdisk.exit", "1");
  cfg("sfdisk.stderr", "sfdisk: cannot open /dev/qvnvme7n1: No such device\n");
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 1);
  const std::string text =
      "Partitioning failed: sfdisk failed (exit exit status: 1): sfdisk: cannot open "
      "/dev/qvnvme7n1: No such device";
  EXPECT_THAT(stderr_lines(r.err), AllOf(Contains("[ERROR] " + text), Contains("Error: " + text)));
  EXPECT_TRUE(r.calls_of("mount").empty());
}

TEST_F(Unattended, DiskMissingFromDiscoveryIsNotPartitioned) {
  Outcome r = run({"--disk", "/dev/qvnvme7n1p1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(stderr_lines(r.err),
              Contains("Error: Partitioning failed: Disk not found: /dev/qvnvme7n1p1"));
  EXPECT_TRUE(r.calls_of("sfdisk").empty());
}

TEST_F(Unattended, RootMountFailureEndsTheRun) {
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
  Outcome r = run({"--disk", "/dev/qvnvme7n1", "--username", "../root"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(stderr_lines(r.err), AllOf(Contains("[ERROR] Invalid user name: ../root"),
                                         Contains("Error: Invalid user name: ../root")));
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(Unattended, DefaultPasswordIsUsedButNeverShown) {
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.all_stdin(), HasSubstr(std::string(QV_DEFAULT_PASSWORD) + "\n"));
  EXPECT_THAT(r.err + r.log + r.out, Not(HasSubstr(QV_DEFAULT_PASSWORD)));
}

TEST_F(Unattended, SigtermDuringTheCopyCleansUpAndFails) {
  // mount really mounts a tmpfs at the target inside the sandbox, so what is left mounted after
  // the run can be read from the namespace's mount table.
  cfg("mount.exec", write("real-mount",
                          "#!/bin/sh\nfor a; do last=$a; done\n"
                          "exec /bin/mount -t tmpfs qv-target \"$last\"\n"));
  ::chmod((work_ + "/real-mount").c_str(), 0755);
  cfg("umount.exec", "/bin/umount");
  cfg("rsync.signal", "TERM");
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(stderr_lines(r.err),
              AllOf(Contains("[ERROR] Installation interrupted (SIGTERM)"),
                    Contains("Error: Installation failed: Installation interrupted (SIGTERM)")));
  ASSERT_THAT(r.calls_of("mount"),
              ElementsAre(ElementsAre("mount", "/dev/qvnvme7n1p3", "/mnt/target")));
  EXPECT_EQ(r.mounts, "");
  // The copy was the last piece of work; swap and the target were released after it.
  EXPECT_EQ(r.calls_of("rsync").size(), 1u);
  EXPECT_TRUE(r.calls_of("ldd").empty());
  EXPECT_TRUE(r.calls_of("grub-install").empty());
  EXPECT_THAT(r.calls_of("swapoff"), ElementsAre(ElementsAre("swapoff", "/dev/qvnvme7n1p2")));
  EXPECT_THAT(r.calls_of("umount"), Contains(ElementsAre("umount", "/mnt/target")));
  EXPECT_EQ(r.calls.back(), (std::vector<std::string>{"umount", "/mnt/target"}));
}

TEST_F(Unattended, SignalBeforePartitioningEndsTheRunAtOnce) {
  cfg("lsblk.signal", "TERM");
  Outcome r = run({});
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_TRUE(r.calls_of("sfdisk").empty());
}

TEST_F(Unattended, ClosedStandardErrorDoesNotStopTheRun) {
  cfg("stderr-closed", "");
  Outcome r = run({"--disk", "/dev/qvnvme7n1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Installation completed successfully\n");
  EXPECT_THAT(r.log, HasSubstr("[INFO] Installation completed successfully\n"));
  EXPECT_FALSE(r.calls_of("grub-install").empty());
}

}  // namespace
