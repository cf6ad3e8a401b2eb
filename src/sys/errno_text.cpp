#include "sys/errno_text.h"

#include <cstring>

#include <fmt/format.h>

namespace qv {

std::string fmt_errno(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

}  // namespace qv
