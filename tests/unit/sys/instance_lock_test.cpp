// One installer at a time: a second start finds the lock held, and the lock goes with the process.
#include "sys/instance_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qv {
namespace {

TEST(InstanceLock, ASecondStartIsRefusedUntilTheFirstHasEnded) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/installer.lock";
  InstanceLock first = take_instance_lock(path);
  ASSERT_TRUE(first.fd);
  EXPECT_FALSE(first.held_elsewhere);

  // Another process, as a second start from the desktop menu is.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock second = take_instance_lock(path);
    ::_exit(second.held_elsewhere && !second.fd ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  first.fd.reset();
  InstanceLock again = take_instance_lock(path);
  EXPECT_TRUE(again.fd);
  EXPECT_FALSE(again.held_elsewhere);
}

TEST(InstanceLock, NoPlaceForTheLockIsNoRefusal) {
  InstanceLock lock = take_instance_lock("/nonexistent-qv-dir/installer.lock");
  EXPECT_FALSE(lock.fd);
  EXPECT_FALSE(lock.held_elsewhere);
}

}  // namespace
}  // namespace qv
