/*
 * Opens the lock file without following a link, then tries flock without waiting. Only EWOULDBLOCK
 * marks another holder; other failures return neither lock nor refusal.
 */
#include "sys/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace qv {

InstanceLock take_instance_lock(const std::string& path) {
  InstanceLock lock;
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return lock;
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0)
    lock.fd = std::move(fd);
  else
    lock.held_elsewhere = errno == EWOULDBLOCK;
  return lock;
}

}  // namespace qv
