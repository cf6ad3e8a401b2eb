/*
 * Finds a layout's partitions by role and puts them in the order the new system uses them.
 * use_order ranks mount points with mount_depth, so a parent directory is mounted before what sits
 * inside it.
 */
#include "disk/partition_layout.h"

#include <algorithm>

namespace qv {

const LaidOutPartition* PartitionLayout::find(PartitionRole role) const {
  auto it = std::find_if(partitions.begin(), partitions.end(),
                         [&](const LaidOutPartition& p) { return p.row.role == role; });
  // The pointer refers into this layout's own vector, so it dangles once the layout is destroyed
  // or its partitions reallocate.
  return it == partitions.end() ? nullptr : &*it;
}

std::optional<std::string> PartitionLayout::device(PartitionRole role) const {
  const LaidOutPartition* p = find(role);
  if (p == nullptr) return std::nullopt;
  return p->device;
}

std::size_t mount_depth(std::string_view mount_point) {
  std::size_t depth = 0;
  bool in_name = false;
  for (char c : mount_point) {
    // Counts the first character of each name, so repeated or trailing slashes add nothing:
    // "/boot//efi/" is still 2.
    if (c != '/' && !in_name) ++depth;
    in_name = c != '/';
  }
  return depth;
}

std::vector<LaidOutPartition> use_order(const PartitionLayout& layout) {
  std::vector<LaidOutPartition> mounted;
  std::vector<LaidOutPartition> swap;
  for (const LaidOutPartition& p : layout.partitions) {
    if (p.row.role == PartitionRole::Swap)
      swap.push_back(p);
    else if (!p.row.mount_point.empty())
      mounted.push_back(p);
  }
  // A plain sort could swap partitions of equal depth and lose their disk order.
  std::stable_sort(mounted.begin(), mounted.end(),
                   [](const LaidOutPartition& a, const LaidOutPartition& b) {
                     return mount_depth(a.row.mount_point) < mount_depth(b.row.mount_point);
                   });
  mounted.insert(mounted.end(), swap.begin(), swap.end());
  return mounted;
}

}  // namespace qv
