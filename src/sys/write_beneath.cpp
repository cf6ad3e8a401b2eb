#include "sys/write_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "sys/file_ops.h"

namespace qv {
namespace {

// Closes the descriptor it holds when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::vector<std::string> components(std::string_view rel) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    std::string_view part = rel.substr(start, slash - start);
    if (!part.empty()) parts.emplace_back(part);
    start = slash + 1;
  }
  return parts;
}

}  // namespace

bool write_file_beneath(const std::string& root, std::string_view rel, std::string_view text,
                        mode_t create_mode, std::optional<mode_t> mode) {
  const std::vector<std::string> parts = components(rel);
  if (parts.empty()) return false;
  for (const std::string& part : parts)
    if (part == "." || part == "..") return false;

  Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // O_NOFOLLOW makes a link on the way fail instead of leading out of the tree.
    int next =
        ::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return false;
    dir.reset(next);
  }

  const char* name = parts.back().c_str();
  struct stat st;
  if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
      ::unlinkat(dir.get(), name, 0) != 0)
    return false;
  Fd file(::openat(dir.get(), name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                   create_mode));
  if (file.get() < 0) return false;
  bool ok = write_all(file.get(), text);
  if (ok && mode) ok = ::fchmod(file.get(), *mode) == 0;
  return file.close() && ok;
}

}  // namespace qv
