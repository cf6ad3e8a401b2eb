#pragma once
// How a child process ended, and its words for a person reading a failure.
#include <string>

namespace qv {

// How a child ended: a normal exit with a code, or death by a signal.
struct ExitStatus {
  enum class Kind { Exited, Signaled };
  Kind kind = Kind::Exited;
  int value = 0;  // exit code or signal number

  static ExitStatus exited(int code) { return {Kind::Exited, code}; }
  static ExitStatus signaled(int sig) { return {Kind::Signaled, sig}; }
  // Only a normal exit with code 0 is success.
  bool success() const { return kind == Kind::Exited && value == 0; }
  bool operator==(const ExitStatus&) const = default;
};

// "exit status: 1" or "signal: 9 (SIGKILL)".
std::string exit_status_text(const ExitStatus& status);

}  // namespace qv
