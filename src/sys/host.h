#pragma once
// What an operation needs from the machine it runs on: the command runner, the root that the live
// system's fixed paths (/sys, /proc, /usr, /etc, /boot, /dev/urandom...) are joined from, and a
// way to pause. Production uses the real runner, "/" and a real sleep; tests substitute all three.
#include <chrono>
#include <functional>
#include <string>

#include "sys/command_runner.h"

namespace qv {

struct Host {
  CommandRunner* commands = nullptr;
  std::string root = "/";
  std::function<void(std::chrono::milliseconds)> sleep;

  CommandRunner& runner() const { return *commands; }
  // The live system's path for an absolute path such as "/sys/block".
  std::string path(std::string_view absolute) const;
};

// The running machine: a process runner, "/" and std::this_thread::sleep_for.
const Host& production_host();

}  // namespace qv
