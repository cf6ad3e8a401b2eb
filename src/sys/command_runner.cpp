/*
 * Stores run_output's finished result, errors included, in a callable that returns copies.
 */
#include "sys/command_runner.h"

namespace qv {

PendingOutput CommandRunner::start_output(const std::vector<std::string>& argv) {
  auto result = run_output(argv);
  return [result = std::move(result)] { return result; };
}

}  // namespace qv
