#pragma once
// Completion of the Account page's time-zone field from the live system's zone files.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The zone names below zoneinfo_dir ("Europe/Berlin", "UTC"), sorted: regular files of compiled
// zone data (they start with "TZif"), without the posix/ and right/ copies of the whole tree.
// Empty when the directory cannot be read.
std::vector<std::string> list_zone_names(const std::string& zoneinfo_dir);

// The names that `typed` completes, case-insensitively: those that start with it and those with a
// part after a "/" that does ("berlin" offers Europe/Berlin, "america/new" America/New_York), the
// first kind first, at most `limit`. Nothing for an empty text or one that is already a name.
std::vector<std::string> zone_completions(const std::vector<std::string>& zones,
                                          std::string_view typed, std::size_t limit = 12);

}  // namespace qv
