#pragma once
// Sends one of this process's descriptors (standard output or error) into a temporary file for the
// lifetime of the object, so a test can read back what was written to it.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/temp_base.h"

namespace qv::testing {

class FdCapture {
 public:
  explicit FdCapture(int fd) : fd_(fd) {
    std::string tmpl = temp_base() + "/qv-fd-XXXXXX";
    file_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (file_ < 0) throw std::runtime_error("mkostemp failed");
    ::unlink(tmpl.c_str());
    if (fd_ == STDOUT_FILENO) std::fflush(stdout);
    if (fd_ == STDERR_FILENO) std::fflush(stderr);
    saved_ = ::dup(fd_);
    ::dup2(file_, fd_);
  }
  FdCapture(const FdCapture&) = delete;
  FdCapture& operator=(const FdCapture&) = delete;
  ~FdCapture() {
    restore();
    ::close(file_);
  }

  // Puts the original descriptor back; later writes go where they went before.
  void restore() {
    if (saved_ < 0) return;
    if (fd_ == STDOUT_FILENO) std::fflush(stdout);
    if (fd_ == STDERR_FILENO) std::fflush(stderr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
  }

  // Everything written so far.
  std::string text() const {
    std::string out;
    char buf[4096];
    off_t at = 0;
    for (;;) {
      ssize_t n = ::pread(file_, buf, sizeof buf, at);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      at += n;
    }
    return out;
  }

 private:
  int fd_;
  int file_ = -1;
  int saved_ = -1;
};

}  // namespace qv::testing
