/*
 * Gathers time-zone names by walking a directory tree, then picks those a typed text completes.
 * Only the walk touches the disk; matching works on the list it is handed, so one scan can serve
 * many lookups. Walk errors are not reported: the names found before one are still returned,
 * sorted.
 */
#include "main/wizard/zone_completion.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace qv {
namespace {

// The tzdata tree holds about 600 zones and as many links; anything far larger is not one.
constexpr std::size_t kMaxEntries = 20000;

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_zone_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  char head[4] = {};
  return file.read(head, sizeof head) && std::string_view(head, sizeof head) == "TZif";
}

}  // namespace

std::vector<std::string> list_zone_names(const std::string& zoneinfo_dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::recursive_directory_iterator it(zoneinfo_dir, fs::directory_options::skip_permission_denied,
                                      ec);
  std::size_t seen = 0;
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (++seen > kMaxEntries) break;
    const std::string name = it->path().lexically_relative(zoneinfo_dir).generic_string();
    // Kept apart from ec, so an entry whose type can't be read is skipped without ending the walk.
    std::error_code type_ec;
    if (it->is_directory(type_ec)) {
      if (name == "posix" || name == "right") it.disable_recursion_pending();
      continue;
    }
    if (name == "localtime" || name == "posixrules" || name == "Factory") continue;
    if (it->is_regular_file(type_ec) && is_zone_file(it->path())) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> zone_completions(const std::vector<std::string>& zones,
                                          std::string_view typed, std::size_t limit) {
  std::vector<std::string> starts, parts;
  // This test is case-sensitive: "europe/berlin" is still offered Europe/Berlin.
  if (typed.empty() || std::find(zones.begin(), zones.end(), typed) != zones.end()) return {};
  const std::string want = lower(typed);
  for (const std::string& zone : zones) {
    const std::string name = lower(zone);
    if (name.starts_with(want)) {
      starts.push_back(zone);
      continue;
    }
    // Tries the rest after each slash: "buenos" fails at "argentina/buenos_aires", then matches at
    // "buenos_aires". Stopping at the first match lists a zone once.
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      if (std::string_view(name).substr(slash + 1).starts_with(want)) {
        parts.push_back(zone);
        break;
      }
    }
  }
  // Both groups keep the order of zones; the limit cuts later-part matches first.
  starts.insert(starts.end(), parts.begin(), parts.end());
  if (starts.size() > limit) starts.resize(limit);
  return starts;
}

}  // namespace qv
