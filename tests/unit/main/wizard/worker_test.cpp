// The worker on a real detached thread, with an engine that takes one step each time the test
// allows it, so the test decides what the record holds at every poll.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "main/wizard/state.h"
#include "main/wizard/worker.h"

namespace qv {
namespace {

// An engine whose steps run on the worker thread one at a time, each released by the test.
class SteppedEngine {
 public:
  using Step = std::function<void(ProgressRecord&)>;

  explicit SteppedEngine(std::vector<Step> steps) : shared_(std::make_shared<Shared>()) {
    shared_->steps = std::move(steps);
  }

  // Shares its control block with the thread, so a test that ends early leaves nothing dangling.
  EngineRun run() const {
    return [shared = shared_](InstallConfig config, std::shared_ptr<ProgressRecord> sink) {
      {
        std::lock_guard lock(shared->mutex);
        shared->config = std::move(config);
        shared->thread = std::this_thread::get_id();
      }
      for (std::size_t i = 0; i < shared->steps.size(); ++i) {
        {
          std::unique_lock lock(shared->mutex);
          shared->changed.wait(lock, [&] { return shared->allowed > i; });
        }
        shared->steps[i](*sink);
        std::lock_guard lock(shared->mutex);
        shared->done = i + 1;
        shared->changed.notify_all();
      }
    };
  }

  // Lets the worker take its next step and waits until it has.
  void step() {
    std::unique_lock lock(shared_->mutex);
    const std::size_t target = ++shared_->allowed;
    shared_->changed.notify_all();
    shared_->changed.wait(lock, [&] { return shared_->done >= target; });
  }

  InstallConfig config() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->config;
  }
  std::thread::id thread() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->thread;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Step> steps;
    std::size_t allowed = 0;
    std::size_t done = 0;
    InstallConfig config;
    std::thread::id thread;
  };
  std::shared_ptr<Shared> shared_;
};

WizardState installing_state() {
  WizardState state = new_wizard_state({}, "/t", Host{});
  state.installing = true;
  state.page = Page::Installing;
  return state;
}

InstallConfig sample_config() {
  InstallConfig config;
  config.disk = "/dev/qvtest0";
  config.answers.username = "anna";
  config.answers.packages = {"a", "b"};
  return config;
}

TEST(InstallationWorker, ReportsProgressThenCompletionFromItsOwnThread) {
  SteppedEngine engine({
      [](ProgressRecord& s) { report_progress(s, 30, "Copying system files..."); },
      [](ProgressRecord& s) { report_completion(s); },
  });
  WizardState state = installing_state();
  ASSERT_TRUE(start_installation_worker(sample_config(), state.progress, engine.run()));

  poll_progress(state);  // the engine has not moved yet
  EXPECT_EQ(state.status_text, "Preparing...");

  engine.step();
  poll_progress(state);
  EXPECT_EQ(state.progress_value, 30.0f);
  EXPECT_EQ(state.status_text, "Copying system files...");
  EXPECT_EQ(state.page, Page::Installing);

  engine.step();
  poll_progress(state);
  EXPECT_EQ(state.page, Page::Finished);
  EXPECT_FALSE(state.installing);
  EXPECT_FALSE(state.install_error);

  EXPECT_NE(engine.thread(), std::this_thread::get_id());
  EXPECT_EQ(engine.config().disk, "/dev/qvtest0");
  EXPECT_THAT(engine.config().answers.packages, ::testing::ElementsAre("a", "b"));
}

TEST(InstallationWorker, FailureReachesTheFinishedPage) {
  SteppedEngine engine({
      [](ProgressRecord& s) { report_progress(s, 160, "Odd percent"); },
      [](ProgressRecord& s) { report_failure(s, "Failed to mount root partition"); },
  });
  WizardState state = installing_state();
  ASSERT_TRUE(start_installation_worker(sample_config(), state.progress, engine.run()));

  engine.step();
  poll_progress(state);
  EXPECT_EQ(state.progress_value, 160.0f);

  engine.step();
  poll_progress(state);
  EXPECT_EQ(state.page, Page::Finished);
  EXPECT_EQ(state.install_error, "Failed to mount root partition");
}

// The worker writes as fast as it can while the GUI side polls: every poll sees a consistent,
// never-decreasing record, and the run ends on the Finished page. Under ThreadSanitizer this is
// the test that would show an access to the record outside its lock.
TEST(InstallationWorker, PollsWhileTheEngineRunsFreely) {
  WizardState state = installing_state();
  auto engine = [](InstallConfig, std::shared_ptr<ProgressRecord> sink) {
    for (std::uint32_t percent = 1; percent <= 99; ++percent)
      report_progress(*sink, percent, fmt::format("Step {}", percent));
    report_completion(*sink);
  };
  ASSERT_TRUE(start_installation_worker(sample_config(), state.progress, engine));

  float last = 0.0f;
  while (state.installing) {
    poll_progress(state);
    ASSERT_GE(state.progress_value, last);
    if (state.installing && state.progress_value > 0.0f) {
      EXPECT_EQ(state.status_text, fmt::format("Step {}", static_cast<int>(state.progress_value)));
    }
    last = state.progress_value;
    std::this_thread::yield();
  }
  EXPECT_EQ(state.page, Page::Finished);
  EXPECT_EQ(state.progress_value, 100.0f);
  EXPECT_EQ(state.status_text, "Installation complete!");
  EXPECT_FALSE(state.install_error);
}

TEST(InstallationWorker, StaysInstallingWhenTheEngineNeverFinishes) {
  SteppedEngine engine(
      {[](ProgressRecord& s) { report_progress(s, 60, "Installing bootloader..."); }});
  WizardState state = installing_state();
  ASSERT_TRUE(start_installation_worker(sample_config(), state.progress, engine.run()));
  engine.step();
  for (int i = 0; i < 3; ++i) poll_progress(state);
  EXPECT_EQ(state.page, Page::Installing);
  EXPECT_TRUE(state.installing);
  EXPECT_EQ(state.status_text, "Installing bootloader...");
}

TEST(InstallationWorker, BodyHandsOverTheConfigAndDropsItsHandle) {
  auto sink = std::make_shared<ProgressRecord>();
  std::string seen_disk;
  long handles_during_run = 0;
  installation_worker(sample_config(), sink,
                      [&](InstallConfig config, std::shared_ptr<ProgressRecord> handle) {
                        seen_disk = config.disk;
                        handles_during_run = handle.use_count();
                      });
  EXPECT_EQ(seen_disk, "/dev/qvtest0");
  EXPECT_EQ(handles_during_run, 2);
  EXPECT_EQ(sink.use_count(), 1);
}

}  // namespace
}  // namespace qv
