/*
 * Joins two path parts with one slash, trimming extra ones at the seam.
 */
#include "sys/paths.h"

namespace qv {

std::string join_path(std::string_view root, std::string_view rel) {
  if (rel.empty()) return std::string(root);
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  // A root of "/" is empty by now.
  std::string out(root);
  out += '/';
  out += rel;
  return out;
}

}  // namespace qv
