#include "sys/write_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "sys/beneath.h"
#include "sys/fd.h"
#include "sys/file_ops.h"

namespace qv {

namespace {

// The file at root/rel opened for writing, new, as write_file_beneath describes;
// closed (negative) when it may not be written.
Fd open_file_beneath(const std::string& root, std::string_view rel, mode_t create_mode) {
  auto parts = beneath_components(rel);
  if (!parts) return Fd();
  const std::string name = parts->back();
  parts->pop_back();
  std::string dir_rel;
  for (const std::string& part : *parts) dir_rel += part + "/";
  auto dir = open_dir_beneath(root, dir_rel, false);
  if (!dir) return Fd();

  struct stat st;
  if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link goes, and so does a file: written in place, a copied file would keep the owner and
    // the mode the live system gave it (a user's file in /etc), and a hard link would carry the
    // new text to its other names.
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) {
      // A FIFO, device or directory where a file belongs is left alone, and never opened.
      return Fd();
    }
    if (::unlinkat(dir->get(), name.c_str(), 0) != 0) return Fd();
  }
  // O_EXCL: the file is the installer's own from its first byte. O_NONBLOCK: should a FIFO appear
  // meanwhile, its open fails at once instead of waiting.
  Fd file(::openat(dir->get(), name.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   create_mode));
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fd();
  // A directory with the set-group-ID bit would hand its group on.
  if (st.st_gid != ::getegid() && ::fchown(file.get(), static_cast<uid_t>(-1), ::getegid()) != 0)
    return Fd();
  return file;
}

}  // namespace

BeneathFileWriter::BeneathFileWriter(const std::string& root, std::string_view rel,
                                     mode_t create_mode)
    : file_(open_file_beneath(root, rel, create_mode)), written_(is_open()) {}

void BeneathFileWriter::write(std::string_view piece) {
  if (written_) written_ = write_all(file_.get(), piece);
}

bool BeneathFileWriter::finish(std::optional<mode_t> mode) {
  if (!is_open()) return false;
  if (written_ && mode) written_ = ::fchmod(file_.get(), *mode) == 0;
  // close comes first so that it runs even after a failed write; the other order would skip it.
  return file_.close() && written_;
}

bool write_file_beneath(const std::string& root, std::string_view rel, std::string_view text,
                        mode_t create_mode, std::optional<mode_t> mode) {
  BeneathFileWriter file(root, rel, create_mode);
  file.write(text);
  return file.finish(mode);
}

bool copy_fd_beneath(const std::string& root, std::string_view rel, int source, mode_t create_mode,
                     std::optional<mode_t> mode) {
  BeneathFileWriter file(root, rel, create_mode);
  if (!file.is_open()) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(source, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.finish();
      return false;
    }
    if (n == 0) return file.finish(mode);
    // A failed write does not end the loop: the source is still read to its end, then finish gives
    // false.
    file.write(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

bool copy_file_beneath(const std::string& root, std::string_view rel, const std::string& source,
                       mode_t create_mode, std::optional<mode_t> mode) {
  // O_NONBLOCK keeps a FIFO from blocking the open before the type check can reject it.
  Fd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  // Checked before the destination is opened, so a bad source leaves an existing file there
  // untruncated.
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return copy_fd_beneath(root, rel, in.get(), create_mode, mode);
}

}  // namespace qv
