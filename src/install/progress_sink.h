#pragma once
// The progress record shared by the engine and its caller. The lock is held only while fields are
// copied, never while a tool runs or a log line is written.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qv {

struct ProgressSink {
  std::mutex mutex;
  std::string status = "Preparing...";
  std::optional<std::string> error;
  std::uint32_t percent = 0;
  bool finished = false;
};

// A copy of the fields taken under the lock.
struct ProgressSnapshot {
  std::string status;
  std::optional<std::string> error;
  std::uint32_t percent = 0;
  bool finished = false;
};
ProgressSnapshot snapshot(ProgressSink& sink);

// Sets percent and status, then logs "[{:3}%] {}" at INFO.
void report_progress(ProgressSink& sink, std::uint32_t percent, const std::string& message);
// Logs the message at ERROR, then records it as the error and marks the run finished.
void report_failure(ProgressSink& sink, const std::string& message);
// 100 percent, "Installation complete!", finished; no log line.
void report_completion(ProgressSink& sink);

}  // namespace qv
