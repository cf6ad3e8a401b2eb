/*
 * Keeps a run's progress in fields that are read and written under one mutex. report_progress
 * starts a step, report_copy_progress refines it, and report_failure or report_completion ends the
 * run by setting finished.
 */
#include "install/progress_record.h"

#include <algorithm>

#include "log/log.h"

namespace qv {

ProgressSnapshot ProgressRecord::snapshot() const {
  std::lock_guard lock(mutex);
  return fields;
}

void report_progress(ProgressRecord& record, std::uint32_t percent, const std::string& message) {
  {
    std::lock_guard lock(record.mutex);
    record.fields.percent = percent;
    record.fields.status = message;
    record.fields.copied_bytes = 0;
    record.fields.copy_size = 0;
  }
  // Logged after the lock is released, so a reader never waits on a write to the log.
  log_message("INFO", progress_text(percent, message));
}

void report_copy_progress(ProgressRecord& record, std::uint32_t percent, std::uint64_t copied,
                          std::uint64_t size) {
  std::lock_guard lock(record.mutex);
  // A copy sample that arrives after the end must not alter the final figures.
  if (record.fields.finished) return;
  // With percent at 30, a sample of 28 leaves 30, yet its byte counts are still stored.
  record.fields.percent = std::max(record.fields.percent, percent);
  record.fields.copied_bytes = copied;
  record.fields.copy_size = size;
}

void report_failure(ProgressRecord& record, const std::string& message) {
  // Logged first, so the line is written before a reader can see finished. Percent and status keep
  // their last values.
  log_message("ERROR", message);
  std::lock_guard lock(record.mutex);
  record.fields.error = message;
  record.fields.finished = true;
}

void report_completion(ProgressRecord& record) {
  std::lock_guard lock(record.mutex);
  record.fields.percent = 100;
  record.fields.status = "Installation complete!";
  record.fields.finished = true;
}

}  // namespace qv
