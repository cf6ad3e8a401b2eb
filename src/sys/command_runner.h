#pragma once
// The one way the installer starts external programs. Programs are named by their bare name (found
// through PATH) or a full path, and arguments are passed one by one, never through a shell.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/exit_status.h"

namespace qv {

struct CommandOutput {
  ExitStatus status;
  std::string out;  // captured standard output bytes
  std::string err;  // captured standard error bytes
};

// Why a program produced no exit status. A start failure (missing or not executable program) is
// distinct from a non-zero exit, which is data for the caller to judge.
struct RunError {
  enum class Kind { Start, Wait };
  Kind kind = Kind::Start;
  std::string message;  // the system's description, e.g. "No such file or directory"
};

// Takes a program's standard output a piece at a time, in the order it was written.
using OutputSink = std::function<void(std::string_view piece)>;

// A program that start_output started: calling it waits for the program to end and gives what
// run_output would have given. Call it once.
using PendingOutput = std::function<std::expected<CommandOutput, RunError>()>;

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Standard input empty; standard output and error passed on to the installer's standard error
  // as they come, a line at a time, each as "program: line" with its control characters escaped.
  // Nothing is kept.
  virtual std::expected<ExitStatus, RunError> run_status(const std::vector<std::string>& argv) = 0;
  // Standard output and error captured completely. Standard input is the given text followed by
  // end of input, or end of input at once when there is none.
  virtual std::expected<CommandOutput, RunError> run_output(
      const std::vector<std::string>& argv,
      const std::optional<std::string>& input = std::nullopt) = 0;
  // As run_output, but standard output goes to sink as it arrives, in pieces of any size, and is
  // not kept (the result's out is empty): for output too large to hold, such as an unpacked
  // archive. Standard error is captured completely.
  virtual std::expected<CommandOutput, RunError> run_output_to(
      const std::vector<std::string>& argv, const OutputSink& sink,
      const std::optional<std::string>& input = std::nullopt) = 0;
  // As run_output without input, but returns once the program has started, so the caller can do
  // other work while it runs and collect its answer when needed. A start failure comes back from
  // the call of the result. This default runs the program to its end before returning.
  virtual PendingOutput start_output(const std::vector<std::string>& argv);
};

// True when the program started and exited normally with code 0.
bool succeeded(const std::expected<ExitStatus, RunError>& result);
bool succeeded(const std::expected<CommandOutput, RunError>& result);

}  // namespace qv
