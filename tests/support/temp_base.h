#pragma once
// Where tests make their temporary files: $TMPDIR when set, else /tmp.
#include <cstdlib>
#include <string>

namespace qv::testing {

inline std::string temp_base() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

}  // namespace qv::testing
