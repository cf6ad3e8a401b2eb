#pragma once
// Words for an error number, in the two forms the installer shows.
#include <string>

namespace qv {

// The system's words alone: "No such file or directory".
std::string errno_words(int err);

// The words followed by the number: "No such file or directory (os error 2)".
std::string fmt_errno(int err);

}  // namespace qv
