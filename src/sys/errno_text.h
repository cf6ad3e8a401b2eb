#pragma once
#include <string>

namespace qv {

// The system's words for an error number followed by the number, e.g.
// "No such file or directory (os error 2)".
std::string fmt_errno(int err);

}  // namespace qv
