#include "sys/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "sys/paths.h"
#include "sys/process_runner.h"

namespace qv {

int exclusive_open_error(const std::string& device) {
  // O_EXCL without O_CREAT on a block device claims it the way a mount does, so it fails with
  // EBUSY exactly when something else has claimed the disk or one of its partitions.
  int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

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
