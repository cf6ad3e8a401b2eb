/*
 * Checks the record through which an installing thread tells a reader how far it is. The report
 * functions change the record and partly log, and snapshot returns its state at one moment.
 * Failure and completion both set finished, and error tells them apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "install/progress_record.h"
#include "support/log_capture.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;

TEST(ProgressRecord, ProgressFailureAndCompletionSetTheFieldsAndLogAsDocumented) {
  clear_log();
  ProgressRecord sink;
  auto s = sink.snapshot();
  EXPECT_EQ(s.status, "Preparing...");
  EXPECT_EQ(s.percent, 0u);
  EXPECT_FALSE(s.finished);

  report_progress(sink, 5, "Mounting target partitions...");
  s = sink.snapshot();
  EXPECT_EQ(s.percent, 5u);
  EXPECT_EQ(s.status, "Mounting target partitions...");
  EXPECT_FALSE(s.finished);

  // A failure keeps the step it happened in.
  report_failure(sink, "Failed to mount root partition");
  s = sink.snapshot();
  EXPECT_EQ(s.percent, 5u);
  EXPECT_EQ(s.status, "Mounting target partitions...");
  EXPECT_EQ(s.error, "Failed to mount root partition");
  EXPECT_TRUE(s.finished);
  // The percentage is padded to three places, so 5 is logged as two spaces and the digit.
  EXPECT_THAT(logged_lines(), ElementsAre("[INFO] [  5%] Mounting target partitions...",
                                          "[ERROR] Failed to mount root partition"));

  ProgressRecord done;
  report_progress(done, 98, "Cleaning up...");
  clear_log();
  report_completion(done);
  s = done.snapshot();
  EXPECT_EQ(s.percent, 100u);
  EXPECT_EQ(s.status, "Installation complete!");
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_TRUE(s.finished);
  EXPECT_TRUE(logged_lines().empty());  // the callers announce success in their own words
}

TEST(ProgressRecord, AReaderOnAnotherThreadSeesOnlyWholeUpdates) {
  ProgressRecord sink;
  std::thread engine([&] {
    // The status repeats the percentage as text, so a torn update would show, for example 40
    // beside "39".
    for (std::uint32_t p = 1; p <= 98; ++p) report_progress(sink, p, std::to_string(p));
    report_completion(sink);
  });
  for (;;) {
    auto s = sink.snapshot();
    if (s.finished) {
      EXPECT_EQ(s.percent, 100u);
      break;
    }
    // At 0 the status is still the initial text, not a number.
    if (s.percent > 0) {
      EXPECT_EQ(s.status, std::to_string(s.percent));
    }
  }
  // The thread holds a reference to sink, so it must end before sink does.
  engine.join();
}

}  // namespace
}  // namespace qv::testing
