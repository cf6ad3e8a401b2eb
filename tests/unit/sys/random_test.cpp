// random_u128: the device's bytes little-endian, and a clock fallback that still moves.
#include "sys/random.h"

#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qv {
namespace {

u128 make_u128(unsigned long long high, unsigned long long low) {
  return (static_cast<u128>(high) << 64) | low;
}

TEST(RandomU128, TwoCallsDiffer) { EXPECT_NE(random_u128(), random_u128()); }

TEST(RandomU128, DeviceBytesAreReadLittleEndian) {
  testing::TempDir dir;
  std::string bytes;
  for (int i = 1; i <= 20; ++i) bytes += static_cast<char>(i);
  const std::string device = dir.write("urandom", bytes);
  EXPECT_TRUE(random_u128(device) == make_u128(0x100f0e0d0c0b0a09ULL, 0x0807060504030201ULL));
}

TEST(RandomU128, UnreadableDeviceFallsBackToTheMovingClock) {
  testing::TempDir dir;
  // Missing, a directory (opens but cannot be read) and one byte short: none may give a fixed
  // value.
  for (const std::string& device : {dir / "no-such-device", dir.mkdir("a-directory"),
                                    dir.write("short", std::string(15, 'z'))}) {
    SCOPED_TRACE(device);
    const u128 first = random_u128(device);
    std::this_thread::sleep_for(std::chrono::microseconds(1));
    const u128 second = random_u128(device);
    EXPECT_NE(first, second);
  }
}

}  // namespace
}  // namespace qv
