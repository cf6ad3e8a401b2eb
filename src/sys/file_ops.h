#pragma once
// The file operations the engine works through. Each reports success or failure and nothing else:
// no logging, no retry, nothing undone. Callers decide what a failure means.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The directory and every missing parent, with 0777 less the umask; an existing directory is
// success.
bool create_dirs(const std::string& path);
// Creates the file with create_mode less the umask, or truncates an existing file keeping its bits,
// then writes the whole text. A private create_mode (0600) keeps a secret unreadable from the
// start.
bool write_file(const std::string& path, std::string_view text, mode_t create_mode = 0666);
// Writes the whole text to an open descriptor, going on after short and interrupted writes.
bool write_all(int fd, std::string_view text);
// Appends the text, creating the file with 0666 less the umask.
bool append_file(const std::string& path, std::string_view text);
// Reads the whole of a regular file (links followed). A file larger than limit bytes is an error
// ("larger than the limit of N bytes"); so is anything else, unopened or unread ("not a regular
// file": a FIFO, a device, a directory).
std::expected<std::string, std::string> read_file(const std::string& path,
                                                  std::size_t limit = SIZE_MAX);
// Copies contents and permission bits (links followed at the source), replacing the destination.
bool copy_file(const std::string& from, const std::string& to);
// Exactly these bits, set-user-ID and sticky included.
bool set_mode(const std::string& path, mode_t mode);
// A symbolic link at link_path holding text unchanged; it need not name anything that exists.
bool make_link(const std::string& text, const std::string& link_path);
// One directory entry that is not a directory; a link is removed, not its target.
bool remove_file(const std::string& path);
// A directory tree, links inside removed as links and never followed.
bool remove_tree(const std::string& path);
// True when the path, and for a link its target, can be queried.
bool exists(const std::string& path);
// True when the path itself is a symbolic link, dangling or not.
bool is_link(const std::string& path);
// True when the path, links followed, is a regular file.
bool is_regular_file(const std::string& path);
// True when the path, links followed, is a directory.
bool is_directory(const std::string& path);
// Entry names of a directory ("." and ".." left out), in the order the system returns them.
std::expected<std::vector<std::string>, std::string> list_dir(const std::string& path);
// The absolute path with every link resolved, or nothing when some part does not exist.
std::optional<std::string> canonical_path(const std::string& path);

}  // namespace qv
