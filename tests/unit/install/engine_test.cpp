#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <set>

#include "install/engine.h"
#include "install/step_context.h"
#include "install/steps/etc_copy.h"
#include "sys/file_ops.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Argv = std::vector<std::string>;

// The copy of /etc: the faithful copy's options, then what it leaves out (checked against a real
// rsync in hostile_live_test).
Argv etc_copy_argv(const std::string& live, const std::string& target) {
  Argv argv = {"rsync", "-a", "-H", "-A", "-X", "-xx"};
  for (const std::string& exclude : etc_copy_excludes()) argv.push_back(exclude);
  argv.push_back(live + "/etc/");
  argv.push_back(target + "/etc/");
  return argv;
}

TEST(Pipeline, FullRunAnnouncesFifteenStepsInOrderAndCompletes) {
  EngineFixture f;
  // The benchmarks time each step from here to the next call.
  std::vector<int> began;
  f.env.step_began = [&began](int step) { began.push_back(step); };
  auto sink = f.run();
  expect_completed(*sink);
  EXPECT_THAT(progress_lines(), ElementsAreArray(kProgressLines));
  EXPECT_THAT(began, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0));
  // The swap line belongs to step 1, between its announcement and step 2's.
  auto lines = logged_lines();
  auto swap = std::find(lines.begin(), lines.end(), "[INFO] Activated swap on /dev/sda2");
  ASSERT_NE(swap, lines.end());
  EXPECT_EQ(*(swap - 1), kProgressLines[0]);
  EXPECT_EQ(*(swap + 1), kProgressLines[1]);
}

TEST(Pipeline, FullRunUefiRunsTheToolsWithTheirExactArguments) {
  EngineFixture f;
  const std::string live = f.live.path(), target = f.target.path();
  f.run();

  EXPECT_THAT(f.runner.calls_of("mount"),
              ElementsAre(Argv{"mount", "/dev/sda3", target},
                          Argv{"mount", "/dev/sda1", target + "/boot/efi"}));
  EXPECT_THAT(f.runner.calls_of("swapon"), ElementsAre(Argv{"swapon", "/dev/sda2"}));
  EXPECT_THAT(
      f.runner.calls_of("rsync"),
      ElementsAre(Argv{"rsync", "-a", "-H", "-A", "-X", "-xx", live + "/usr/", target + "/usr/"},
                  etc_copy_argv(live, target),
                  Argv{"rsync", "-a", "--exclude=build", "--exclude=source", live + "/lib/modules/",
                       target + "/usr/lib/modules/"}));
  EXPECT_THAT(f.runner.calls_of("swapoff"), ElementsAre(Argv{"swapoff", "/dev/sda2"}));
  EXPECT_THAT(f.runner.calls_of("umount"),
              ElementsAre(Argv{"umount", target + "/boot/efi"}, Argv{"umount", target + "/dev/pts"},
                          Argv{"umount", target + "/dev"}, Argv{"umount", target + "/proc"},
                          Argv{"umount", target + "/sys"}, Argv{"umount", target + "/run"},
                          Argv{"umount", target}));
  // Swap goes off before anything is unmounted, and the unmounts are the run's last commands.
  const auto& calls = f.runner.calls;
  auto swapoff = std::find_if(calls.begin(), calls.end(),
                              [](const RecordedCall& c) { return c.argv[0] == "swapoff"; });
  ASSERT_NE(swapoff, calls.end());
  EXPECT_EQ(calls.end() - swapoff, 8);
}

// A distribution must give the live medium every program the installer runs: the maintainer's
// page names each one a whole run (UEFI, then Legacy BIOS) starts.
TEST(Pipeline, TheDistributionPageNamesEveryProgramARunStarts) {
  auto page = read_file(QV_SOURCE_DIR "/doc/distribution.md");
  ASSERT_TRUE(page.has_value()) << page.error();
  std::set<std::string> programs;
  for (const bool uefi : {true, false}) {
    EngineFixture f;
    if (!uefi) f.legacy_layout(true);
    f.run();
    for (const RecordedCall& call : f.runner.calls)
      programs.insert(call.argv.at(0).substr(call.argv.at(0).rfind('/') + 1));
  }
  for (const std::string& program : programs)
    EXPECT_NE(page->find("`" + program + "`"), std::string::npos)
        << "doc/distribution.md does not name " << program << ", which the installer runs";
}

// The installer's own open directories of the target, as /proc/self/fd shows them.
std::vector<std::string> open_target_dirs(const std::string& target) {
  std::vector<std::string> open;
  auto fds = list_dir("/proc/self/fd");
  if (!fds) return open;
  for (const std::string& fd : *fds) {
    char buf[4096];
    // readlink adds no terminating null, so the string below is built from the returned length. A
    // descriptor closed since the listing gives a negative result and is skipped.
    const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), buf, sizeof buf);
    if (n <= 0) continue;
    const std::string path(buf, static_cast<std::size_t>(n));
    // The added slash keeps out siblings that merely share the prefix: with target /tmp/a,
    // /tmp/a/etc counts but /tmp/ab does not.
    if (path == target || path.starts_with(target + "/")) open.push_back(path);
  }
  return open;
}

// The target's file systems are held open to flush them at the end; an open directory would make
// the unmount fail with "target is busy".
TEST(Pipeline, NothingOfTheTargetIsHeldOpenWhenItIsUnmounted) {
  EngineFixture f;
  std::vector<std::vector<std::string>> open_at_umount;
  // The hook runs inside the engine's umount call, in this same process, so /proc/self/fd shows
  // what the engine holds at that very moment.
  f.runner.on("umount",
              [&](const Argv&) { open_at_umount.push_back(open_target_dirs(f.target.path())); });
  auto sink = f.run();
  expect_completed(*sink);
  // Without at least one sample the loop below would check nothing and still pass.
  ASSERT_FALSE(open_at_umount.empty());
  for (const auto& open : open_at_umount) EXPECT_THAT(open, IsEmpty());
}

TEST(Pipeline, LegacyLayoutWithoutSwapMountsOnlyTheRoot) {
  EngineFixture f;
  f.legacy_layout(false);
  const std::string target = f.target.path();
  auto sink = f.run();
  expect_completed(*sink);
  EXPECT_THAT(f.runner.calls_of("mount"), ElementsAre(Argv{"mount", "/dev/sda3", target}));
  EXPECT_THAT(f.runner.calls_of("swapon"), IsEmpty());
  EXPECT_THAT(f.runner.calls_of("swapoff"), IsEmpty());
  EXPECT_THAT(f.runner.calls_of("umount"),
              ElementsAre(Argv{"umount", target + "/dev/pts"}, Argv{"umount", target + "/dev"},
                          Argv{"umount", target + "/proc"}, Argv{"umount", target + "/sys"},
                          Argv{"umount", target + "/run"}, Argv{"umount", target}));
  // Looks at the whole log, so a warning about a skipped swap would fail just as an activation
  // line would.
  for (const auto& line : logged_lines()) EXPECT_EQ(line.find("swap"), std::string::npos) << line;
}

TEST(Pipeline, FailingSwaponIsSilentAndTheRunGoesOn) {
  // Two different failures: the program runs and reports an error, or it cannot be started at all.
  // Neither may end the run.
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "swapon missing" : "swapon exits 255");
    EngineFixture f;
    if (missing)
      f.runner.script_missing("swapon");
    else
      f.runner.script_exit("swapon", 255);
    auto sink = f.run();
    expect_completed(*sink);
    EXPECT_FALSE(logged("[INFO] Activated swap on /dev/sda2"));
    // Cleanup goes by the configured swap partition, not by whether swapon succeeded, so swapoff
    // is still issued here.
    EXPECT_THAT(f.runner.calls_of("swapoff"), ElementsAre(Argv{"swapoff", "/dev/sda2"}));
  }
}

TEST(Pipeline, RootMountFailureEndsTheRunAndTouchesNothingBelowTheTarget) {
  EngineFixture f;
  f.runner.script_exit("mount", 32);
  auto sink = f.run();
  EXPECT_EQ(sink->fields.error, "Failed to mount root partition");
  EXPECT_TRUE(sink->fields.finished);
  // A step announces itself before it works, so a failed first step leaves its own 5% and status
  // text in the record.
  EXPECT_EQ(sink->fields.percent, 5u);
  EXPECT_EQ(sink->fields.status, "Mounting target partitions...");
  EXPECT_EQ(f.runner.calls.size(), 1u);  // the mount, nothing after it
  EXPECT_THAT(*list_dir(f.target.path()), IsEmpty());
  EXPECT_THAT(logged_lines(),
              ElementsAre(kProgressLines[0], "[ERROR] Failed to mount root partition"));
}

TEST(Pipeline, EfiMountFailureLeavesTheRootMounted) {
  EngineFixture f;
  // The first result answers the root mount, the second the EFI mount.
  f.runner.script_exit("mount", 0);
  f.runner.script_exit("mount", 32);
  auto sink = f.run();
  EXPECT_EQ(sink->fields.error, "Failed to mount EFI partition");
  EXPECT_TRUE(sink->fields.finished);
  EXPECT_EQ(sink->fields.percent, 5u);
  EXPECT_EQ(sink->fields.status, "Mounting target partitions...");
  EXPECT_THAT(f.runner.calls_of("mount"), ::testing::SizeIs(2));
  EXPECT_EQ(f.runner.calls.size(), 2u);  // no swapon, no umount
  // An ordinary mount failure ends the run without cleanup, unlike an interruption in the same
  // step, which releases the mounts.
  EXPECT_THAT(f.runner.calls_of("umount"), IsEmpty());
}

TEST(Pipeline, InvalidUserNameIsRefusedBeforeAnythingIsMounted) {
  EngineFixture f;
  f.config.answers.username = "../root";
  auto sink = f.run();
  EXPECT_EQ(sink->fields.error, "Invalid user name: ../root");
  EXPECT_TRUE(sink->fields.finished);
  EXPECT_EQ(sink->fields.percent, 0u);
  EXPECT_THAT(f.runner.calls, IsEmpty());
  EXPECT_THAT(*list_dir(f.target.path()), IsEmpty());
  EXPECT_THAT(logged_lines(), ElementsAre("[ERROR] Invalid user name: ../root"));
}

// A copy of the system that did not complete must not end as "Installation complete!".
struct MendCase {
  const char* name;
  std::vector<FakeRunner::Result> rsync;  // results of the /usr and /etc copies
  std::optional<std::string> error;       // absent: the run completes
  std::vector<std::string> warnings;
};

// The ways a program can end: it exited, it was killed by a signal, or it never started. The first
// two are results with an exit status, the last is the runner's error value.
FakeRunner::Result exit_with(int code) { return CommandOutput{ExitStatus::exited(code), {}, {}}; }
FakeRunner::Result killed_by(int sig) { return CommandOutput{ExitStatus::signaled(sig), {}, {}}; }
FakeRunner::Result not_startable() {
  return std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"});
}

// A step that throws (memory exhausted on a hostile tree) fails as that step; the steps after it,
// the clean-up among them, still run.
TEST(Pipeline, AStepThatThrowsStillReachesTheCleanUp) {
  EngineFixture f;
  f.runner.on("sh", [](const Argv&) { throw std::bad_alloc(); });
  auto sink = f.run();
  EXPECT_THAT(progress_lines(), ElementsAreArray(kProgressLines));
  EXPECT_THAT(f.runner.calls_of("swapoff"), ::testing::SizeIs(1));
  EXPECT_EQ(f.runner.calls.back().argv, (Argv{"umount", f.target.path()}));
  EXPECT_EQ(sink->fields.error,
            "Installation incomplete: Step 13 (Installing bootloader...) stopped: std::bad_alloc");
}

TEST(Pipeline, FailedSystemCopyEndsAsFailureAfterEveryStepAndTheUnmounts) {
  // Exit status 24 means that source files vanished during the copy, which is normal on a running
  // system, so it counts as success. Status 23 is a partial copy and does not. When both copies
  // fail, the messages are joined with "; " in the order of the steps, /usr before /etc.
  const std::vector<MendCase> cases = {
      {"usr exit 23",
       {exit_with(23), exit_with(0)},
       "Installation incomplete: Copying /usr failed (exit status: 23)",
       {"[WARN] Copying /usr failed (exit status: 23)"}},
      {"vanished files only", {exit_with(24), exit_with(24)}, std::nullopt, {}},
      {"etc not startable, usr killed",
       {killed_by(9), not_startable()},
       "Installation incomplete: Copying /usr failed (signal: 9 (SIGKILL)); Copying /etc failed "
       "(rsync could not be started: No such file or directory)",
       {"[WARN] Copying /usr failed (signal: 9 (SIGKILL))",
        "[WARN] Copying /etc failed (rsync could not be started: No such file or directory)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    // These answer the /usr and /etc copies; the result queued after them goes to the third rsync
    // call.
    for (const auto& r : c.rsync) f.runner.script("rsync", r);
    // The module copy is not essential: its failure changes nothing.
    f.runner.script_exit("rsync", 12);
    auto sink = f.run();

    // A failed essential copy is remembered and reported at the end; it does not cut the run
    // short.
    EXPECT_THAT(progress_lines(), ElementsAreArray(kProgressLines));
    EXPECT_THAT(f.runner.calls_of("umount"), ::testing::SizeIs(7));
    EXPECT_EQ(f.runner.calls.back().argv, (Argv{"umount", f.target.path()}));
    EXPECT_TRUE(sink->fields.finished);
    EXPECT_EQ(sink->fields.error, c.error);
    if (c.error) {
      // The record stays at the last announced step and never reaches 100 when an essential part
      // failed.
      EXPECT_EQ(sink->fields.percent, 98u);
      EXPECT_EQ(sink->fields.status, "Cleaning up...");
      EXPECT_EQ(logged_lines().back(), "[ERROR] " + *c.error);
    } else {
      expect_completed(*sink);
    }
    for (const auto& w : c.warnings) EXPECT_TRUE(logged(w)) << w;
  }
}

TEST(Pipeline, MissingTemplatesDirectoryStillRunsEveryStepWithAWarningPerTemplate) {
  EngineFixture f;
  f.config.answers.templates_dir = f.templates.path() + "/absent";
  auto sink = f.run();
  EXPECT_THAT(progress_lines(), ElementsAreArray(kProgressLines));
  for (const char* name : {"etc-profile.conf", "etc-fstab.conf", "etc-hostname.conf",
                           "etc-hosts.conf", "etc-locale.conf", "etc-vconsole.conf"}) {
    const std::string warning = "[WARN] Failed to read template " + f.config.answers.templates_dir +
                                "/" + name + ": No such file or directory (os error 2)";
    EXPECT_TRUE(logged(warning)) << warning;
  }
  EXPECT_FALSE(f.target_has("etc/hostname"));
  EXPECT_FALSE(f.target_has("etc/fstab"));
  // Without account files and boot configuration the system cannot be used: not a success.
  EXPECT_TRUE(sink->fields.finished);
  ASSERT_TRUE(sink->fields.error.has_value());
  EXPECT_THAT(*sink->fields.error, ::testing::StartsWith("Installation incomplete: "));
  EXPECT_THAT(f.runner.calls_of("umount"), ::testing::SizeIs(7));
}

TEST(Pipeline, InterruptionSkipsTheRestButStillCleansUp) {
  EngineFixture f;
  // The signal arrives while /usr is being copied.
  f.env.interrupted = [&] { return f.runner.calls_of("rsync").empty() ? 0 : SIGTERM; };
  auto sink = f.run();

  EXPECT_TRUE(sink->fields.finished);
  EXPECT_EQ(sink->fields.error, "Installation interrupted (SIGTERM)");
  EXPECT_EQ(sink->fields.percent, 25u);
  // Three announcements were made, at 5, 10 and 25 percent; the step at 40 never begins.
  EXPECT_THAT(progress_lines(),
              ElementsAreArray(kProgressLines.begin(), kProgressLines.begin() + 3));
  EXPECT_EQ(f.runner.calls_of("rsync").size(), 1u);
  EXPECT_THAT(f.runner.calls_of("grub-install"), IsEmpty());
  EXPECT_FALSE(f.target_has("etc/hostname"));
  EXPECT_THAT(f.runner.calls_of("swapoff"), ElementsAre(Argv{"swapoff", "/dev/sda2"}));
  EXPECT_THAT(f.runner.calls_of("umount"), ::testing::SizeIs(7));
  EXPECT_EQ(f.runner.calls.back().argv, (Argv{"umount", f.target.path()}));
  EXPECT_TRUE(
      logged("[WARN] Installation interrupted (SIGTERM): skipping the remaining steps, "
             "cleaning up"));
  EXPECT_EQ(logged_lines().back(), "[ERROR] Installation interrupted (SIGTERM)");
}

// A signal while step 1 mounts: nothing more is done, and whatever may have been mounted or
// activated by then is released (a mount stopped by the signal may have mounted all the same).
TEST(Pipeline, InterruptionDuringTheMountsReleasesThemAndEndsTheRun) {
  struct Case {
    const char* name;
    const char* program;  // the program during which the signal arrives
    std::size_t nth;      // its nth run
    // T stands for the target's path, which is known only once the fixture exists.
    std::vector<Argv> releases;
  } cases[] = {
      {"root mount", "mount", 1, {{"umount", "T"}}},
      {"EFI mount", "mount", 2, {{"umount", "T/boot/efi"}, {"umount", "T"}}},
      {"swapon",
       "swapon",
       1,
       {{"swapoff", "/dev/sda2"}, {"umount", "T/boot/efi"}, {"umount", "T"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    ::chmod(f.target.path().c_str(), 0755);
    // The comparison is "at least", so the signal stays reported after the nth run instead of
    // showing only once.
    f.env.interrupted = [&] { return f.runner.calls_of(c.program).size() >= c.nth ? SIGINT : 0; };
    // The stopped program fails.
    for (std::size_t i = 1; i < c.nth; ++i) f.runner.script_exit(c.program, 0);
    f.runner.script(c.program, CommandOutput{ExitStatus::signaled(SIGTERM), {}, {}});
    auto sink = f.run();

    EXPECT_TRUE(sink->fields.finished);
    // The program died of SIGTERM but the run names SIGINT, so the text comes from the engine's
    // own interruption and not from the program's status.
    EXPECT_EQ(sink->fields.error, "Installation interrupted (SIGINT)");
    EXPECT_EQ(sink->fields.percent, 5u);
    std::vector<Argv> releases;
    // Filters the full record rather than using calls_of, to keep the order between swapoff and
    // umount.
    for (const auto& call : f.runner.calls)
      if (call.argv[0] == "umount" || call.argv[0] == "swapoff") releases.push_back(call.argv);
    std::vector<Argv> expected = c.releases;
    // "T/boot/efi" loses its first character and becomes the target path plus "/boot/efi";
    // "/dev/sda2" does not start with T and stays.
    for (Argv& argv : expected)
      if (argv[1].starts_with("T")) argv[1] = f.target.path() + argv[1].substr(1);
    EXPECT_EQ(releases, expected);
    EXPECT_THAT(f.runner.calls_of("rsync"), IsEmpty());
    EXPECT_EQ(mode_of(f.target.path()), 0755u);
    EXPECT_EQ(logged_lines().back(), "[ERROR] Installation interrupted (SIGINT)");
  }
}

// Other users of the live system cannot reach the new system's files while the run writes them
// (the new user's uid may well be a live user's too): the mounted root is the installer's alone
// until its own mode comes back right before the last unmount.
TEST(Pipeline, TheMountedRootIsTheInstallersAloneUntilTheLastUnmount) {
  // The mode set below differs from the private 0700, so that a restored mode can be told from one
  // that was never given back.
  EngineFixture f;
  ::chmod(f.target.path().c_str(), 0755);
  std::vector<mode_t> while_copying, at_unmounts;
  f.runner.on("rsync", [&](const Argv&) { while_copying.push_back(mode_of(f.target.path())); });
  f.runner.on("chown", [&](const Argv&) { while_copying.push_back(mode_of(f.target.path())); });
  f.runner.on("umount", [&](const Argv&) { at_unmounts.push_back(mode_of(f.target.path())); });
  auto sink = f.run();
  expect_completed(*sink);
  ASSERT_FALSE(while_copying.empty());
  for (mode_t mode : while_copying) EXPECT_EQ(mode, 0700u);
  ASSERT_EQ(at_unmounts.size(), 7u);
  EXPECT_EQ(at_unmounts.front(), 0700u);
  // The mode has to return before the last umount: afterwards the path names the bare mount point,
  // no longer the new system's root.
  EXPECT_EQ(at_unmounts.back(), 0755u);
  EXPECT_EQ(mode_of(f.target.path()), 0755u);
}

TEST(Pipeline, ProductionPathsAreTheFixedTexts) {
  // Nothing is run here, so an empty configuration is enough; only the joining of paths is
  // checked.
  InstallConfig config;
  EngineEnv env = production_engine_env();
  StepContext ctx{config, env, {}};
  EXPECT_EQ(env.target, "/mnt/target");
  EXPECT_EQ(ctx.live_path("/usr/"), "/usr/");
  // A trailing slash survives the joining, as the rsync arguments depend on it.
  EXPECT_EQ(ctx.target_path("usr/"), "/mnt/target/usr/");
  EXPECT_EQ(ctx.target_path("boot/efi"), "/mnt/target/boot/efi");
  EXPECT_EQ(ctx.live_path("/lib/modules") + "/", "/lib/modules/");
}

}  // namespace
}  // namespace qv::testing
