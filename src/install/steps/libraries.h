#pragma once
// Pieces of step 7 that work on text alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The programs whose shared libraries the installed system needs, inside the target.
inline constexpr const char* kLibraryPrograms[] = {
    "usr/bin/bash",  "usr/sbin/runit", "usr/bin/Xorg",  "usr/bin/qvrdm",   "usr/bin/openbox",
    "usr/bin/tint2", "usr/bin/xterm",  "usr/bin/picom", "usr/bin/hsetroot"};

// The third word of every line of ldd's output that has at least three words, one of them "=>":
// "libc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)" gives the path; a "not found" line gives
// "not", which the caller rejects because it does not start with "/".
std::vector<std::string> ldd_library_paths(std::string_view ldd_output);

// The last component of a path ("libc.so.6"), or nothing for "/", "" or a path ending in "..".
std::optional<std::string> final_component(std::string_view path);

}  // namespace qv
