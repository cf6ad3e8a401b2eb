#pragma once
// The package catalogue (packages.yaml): named groups of packages, and the default selection made
// from it. The installer installs nothing from the selection; it only reports and passes it on.
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv {

struct PackageInfo {
  std::string name;
  std::string description;
  bool mandatory = false;
  std::vector<std::string> tags;
  // A path on the running system; when it exists the package is selected.
  std::optional<std::string> check_path;
};

struct PackageGroup {
  std::string name;
  std::vector<PackageInfo> packages;
};

// Reads the catalogue at path: all groups in file order, or nothing and one of
//   "Failed to read packages file {path}: {system error}"  (missing, unreadable, not UTF-8)
//   "Failed to parse packages YAML: {problem}"             (syntax, not exactly one document,
//                                                            missing/duplicate field, wrong kind)
// Keys the catalogue does not know are ignored at every level; aliases are refused where a value
// is read (see catalogue_parser.h).
std::expected<std::vector<PackageGroup>, std::string> load_packages(const std::string& path);

// Names of the mandatory packages and of those whose check path exists (links followed; a dangling
// link or a path that cannot be queried counts as absent). Check paths are looked up below root,
// which is "/" in production. Each name occurs once.
std::set<std::string> default_selection(const std::vector<PackageGroup>& groups,
                                        const std::string& root = "/");

// The names in ascending byte order (a prefix sorts before its extensions).
std::vector<std::string> selection_list(const std::set<std::string>& selection);

}  // namespace qv
