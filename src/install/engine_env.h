#pragma once
// Where the engine works, in a header of its own: the steps' context holds it without including
// the engine that runs the steps.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "install/copy_meter.h"
#include "sys/host.h"

namespace qv {

// Where the engine works: the live system (host.root, "/" in production) and the target mount
// point ("/mnt/target" in production).
struct EngineEnv {
  Host host;
  std::string target = "/mnt/target";
  // How the long copies are measured for the progress bar: the target's used bytes, sampled at
  // most once per interval.
  UsedBytes used_bytes = filesystem_used_bytes;
  std::chrono::milliseconds copy_sample_interval{500};
  // The signal that interrupted the run (SIGINT, SIGTERM, SIGHUP), 0 while none has. Production
  // reads the process's record (sys/interrupt.h); tests script it.
  std::function<int()> interrupted = [] { return 0; };
  // What the initramfs' kernel modules may unpack to, one and all: far above real disk drivers
  // (the largest are a few MB), far below what fills the live system's RAM-backed /tmp.
  std::uint64_t module_limit = 64ull << 20;
  std::uint64_t module_set_limit = 256ull << 20;
  // Told the number of each step as it begins (1 for the mounts) and 0 once the run has ended:
  // the benchmarks time the steps by it. Production has none.
  std::function<void(int step)> step_began = nullptr;
};
EngineEnv production_engine_env();

}  // namespace qv
