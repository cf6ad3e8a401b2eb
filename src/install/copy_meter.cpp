#include "install/copy_meter.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace qv {

std::optional<std::uint64_t> filesystem_used_bytes(const std::string& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0 || st.f_blocks < st.f_bfree) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_blocks - st.f_bfree) * st.f_frsize;
}

std::uint32_t copy_percent(std::uint32_t step, std::uint32_t next, std::uint64_t copied,
                           std::uint64_t size) {
  if (size == 0 || next <= step) return step;
  const double share = static_cast<double>(std::min(copied, size)) / static_cast<double>(size);
  const auto gained = static_cast<std::uint32_t>(static_cast<double>(next - step) * share);
  return std::min(step + gained, next - 1);
}

CopyMeter::CopyMeter(ProgressRecord* sink, CopyRange range, std::string source, std::string target,
                     UsedBytes used, std::chrono::milliseconds interval)
    : sink_(sink),
      range_(range),
      source_(std::move(source)),
      target_(std::move(target)),
      used_(std::move(used)),
      interval_(interval) {
  if (sink_ == nullptr || !used_) return;
  auto base = used_(target_);
  if (!base) return;
  base_ = *base;
  thread_ = std::jthread([this](std::stop_token stop) { sample(stop); });
}

CopyMeter::~CopyMeter() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void CopyMeter::sample(std::stop_token stop) {
  // The bar is a courtesy: on a busy machine the copy gets the processor first.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  // Walked while the copy runs, so the copy does not wait for it.
  const std::uint64_t size = tree_bytes(source_, stop);
  std::mutex mutex;
  std::unique_lock lock(mutex);
  while (!stop.stop_requested()) {
    if (auto used = used_(target_); used && size > 0) {
      const std::uint64_t copied = std::min(*used > base_ ? *used - base_ : 0, size);
      report_copy_progress(*sink_, copy_percent(range_.step, range_.next, copied, size), copied,
                           size);
    }
    // Woken early by the stop request, so the copy's end is not delayed by an interval.
    wake_.wait_for(lock, stop, interval_, [] { return false; });
  }
}

}  // namespace qv
