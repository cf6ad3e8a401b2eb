#pragma once
// Reading, creating and changing entries below a root directory without ever leaving it. The
// root's own path is trusted; below it, a tree copied from the live system may hold links whose
// texts name the running system's files, and FIFOs or devices where files are expected. Every
// directory on the way is opened without following links (a link there is a refusal, never a way
// out), and nothing that is not a regular file is opened where a file is expected, nor any open
// left to block. `rel` is relative, without "." or ".." components.
#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "sys/fd.h"

namespace qv {

// The components of rel, or nothing when it is empty or holds "." or "..".
std::expected<std::vector<std::string>, std::string> beneath_components(std::string_view rel);

// The directory root/rel, opened. With create, missing directories are made (0777 less the umask).
// Error (an errno value) when a component is a link, not a directory, or cannot be opened.
std::expected<Fd, int> open_dir_beneath(const std::string& root, std::string_view rel, bool create);

// root/rel and every missing directory between (0777 less the umask); an existing directory is
// success.
bool create_dirs_beneath(const std::string& root, std::string_view rel);

// The regular file root/rel opened for reading. Error: "not a regular file" for a link, FIFO,
// device or directory, or the system's words.
std::expected<Fd, std::string> open_file_for_reading_beneath(const std::string& root,
                                                             std::string_view rel);

struct FileContents {
  std::string text;
  mode_t mode = 0;  // the permission bits
};
// A regular file's text and permission bits. Error: "not a regular file" for a link, FIFO, device
// or directory; "larger than the limit of N bytes"; or the system's words.
std::expected<FileContents, std::string> read_file_beneath(const std::string& root,
                                                           std::string_view rel,
                                                           std::size_t limit = 64u << 20);

// Whether root/rel exists as the installed system will see it: links are followed, but resolved
// with root as "/" so that none leads out of it.
bool exists_in_root(const std::string& root, std::string_view rel);
// Whether there is any entry at root/rel, a link (dangling or not) included; directories on the
// way are not followed through links.
bool entry_beneath(const std::string& root, std::string_view rel);
// A regular file itself, not a link.
bool is_plain_file_beneath(const std::string& root, std::string_view rel);

// Exactly these bits on the file or directory itself (never through a link).
bool set_mode_beneath(const std::string& root, std::string_view rel, mode_t mode);
// A symbolic link holding text at root/rel.
bool make_link_beneath(const std::string& root, std::string_view rel, const std::string& text);
// One entry that is not a directory; a link is removed, not its target.
bool remove_beneath(const std::string& root, std::string_view rel);
// The entry names of the directory root/rel ("." and ".." left out).
std::expected<std::vector<std::string>, std::string> list_dir_beneath(const std::string& root,
                                                                      std::string_view rel);

}  // namespace qv
