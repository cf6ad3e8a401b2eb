#pragma once
// A wizard wired to stand-ins: disks come from a list the test sets, partitioning answers what the
// test scripts, and "starting the worker" only records the config and the record handle, so the
// test plays the engine itself on its own thread.
#include <gtest/gtest.h>

#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "main/wizard_state.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace qv::testing {

inline Disk make_disk(std::string path, std::string model, std::uint64_t size,
                      bool removable = false) {
  Disk disk;
  disk.path = std::move(path);
  disk.model = std::move(model);
  disk.size = size;
  disk.removable = removable;
  return disk;
}

struct StartedWorker {
  InstallConfig config;
  std::shared_ptr<ProgressSink> sink;
};

class WizardFixture : public ::testing::Test {
 protected:
  WizardFixture() {
    services.host = Host{&runner, root.path(), [](std::chrono::milliseconds) {}};
    services.list_disks = [this] {
      ++scans;
      return next_disks;
    };
    services.partition_disk =
        [this](const std::string& path) -> std::expected<PartitionLayout, std::string> {
      partitioned.push_back(path);
      if (!partition_errors.empty()) {
        std::string error = partition_errors.front();
        partition_errors.pop_front();
        return std::unexpected(error);
      }
      return PartitionLayout{path + "3", path + "1", path + "2"};
    };
    services.start_worker =
        [this](InstallConfig config,
               std::shared_ptr<ProgressSink> sink) -> std::expected<void, std::string> {
      if (worker_refusal) return std::unexpected(*worker_refusal);
      workers.push_back({std::move(config), std::move(sink)});
      return {};
    };
    services.is_uefi = [] { return false; };
    state = new_wizard_state({}, "/usr/share/brevandor/templates", services.host);
  }

  std::optional<FocusTask> send(const WizardMessage& message) {
    return update(state, message, services);
  }

  // Walks from Welcome to the Summary page with the first disk chosen and a valid account.
  void walk_to_summary() {
    send(msg::Next{});
    send(msg::SelectDisk{0});
    send(msg::Next{});
    send(msg::PasswordChanged{"pw"});
    send(msg::PasswordConfirmChanged{"pw"});
    send(msg::Next{});
    send(msg::Next{});
    ASSERT_EQ(state.page, Page::Summary);
  }

  TempDir root;
  FakeRunner runner;
  WizardServices services;
  WizardState state;

  std::vector<Disk> next_disks = {make_disk("/dev/qvtest0", "Test Disk", 500107862016),
                                  make_disk("/dev/qvtest1", "USB Stick", 16013942784, true)};
  int scans = 0;
  std::deque<std::string> partition_errors;
  std::vector<std::string> partitioned;
  std::optional<std::string> worker_refusal;
  std::vector<StartedWorker> workers;
};

}  // namespace qv::testing
