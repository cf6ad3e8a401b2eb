#pragma once
// Every fixed path of the installer (/mnt/target, the live system's /, /sys, /proc) is formed by
// joining a root with a relative path, so tests can point the root at a temporary directory while
// production keeps the exact texts ("/usr/", "/mnt/target/usr/").
#include <string>
#include <string_view>

namespace qv {

// Joins root and rel with exactly one "/" between them. A root of "/" gives "/" + rel; a trailing
// "/" on root or a leading "/" on rel is not doubled. An empty rel gives the root unchanged.
std::string join_path(std::string_view root, std::string_view rel);

}  // namespace qv
