#include "sys/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "sys/errno_text.h"
#include "sys/fd.h"
#include "sys/file_ops.h"
#include "sys/interrupt.h"
#include "sys/text.h"

extern char** environ;

namespace qv {
namespace {

struct Pipe {
  Fd read, write;
};

std::expected<Pipe, RunError> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return std::unexpected(RunError{RunError::Kind::Start, errno_words(errno)});
  Pipe p;
  p.read = Fd(fds[0]);
  p.write = Fd(fds[1]);
  return p;
}

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Children start with default signal handling and an empty mask, whatever the installer changed,
// each in a process group of its own: a terminal's Ctrl-C reaches the installer alone, which stops
// the child itself (the whole group, a pipeline's every program) or, while it cleans up, lets it
// finish.
class SpawnAttr {
 public:
  SpawnAttr() {
    posix_spawnattr_init(&attr_);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

std::expected<pid_t, RunError> spawn(const std::vector<std::string>& argv,
                                     const posix_spawn_file_actions_t* actions) {
  if (argv.empty()) return std::unexpected(RunError{RunError::Kind::Start, errno_words(EINVAL)});
  // After SIGINT/SIGTERM/SIGHUP only the clean-up's programs run.
  if (!may_start_program())
    return std::unexpected(RunError{RunError::Kind::Start, "the installation was interrupted"});
  SpawnAttr attr;
  auto args = c_argv(argv);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], actions, attr.get(), args.data(), environ);
  if (rc != 0) return std::unexpected(RunError{RunError::Kind::Start, errno_words(rc)});
  set_running_child(pid);
  return pid;
}

std::expected<ExitStatus, RunError> wait_child(pid_t pid) {
  int status = 0;
  int rc;
  while ((rc = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  const int wait_errno = errno;
  set_running_child(0);
  if (rc < 0) return std::unexpected(RunError{RunError::Kind::Wait, errno_words(wait_errno)});
  if (WIFSIGNALED(status)) return ExitStatus::signaled(WTERMSIG(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

// Writing to a child that closed its input must not kill the installer with SIGPIPE: the signal
// is blocked on this thread while writing and a pending one is consumed afterwards.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    if (raised_) {
      timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void note_epipe() { raised_ = true; }

 private:
  sigset_t pipe_, old_;
  bool raised_ = false;
};

// Feeds the input and drains both outputs as data arrives, so a child that fills either pipe
// while the other is idle cannot block.
void pump(Fd& in, std::string_view input, Fd& out, Fd& err, const OutputSink& on_out,
          std::string& err_buf) {
  SigpipeGuard guard;
  if (in.get() >= 0) {
    if (input.empty())
      in.reset();
    else
      ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);
  }
  char buf[65536];
  while (out.get() >= 0 || err.get() >= 0 || in.get() >= 0) {
    pollfd fds[3];
    Fd* owners[3];
    nfds_t n = 0;
    if (out.get() >= 0) fds[n] = {out.get(), POLLIN, 0}, owners[n++] = &out;
    if (err.get() >= 0) fds[n] = {err.get(), POLLIN, 0}, owners[n++] = &err;
    if (in.get() >= 0) fds[n] = {in.get(), POLLOUT, 0}, owners[n++] = &in;
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      Fd& fd = *owners[i];
      if (&fd == &in) {
        ssize_t w = ::write(fd.get(), input.data(), input.size());
        if (w > 0) input.remove_prefix(static_cast<size_t>(w));
        if (w < 0 && errno == EPIPE) guard.note_epipe();
        if (input.empty() || (w < 0 && errno != EAGAIN && errno != EINTR)) fd.reset();
        continue;
      }
      ssize_t r = ::read(fd.get(), buf, sizeof buf);
      if (r > 0 && &fd == &out)
        on_out(std::string_view(buf, static_cast<size_t>(r)));
      else if (r > 0)
        err_buf.append(buf, static_cast<size_t>(r));
      else if (r == 0 || (errno != EINTR && errno != EAGAIN))
        fd.reset();
    }
  }
}

// A child's output, passed on to the installer's standard error a line at a time as
// "program: line", its control characters escaped: whatever a program prints (a file name with a
// line feed, a carriage return, a line made to look like the installer's) stays one line that
// names the program.
class LineRelay {
 public:
  explicit LineRelay(std::string_view program) : program_(program) {}
  void feed(std::string_view bytes) {
    pending_ += bytes;
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      emit(std::string_view(pending_).substr(0, end));
      pending_.erase(0, end + 1);
    }
    // A program that never ends its line is passed on in pieces rather than held in memory.
    if (pending_.size() >= kLongestLine) {
      emit(pending_);
      pending_.clear();
    }
  }
  void finish() {
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kLongestLine = 64 * 1024;
  void emit(std::string_view line) {
    // One write per line, failures ignored: the installer's own stream may have gone.
    (void)write_all(STDERR_FILENO, program_ + ": " + escape_controls(line) + "\n");
  }
  std::string program_;
  std::string pending_;
};

std::string_view program_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A child started with a pipe on each of its three standard streams; ours are the other ends.
struct PipedChild {
  pid_t pid = -1;
  Fd in, out, err;
  PipedChild() = default;
  PipedChild(PipedChild&& other) noexcept
      : pid(std::exchange(other.pid, -1)),
        in(std::move(other.in)),
        out(std::move(other.out)),
        err(std::move(other.err)) {}
  PipedChild& operator=(PipedChild&&) = delete;
  // One never finished is reaped rather than left a zombie: without its pipes it ends soon.
  ~PipedChild() {
    if (pid < 0) return;
    in.reset();
    out.reset();
    err.reset();
    (void)wait_child(pid);
  }
};

std::expected<PipedChild, RunError> start_piped(const std::vector<std::string>& argv) {
  auto in = make_pipe();
  if (!in) return std::unexpected(in.error());
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in->read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
  auto pid = spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (!pid) return std::unexpected(pid.error());

  // The child holds its own copies now; ours must go so that end of file can be seen.
  PipedChild child;
  child.pid = *pid;
  child.in = std::move(in->write);
  child.out = std::move(out->read);
  child.err = std::move(err->read);
  return child;
}

// Feeds the input, drains both outputs until they end and waits for the child.
std::expected<CommandOutput, RunError> finish_piped(PipedChild& child, std::string_view input,
                                                    const OutputSink& sink) {
  CommandOutput result;
  pump(child.in, input, child.out, child.err, sink, result.err);
  auto status = wait_child(std::exchange(child.pid, -1));
  if (!status) return std::unexpected(status.error());
  result.status = *status;
  return result;
}

}  // namespace

std::expected<ExitStatus, RunError> ProcessRunner::run_status(
    const std::vector<std::string>& argv) {
  auto output = make_pipe();
  if (!output) return std::unexpected(output.error());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Outside the terminal's foreground group a read from it would stop the child (SIGTTIN) and the
  // installer with it; none of the programs reads its input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Both streams into one pipe, so their lines keep the order the program wrote them in. Never the
  // installer's own streams: a dead one would kill the child with SIGPIPE (grub-install announces
  // itself on standard error), a terminal would take whatever bytes it sent.
  posix_spawn_file_actions_adddup2(&actions, output->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output->write.get(), STDERR_FILENO);
  auto pid = spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (!pid) return std::unexpected(pid.error());
  output->write.reset();

  {
    SigpipeGuard guard;  // the relay writes to a standard error whose reader may have gone
    LineRelay relay(program_name(argv[0]));
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(output->read.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      relay.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    relay.finish();
    guard.note_epipe();  // a SIGPIPE a relayed line raised is consumed, not left pending
  }
  return wait_child(*pid);
}

std::expected<CommandOutput, RunError> ProcessRunner::run_output(
    const std::vector<std::string>& argv, const std::optional<std::string>& input) {
  std::string out;
  auto result = run_output_to(
      argv, [&out](std::string_view piece) { out.append(piece); }, input);
  if (result) result->out = std::move(out);
  return result;
}

std::expected<CommandOutput, RunError> ProcessRunner::run_output_to(
    const std::vector<std::string>& argv, const OutputSink& sink,
    const std::optional<std::string>& input) {
  auto child = start_piped(argv);
  if (!child) return std::unexpected(child.error());
  return finish_piped(*child, input ? std::string_view(*input) : std::string_view(), sink);
}

PendingOutput ProcessRunner::start_output(const std::vector<std::string>& argv) {
  auto child = std::make_shared<std::expected<PipedChild, RunError>>(start_piped(argv));
  if (*child) (*child)->in.reset();  // no input: end of input at once
  return [child]() -> std::expected<CommandOutput, RunError> {
    if (!*child) return std::unexpected(child->error());
    std::string out;
    auto result = finish_piped(**child, {}, [&out](std::string_view piece) { out.append(piece); });
    if (result) result->out = std::move(out);
    return result;
  };
}

}  // namespace qv
