#pragma once
// Random numbers for salts and identifiers, from the random device.
#include <string>

namespace qv {

__extension__ typedef unsigned __int128 u128;

// 16 bytes of the random device, little-endian. When it cannot be read, the clock in nanoseconds
// with its low 64 bits mixed with a fixed constant, so two calls still differ while time moves.
u128 random_u128(const std::string& device = "/dev/urandom");

}  // namespace qv
