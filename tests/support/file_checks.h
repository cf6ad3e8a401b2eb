#pragma once
// Looking at what a test left on disk, and holding the umask steady while it does.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace qv::testing {

// The permission bits of the path itself (a link is not followed), or (mode_t)-1 when it is gone.
inline mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

// The link text at path, or "" when it is not a link.
inline std::string link_at(const std::string& path) {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// Sets the umask for one scope.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(saved_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t saved_;
};

}  // namespace qv::testing
