// The copy meter: the share of a step's range that a long copy has reached, and the bar moving
// through whole engine runs while the log keeps one line per step.
#include "install/copy_meter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "install/engine.h"
#include "install/steps.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAreArray;
using Argv = std::vector<std::string>;

TEST(CopyProgress, ShareOfTheStepsRangeStaysBelowTheNextStep) {
  struct Case {
    std::uint32_t step, next;
    std::uint64_t copied, size;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {25, 40, 0, 100, 25},   {25, 40, 50, 100, 32},  {25, 40, 99, 100, 39},
      {25, 40, 100, 100, 39}, {25, 40, 500, 100, 39},  // the target grew beyond the estimate
      {25, 40, 7, 0, 25},                              // no size known yet
      {40, 50, 1, 3, 43},     {40, 40, 1, 2, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        ::testing::PrintToString(std::vector<std::uint64_t>{c.step, c.next, c.copied, c.size}));
    EXPECT_EQ(copy_percent(c.step, c.next, c.copied, c.size), c.expected);
  }
}

// A /usr copy that takes a while: the stand-in rsync writes one 64 KiB file at a time and waits
// until the meter has seen it before writing the next.
TEST(CopyProgress, TheBarMovesThroughTheCopyWhileMessageAndLogStay) {
  EngineFixture f;
  constexpr int kFiles = 8;
  constexpr std::uint64_t kFileSize = 64 * 1024;
  const std::string chunk(kFileSize, 'x');
  for (int i = 0; i < kFiles; ++i) f.live.write(fmt::format("usr/share/qv/f{}", i), chunk);
  f.env.used_bytes = [](const std::string& path) -> std::optional<std::uint64_t> {
    return tree_bytes(path);
  };
  f.env.copy_sample_interval = std::chrono::milliseconds(5);
  auto sink = std::make_shared<ProgressRecord>();

  std::vector<ProgressSnapshot> seen;
  f.runner.on("rsync", [&](const Argv& argv) {
    if (argv.back() != f.target / "usr/") return;
    for (int i = 0; i < kFiles; ++i) {
      f.target.write(fmt::format("usr/share/qv/f{}", i), chunk);
      ProgressSnapshot now;
      for (int tries = 0; tries < 2000; ++tries) {
        now = sink->snapshot();
        if (now.copied_bytes >= (i + 1) * kFileSize) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      seen.push_back(now);
    }
  });
  run_installation(f.config, sink, f.env);
  expect_completed(*sink);

  ASSERT_EQ(seen.size(), std::size_t{kFiles});
  const std::uint64_t source = tree_bytes(f.live / "usr");
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(i);
    const ProgressSnapshot& s = seen[i];
    EXPECT_EQ(s.status, "Copying system files...");
    EXPECT_EQ(s.copy_size, source);
    EXPECT_GE(s.copied_bytes, (i + 1) * kFileSize);
    // The bytes of the files written so far, give or take the blocks of their directories.
    const auto expected = 25 + 15 * (i + 1) * kFileSize / source;
    EXPECT_GE(s.percent, expected - 1);
    EXPECT_LE(s.percent, std::min<std::uint64_t>(expected + 1, 39));
    if (i > 0) {
      EXPECT_GE(s.percent, seen[i - 1].percent);
    }
  }
  EXPECT_GT(seen[kFiles / 2].percent, 25u);
  EXPECT_LT(seen[kFiles / 2].percent, 40u);
  // The log knows nothing of the moving bar.
  EXPECT_THAT(progress_lines(), ElementsAreArray(kProgressLines));
}

TEST(CopyProgress, AStepRunAloneOrAnUnmeasurableTargetLeavesTheBarAlone) {
  EngineFixture f;
  f.env.used_bytes = [](const std::string&) -> std::optional<std::uint64_t> {
    return std::nullopt;
  };
  auto sink = std::make_shared<ProgressRecord>();
  f.runner.on("rsync", [&](const Argv& argv) {
    if (argv.back() != f.target / "usr/") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink->snapshot().percent, sink->fields.finished ? 100u : 25u);
  });
  run_installation(f.config, sink, f.env);
  expect_completed(*sink);
  f.env.used_bytes = [](const std::string& path) -> std::optional<std::uint64_t> {
    return tree_bytes(path);
  };
  auto ctx = f.context();  // no record to report to: the step runs as before
  copy_system_files(ctx);
  EXPECT_EQ(sink->snapshot().percent, 100u);
}

}  // namespace
}  // namespace qv::testing
