#pragma once
// The YAML side of the catalogue loader, apart from the file reading so it can be fed text.
//
// Rules beyond the record tables:
// - exactly one document; an empty stream and a second document are errors;
// - scalars resolve as in the YAML 1.2 core schema: a plain true/True/TRUE/false/False/FALSE is a
//   boolean, a plain null/Null/NULL/~ or empty scalar is null, a quoted scalar is always text;
// - a text field takes any scalar that is not null, exactly as written (a package may be called
//   "2048"); "check_path: null" counts as absent;
// - an alias where a value is read is refused (the catalogue has no use for them); aliases inside
//   the value of an ignored key are skipped with the rest of that value;
// - ignored values are skipped without recursion, so nesting depth costs no stack.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "packages/packages.h"

namespace qv {

// The groups of the catalogue text, or "Failed to parse packages YAML: {problem}".
std::expected<std::vector<PackageGroup>, std::string> parse_packages(std::string_view text);

}  // namespace qv
