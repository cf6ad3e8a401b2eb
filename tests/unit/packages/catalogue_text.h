#pragma once
// A catalogue written out as one line of text, so a table row can state a whole expected result.
#include <string>
#include <vector>

#include "packages/packages.h"

namespace qv::testing {

// "group{package|description|M|tag,tag|/check}" per group, groups separated by spaces; M marks a
// mandatory package, "-" an absent check path.
inline std::string catalogue_text(const std::vector<PackageGroup>& groups) {
  std::string out;
  for (const PackageGroup& group : groups) {
    if (!out.empty()) out += ' ';
    out += group.name + "{";
    for (size_t i = 0; i < group.packages.size(); ++i) {
      const PackageInfo& p = group.packages[i];
      if (i > 0) out += ' ';
      out += p.name + "|" + p.description + "|" + (p.mandatory ? "M" : "") + "|";
      for (size_t t = 0; t < p.tags.size(); ++t) out += (t > 0 ? "," : "") + p.tags[t];
      out += "|" + (p.check_path ? *p.check_path : std::string("-"));
    }
    out += "}";
  }
  return out;
}

}  // namespace qv::testing
