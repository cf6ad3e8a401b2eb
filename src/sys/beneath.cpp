/*
 * Walks from a root directory down to an entry one component at a time, holding a descriptor of
 * the directory reached so far, so a step once taken cannot be redirected by a later change to the
 * path. open_dir_beneath does the walk; open_parent runs it on all but the last component, and
 * most operations then act on that last name with a single call relative to the descriptor.
 * exists_in_root differs: it lets the kernel follow links, confined to the root. Failures travel
 * as errno values between the helpers and become words where a function returns text.
 */
#include "sys/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "sys/errno_text.h"

namespace qv {

namespace {

// An entry's parent directory and its name.
struct Parent {
  Fd dir;
  std::string name;
};

// "usr/lib/os-release" walks to "usr/lib" and leaves the name "os-release"; "etc" alone leaves
// dir_rel empty, which yields the root itself. The last component is neither opened nor checked,
// so it may be missing or a link: the caller's own call decides. EINVAL stands for a rel that
// beneath_components refuses.
std::expected<Parent, int> open_parent(const std::string& root, std::string_view rel, bool create) {
  auto parts = beneath_components(rel);
  if (!parts) return std::unexpected(EINVAL);
  std::string dir_rel;
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    if (!dir_rel.empty()) dir_rel += '/';
    dir_rel += (*parts)[i];
  }
  auto dir = open_dir_beneath(root, dir_rel, create);
  if (!dir) return std::unexpected(dir.error());
  return Parent{std::move(*dir), std::move(parts->back())};
}

// O_NONBLOCK: an open of a FIFO without a writer, or of some devices, would otherwise wait for
// ever; O_NOCTTY: a terminal device never becomes the installer's.
constexpr int kFileOpen = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

// Empty components are dropped, so "/a//b/" gives "a" and "b". Only a whole component is compared
// with the dots: "..data" is an ordinary name.
std::expected<std::vector<std::string>, std::string> beneath_components(std::string_view rel) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // For "a/b" start goes 0, 2, 4 and stops past size 3. When start equals the size, substr still
  // gives a valid empty part, which is skipped.
  while (start <= rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    const std::string_view part = rel.substr(start, slash - start);
    if (part == "." || part == "..")
      return std::unexpected(fmt::format("\"{}\" in a path below the target", part));
    if (!part.empty()) parts.emplace_back(part);
    start = slash + 1;
  }
  if (parts.empty()) return std::unexpected("an empty path below the target");
  return parts;
}

std::expected<Fd, int> open_dir_beneath(const std::string& root, std::string_view rel,
                                        bool create) {
  // No O_NOFOLLOW here: the root itself may be reached through a link, unlike what lies below it.
  Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return std::unexpected(errno);
  // Must come before the split, which refuses an empty path; here it names the root.
  if (rel.find_first_not_of('/') == std::string_view::npos) return dir;
  auto parts = beneath_components(rel);
  if (!parts) return std::unexpected(EINVAL);
  for (const std::string& part : *parts) {
    // EEXIST says only that the name is taken; if a file or link holds it, the openat below fails.
    // Directories made before a failure stay.
    if (create && ::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
      return std::unexpected(errno);
    // O_NOFOLLOW makes a link on the way fail instead of leading out of the tree.
    const int next =
        ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return std::unexpected(errno);
    // The parent is closed only now, after the child was opened relative to it.
    dir.reset(next);
  }
  return dir;
}

bool create_dirs_beneath(const std::string& root, std::string_view rel) {
  return open_dir_beneath(root, rel, true).has_value();
}

std::expected<Fd, std::string> open_file_for_reading_beneath(const std::string& root,
                                                             std::string_view rel) {
  auto parent = open_parent(root, rel, false);
  if (!parent) return std::unexpected(errno_words(parent.error()));
  Fd file(::openat(parent->dir.get(), parent->name.c_str(), O_RDONLY | kFileOpen));
  // With O_NOFOLLOW a link as the last component gives ELOOP, reported in the same words as other
  // entries of the wrong type.
  if (file.get() < 0)
    return std::unexpected(errno == ELOOP ? std::string("not a regular file") : errno_words(errno));
  struct stat st;
  // Asks about the opened descriptor, not the path, so the type checked belongs to the very file
  // returned even if the name is replaced meanwhile.
  if (::fstat(file.get(), &st) != 0) return std::unexpected(errno_words(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file");
  return file;
}

std::expected<FileContents, std::string> read_file_beneath(const std::string& root,
                                                           std::string_view rel,
                                                           std::size_t limit) {
  auto file = open_file_for_reading_beneath(root, rel);
  if (!file) return std::unexpected(file.error());
  struct stat st;
  if (::fstat(file->get(), &st) != 0) return std::unexpected(errno_words(errno));
  // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes
  // 0644.
  FileContents contents{{}, st.st_mode & 07777};
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(file->get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_words(errno));
    if (n == 0) break;
    contents.text.append(buf, static_cast<std::size_t>(n));
    // Counts bytes really read, so a file that grows during the reading is caught too. With a
    // limit of 10, ten bytes pass and eleven fail.
    if (contents.text.size() > limit)
      return std::unexpected(fmt::format("larger than the limit of {} bytes", limit));
  }
  return contents;
}

bool exists_in_root(const std::string& root, std::string_view rel) {
  // Refuses dots in rel itself; those inside a link's text are left to the kernel, which cannot
  // climb above the root.
  if (!beneath_components(rel)) return false;
  Fd dir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return false;
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  // A link to "/usr/lib" is looked up as usr/lib below root. Magic links, as in /proc, are refused
  // because they jump straight to an object without a path.
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  const std::string path(rel);
  // errno is still openat2's when tested below, since wrapping the result in Fd makes no system
  // call.
  Fd found(static_cast<int>(::syscall(SYS_openat2, dir.get(), path.c_str(), &how, sizeof how)));
  if (found.get() >= 0) return true;
  // A kernel without openat2 (before 5.6): only what needs no link on the way.
  if (errno == ENOSYS) return entry_beneath(root, rel);
  return false;
}

bool entry_beneath(const std::string& root, std::string_view rel) {
  auto parent = open_parent(root, rel, false);
  struct stat st;
  return parent &&
         ::fstatat(parent->dir.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The link itself is queried, so one pointing to a regular file gives false.
bool is_plain_file_beneath(const std::string& root, std::string_view rel) {
  auto parent = open_parent(root, rel, false);
  struct stat st;
  return parent &&
         ::fstatat(parent->dir.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

bool set_mode_beneath(const std::string& root, std::string_view rel, mode_t mode) {
  auto parent = open_parent(root, rel, false);
  if (!parent) return false;
  // O_PATH cannot be given to fchmod; a plain read-only open of a FIFO or device is made harmless
  // by kFileOpen, and a link fails with ELOOP.
  Fd entry(::openat(parent->dir.get(), parent->name.c_str(), O_RDONLY | kFileOpen));
  // fchmod is not subject to the umask and changes the entry that was opened, whatever the name
  // means by then.
  return entry.get() >= 0 && ::fchmod(entry.get(), mode) == 0;
}

bool make_link_beneath(const std::string& root, std::string_view rel, const std::string& text) {
  auto parent = open_parent(root, rel, false);
  // symlinkat never replaces: a name already taken gives false.
  return parent && ::symlinkat(text.c_str(), parent->dir.get(), parent->name.c_str()) == 0;
}

bool remove_beneath(const std::string& root, std::string_view rel) {
  auto parent = open_parent(root, rel, false);
  // Flags of 0, without AT_REMOVEDIR, make unlinkat refuse a directory.
  return parent && ::unlinkat(parent->dir.get(), parent->name.c_str(), 0) == 0;
}

std::expected<std::vector<std::string>, std::string> list_dir_beneath(const std::string& root,
                                                                      std::string_view rel) {
  auto dir = open_dir_beneath(root, rel, false);
  if (!dir) return std::unexpected(errno_words(dir.error()));
  DIR* stream = ::fdopendir(dir->get());
  // On failure the descriptor still belongs to dir, which closes it; hence the release only after
  // this check.
  if (stream == nullptr) return std::unexpected(errno_words(errno));
  dir->release();  // the stream owns it now
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  return names;
}

}  // namespace qv
