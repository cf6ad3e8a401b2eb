#pragma once
// The real command runner: posix_spawnp, close-on-exec pipes, both output streams drained together.
// Every child leads a process group of its own (see sys/interrupt.h); run_status gives it
// /dev/null as standard input and relays its output (see CommandRunner).
#include "sys/command_runner.h"

namespace qv {

class ProcessRunner final : public CommandRunner {
 public:
  std::expected<ExitStatus, RunError> run_status(const std::vector<std::string>& argv) override;
  std::expected<CommandOutput, RunError> run_output(
      const std::vector<std::string>& argv,
      const std::optional<std::string>& input = std::nullopt) override;
  std::expected<CommandOutput, RunError> run_output_to(
      const std::vector<std::string>& argv, const OutputSink& sink,
      const std::optional<std::string>& input = std::nullopt) override;
  // The child runs beside the caller until the result is called; should the result never be
  // called, dropping it closes the pipes and reaps the child. Meant for the wizard's start, before
  // interrupts are caught: an interrupt stops only the child started last.
  PendingOutput start_output(const std::vector<std::string>& argv) override;
};

}  // namespace qv
