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

#include "sys/fd.h"

namespace qv {

// Writes text to root/rel (rel relative, without "." or ".." components) as a new file of the
// installer's own user and group, created with create_mode less the umask: a regular file or a
// link there is removed first, so nothing of its owner, mode or other hard links stays. With
// `mode`, the file then gets exactly those bits. False when a directory on the way is missing or
// is a link, a FIFO, device or directory stands where the file goes, or on any other failure.
bool write_file_beneath(const std::string& root, std::string_view rel, std::string_view text,
                        mode_t create_mode = 0666, std::optional<mode_t> mode = std::nullopt);

// The regular file at source (a path the installer trusts, such as the live system's) written to
// root/rel as write_file_beneath writes text, a piece at a time: a live system's initramfs can be
// tens of MB, which need not pass through memory at once. False when source is not a readable
// regular file, or as write_file_beneath; a failed copy may leave a partial file at rel.
bool copy_file_beneath(const std::string& root, std::string_view rel, const std::string& source,
                       mode_t create_mode = 0666, std::optional<mode_t> mode = std::nullopt);

// The same from a file already open for reading, from where it stands to its end.
bool copy_fd_beneath(const std::string& root, std::string_view rel, int source,
                     mode_t create_mode = 0666, std::optional<mode_t> mode = std::nullopt);

// A file written to root/rel as write_file_beneath writes it, a piece at a time as the pieces come
// (from a program's output, say). Opened when made; `finish` sets the mode and closes it.
class BeneathFileWriter {
 public:
  BeneathFileWriter(const std::string& root, std::string_view rel, mode_t create_mode = 0666);
  // False when the file may not be written (see write_file_beneath); every write then fails.
  bool is_open() const { return file_.get() >= 0; }
  // Appends the piece. After a failed write later pieces are dropped and `finish` is false.
  void write(std::string_view piece);
  // True when the file was opened, every piece written, the mode (if any) set and the close went
  // well.
  bool finish(std::optional<mode_t> mode = std::nullopt);

 private:
  Fd file_;
  bool written_;
};

}  // namespace qv
