#pragma once
// What an installation copies from the live system, measured before any disk is chosen so that a
// disk too small for it is refused before it is wiped.
#include <cstdint>

#include "sys/host.h"

namespace qv {

// The live trees the copy steps take: /usr and /etc whole, the files right in /boot (links
// followed), and /lib/modules when it is not already part of /usr (merged /usr).
inline constexpr const char* kLiveUsr = "/usr";
inline constexpr const char* kLiveEtc = "/etc";
inline constexpr const char* kLiveBoot = "/boot";
inline constexpr const char* kLiveModules = "/lib/modules";

// The bytes those trees take once copied onto the target (tree_bytes), below host.root. Never
// fails: what cannot be read counts nothing.
std::uint64_t live_copy_bytes(const Host& host);

// live_copy_bytes, logged at INFO with the time the walk took: "Live system to copy: 759 MB
// (measured in 0.4 s)".
std::uint64_t measure_live_copy(const Host& host);

}  // namespace qv
