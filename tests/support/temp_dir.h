/*
 * The constructor makes a uniquely named directory and the destructor deletes it, so paths
 * returned by write and mkdir are good only while the object lives.
 */
#pragma once
// A fresh directory under $TMPDIR (or /tmp) for one test, removed with everything in it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/temp_base.h"

namespace qv::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = temp_base() + "/qv-test-XXXXXX";
    // mkdtemp replaces the X's inside tmpl itself, so path_ can take the name only after this
    // call.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Writes a file below the directory, creating its parents.
  std::string write(const std::string& rel, const std::string& text, mode_t mode = 0644) const {
    std::string p = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The temporary stream is flushed and closed by the end of this statement. The chmod after it
    // sets the exact mode, which the umask would otherwise narrow at creation.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    ::chmod(p.c_str(), mode);
    return p;
  }
  std::string mkdir(const std::string& rel) const {
    std::string p = *this / rel;
    std::filesystem::create_directories(p);
    return p;
  }

 private:
  std::string path_;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qv::testing
