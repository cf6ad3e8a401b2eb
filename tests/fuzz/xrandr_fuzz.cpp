// xrandr's output: any text gives a screen size, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "main/screen_size/screen_size.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)qv::parse_screen_size(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
