/*
 * Turns an error number into the system's words, alone or with the number.
 */
#include "sys/errno_text.h"

#include <cstring>

#include <fmt/format.h>

namespace qv {

std::string errno_words(int err) { return std::strerror(err); }

std::string fmt_errno(int err) { return fmt::format("{} (os error {})", errno_words(err), err); }

}  // namespace qv
