#pragma once
// The small files the unattended run reads (the password file, the answer file, a script, a key
// file): opened without blocking, so that a FIFO with no writer cannot hang the run, and read only
// when they are regular files (links followed) of a bounded size.
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace qv {

struct SmallFile {
  std::string text;
  mode_t mode = 0;  // the file's permission bits
};

// A FIFO, device, socket or directory is refused, and so is a file of more than limit bytes.
// Errors: "Cannot read {what} {path}: {why}".
std::expected<SmallFile, std::string> read_small_file(const std::string& path, std::size_t limit,
                                                      std::string_view what);

}  // namespace qv
