// --password-file reads only a small regular file, never blocks on one that is not, and tells
// whether others can read it.
#include "main/unattended/password_file.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using qv::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(PasswordFile, TheFirstLineOfASmallRegularFile) {
  TempDir dir;
  struct Case {
    std::string text;
    std::string password;
  };
  // Only the text before the first line feed is the password, and blanks inside it stay. A missing
  // line feed is fine. The last row is 3 bytes plus the limit minus 3, so a file of exactly the
  // limit is still read.
  const Case cases[] = {
      {"s3cret pass\nsecond line\n", "s3cret pass"},
      {"no line feed", "no line feed"},
      {"\n", ""},  // empty: refused later with the other password checks
      {"ok\n" + std::string(qv::kMaxPasswordFileBytes - 3, 'x'), "ok"},  // exactly the limit
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("pw", c.text, 0600);
    auto file = qv::read_password_file(path);
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->password, c.password);
  }
}

TEST(PasswordFile, RefusesWhatIsNotASmallRegularFileWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string why;
  };
  // Each row fails for a different reason, and the message must name it. Reading /dev/zero would
  // not reach an end, so the kind of file has to be checked as well as its size. The big file is
  // one byte over the limit.
  const Case cases[] = {
      {fifo, "a FIFO, not a regular file"},  // no writer: a blocking open would never return
      {"/dev/zero", "a device, not a regular file"},
      {dir.mkdir("d"), "a directory, not a regular file"},
      {dir.write("big", std::string(qv::kMaxPasswordFileBytes + 1, 'x'), 0600),
       "larger than 4096 bytes"},
      {dir / "missing", "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto file = qv::read_password_file(c.path);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), "Cannot read password file " + c.path + ": " + c.why);
  }
}

TEST(PasswordFile, ReadableByOthersWhenGroupOrOthersMayRead) {
  TempDir dir;
  // A single read bit for the group (0640) or for others (0604) is enough to count as readable by
  // others; owner bits alone, 0600 or 0400, are not. The reported mode must equal the permission
  // bits alone, without the file type bits that stat keeps in the same field.
  for (const auto& [mode, others] : std::vector<std::pair<mode_t, bool>>{
           {0600, false}, {0400, false}, {0640, true}, {0604, true}, {0644, true}}) {
    SCOPED_TRACE(mode);
    auto file = qv::read_password_file(dir.write("pw", "x\n", mode));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->mode, mode);
    EXPECT_EQ(file->readable_by_others(), others);
  }
}

}  // namespace
