/*
 * Builds a 128-bit number from 16 device bytes, and falls back to the clock when the device cannot
 * be opened, fails or ends before all 16 have arrived.
 */
#include "sys/random.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace qv {
namespace {

constexpr unsigned long long kClockMix = 0x9e3779b97f4a7c15ULL;

u128 clock_fallback() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before 1970 gives a negative count, so the constant alone is returned.
  if (ns < 0) return kClockMix;
  u128 value = static_cast<u128>(ns);
  return value ^ kClockMix;
}

}  // namespace

u128 random_u128(const std::string& device) {
  int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return clock_fallback();
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got < sizeof bytes) return clock_fallback();
  u128 value = 0;
  // Byte 15 goes in first and ends on top: 01 02 and fourteen zeros give 0x0201.
  for (int i = 15; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace qv
