// What the copy steps will put on the target, measured on small live trees: files in whole 4 KiB
// blocks whatever their holes, hard links once per copy, the kernel files behind their links, and
// modules that a merged /usr already holds counted once.
#include "install/checks/live_copy_size.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "install/checks/tree_size.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kBlock = 4096;

TEST(TreeBytes, FilesInWholeBlocksHardLinksOnceLongLinksABlock) {
  testing::TempDir t;
  t.write("tree/one-byte", "x");
  t.write("tree/one-block", std::string(kBlock, 'x'));
  t.write("tree/sub/block-and-a-byte", std::string(kBlock + 1, 'x'));
  ASSERT_EQ(::link((t / "tree/sub/block-and-a-byte").c_str(), (t / "tree/hard").c_str()), 0);
  // A sparse file is written out whole by the copy.
  t.write("tree/sparse", "");
  fs::resize_file(t / "tree/sparse", 1048576);
  fs::create_symlink("one-byte", t / "tree/short-link");  // kept in the inode
  fs::create_symlink(std::string(80, 'l'), t / "tree/long-link");
  const std::uint64_t dirs = 2 * kBlock;  // tree and tree/sub, one block each at least
  EXPECT_EQ(tree_bytes(t / "tree"), dirs + kBlock + kBlock + 2 * kBlock + 1048576 + kBlock);
  EXPECT_EQ(tree_bytes(t / "missing"), 0u);
}

TEST(LiveCopyBytes, TheTreesTheCopyStepsTake) {
  testing::TempDir live;
  live.write("usr/bin/tool", std::string(3 * kBlock, 'x'));
  live.write("usr/lib/modules/6.1.0/kernel/disk.ko", std::string(2 * kBlock, 'x'));
  live.write("etc/hostname", "live\n");
  // The same file in /usr and /etc is copied twice: the copies are separate runs.
  ASSERT_EQ(::link((live / "usr/bin/tool").c_str(), (live / "etc/tool").c_str()), 0);
  live.write("boot/vmlinuz-6.1.0", std::string(5 * kBlock, 'k'));
  fs::create_symlink("vmlinuz-6.1.0", live / "boot/vmlinuz");      // copied as the file
  live.write("boot/grub/grub.cfg", std::string(7 * kBlock, 'g'));  // stays behind
  const Host host{nullptr, live.path(), {}};

  const std::uint64_t usr = tree_bytes(live / "usr");
  const std::uint64_t etc = tree_bytes(live / "etc");
  EXPECT_EQ(etc, kBlock + kBlock + 3 * kBlock);
  // Merged /usr: /lib is a link into it, and the modules are not counted twice.
  fs::create_symlink("usr/lib", live / "lib");
  EXPECT_EQ(live_copy_bytes(host), usr + etc + 2 * 5 * kBlock);
  // A /lib of its own: its modules are copied besides /usr.
  fs::remove(live / "lib");
  live.write("lib/modules/6.1.0/kernel/net.ko", std::string(kBlock, 'x'));
  EXPECT_EQ(live_copy_bytes(host), usr + etc + 2 * 5 * kBlock + tree_bytes(live / "lib/modules"));
}

}  // namespace
}  // namespace qv
