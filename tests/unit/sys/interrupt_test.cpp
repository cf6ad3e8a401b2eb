// The real runner under an interruption: the running program is stopped, no other starts, and a
// shielded clean-up still runs. Also: a child does not die on a standard stream whose reader has
// gone.
#include "sys/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
