#include "sys/write_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "sys/beneath.h"
#include "sys/file_ops.h"

namespace qv {

bool write_file_beneath(const std::string& root, std::string_view rel, std::string_view text,
                        mode_t create_mode, std::optional<mode_t> mode) {
  auto parts = beneath_components(rel);
  if (!parts) return false;
  const std::string name = parts->back();
  parts->pop_back();
  std::string dir_rel;
  for (const std::string& part : *parts) dir_rel += part + "/";
  auto dir = open_dir_beneath(root, dir_rel, false);
  if (!dir) return false;

  struct stat st;
  if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      if (::unlinkat(dir->get(), name.c_str(), 0) != 0) return false;
    } else if (!S_ISREG(st.st_mode)) {
      // A FIFO, device or directory where a file belongs is left alone, and never opened.
      return false;
    }
  }
  // O_NONBLOCK: should a FIFO appear meanwhile, its open fails at once instead of waiting.
  Fd file(::openat(dir->get(), name.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   create_mode));
  if (file.get() < 0) return false;
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bool ok = write_all(file.get(), text);
  if (ok && mode) ok = ::fchmod(file.get(), *mode) == 0;
  return file.close() && ok;
}

}  // namespace qv
