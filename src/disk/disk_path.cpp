#include "disk/disk_path.h"

#include <unistd.h>

#include <filesystem>

#include "sys/file_ops.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The kernel gives up after 40 links; so does this.
constexpr int kMaxLinks = 40;

std::optional<std::string> link_text(const std::string& path) {
  std::string text(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
  if (n < 0 || static_cast<std::size_t>(n) >= text.size()) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// The path below root that a full path is, "/" first; nothing when it lies outside root.
std::optional<std::string> below_root(const std::string& full, const std::string& root) {
  if (root == "/") return full;
  const std::string prefix = root.ends_with('/') ? root : root + "/";
  if (!full.starts_with(prefix)) return std::nullopt;
  return "/" + full.substr(prefix.size());
}

}  // namespace

std::string resolve_disk_path(const std::string& path, const Host& host) {
  if (!path.starts_with('/')) return path;
  std::string current = host.path(path);
  int links = 0;
  for (; links <= kMaxLinks && is_link(current); ++links) {
    auto text = link_text(current);
    if (!text || text->empty()) return path;
    const fs::path next = text->starts_with('/') ? fs::path(host.path(*text))
                                                 : fs::path(current).parent_path() / *text;
    current = next.lexically_normal().string();
  }
  if (links == 0 || links > kMaxLinks) return path;
  // The folders on the way may be links themselves; the last name is the device node, which
  // need not exist.
  const fs::path resolved(current);
  std::string full = current;
  if (auto folder = canonical_path(resolved.parent_path().string()))
    full = (fs::path(*folder) / resolved.filename()).string();
  const std::string root = host.root == "/" ? "/" : canonical_path(host.root).value_or(host.root);
  return below_root(full, root).value_or(path);
}

}  // namespace qv
