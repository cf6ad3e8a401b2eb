#pragma once
// The unattended installation: options, catalogue, disk, summary, partitioning and the whole
// engine on the calling thread, turned into an exit status (0 or 1).
#include <functional>
#include <string>
#include <vector>

#include "install/engine.h"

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

// Takes the whole argument list, program name included; returns 0 after a successful installation
// and 1 after any failure.
int run_unattended(const std::vector<std::string>& args,
                   const UnattendedEnv& env = production_unattended_env());

}  // namespace qv
