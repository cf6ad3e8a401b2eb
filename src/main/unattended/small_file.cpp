/*
 * Opens a path, refuses what is not a regular file, then reads it up to a limit. Type and mode
 * come from fstat on the descriptor that is read, so they describe that very file even if the path
 * is replaced meanwhile.
 */
#include "main/unattended/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "sys/errno_text.h"
#include "sys/fd.h"
#include "sys/text.h"

namespace qv {
namespace {

// An empty result means no known kind; the caller then says only "not a regular file".
std::string_view kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "";
}

// At most limit + 1 bytes, so that a longer file is seen as such without reading all of it.
std::expected<std::string, int> read_at_most(int fd, std::size_t limit) {
  std::string out(limit + 1, '\0');
  std::size_t have = 0;
  while (have < out.size()) {
    // One read may return less than asked, so each continues at have until the buffer is full or
    // the file ends.
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.resize(have);
  return out;
}

}  // namespace

std::expected<SmallFile, std::string> read_small_file(const std::string& path, std::size_t limit,
                                                      std::string_view what) {
  auto refused = [&](std::string_view why) {
    return std::unexpected(fmt::format("Cannot read {} {}: {}", what, escape_controls(path), why));
  };
  // O_NOCTTY keeps a terminal given as path from becoming the controlling one before its type is
  // refused.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return refused(fmt_errno(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return refused(fmt_errno(errno));
  if (!S_ISREG(st.st_mode)) {
    const std::string_view kind = kind_of(st.st_mode);
    return refused(kind.empty() ? std::string("not a regular file")
                                : fmt::format("{}, not a regular file", kind));
  }
  auto text = read_at_most(fd.get(), limit);
  if (!text) return refused(fmt_errno(text.error()));
  // With a limit of 4096, a file of 4096 bytes passes; a longer one arrives as 4097 and is
  // refused.
  if (text->size() > limit) return refused(fmt::format("larger than {} bytes", limit));
  // The mask drops the file type bits: 0100644 becomes 0644.
  return SmallFile{std::move(*text), static_cast<mode_t>(st.st_mode & 07777)};
}

}  // namespace qv
