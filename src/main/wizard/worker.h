#pragma once
// The installation worker: one detached thread that runs the engine while the window stays
// responsive. The only thing it shares with the GUI thread is the progress record, whose lock each
// side holds just long enough to copy a few fields.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "install/install_config.h"
#include "install/progress_record.h"

namespace qv {

// One whole installation on the calling thread; the outcome is left in the record.
using EngineRun = std::function<void(InstallConfig, std::shared_ptr<ProgressRecord>)>;

// The thread body: hands the config and the record to the engine and returns when it returns,
// dropping its handle on the record.
void installation_worker(InstallConfig config, std::shared_ptr<ProgressRecord> sink,
                         const EngineRun& engine);

// Starts installation_worker on a new thread with default settings and detaches it: nobody waits
// for it. Error: the system's reason when no thread could be created; the engine has not run then.
std::expected<void, std::string> start_installation_worker(InstallConfig config,
                                                           std::shared_ptr<ProgressRecord> sink,
                                                           EngineRun engine);

// The real engine with the production machine, live root and target.
EngineRun production_engine_run();

}  // namespace qv
