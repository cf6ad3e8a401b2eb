// The real runner under an interruption: the running program is stopped, no other starts, and a
// shielded clean-up still runs. Also: a child does not die on a standard stream whose reader has
// gone.
#include "sys/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "sys/process_runner.h"

namespace qv {
namespace {

class InterruptTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_interrupt_for_tests(); }
  ProcessRunner runner;
};

TEST_F(InterruptTest, StopsTheRunningProgramAndRefusesTheNext) {
  testing::TempDir dir;
  const std::string started = dir / "started";
  std::thread interrupter([&] {
    struct stat st;
    while (::stat(started.c_str(), &st) != 0) std::this_thread::yield();
    request_interrupt(SIGTERM);
  });
  // Without the interruption this would run for two minutes.
  auto stopped = runner.run_status({"sh", "-c", "touch " + started + "; exec sleep 120"});
  interrupter.join();
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(*stopped, ExitStatus::signaled(SIGTERM));
  EXPECT_EQ(interrupt_signal(), SIGTERM);
  EXPECT_EQ(interrupted_text(interrupt_signal()), "Installation interrupted (SIGTERM)");

  auto refused = runner.run_output({"true"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, RunError::Kind::Start);
  EXPECT_EQ(refused.error().message, "the installation was interrupted");

  InterruptShield shield;
  EXPECT_TRUE(succeeded(runner.run_status({"true"})));
  // A second signal during the clean-up leaves its programs alone.
  request_interrupt(SIGINT);
  EXPECT_TRUE(succeeded(runner.run_output({"sh", "-c", "sleep 0.2"})));
  EXPECT_EQ(interrupt_signal(), SIGTERM);
}

// The state letter of /proc/PID/stat ('Z' for a zombie), or 'X' once the process is gone.
char process_state(pid_t pid) {
  const std::string stat = testing::slurp("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? 'X' : stat[paren + 2];
}

// The archive of the initramfs is a pipeline under sh: stopping the shell alone would leave its
// other programs writing into the target through the unmounts.
TEST_F(InterruptTest, StopsEveryProgramOfARunningPipeline) {
  testing::TempDir dir;
  const std::string pid_file = dir / "pid";
  std::thread interrupter([&] {
    while (testing::slurp(pid_file).empty()) std::this_thread::yield();
    request_interrupt(SIGINT);
  });
  auto stopped = runner.run_status({"sh", "-c",
                                    "sleep 120 & echo $! > " + pid_file + ".new; mv " + pid_file +
                                        ".new " + pid_file + "; wait"});
  interrupter.join();
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(*stopped, ExitStatus::signaled(SIGTERM));

  const pid_t sleeper = std::stoi(testing::slurp(pid_file));
  // The signal is sent to the whole group at once; the sleeper only has to be scheduled to die.
  for (int i = 0; i < 500 && process_state(sleeper) != 'Z' && process_state(sleeper) != 'X'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const char state = process_state(sleeper);
  if (state != 'Z' && state != 'X') ::kill(sleeper, SIGKILL);
  EXPECT_TRUE(state == 'Z' || state == 'X') << "the pipeline's sleep is still running: " << state;
}

// A terminal's Ctrl-C goes to its foreground process group. The installer catches it; its child,
// in a group of its own, is not hit, so the clean-up's umount finishes however often the user
// presses it. Run in a process of its own that leads its own group, like an installer started
// from a shell, so that the signal reaches nothing else.
TEST(ProcessGroups, ATerminalsCtrlCReachesTheInstallerAloneNotTheCleanUpsPrograms) {
  const pid_t installer = ::fork();
  ASSERT_GE(installer, 0);
  if (installer == 0) {
    ::setpgid(0, 0);
    catch_interrupts();
    ProcessRunner runner;
    InterruptShield shield;
    // Like the terminal: SIGINT to the installer's whole group, twice, while the program runs.
    auto result = runner.run_status({"sh", "-c",
                                     "kill -INT -" + std::to_string(::getpgrp()) +
                                         "; sleep 0.1; kill -INT -" + std::to_string(::getpgrp()) +
                                         "; sleep 0.1; exit 7"});
    const bool finished = result && *result == ExitStatus::exited(7);
    ::_exit(finished && interrupt_signal() == SIGINT ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(installer, &status, 0), installer);
  ASSERT_TRUE(WIFEXITED(status)) << "the installer died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the program did not finish, or the signal was not caught";
}

TEST(BrokenStreams, ChildWritesToAStandardErrorWithoutReader) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(fds[1], STDERR_FILENO);
  ::close(fds[1]);
  ProcessRunner runner;
  auto result = runner.run_status({"sh", "-c", "echo 'Installing for i386-pc platform.' >&2"});
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, ExitStatus::exited(0));
}

}  // namespace
}  // namespace qv
