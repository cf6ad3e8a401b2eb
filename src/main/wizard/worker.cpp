/*
 * Moves the configuration, the progress record handle and the engine into a detached thread, so
 * the caller learns only whether the thread started and the run's outcome must come through the
 * record.
 */
#include "main/wizard/worker.h"

#include <system_error>
#include <thread>
#include <utility>

#include "install/engine.h"

namespace qv {

void installation_worker(InstallConfig config, std::shared_ptr<ProgressRecord> sink,
                         const EngineRun& engine) {
  engine(std::move(config), std::move(sink));
}

std::expected<void, std::string> start_installation_worker(InstallConfig config,
                                                           std::shared_ptr<ProgressRecord> sink,
                                                           EngineRun engine) {
  try {
    // The closure owns all three values because this function returns before the run ends;
    // `mutable` lets its body move them on.
    std::thread worker(
        [config = std::move(config), sink = std::move(sink), engine = std::move(engine)]() mutable {
          installation_worker(std::move(config), std::move(sink), engine);
        });
    // The window never waits for the run; closing it ends the program and the worker together.
    worker.detach();
  } catch (const std::system_error& e) {
    // Reached only when no thread could be created; an exception inside the engine is not caught
    // here.
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

EngineRun production_engine_run() {
  return [](InstallConfig config, std::shared_ptr<ProgressRecord> sink) {
    run_installation(std::move(config), std::move(sink));
  };
}

}  // namespace qv
