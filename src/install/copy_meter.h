#pragma once
// How far a long copy has got, for the progress bar: bytes that arrived on the target's file system
// against the size of the source tree. Measured beside the copy, never in its way.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "install/checks/tree_size.h"
#include "install/progress_record.h"

namespace qv {

// The bytes in use on the file system that holds path, or nothing when it cannot be asked.
using UsedBytes = std::function<std::optional<std::uint64_t>(const std::string& path)>;
std::optional<std::uint64_t> filesystem_used_bytes(const std::string& path);

// step + (next - step) * copied / size, rounded down and kept below next, which belongs to the
// next step's own announcement. step when size is 0.
std::uint32_t copy_percent(std::uint32_t step, std::uint32_t next, std::uint64_t copied,
                           std::uint64_t size);

struct CopyRange {
  std::uint32_t step = 0;  // the percent the step announced
  std::uint32_t next = 0;  // the next step's percent
};

// Samples for as long as it lives: the target's used bytes at most once per interval against the
// source's size, measured on its own thread once the copy has started. The used bytes of the
// target are taken when the meter is made, before the copy starts, as the base. Without a record
// it does nothing.
class CopyMeter {
 public:
  CopyMeter(ProgressRecord* sink, CopyRange range, std::string source, std::string target,
            UsedBytes used, std::chrono::milliseconds interval);
  // Stops the sampling and waits for it, so nothing is reported once the copy has returned.
  ~CopyMeter();
  CopyMeter(const CopyMeter&) = delete;
  CopyMeter& operator=(const CopyMeter&) = delete;

 private:
  void sample(std::stop_token stop);

  ProgressRecord* sink_;
  CopyRange range_;
  std::string source_;
  std::string target_;
  UsedBytes used_;
  std::chrono::milliseconds interval_;
  std::uint64_t base_ = 0;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: started once everything above is set
};

}  // namespace qv
