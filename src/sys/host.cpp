#include "sys/host.h"

#include <thread>

#include "sys/paths.h"
#include "sys/process_runner.h"

namespace qv {

std::string Host::path(std::string_view absolute) const {
  if (root == "/") return std::string(absolute);
  return join_path(root, absolute);
}

const Host& production_host() {
  static ProcessRunner runner;
  static const Host host{&runner, "/",
                         [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
  return host;
}

}  // namespace qv
