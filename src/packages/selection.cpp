#include "packages/packages.h"
#include "sys/file_ops.h"
#include "sys/paths.h"

namespace qv {

std::set<std::string> default_selection(const std::vector<PackageGroup>& groups,
                                        const std::string& root) {
  std::set<std::string> selection;
  for (const PackageGroup& group : groups) {
    for (const PackageInfo& package : group.packages) {
      if (package.mandatory) {
        selection.insert(package.name);
        continue;
      }
      // An empty path names nothing; joined to the root it would name the root itself.
      if (package.check_path && !package.check_path->empty() &&
          exists(join_path(root, *package.check_path))) {
        selection.insert(package.name);
      }
    }
  }
  return selection;
}

std::vector<std::string> selection_list(const std::set<std::string>& selection) {
  // std::set<std::string> is already ordered by unsigned byte comparison (char_traits<char>).
  return {selection.begin(), selection.end()};
}

}  // namespace qv
