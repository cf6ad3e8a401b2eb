#pragma once
// The progress record shared by the engine and its caller. The lock is held only while fields are
// copied, never while a tool runs or a log line is written.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qv {

// What the record says at one moment.
struct ProgressSnapshot {
  std::string status = "Preparing...";
  std::optional<std::string> error;
  std::uint32_t percent = 0;
  bool finished = false;
  // While a step copies a tree: bytes already on the target and the source's size (0 when the
  // current step is not a measured copy, or the size is not known yet).
  std::uint64_t copied_bytes = 0;
  std::uint64_t copy_size = 0;
};

struct ProgressRecord {
  mutable std::mutex mutex;
  ProgressSnapshot fields;  // guarded by mutex

  // A copy of the fields taken under the lock.
  ProgressSnapshot snapshot() const;
};

// Sets percent and status (and clears the copy's bytes), then logs "[{:3}%] {}" at INFO.
void report_progress(ProgressRecord& record, std::uint32_t percent, const std::string& message);
// Within a step: raises percent (never lowers it) and records the copy's bytes; status stays the
// step's and nothing is logged.
void report_copy_progress(ProgressRecord& record, std::uint32_t percent, std::uint64_t copied,
                          std::uint64_t size);
// Logs the message at ERROR, then records it as the error and marks the run finished.
void report_failure(ProgressRecord& record, const std::string& message);
// 100 percent, "Installation complete!", finished; no log line.
void report_completion(ProgressRecord& record);

}  // namespace qv
