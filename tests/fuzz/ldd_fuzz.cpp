// ldd's output: every path taken from it is one non-empty word (the caller rejects those that are
// not absolute).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "install/steps/libraries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& path : qv::ldd_library_paths(text)) {
    if (path.empty() || path.find_first_of(" \t\n") != std::string::npos) std::abort();
    (void)qv::final_component(path);
  }
  return 0;
}
