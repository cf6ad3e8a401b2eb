#pragma once
// Writing a file below a root directory without following any symbolic link on the way: the
// root's own path is trusted, but every directory between it and the file must be a real
// directory, and a link where the file goes is replaced by the file. A tree copied from elsewhere
// (the installed system's /etc, brought from the live one) may hold links whose absolute texts
// name the running system's own files; writing through them would change those instead.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Writes text to root/rel (rel relative, without "." or ".." components). A new file is created
// with create_mode less the umask; an existing regular file is truncated; a link there is removed
// first. With `mode`, the file then gets exactly those bits. False, with nothing written, when a
// directory on the way is missing or is a link, or on any other failure.
bool write_file_beneath(const std::string& root, std::string_view rel, std::string_view text,
                        mode_t create_mode = 0666, std::optional<mode_t> mode = std::nullopt);

// The regular file at source (a path the installer trusts, such as the live system's) written to
// root/rel as write_file_beneath writes text, a piece at a time: a live system's initramfs can be
// tens of MB, which need not pass through memory at once. False when source is not a readable
// regular file, or as write_file_beneath; a failed copy may leave a partial file at rel.
bool copy_file_beneath(const std::string& root, std::string_view rel, const std::string& source,
                       mode_t create_mode = 0666, std::optional<mode_t> mode = std::nullopt);

}  // namespace qv
