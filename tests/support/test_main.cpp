// Every unit test program logs into a private temporary file, never into the machine's /var/log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_base.h"

#include "log/log.h"

int main(int argc, char** argv) {
  std::string dir = qv::testing::temp_base() + "/qv-log-XXXXXX";
  if (::mkdtemp(dir.data()) != nullptr) qv::redirect_log_file(dir + "/installer.log");
  ::testing::InitGoogleMock(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
