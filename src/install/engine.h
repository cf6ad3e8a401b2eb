#pragma once
// The installation engine: fifteen steps from mounting the new partitions to the final unmount.
#include <memory>

#include "install/engine_env.h"
#include "install/install_config.h"
#include "install/progress_record.h"

namespace qv {

// Runs the whole installation on the calling thread; the outcome is left in the progress record.
// An interruption skips the remaining steps but not the clean-up (swapoff, unmounts), and the run
// then fails with "Installation interrupted (SIG...)".
void run_installation(InstallConfig config, std::shared_ptr<ProgressRecord> sink,
                      const EngineEnv& env = production_engine_env());

}  // namespace qv
