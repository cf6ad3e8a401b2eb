#pragma once
// The installed system's machine identifier, made fresh for every installation.
#include <string>

#include "sys/random.h"

namespace qv {

// The content of etc/machine-id: 32 lowercase hexadecimal digits, zero-padded, and "\n".
std::string machine_id_text(u128 id);

}  // namespace qv
