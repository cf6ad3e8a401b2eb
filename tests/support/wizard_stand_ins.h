#pragma once
// What the wizard needs from the machine, replaced for tests: disks come from a list the test sets,
// partitioning answers what the test scripts, "starting the worker" only records the config and
// the record handle (or refuses, when told to), the restart programs go to a fake runner and the
// live root is a temporary directory.
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/wizard/state.h"
#include "support/fake_runner.h"
#include "support/layouts.h"
#include "support/temp_dir.h"

namespace qv::testing {

// A listed disk; with a refusal it is one the wizard must not let be chosen.
inline CandidateDisk make_disk(std::string path, std::string model, std::uint64_t size,
                               bool removable = false,
                               std::optional<std::string> refusal = std::nullopt) {
  CandidateDisk listed;
  listed.disk.path = std::move(path);
  listed.disk.model = std::move(model);
  listed.disk.size = size;
  listed.disk.removable = removable;
  listed.refusal = std::move(refusal);
  return listed;
}

#ifdef QV_SOURCE_DIR
// The templates the package ships: Install checks that every template the run renders is there.
inline constexpr const char* kShippedTemplates =
    QV_SOURCE_DIR "/pkgbuild/packages/brevandor/artifacts/templates";
#endif

struct StartedWorker {
  InstallConfig config;
  std::shared_ptr<ProgressRecord> sink;
};

// The services point back into the object, so it stays where it was made.
struct WizardStandIns {
  WizardStandIns() {
    for (const char* zone : {"UTC", "Europe/Vienna", "Europe/Berlin"})
      root.write(std::string("usr/share/zoneinfo/") + zone, "TZif");
    // The default locale, generated as on a live medium (a compiled locale's directory).
    root.write("usr/lib/locale/en_US.utf8/LC_CTYPE", "");
    services.host = Host{&runner, root.path(), [](std::chrono::milliseconds) {}};
    services.list_disks = [this] {
      ++scans;
      return next_disks;
    };
    services.partition_disk =
        [this](const Disk& disk) -> std::expected<PartitionLayout, std::string> {
      const std::string& path = disk.path;
      partitioned.push_back(path);
      if (!partition_errors.empty()) {
        std::string error = partition_errors.front();
        partition_errors.pop_front();
        return std::unexpected(error);
      }
      return uefi_layout(path);
    };
    services.start_worker =
        [this](InstallConfig config,
               std::shared_ptr<ProgressRecord> sink) -> std::expected<void, std::string> {
      if (worker_refusal) return std::unexpected(*worker_refusal);
      workers.push_back({std::move(config), std::move(sink)});
      return {};
    };
    services.is_uefi = [this] { return uefi; };
    services.arm_interrupts = [this] { ++armed; };
    services.release_interrupts = [this] { --armed; };
    services.interrupted = [this] { return signal; };
  }
  WizardStandIns(const WizardStandIns&) = delete;
  WizardStandIns& operator=(const WizardStandIns&) = delete;

  TempDir root;
  FakeRunner runner;
  WizardServices services;

  std::vector<CandidateDisk> next_disks;
  int scans = 0;
  std::deque<std::string> partition_errors;
  std::vector<std::string> partitioned;
  std::optional<std::string> worker_refusal;
  std::vector<StartedWorker> workers;
  bool uefi = false;
  int armed = 0;   // times the interrupt handlers were installed
  int signal = 0;  // what `interrupted` answers
};

}  // namespace qv::testing
