#include "install/checks/tree_size.h"

#include <fts.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace qv {
namespace {

constexpr std::uint64_t kBlock = 4096;
// ext4 keeps a link text shorter than this in the inode itself.
constexpr std::uint64_t kInlineLink = 60;

std::uint64_t whole_blocks(std::uint64_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }

std::uint64_t laid_out_bytes(const struct stat& st) {
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (S_ISREG(st.st_mode)) return whole_blocks(size);
  if (S_ISDIR(st.st_mode))
    return std::max(whole_blocks(static_cast<std::uint64_t>(st.st_blocks) * 512), kBlock);
  if (S_ISLNK(st.st_mode) && size >= kInlineLink) return kBlock;
  return 0;
}

}  // namespace

std::uint64_t tree_bytes(const std::string& root, std::stop_token stop) {
  char* roots[] = {const_cast<char*>(root.c_str()), nullptr};
  // fts hands over each entry's lstat with it, so no entry is looked up twice; FTS_NOCHDIR keeps
  // the walk off the working directory, which the process's other threads share. FTS_XDEV: the
  // copy stays on one file system, and so does its measure.
  FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
  if (walk == nullptr) return 0;
  std::uint64_t total = 0;
  std::set<std::pair<dev_t, ino_t>> linked;  // files with several links, counted already
  while (FTSENT* entry = ::fts_read(walk)) {
    if (stop.stop_requested()) break;
    switch (entry->fts_info) {
      case FTS_D:
      case FTS_DNR:  // a folder that cannot be read still takes its own room
      case FTS_F:
      case FTS_SL:
      case FTS_SLNONE:
      case FTS_DEFAULT: {
        const struct stat& st = *entry->fts_statp;
        if (!S_ISDIR(st.st_mode) && st.st_nlink > 1 && !linked.emplace(st.st_dev, st.st_ino).second)
          break;
        total += laid_out_bytes(st);
        break;
      }
      default:  // FTS_DP (a folder again, on the way out), FTS_NS, FTS_ERR, FTS_DC
        break;
    }
  }
  ::fts_close(walk);
  return total;
}

std::uint64_t file_bytes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return laid_out_bytes(st);
}

}  // namespace qv
