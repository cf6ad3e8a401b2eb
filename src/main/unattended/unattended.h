#pragma once
// The unattended installation: options, catalogue, disk, summary, partitioning and the whole
// engine on the calling thread, turned into an exit status (0 or 1).
#include <expected>
#include <functional>
#include <string>

#include "install/engine.h"
#include "main/command_line/command_line.h"

namespace qv {

struct UnattendedEnv {
  EngineEnv engine;                         // the machine, the live root and the target
  std::function<unsigned()> effective_uid;  // geteuid in production
  std::string default_password;             // the build's default password setting
  std::string data_dir;                     // packages.yaml and templates/ (the build's setting)
  // Called just before partitioning: from then on SIGINT, SIGTERM and SIGHUP end the run through
  // the engine's clean-up (catch_interrupts in production); before it they end it at once.
  std::function<void()> arm_interrupts = [] {};
};
UnattendedEnv production_unattended_env();

// Takes the command line as parse_command_line read it (a refusal is reported once the run has
// started and root is checked); returns 0 after a successful installation and 1 after any failure.
int run_unattended(const std::expected<CommandLine, std::string>& line,
                   const UnattendedEnv& env = production_unattended_env());

}  // namespace qv
