#pragma once
// One installer at a time: an exclusive lock on a file, held until the descriptor closes (the
// kernel lets go of it when the process ends, however it ends).
#include <string>

#include "sys/fd.h"

namespace qv {

struct InstanceLock {
  Fd fd;                        // holds the lock while open; empty when none could be taken
  bool held_elsewhere = false;  // another process holds it: an installer is already running
};

// Takes the lock on path (created 0600 if missing). A file that cannot be opened (a read-only
// /run, no rights) gives no lock and no refusal: nothing tells then that another installer runs.
InstanceLock take_instance_lock(const std::string& path);

}  // namespace qv
