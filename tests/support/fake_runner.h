#pragma once
// A recording stand-in for the command runner: every call's argv and input are kept in order, and
// results are replayed per program name (argv[0]); a program without a scripted result succeeds
// with empty output. run_output_to hands the scripted standard output to its sink in pieces of
// `output_piece` bytes (the whole at once by default).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sys/command_runner.h"

namespace qv::testing {

struct RecordedCall {
  std::vector<std::string> argv;
  std::optional<std::string> input;
  bool captured = false;  // run_output rather than run_status
};

class FakeRunner : public CommandRunner {
 public:
  using Result = std::expected<CommandOutput, RunError>;

  // Queues one result for the next call of `program`; once the queue is empty the default stands.
  void script(const std::string& program, Result result) {
    queued_[program].push_back(std::move(result));
  }
  void script_output(const std::string& program, std::string out, int code = 0,
                     std::string err = {}) {
    script(program, CommandOutput{ExitStatus::exited(code), std::move(out), std::move(err)});
  }
  void script_exit(const std::string& program, int code) { script_output(program, {}, code); }
  void script_missing(const std::string& program) {
    script(program, std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"}));
  }
  // Every later call of `program` gives this result.
  void always(const std::string& program, Result result) { always_[program] = std::move(result); }
  void always_missing(const std::string& program) {
    always(program, std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"}));
  }

  std::expected<ExitStatus, RunError> run_status(const std::vector<std::string>& argv) override {
    calls.push_back({argv, std::nullopt, false});
    Result r = next(argv);
    if (!r) return std::unexpected(r.error());
    return r->status;
  }

  std::expected<CommandOutput, RunError> run_output(
      const std::vector<std::string>& argv, const std::optional<std::string>& input) override {
    calls.push_back({argv, input, true});
    return next(argv);
  }

  std::expected<CommandOutput, RunError> run_output_to(
      const std::vector<std::string>& argv, const OutputSink& sink,
      const std::optional<std::string>& input) override {
    calls.push_back({argv, input, true});
    Result r = next(argv);
    if (!r) return r;
    for (std::string_view out = r->out; !out.empty();) {
      const std::size_t n = std::min(out.size(), output_piece);
      sink(out.substr(0, n));
      out.remove_prefix(n);
    }
    r->out.clear();
    return r;
  }

  // The argv of every call of `program`, in order.
  std::vector<std::vector<std::string>> calls_of(const std::string& program) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : calls)
      if (!c.argv.empty() && c.argv[0] == program) out.push_back(c.argv);
    return out;
  }

  std::vector<RecordedCall> calls;
  std::size_t output_piece = SIZE_MAX;

 private:
  Result next(const std::vector<std::string>& argv) {
    const std::string program = argv.empty() ? std::string() : argv[0];
    if (auto it = queued_.find(program); it != queued_.end() && !it->second.empty()) {
      Result r = std::move(it->second.front());
      it->second.pop_front();
      return r;
    }
    if (auto it = always_.find(program); it != always_.end()) return it->second;
    return CommandOutput{ExitStatus::exited(0), {}, {}};
  }

  std::map<std::string, std::deque<Result>> queued_;
  std::map<std::string, Result> always_;
};

}  // namespace qv::testing
