// Reading, creating and changing entries below a root that holds a hostile tree: links that lead
// out of it (absolute and by ".."), a FIFO where a file is expected, a file only root may read.
// Nothing outside the root is created, read or changed, and nothing blocks.
#include "sys/beneath.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/file_checks.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::slurp;

class Beneath : public ::testing::Test {
 protected:
  Beneath() {
    root.write("etc/hostname", "pc\n", 0640);
    root.write("usr/share/zoneinfo/Europe/Berlin", "TZif");
    outside.write("secret", "root only\n", 0600);
    outside.mkdir("sv");
    outside.write("only-outside/file", "x");
    fs::create_symlink(outside / "sv", root / "etc/sv");
    fs::create_symlink(outside / "secret", root / "etc/environment");
    fs::create_symlink("/usr/share/zoneinfo/Europe/Berlin", root / "etc/localtime");
    fs::create_symlink(outside / "only-outside/file", root / "etc/outward");
    fs::create_symlink("../../../../../../../..", root / "etc/up");
    fs::create_symlink("/nonexistent/qv", root / "etc/dangling");
    ::mkfifo((root / "etc/fifo").c_str(), 0644);
  }
  testing::UmaskGuard umask_{022};
  testing::TempDir root, outside;
};

TEST_F(Beneath, DirectoriesAreMadeInsideTheRootOnlyNeverThroughALink) {
  EXPECT_TRUE(create_dirs_beneath(root.path(), "etc/qvrdm/backgrounds/night"));
  EXPECT_TRUE(fs::is_directory(root / "etc/qvrdm/backgrounds/night"));
  EXPECT_EQ(mode_of(root / "etc/qvrdm"), 0755u);
  EXPECT_TRUE(create_dirs_beneath(root.path(), "etc/qvrdm"));  // existing: success

  for (const char* rel : {"etc/sv/getty-tty1", "etc/up/tmp/qv-escaped", "etc/fifo/x",
                          "etc/hostname/x", "etc/../escaped"}) {
    SCOPED_TRACE(rel);
    EXPECT_FALSE(create_dirs_beneath(root.path(), std::string(rel) + "/sub"));
  }
  EXPECT_TRUE(fs::is_empty(outside / "sv"));
  EXPECT_FALSE(fs::exists("/tmp/qv-escaped"));
}

TEST_F(Beneath, OnlyRegularFilesAreReadAndNoOpenWaits) {
  auto hostname = read_file_beneath(root.path(), "etc/hostname");
  ASSERT_TRUE(hostname.has_value()) << hostname.error();
  EXPECT_EQ(hostname->text, "pc\n");
  EXPECT_EQ(hostname->mode, 0640u);

  struct Case {
    const char* rel;
    std::string error;
  } cases[] = {
      {"etc/environment", "not a regular file"},  // a link to a root-only file outside
      {"etc/localtime", "not a regular file"},    // even one that would stay inside
      {"etc/fifo", "not a regular file"},         // without a writer: would wait for ever
      {"etc", "not a regular file"},
      {"etc/sv/secret", "Not a directory"},  // a link on the way
      {"etc/missing", "No such file or directory"},
      {"etc/../etc/hostname", "Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    auto read = read_file_beneath(root.path(), c.rel);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
  }
  EXPECT_EQ(read_file_beneath(root.path(), "etc/hostname", 2).error(),
            "larger than the limit of 2 bytes");
}

// As the installed system will see them: an absolute link names the root's own file, and ".." stops
// at the root.
TEST_F(Beneath, ExistenceFollowsLinksWithTheRootAsSlash) {
  struct Case {
    const char* rel;
    bool exists;
  } cases[] = {
      // An absolute link names the root's own file: /usr/share/zoneinfo/... below the root.
      {"etc/localtime", true},
      // Links to what exists only outside.
      {"etc/outward", false},
      {"etc/environment", false},
      // ".." stops at the root.
      {"etc/up/etc/hostname", true},
      {"etc/hostname", true},
      {"etc/dangling", false},
      {"etc/fifo", true},
      {"etc/missing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(exists_in_root(root.path(), c.rel), c.exists);
  }
  EXPECT_TRUE(entry_beneath(root.path(), "etc/dangling"));
  EXPECT_FALSE(entry_beneath(root.path(), "etc/sv/anything"));
  EXPECT_TRUE(is_plain_file_beneath(root.path(), "etc/hostname"));
  EXPECT_FALSE(is_plain_file_beneath(root.path(), "etc/environment"));
}

TEST_F(Beneath, ChangesReachNothingOutside) {
  outside.write("sv/run", "live service\n", 0755);
  EXPECT_FALSE(set_mode_beneath(root.path(), "etc/environment", 04755));
  EXPECT_FALSE(set_mode_beneath(root.path(), "etc/sv/run", 04755));
  EXPECT_EQ(mode_of(outside / "secret"), 0600u);
  EXPECT_EQ(mode_of(outside / "sv/run"), 0755u);
  EXPECT_TRUE(set_mode_beneath(root.path(), "etc/fifo", 0600));  // opened without waiting
  EXPECT_TRUE(set_mode_beneath(root.path(), "etc", 0700));
  EXPECT_EQ(mode_of(root / "etc"), 0700u);

  EXPECT_FALSE(remove_beneath(root.path(), "etc/sv/run"));
  EXPECT_FALSE(make_link_beneath(root.path(), "etc/sv/new", "busybox"));
  EXPECT_FALSE(list_dir_beneath(root.path(), "etc/sv").has_value());
  EXPECT_EQ(slurp(outside / "sv/run"), "live service\n");
  EXPECT_FALSE(fs::is_symlink(outside / "sv/new"));

  ASSERT_TRUE(remove_beneath(root.path(), "etc/environment"));
  EXPECT_EQ(slurp(outside / "secret"), "root only\n");
  ASSERT_TRUE(make_link_beneath(root.path(), "etc/init", "runit-init"));
  EXPECT_EQ(testing::link_at(root / "etc/init"), "runit-init");
}

}  // namespace
}  // namespace qv
