// Writing below a root without following a link: a link in the file's place is replaced, a link
// on the way refuses the write, and whatever the links named stays as it was.
#include "sys/write_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "sys/text.h"

namespace qv {
namespace {

using testing::mode_of;
using testing::slurp;

class WriteBeneathTest : public ::testing::Test {
 protected:
  testing::UmaskGuard umask_{022};
  testing::TempDir root, outside;
};

TEST_F(WriteBeneathTest, NewAndExistingFilesWithTheirModes) {
  root.mkdir("etc");
  ASSERT_TRUE(write_file_beneath(root.path(), "etc/hostname", "pc\n"));
  EXPECT_EQ(slurp(root / "etc/hostname"), "pc\n");
  EXPECT_EQ(mode_of(root / "etc/hostname"), 0644u);
  ASSERT_TRUE(write_file_beneath(root.path(), "etc/hostname", "x", 0600, 0440));
  EXPECT_EQ(slurp(root / "etc/hostname"), "x");
  EXPECT_EQ(mode_of(root / "etc/hostname"), 0440u);
}

// A copied file in the way is replaced: its owner, its mode and its other names keep nothing of the
// new text, and the new file is the installer's with the installer's mode.
TEST_F(WriteBeneathTest, AnExistingFileIsReplacedWithTheInstallersOwnerAndMode) {
  root.mkdir("etc/pam.d");
  const std::string path = root.write("etc/pam.d/qvrdm", "live\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::link(path.c_str(), (root / "etc/other-name").c_str()), 0);
  const bool root_user = ::geteuid() == 0;
  if (root_user) {
    ASSERT_EQ(::chown(path.c_str(), 1000, 1000), 0);
  }
  ASSERT_TRUE(write_file_beneath(root.path(), "etc/pam.d/qvrdm", "installed\n"));
  EXPECT_EQ(slurp(path), "installed\n");
  EXPECT_EQ(mode_of(path), 0644u);
  EXPECT_EQ(slurp(root / "etc/other-name"), "live\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_gid, ::getegid());
}

TEST_F(WriteBeneathTest, ALinkInTheFilesPlaceIsReplacedNotFollowed) {
  const std::string live = outside.write("locale.conf", "LANG=live\n");
  root.mkdir("etc");
  for (const std::string& text : {live, std::string("/nonexistent/qv/dangling")}) {
    std::filesystem::remove(root / "etc/locale.conf");
    std::filesystem::create_symlink(text, root / "etc/locale.conf");
    ASSERT_TRUE(write_file_beneath(root.path(), "etc/locale.conf", "LANG=C\n"));
    EXPECT_FALSE(std::filesystem::is_symlink(root / "etc/locale.conf"));
    EXPECT_EQ(slurp(root / "etc/locale.conf"), "LANG=C\n");
  }
  EXPECT_EQ(slurp(live), "LANG=live\n");
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/qv/dangling"));
}

TEST_F(WriteBeneathTest, ALinkOrAMissingDirectoryOnTheWayRefusesTheWrite) {
  outside.mkdir("sudoers.d");
  root.mkdir("etc");
  std::filesystem::create_symlink(outside / "sudoers.d", root / "etc/sudoers.d");
  EXPECT_FALSE(write_file_beneath(root.path(), "etc/sudoers.d/wheel", "rule\n"));
  EXPECT_FALSE(std::filesystem::exists(outside / "sudoers.d/wheel"));
  EXPECT_FALSE(write_file_beneath(root.path(), "missing/file", "x"));
  for (const char* rel : {"etc/../etc/x", "./x", "", "/"})
    EXPECT_FALSE(write_file_beneath(root.path(), rel, "x")) << rel;
}

// A FIFO planted where a file goes would hold an open for ever; a directory or a FIFO there is left
// alone and the write refused at once, with or without a reader on the FIFO.
TEST_F(WriteBeneathTest, AFifoOrDirectoryInTheFilesPlaceRefusesTheWriteAtOnce) {
  root.mkdir("etc/machine-id");
  ASSERT_EQ(::mkfifo((root / "etc/hostname").c_str(), 0644), 0);
  EXPECT_FALSE(write_file_beneath(root.path(), "etc/hostname", "pc\n"));
  const int reader = ::open((root / "etc/hostname").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(write_file_beneath(root.path(), "etc/hostname", "pc\n"));
  char buf[8];
  EXPECT_EQ(::read(reader, buf, sizeof buf), 0) << "nothing reached the FIFO's reader";
  ::close(reader);
  EXPECT_FALSE(write_file_beneath(root.path(), "etc/machine-id", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(root / "etc/machine-id"));
}

// A file copied across, larger than any one read, arrives byte for byte with the mode asked for;
// the copy follows the same rules as a write, and a source that is not a regular file copies
// nothing.
TEST_F(WriteBeneathTest, CopiesAFileInPiecesUnderTheSameRules) {
  std::string bytes;
  for (std::size_t i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7919 % 251);
  const std::string source = outside.write("initrd.img", bytes);
  root.mkdir("boot");
  ASSERT_TRUE(copy_file_beneath(root.path(), "boot/initrd.img", source, 0600, 0644));
  EXPECT_EQ(slurp(root / "boot/initrd.img"), bytes);
  EXPECT_EQ(mode_of(root / "boot/initrd.img"), 0644u);

  outside.mkdir("real-boot");
  std::filesystem::create_symlink(outside / "real-boot", root / "linked");
  EXPECT_FALSE(copy_file_beneath(root.path(), "linked/initrd.img", source));
  EXPECT_FALSE(std::filesystem::exists(outside / "real-boot/initrd.img"));
  for (const std::string& bad : {outside / "real-boot", outside / "missing"})
    EXPECT_FALSE(copy_file_beneath(root.path(), "boot/other", bad)) << bad;
  EXPECT_FALSE(std::filesystem::exists(root / "boot/other"));
}

// A program's output written as it comes: the pieces in order, the mode once all is there; a place
// the file may not go leaves the writer closed and every piece dropped.
TEST_F(WriteBeneathTest, AWriterTakesPiecesUnderTheSameRules) {
  root.mkdir("lib");
  BeneathFileWriter writer(root.path(), "lib/ext4.ko", 0600);
  ASSERT_TRUE(writer.is_open());
  EXPECT_EQ(mode_of(root / "lib/ext4.ko"), 0600u);
  for (const char* piece : {"\x7f", "ELF", "", " module"}) writer.write(piece);
  EXPECT_TRUE(writer.finish(0644));
  EXPECT_EQ(slurp(root / "lib/ext4.ko"),
            "\x7f"
            "ELF module");
  EXPECT_EQ(mode_of(root / "lib/ext4.ko"), 0644u);

  outside.mkdir("lib");
  std::filesystem::create_symlink(outside / "lib", root / "linked");
  BeneathFileWriter refused(root.path(), "linked/ext4.ko");
  EXPECT_FALSE(refused.is_open());
  refused.write("module");
  EXPECT_FALSE(refused.finish(0644));
  EXPECT_FALSE(std::filesystem::exists(outside / "lib/ext4.ko"));
}

TEST(EscapeControls, ControlCharactersBecomeVisibleEscapes) {
  EXPECT_EQ(escape_controls("plain text: \xc3\xa9"), "plain text: \xc3\xa9");
  EXPECT_EQ(escape_controls("a\nb\rc\td"), "a\\nb\\rc\\td");
  EXPECT_EQ(escape_controls(std::string("\x00\x1b\x7f", 3)), "\\x00\\x1b\\x7f");
}

}  // namespace
}  // namespace qv
