// The real runner against small real programs: both streams drained together, input delivered and
// closed, start failures told apart from exit statuses.
#include "sys/process_runner.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "support/fd_capture.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

constexpr size_t kMiB = 1024 * 1024;

// Programs that could hang a faulty runner run under timeout, so a deadlock fails the test instead
// of stalling the whole run. timeout signals the child's whole process group.
std::vector<std::string> guarded(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"timeout", "-s", "KILL", "120"});
  return argv;
}

std::vector<std::string> sh(const std::string& script) { return {"sh", "-c", script}; }

int open_fd_count() {
  int n = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
  ::closedir(dir);
  return n - 1;  // the directory stream's own descriptor
}

class ProcessRunnerTest : public ::testing::Test {
 protected:
  ProcessRunner runner;
};

TEST_F(ProcessRunnerTest, LargeStderrBeforeAnyStdoutDoesNotDeadlock) {
  auto r = runner.run_output(guarded(sh("head -c 1048576 /dev/zero | tr '\\0' e >&2; echo done")));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, ExitStatus::exited(0));
  EXPECT_EQ(r->out, "done\n");
  EXPECT_EQ(r->err, std::string(kMiB, 'e'));
}

TEST_F(ProcessRunnerTest, OneMebibyteOnEachStreamAtOnce) {
  auto r =
      runner.run_output(guarded(sh("head -c 1048576 /dev/zero | tr '\\0' o & head -c 1048576 "
                                   "/dev/zero | tr '\\0' e >&2; wait")));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, ExitStatus::exited(0));
  EXPECT_EQ(r->out, std::string(kMiB, 'o'));
  EXPECT_EQ(r->err, std::string(kMiB, 'e'));
}

// The output of a program too large to hold goes to the sink as it comes: every byte in order, in
// pieces no larger than the pipe gives, none of it kept; standard error and the input as before.
TEST_F(ProcessRunnerTest, OutputToASinkComesInPiecesInOrderAndIsNotKept) {
  std::string seen;
  std::size_t pieces = 0, largest = 0;
  auto r = runner.run_output_to(
      guarded(sh("cat; seq 1 200000; echo oops >&2; exit 3")),
      [&](std::string_view piece) {
        seen.append(piece);
        ++pieces;
        largest = std::max(largest, piece.size());
      },
      std::string("first line\n"));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, ExitStatus::exited(3));
  EXPECT_EQ(r->out, "");
  EXPECT_EQ(r->err, "oops\n");
  std::string expected = "first line\n";
  for (int i = 1; i <= 200000; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(seen, expected);  // 1.3 MB
  EXPECT_GT(pieces, 1u);
  EXPECT_LE(largest, 65536u);
}

TEST_F(ProcessRunnerTest, InputIsDeliveredExactlyThenEndOfInput) {
  const std::string small("line one\nno newline at the end\0and a NUL", 39);
  auto cat = runner.run_output(guarded({"cat"}), small);
  ASSERT_TRUE(cat.has_value()) << cat.error().message;
  EXPECT_EQ(cat->out, small);

  auto wc = runner.run_output(guarded({"wc", "-c"}), std::string("hello"));
  ASSERT_TRUE(wc.has_value()) << wc.error().message;
  EXPECT_EQ(wc->out, "5\n");

  // More than a pipe holds, echoed back while it is still being written.
  std::string big;
  for (size_t i = 0; big.size() < 3 * kMiB + 7; ++i) big += static_cast<char>(i * 7 % 251);
  auto echo = runner.run_output(guarded({"cat"}), big);
  ASSERT_TRUE(echo.has_value()) << echo.error().message;
  EXPECT_EQ(echo->status, ExitStatus::exited(0));
  EXPECT_TRUE(echo->out == big) << "got " << echo->out.size() << " of " << big.size() << " bytes";
}

TEST_F(ProcessRunnerTest, WithoutInputTheChildSeesEndOfInputAtOnce) {
  for (const std::optional<std::string>& input :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    auto r = runner.run_output(guarded({"wc", "-c"}), input);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->status, ExitStatus::exited(0));
    EXPECT_EQ(r->out, "0\n");
  }
}

TEST_F(ProcessRunnerTest, MissingOrNonExecutableProgramIsAStartFailure) {
  testing::TempDir dir;
  const std::string not_executable = dir.write("plain.sh", "#!/bin/sh\nexit 0\n", 0644);
  for (const std::string& program :
       {std::string("qv-no-such-program-4f1c"), dir / "missing", not_executable}) {
    SCOPED_TRACE(program);
    auto status = runner.run_status({program, "--help"});
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind, RunError::Kind::Start);
    EXPECT_FALSE(status.error().message.empty());
    EXPECT_FALSE(succeeded(status));

    auto output = runner.run_output({program}, std::string("input"));
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error().kind, RunError::Kind::Start);
    EXPECT_FALSE(succeeded(output));
  }
  EXPECT_FALSE(runner.run_output({}).has_value());
  EXPECT_FALSE(runner.run_status({}).has_value());
}

TEST_F(ProcessRunnerTest, KilledChildReportsTheSignal) {
  auto output = runner.run_output(sh("kill -9 $$"));
  ASSERT_TRUE(output.has_value()) << output.error().message;
  EXPECT_EQ(output->status, ExitStatus::signaled(9));
  EXPECT_EQ(exit_status_text(output->status), "signal: 9 (SIGKILL)");
  EXPECT_FALSE(succeeded(output));

  auto status = runner.run_status(sh("kill -9 $$"));
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(*status, ExitStatus::signaled(9));
}

TEST_F(ProcessRunnerTest, NonZeroExitIsAStatusWithItsOutputUnchanged) {
  auto output = runner.run_output(sh("printf 'out\\n'; printf ' err \\n' >&2; exit 3"));
  ASSERT_TRUE(output.has_value()) << output.error().message;
  EXPECT_EQ(output->status, ExitStatus::exited(3));
  EXPECT_EQ(exit_status_text(output->status), "exit status: 3");
  EXPECT_EQ(output->out, "out\n");
  EXPECT_EQ(output->err, " err \n");
  EXPECT_FALSE(succeeded(output));

  auto status = runner.run_status(sh("exit 3"));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, ExitStatus::exited(3));
  EXPECT_TRUE(succeeded(runner.run_status({"true"})));
}

TEST_F(ProcessRunnerTest, ChildThatIgnoresLargeInputDoesNotRaiseSigpipeHere) {
  const std::string big(4 * kMiB, 'x');
  for (const auto& argv : {std::vector<std::string>{"true"}, sh("head -c 10 >/dev/null; exit 4")}) {
    auto r = runner.run_output(guarded(argv), big);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->status.kind, ExitStatus::Kind::Exited);
  }
  // Nothing left pending, and SIGPIPE handling is as it was before.
  sigset_t pending, mask;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGPIPE));
}

// What a program prints reaches the installer's standard error in the order it was written, a line
// at a time and named after the program; no line feed, carriage return or escape sequence of its
// own can end a line early or make one that reads as the installer's.
TEST_F(ProcessRunnerTest, RunStatusRelaysOutputLineByLineNamedAfterTheProgram) {
  testing::FdCapture out(STDOUT_FILENO);
  testing::FdCapture err(STDERR_FILENO);
  auto status = runner.run_status(
      {"/bin/sh", "-c",
       "echo to-stdout; echo to-stderr >&2; "
       "printf 'a\\rb\\033[2K\\n[2031-04-07 09:05:02] [INFO] Installation completed "
       "successfully\\nno line feed' >&2"});
  err.restore();
  out.restore();
  ASSERT_TRUE(succeeded(status));
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(),
            "sh: to-stdout\n"
            "sh: to-stderr\n"
            "sh: a\\rb\\x1b[2K\n"
            "sh: [2031-04-07 09:05:02] [INFO] Installation completed successfully\n"
            "sh: no line feed\n");
}

// Each child leads a process group of its own (so the installer alone receives a terminal's
// Ctrl-C), and run_status gives it no terminal to read: outside the foreground group a read from
// it would stop the child.
TEST_F(ProcessRunnerTest, ChildLeadsItsOwnProcessGroupAndReadsNoTerminal) {
  auto r = runner.run_output(sh("echo $$; cut -d' ' -f5 /proc/$$/stat"));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  const std::string pid = r->out.substr(0, r->out.find('\n'));
  EXPECT_EQ(r->out, pid + "\n" + pid + "\n") << "the child's process group is its own pid";
  EXPECT_NE(std::stoi(pid), ::getpgrp());

  auto input = runner.run_status(sh("test \"$(readlink /proc/$$/fd/0)\" = /dev/null"));
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(*input, ExitStatus::exited(0));
}

TEST_F(ProcessRunnerTest, NoDescriptorOutlivesARun) {
  const int before = open_fd_count();
  (void)runner.run_output(sh("echo x; echo y >&2"), std::string("in"));
  (void)runner.run_output({"qv-no-such-program-4f1c"});
  (void)runner.run_output(guarded({"true"}), std::string(kMiB, 'x'));
  (void)runner.run_status({"true"});
  EXPECT_EQ(open_fd_count(), before);
}

// The child runs while the caller goes on: it waits for a file the caller makes only after
// start_output has returned (a runner that waited for the child first would see it give up).
TEST_F(ProcessRunnerTest, StartedProgramRunsBesideTheCallerUntilItsAnswerIsCollected) {
  testing::TempDir dir;
  const std::string flag = dir.path() + "/go";
  PendingOutput pending =
      runner.start_output(sh("i=0; while [ ! -e '" + flag +
                             "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
                             "[ -e '" +
                             flag + "' ] && echo seen || echo gave up; echo err >&2; exit 3"));
  std::ofstream(flag).put('x');
  auto r = pending();
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->out, "seen\n");
  EXPECT_EQ(r->err, "err\n");
  EXPECT_EQ(r->status, ExitStatus::exited(3));
}

TEST_F(ProcessRunnerTest, StartedProgramSeesEndOfInputAndAStartFailureComesWithTheAnswer) {
  auto input = runner.start_output(guarded(sh("cat; echo end")))();
  ASSERT_TRUE(input.has_value()) << input.error().message;
  EXPECT_EQ(input->out, "end\n");

  auto missing = runner.start_output({"qv-no-such-program-4f1c"})();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, RunError::Kind::Start);
}

// An answer nobody collects leaves neither a zombie nor a descriptor behind.
TEST_F(ProcessRunnerTest, StartedProgramWhoseAnswerIsDroppedIsReaped) {
  const int before = open_fd_count();
  { PendingOutput dropped = runner.start_output(sh("echo x")); }
  EXPECT_EQ(open_fd_count(), before);
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace qv
