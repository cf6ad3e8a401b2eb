// The size the copy meter and the disk-size check measure a tree by: what the copy will take on the
// target, which keeps hard links as links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "install/checks/tree_size.h"
#include "support/temp_dir.h"
#include "sys/process_runner.h"

namespace qv::testing {
namespace {

std::uint64_t blocks_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// What `du -s` says the tree takes, in bytes.
std::uint64_t du_bytes(const std::string& path) {
  ProcessRunner runner;
  auto du = runner.run_output({"du", "-s", "-B1", path});
  EXPECT_TRUE(du && du->status.success()) << "du could not measure " << path;
  return du ? std::stoull(du->out) : 0;
}

TEST(TreeBytes, AFileWithSeveralNamesCountsOnceAsDuCountsIt) {
  TempDir dir;
  const std::string usr = dir.mkdir("usr");
  dir.mkdir("usr/bin");
  dir.mkdir("usr/lib");
  const std::string tool = dir.write("usr/bin/tool", std::string(96 * 1024, 'x'));
  dir.write("usr/share/doc/readme", std::string(40 * 1024, 'y'));
  const std::uint64_t one_name = tree_bytes(usr);
  ASSERT_GE(one_name, 136u * 1024);

  // A second name beside the first, a third in another directory, and a symbolic link.
  ASSERT_EQ(::link(tool.c_str(), (dir / "usr/bin/tool-alias").c_str()), 0);
  ASSERT_EQ(::link(tool.c_str(), (dir / "usr/lib/tool").c_str()), 0);
  ASSERT_EQ(::symlink("tool", (dir / "usr/bin/tool-link").c_str()), 0);

  EXPECT_EQ(tree_bytes(usr), one_name + blocks_of(dir / "usr/bin/tool-link"));
  EXPECT_EQ(tree_bytes(usr), du_bytes(usr));
}

}  // namespace
}  // namespace qv::testing
