/*
 * Words a child's end for display and judges success; a program that never started, or could not
 * be waited for, counts as failed.
 */
#include "sys/exit_status.h"

#include <signal.h>
#include <string.h>

#include <fmt/format.h>

#include "sys/command_runner.h"

namespace qv {

std::string exit_status_text(const ExitStatus& status) {
  if (status.kind == ExitStatus::Kind::Exited) return fmt::format("exit status: {}", status.value);
  const char* abbrev = sigabbrev_np(status.value);
  // A number without a known abbreviation is shown alone, as "signal: N".
  if (abbrev == nullptr) return fmt::format("signal: {}", status.value);
  return fmt::format("signal: {} (SIG{})", status.value, abbrev);
}

bool succeeded(const std::expected<ExitStatus, RunError>& result) {
  return result.has_value() && result->success();
}

bool succeeded(const std::expected<CommandOutput, RunError>& result) {
  return result.has_value() && result->status.success();
}

}  // namespace qv
