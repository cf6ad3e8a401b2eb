#pragma once
// What an operation needs from the machine it runs on: the command runner, the root that the live
// system's fixed paths (/sys, /proc, /usr, /etc, /boot, /dev/urandom...) are joined from, a way to
// pause and a way to ask the kernel whether a disk is free. Production uses the real runner, "/",
// a real sleep and a real exclusive open; tests substitute each.
#include <chrono>
#include <functional>
#include <string>

#include "sys/command_runner.h"

namespace qv {

// open(O_RDONLY | O_EXCL | O_CLOEXEC) then close: 0, or the errno of the open.
int exclusive_open_error(const std::string& device);

struct Host {
  CommandRunner* commands = nullptr;
  std::string root = "/";
  std::function<void(std::chrono::milliseconds)> sleep;
  // Opens a block device exclusively and closes it at once: 0 when it could, else the errno (EBUSY
  // while a file system, swap, LVM, RAID or an open encrypted volume holds it or a partition).
  std::function<int(const std::string& device)> try_exclusive_open = exclusive_open_error;

  CommandRunner& runner() const { return *commands; }
  // The live system's path for an absolute path such as "/sys/block".
  std::string path(std::string_view absolute) const;
};

// The running machine: a process runner, "/" and std::this_thread::sleep_for.
const Host& production_host();

}  // namespace qv
