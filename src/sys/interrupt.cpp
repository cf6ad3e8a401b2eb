#include "sys/interrupt.h"

#include <signal.h>
#include <string.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

namespace qv {
namespace {

// Lock-free atomics: the handler may run on any thread, between any two instructions.
std::atomic<int> g_signal{0};
std::atomic<pid_t> g_child{0};
std::atomic<int> g_shields{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

void stop_child() {
  if (g_shields.load() > 0) return;
  // The child leads its own process group: the whole group goes, so no program of a pipeline
  // (the initramfs archive's gzip) goes on writing once the shell has stopped.
  const pid_t pid = g_child.load();
  if (pid > 0) ::kill(-pid, SIGTERM);
}

void record(int signal) {
  int none = 0;
  g_signal.compare_exchange_strong(none, signal);
  stop_child();
}

extern "C" void on_interrupt(int signal) {
  const int saved_errno = errno;
  record(signal);
  errno = saved_errno;
}

}  // namespace

void catch_interrupts() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep the log's writes and the runner's waits whole; the wait for a stopped
  // child returns when it ends.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void release_interrupts() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
}

int interrupt_signal() { return g_signal.load(); }

void request_interrupt(int signal) { record(signal); }

std::string interrupted_text(int signal) {
  const char* abbrev = sigabbrev_np(signal);
  if (abbrev == nullptr) return fmt::format("Installation interrupted (signal {})", signal);
  return fmt::format("Installation interrupted (SIG{})", abbrev);
}

bool may_start_program() { return g_signal.load() == 0 || g_shields.load() > 0; }

void set_running_child(pid_t pid) {
  g_child.store(pid);
  // A signal that came while the child was being started found no child to stop.
  if (pid > 0 && g_signal.load() != 0) stop_child();
}

InterruptShield::InterruptShield() { g_shields.fetch_add(1); }
InterruptShield::~InterruptShield() { g_shields.fetch_sub(1); }

void reset_interrupt_for_tests() { g_signal.store(0); }

}  // namespace qv
