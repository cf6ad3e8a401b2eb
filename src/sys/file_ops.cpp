/*
 * Wraps path-based system and std::filesystem calls, turning their outcomes into a bool, an
 * optional or an error text. Both file writers go through write_with_flags and write_all, so short
 * writes are handled in one place. Paths are resolved anew by each call, and links are followed
 * unless the call acts on the entry itself, as lstat and unlink do.
 */
#include "sys/file_ops.h"

#include "sys/errno_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace qv {
namespace fs = std::filesystem;

namespace {

// The caller's flags choose between truncating and appending; mode matters only when the file is
// created. Nothing is rolled back, so a failed write may leave part of the text.
bool write_with_flags(const std::string& path, std::string_view text, int flags, mode_t mode) {
  int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write_all(fd, text);
  // close comes first in the expression so that it runs even after a failed write; its own failure
  // counts too, as a delayed write error can appear there.
  return (::close(fd) == 0) && ok;
}

}  // namespace

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Drops what was taken and goes on with the rest: 10 bytes with 4 written leave 6 for the next
    // round.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool create_dirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return false;
  // Follows links, so a link to a directory counts as success.
  return is_directory(path);
}

bool write_file(const std::string& path, std::string_view text, mode_t create_mode) {
  return write_with_flags(path, text, O_TRUNC, create_mode);
}

bool append_file(const std::string& path, std::string_view text) {
  return write_with_flags(path, text, O_APPEND, 0666);
}

std::expected<std::string, std::string> read_file(const std::string& path, std::size_t limit) {
  // A device is not even opened (opening some has effects); the open never waits: a FIFO put
  // there meanwhile would otherwise hold the run for ever.
  struct stat st;
  // A failed stat is not reported here; the open below then gives the error.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return std::unexpected(S_ISDIR(st.st_mode) ? fmt_errno(EISDIR) : "not a regular file");
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt_errno(errno));
  // Checked again on the descriptor, because the path may name something else since the stat.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected("not a regular file");
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      int err = errno;
      ::close(fd);
      return std::unexpected(fmt_errno(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Also ends the reading of an endless device such as /dev/zero.
    if (out.size() > limit) {
      ::close(fd);
      return std::unexpected(fmt::format("larger than the limit of {} bytes", limit));
    }
  }
  ::close(fd);
  return out;
}

bool copy_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  // Without overwrite_existing a destination already there would be an error.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return false;
  // Set explicitly, so the destination ends with the source's bits, 04755 for example, whatever it
  // had before.
  return set_mode(to, st.st_mode & 07777);
}

bool set_mode(const std::string& path, mode_t mode) { return ::chmod(path.c_str(), mode) == 0; }

bool make_link(const std::string& text, const std::string& link_path) {
  return ::symlink(text.c_str(), link_path.c_str()) == 0;
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool remove_tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);  // removes links as links, never descends through them
  return !ec;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::expected<std::vector<std::string>, std::string> list_dir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::unexpected(fmt_errno(errno));
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Copies the name out, since the next readdir may reuse the entry's storage.
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::optional<std::string> canonical_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be freed here.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace qv
