#include "install/progress_sink.h"

#include "log/log.h"

namespace qv {

ProgressSnapshot snapshot(ProgressSink& sink) {
  std::lock_guard lock(sink.mutex);
  return {sink.status, sink.error, sink.percent, sink.finished};
}

void report_progress(ProgressSink& sink, std::uint32_t percent, const std::string& message) {
  {
    std::lock_guard lock(sink.mutex);
    sink.percent = percent;
    sink.status = message;
  }
  // Logged after the lock is released, so a reader never waits on a write to the log.
  log_message("INFO", progress_text(percent, message));
}

void report_failure(ProgressSink& sink, const std::string& message) {
  log_message("ERROR", message);
  std::lock_guard lock(sink.mutex);
  sink.error = message;
  sink.finished = true;
}

void report_completion(ProgressSink& sink) {
  std::lock_guard lock(sink.mutex);
  sink.percent = 100;
  sink.status = "Installation complete!";
  sink.finished = true;
}

}  // namespace qv
