/*
 * Stores a run's state in a ProgressSink and copies it out, holding the sink's mutex each time so
 * that a reader never pairs a new percent with an old status.
 */
#include "install/progress_sink.h"

#include <algorithm>

#include "log/log.h"

namespace qv {

ProgressSnapshot snapshot(ProgressSink& sink) {
  std::lock_guard lock(sink.mutex);
  return {sink.status, sink.error, sink.percent, sink.finished, sink.copied_bytes, sink.copy_size};
}

void report_progress(ProgressSink& sink, std::uint32_t percent, const std::string& message) {
  {
    std::lock_guard lock(sink.mutex);
    // Taken as given, so a new step may also lower the bar; only updates within a step are kept
    // from going back.
    sink.percent = percent;
    sink.status = message;
    sink.copied_bytes = 0;
    sink.copy_size = 0;
  }
  // Logged after the lock is released, so a reader never waits on a write to the log.
  log_message("INFO", progress_text(percent, message));
}

void report_copy_progress(ProgressSink& sink, std::uint32_t percent, std::uint64_t copied,
                          std::uint64_t size) {
  std::lock_guard lock(sink.mutex);
  if (sink.finished) return;
  sink.percent = std::max(sink.percent, percent);
  sink.copied_bytes = copied;
  sink.copy_size = size;
}

void report_failure(ProgressSink& sink, const std::string& message) {
  log_message("ERROR", message);
  std::lock_guard lock(sink.mutex);
  sink.error = message;
  // Success and failure both set finished, so a reader has to look at error to tell them apart.
  sink.finished = true;
}

void report_completion(ProgressSink& sink) {
  std::lock_guard lock(sink.mutex);
  sink.percent = 100;
  sink.status = "Installation complete!";
  sink.finished = true;
}

}  // namespace qv
