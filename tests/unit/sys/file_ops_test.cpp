// The engine's file operations on a temporary directory: modes under a known umask, links that
// dangle, removal that never follows a link.
#include "sys/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "support/file_checks.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using testing::mode_of;
using testing::slurp;

// Each test builds a small tree in a temporary directory of its own, runs the operations on it and
// checks what is left on disk. Results are read partly through the helpers mode_of and slurp and
// partly through the queries under test, such as exists and is_link. The fixture is constructed
// anew for each test, so no entry carries over and the tests need no order. Setup steps use
// ASSERT, because the checks after them mean nothing if an entry is missing.
class FileOpsTest : public ::testing::Test {
 protected:
  // Members are constructed in the order they are declared, so this has to stay above dir. The
  // modes expected below rest on it: 0666 less 022 is 0644 for files, 0777 less 022 is 0755 for
  // directories.
  testing::UmaskGuard umask_{022};
  testing::TempDir dir;
};

TEST_F(FileOpsTest, NewFileGetsTheDefaultModeLessTheUmask) {
  ASSERT_TRUE(write_file(dir / "hostname", "quenvora\n"));
  EXPECT_EQ(mode_of(dir / "hostname"), 0644u);
  EXPECT_EQ(slurp(dir / "hostname"), "quenvora\n");

  ::umask(027);
  // A second mask shows that the mode is worked out at creation and is not a fixed 0644: 0666 less
  // 027 leaves 0640. An empty text must still create the file.
  ASSERT_TRUE(write_file(dir / "other", ""));
  EXPECT_EQ(mode_of(dir / "other"), 0640u);
}

TEST_F(FileOpsTest, RewrittenFileKeepsItsModeAndLosesItsOldText) {
  // The old text has 26 bytes and the new one 4, so a write without truncation would leave a tail
  // behind. Mode 0600 differs from the 0644 of a new file, so a reset to the default would show.
  const std::string shadow = dir.write("shadow", "a much longer old content\n", 0600);
  ASSERT_TRUE(write_file(shadow, "new\n"));
  EXPECT_EQ(mode_of(shadow), 0600u);
  EXPECT_EQ(slurp(shadow), "new\n");
}

TEST_F(FileOpsTest, PrivateCreateModeIsPrivateFromTheStart) {
  ASSERT_TRUE(write_file(dir / "secret", "x", 0600));
  EXPECT_EQ(mode_of(dir / "secret"), 0600u);
}

// Neither call makes missing parents; that is left to create_dirs.
TEST_F(FileOpsTest, WriteIntoMissingDirectoryFails) {
  EXPECT_FALSE(write_file(dir / "no/such/dir/file", "x"));
  EXPECT_FALSE(append_file(dir / "no/such/dir/file", "x"));
}

TEST_F(FileOpsTest, AppendAddsBelowAndReadReturnsEverything) {
  // The first append has to create the file, with the same default mode as write_file.
  ASSERT_TRUE(append_file(dir / "log", "one\n"));
  ASSERT_TRUE(append_file(dir / "log", "two\n"));
  EXPECT_EQ(mode_of(dir / "log"), 0644u);
  EXPECT_EQ(read_file(dir / "log"), "one\ntwo\n");
  auto missing = read_file(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// A FIFO without a writer would hold the open for ever, /dev/zero would be read until memory runs
// out: only regular files are read, and nothing else is waited on.
TEST_F(FileOpsTest, ReadRefusesAnythingButARegularFileAtOnce) {
  // Checked, since without the FIFO the first two paths would fail for being missing and prove
  // nothing about its type.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ::symlink((dir / "fifo").c_str(), (dir / "link-to-fifo").c_str());
  // The link shows that the type is judged at the end of the link, not at the path itself.
  for (const std::string& path : {dir / "fifo", dir / "link-to-fifo", std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    auto read = read_file(path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "not a regular file");
  }
  // A directory is refused with the system's own error, EISDIR, not with the text used for other
  // special files.
  EXPECT_EQ(read_file(dir.path()).error(), "Is a directory (os error 21)");
}

TEST_F(FileOpsTest, SetModeSetsExactlyTheGivenBits) {
  const std::string file = dir.write("sudo", "", 0644);
  const std::string tmp = dir.mkdir("tmp");
  // The umask must not touch these bits: under 022 a masked 01777 would come out as 01755. Setuid
  // and sticky have to arrive as well.
  ASSERT_TRUE(set_mode(file, 04755));
  EXPECT_EQ(mode_of(file), 04755u);
  ASSERT_TRUE(set_mode(tmp, 01777));
  EXPECT_EQ(mode_of(tmp), 01777u);
  // Bits absent from the new mode are cleared, here setuid and the owner's write and execute bits.
  ASSERT_TRUE(set_mode(file, 0440));
  EXPECT_EQ(mode_of(file), 0440u);
  EXPECT_FALSE(set_mode(dir / "missing", 0644));
}

TEST_F(FileOpsTest, DanglingLinkDoesNotExistButIsALink) {
  const std::string link = dir / "localtime";
  // The target is stored as plain text and need not exist.
  ASSERT_TRUE(make_link("../usr/share/zoneinfo/Nowhere/City", link));
  EXPECT_FALSE(exists(link));
  EXPECT_TRUE(is_link(link));
  EXPECT_FALSE(is_regular_file(link));
  // readlink adds no terminating zero. The zeroed buffer and the one byte held back supply it for
  // the string comparison.
  char text[256] = {};
  ASSERT_GT(::readlink(link.c_str(), text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "../usr/share/zoneinfo/Nowhere/City");
  EXPECT_FALSE(make_link("other", link)) << "an existing entry is not replaced";
}

TEST_F(FileOpsTest, LinkQueriesFollowTheLinkExceptIsLink) {
  const std::string file = dir.write("busybox", "");
  // A relative target is resolved from the link's own directory, so this works whatever the
  // working directory is.
  ASSERT_TRUE(make_link("busybox", dir / "ls"));
  ASSERT_TRUE(make_link(dir.path(), dir / "here"));
  EXPECT_TRUE(exists(dir / "ls"));
  EXPECT_TRUE(is_link(dir / "ls"));
  EXPECT_TRUE(is_regular_file(dir / "ls"));
  EXPECT_FALSE(is_link(file));
  EXPECT_TRUE(is_regular_file(file));
  EXPECT_FALSE(is_regular_file(dir.path()));
  EXPECT_TRUE(is_directory(dir / "here"));
  EXPECT_FALSE(is_link(dir / "missing"));
  EXPECT_FALSE(exists(dir / "missing"));
}

TEST_F(FileOpsTest, RemoveFileRemovesTheLinkNotItsTarget) {
  const std::string target = dir.write("init.real", "keep");
  ASSERT_TRUE(make_link(target, dir / "init"));
  ASSERT_TRUE(remove_file(dir / "init"));
  EXPECT_FALSE(is_link(dir / "init"));
  EXPECT_EQ(slurp(target), "keep");

  // A dangling link fails exists, so a removal that asked exists first would leave it behind.
  ASSERT_TRUE(make_link("nowhere", dir / "dangling"));
  EXPECT_TRUE(remove_file(dir / "dangling"));
  EXPECT_FALSE(is_link(dir / "dangling"));

  const std::string sub = dir.mkdir("sub");
  // Directories are refused, even empty ones; remove_tree is the call for them.
  EXPECT_FALSE(remove_file(sub));
  EXPECT_TRUE(is_directory(sub));
  EXPECT_FALSE(remove_file(dir / "missing"));
}

TEST_F(FileOpsTest, RemoveTreeNeverFollowsALinkOutOfTheTree) {
  const std::string outside_file = dir.write("outside/keep/file", "precious");
  dir.write("tree/a/b/c.txt", "x");
  // To a query that follows links this is a directory; descending into it would delete the file
  // outside.
  ASSERT_TRUE(make_link(dir / "outside/keep", dir / "tree/a/to-dir"));
  ASSERT_TRUE(make_link(outside_file, dir / "tree/to-file"));
  // If this link were skipped as not existing, its directory would not be empty and could not be
  // removed.
  ASSERT_TRUE(make_link("nowhere", dir / "tree/a/b/dangling"));

  ASSERT_TRUE(remove_tree(dir / "tree"));
  EXPECT_FALSE(exists(dir / "tree"));
  // exists is also false for a dangling link, so this rules out one left in the tree's place.
  EXPECT_FALSE(is_link(dir / "tree"));
  EXPECT_EQ(slurp(outside_file), "precious");
  EXPECT_TRUE(is_directory(dir / "outside/keep"));
}

TEST_F(FileOpsTest, RemoveTreeGivenALinkRemovesOnlyTheLink) {
  const std::string outside_file = dir.write("outside/file", "precious");
  // Here the link is the argument itself, so the check for links must cover the starting path and
  // not just the entries found below it.
  ASSERT_TRUE(make_link(dir / "outside", dir / "staging"));
  ASSERT_TRUE(remove_tree(dir / "staging"));
  EXPECT_FALSE(is_link(dir / "staging"));
  EXPECT_EQ(slurp(outside_file), "precious");
}

TEST_F(FileOpsTest, CopyFileCopiesContentsAndModeBits) {
  const std::string src = dir.write("src", "library bytes\n", 0750);
  // The destination is longer than the source and has another mode. Unlike write_file, which keeps
  // an existing file's mode, the copy must take over 0750.
  const std::string dst = dir.write("dst", "older and longer destination text\n", 0600);
  ASSERT_TRUE(copy_file(src, dst));
  EXPECT_EQ(slurp(dst), "library bytes\n");
  EXPECT_EQ(mode_of(dst), 0750u);

  // Writing to a file can clear its setuid bit, so the copy's mode has to be in force after the
  // contents are written.
  ASSERT_TRUE(set_mode(src, 04755));
  ASSERT_TRUE(copy_file(src, dir / "fresh"));
  EXPECT_EQ(slurp(dir / "fresh"), "library bytes\n");
  EXPECT_EQ(mode_of(dir / "fresh"), 04755u);

  // A failed copy must not leave an empty destination behind.
  EXPECT_FALSE(copy_file(dir / "missing", dir / "copy"));
  EXPECT_FALSE(exists(dir / "copy"));
}

TEST_F(FileOpsTest, CopyFileFollowsALinkAtTheSource) {
  const std::string real = dir.write("libc.so.6.real", "elf", 0755);
  ASSERT_TRUE(make_link("libc.so.6.real", dir / "libc.so.6"));
  ASSERT_TRUE(copy_file(dir / "libc.so.6", dir / "copy"));
  EXPECT_FALSE(is_link(dir / "copy"));
  EXPECT_EQ(slurp(dir / "copy"), "elf");
  // This is the target's mode, not the link's own.
  EXPECT_EQ(mode_of(dir / "copy"), 0755u);
  EXPECT_EQ(slurp(real), "elf");
}

TEST_F(FileOpsTest, CreateDirsMakesParentsAndAcceptsAnExistingDirectory) {
  ASSERT_TRUE(create_dirs(dir / "mnt/target/boot/efi"));
  EXPECT_TRUE(is_directory(dir / "mnt/target/boot/efi"));
  // Parents made on the way get the same mode as the last directory.
  EXPECT_EQ(mode_of(dir / "mnt"), 0755u);
  EXPECT_EQ(mode_of(dir / "mnt/target/boot/efi"), 0755u);
  EXPECT_TRUE(create_dirs(dir / "mnt/target/boot/efi"));
  EXPECT_TRUE(create_dirs(dir / "with/trailing/slash/"));
  EXPECT_TRUE(is_directory(dir / "with/trailing/slash"));
  EXPECT_TRUE(create_dirs(dir.path()));

  dir.write("file", "");
  // An existing entry counts as success only if it is a directory.
  EXPECT_FALSE(create_dirs(dir / "file"));
  EXPECT_FALSE(create_dirs(dir / "file/below"));
}

TEST_F(FileOpsTest, ListDirGivesTheNamesWithoutDotEntries) {
  dir.write("modules/a.ko", "");
  dir.mkdir("modules/kernel");
  ASSERT_TRUE(make_link("nowhere", dir / "modules/link"));
  auto names = list_dir(dir / "modules");
  ASSERT_TRUE(names.has_value());
  // The system returns directory entries in no set order, so they are sorted before the
  // comparison.
  std::sort(names->begin(), names->end());
  // The dangling link is listed too: a name counts whether or not its target exists.
  EXPECT_EQ(*names, (std::vector<std::string>{"a.ko", "kernel", "link"}));

  auto empty = list_dir(dir.mkdir("empty"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(list_dir(dir / "missing").has_value());
  EXPECT_FALSE(list_dir(dir.write("plain", "")).has_value());
}

TEST_F(FileOpsTest, CanonicalPathResolvesEveryLink) {
  const std::string real = dir.write("lib/x86_64-linux-gnu/libz.so.1.2.13", "");
  // The temporary directory's own path may pass through links, so the expected paths start from
  // its resolved form.
  const std::string base = *canonical_path(dir.path());
  ASSERT_TRUE(make_link("libz.so.1.2.13", dir / "lib/x86_64-linux-gnu/libz.so.1"));
  ASSERT_TRUE(make_link("lib", dir / "lib64"));
  // Two links are resolved on the way: lib64 becomes lib, then libz.so.1 becomes libz.so.1.2.13.
  EXPECT_EQ(canonical_path(dir / "lib64/x86_64-linux-gnu/libz.so.1"),
            base + "/lib/x86_64-linux-gnu/libz.so.1.2.13");
  EXPECT_EQ(canonical_path(dir / "lib/../lib64/./x86_64-linux-gnu"),
            base + "/lib/x86_64-linux-gnu");
  EXPECT_EQ(canonical_path("/"), "/");
  EXPECT_EQ(canonical_path(dir / "missing/libz.so"), std::nullopt);
  ASSERT_TRUE(make_link("nowhere", dir / "dangling"));
  EXPECT_EQ(canonical_path(dir / "dangling"), std::nullopt);
}

}  // namespace
}  // namespace qv
