#pragma once
// --password-file: the password as the first line of a small regular file, so that it does not
// show in the process list.
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <string>

namespace qv {

// More than a password file ever needs; a longer file is a wrong path, not a password.
inline constexpr std::size_t kMaxPasswordFileBytes = 4096;

struct PasswordFile {
  std::string password;  // the first line, without its line feed
  mode_t mode = 0;       // the file's permission bits
  // Whether users other than its owner can read it: the run warns, it does not refuse.
  bool readable_by_others() const { return (mode & 044) != 0; }
};

// Opens path without blocking (a FIFO with no writer must not hang the run) and reads it only when
// it is a regular file (links followed): a FIFO, device, socket or directory is refused, and so is
// a file of more than kMaxPasswordFileBytes bytes. Errors: "Cannot read password file {}: {}".
std::expected<PasswordFile, std::string> read_password_file(const std::string& path);

}  // namespace qv
