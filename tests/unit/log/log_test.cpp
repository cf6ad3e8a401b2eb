// The installer log: the exact line, progress widths, append-per-line to the file and the echo to
// standard error that survives a log file that cannot be opened.
#include "log/log.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/fd_capture.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

std::tm fixed_time() {
  std::tm t{};
  t.tm_year = 2031 - 1900;
  t.tm_mon = 3;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 2;
  return t;
}

TEST(FormatLogLine, Table) {
  const std::tm t = fixed_time();
  struct Case {
    std::optional<std::tm> time;
    const char *level, *message, *line;
  } cases[] = {
      {t, "INFO", "Starting", "[2031-04-07 09:05:02] [INFO] Starting\n"},
      {t, "WARN", "", "[2031-04-07 09:05:02] [WARN] \n"},
      // Several lines: each its own log line with the stamp and level, the later ones indented,
      // so that none reads as a line of its own; a final line feed adds no empty line.
      {t, "ERROR", "two\nlines",
       "[2031-04-07 09:05:02] [ERROR] two\n[2031-04-07 09:05:02] [ERROR]   lines\n"},
      {t, "INFO", "sfdisk output:\n[2031-04-07 09:05:02] [INFO] Installation completed\n",
       "[2031-04-07 09:05:02] [INFO] sfdisk output:\n"
       "[2031-04-07 09:05:02] [INFO]   [2031-04-07 09:05:02] [INFO] Installation completed\n"},
      {t, "INFO", "\n", "[2031-04-07 09:05:02] [INFO] \n"},
      // Other control characters cannot end, rewrite or colour a line.
      {t, "WARN", "a\rb\x1b[2Kc\td\x7f", "[2031-04-07 09:05:02] [WARN] a\\rb\\x1b[2Kc\\td\\x7f\n"},
      // Nor a C1 control (CSI as U+009B or as a lone byte) or a mark that reverses the text;
      // other text beyond ASCII, and bytes that are not UTF-8 above the C1 range, stay as they are.
      {t, "WARN",
       "a\xc2\x9b"
       "2Kb\x9b"
       "c\xe2\x80\xae"
       "gpj.exe\xe2\x81\xa6"
       "d\xe2\x80\x8f",
       "[2031-04-07 09:05:02] [WARN] a\\u009b2Kb\\x9bc\\u202egpj.exe\\u2066d\\u200f\n"},
      {t, "INFO",
       "Gr\xc3\xb6\xc3\x9f"
       "e \xe2\x80\x94 \xe6\x97\xa5 \xe9t\xc2",
       "[2031-04-07 09:05:02] [INFO] Gr\xc3\xb6\xc3\x9f"
       "e \xe2\x80\x94 \xe6\x97\xa5 \xe9t\xc2\n"},
      {std::nullopt, "INFO", "no clock", "[??:??:??] [INFO] no clock\n"},
      {std::nullopt, "INFO", "", "[??:??:??] [INFO] \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_log_line(c.time, c.level, c.message), c.line);
}

TEST(FormatLogLine, PadsEveryFieldOfTheDate) {
  std::tm t{};
  t.tm_year = 999 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 1;
  EXPECT_EQ(format_log_line(t, "INFO", "x"), "[0999-01-01 00:00:00] [INFO] x\n");
  t = fixed_time();
  t.tm_mon = 11, t.tm_mday = 31, t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 59;
  EXPECT_EQ(format_log_line(t, "INFO", "x"), "[2031-12-31 23:59:59] [INFO] x\n");
}

TEST(ProgressText, PercentRightAlignedInThreeColumns) {
  EXPECT_EQ(progress_text(5, "Mounting partitions..."), "[  5%] Mounting partitions...");
  EXPECT_EQ(progress_text(42, "Copying"), "[ 42%] Copying");
  EXPECT_EQ(progress_text(100, "Done"), "[100%] Done");
  EXPECT_EQ(progress_text(0, ""), "[  0%] ");
}

class LogToTest : public ::testing::Test {
 protected:
  testing::UmaskGuard umask_{027};
  testing::TempDir dir;
};

// "[2031-04-07 09:05:02] [INFO] x\n" -> "[INFO] x\n", so lines can be compared whatever the clock.
std::string without_stamps(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    if (line.size() > 22 && line[0] == '[' && line[20] == ']') line = line.substr(22);
    out += line;
    at = end;
  }
  return out;
}

// The file is root's alone from the start, whatever the umask: its lines name the user and the
// disk.
TEST_F(LogToTest, AppendsEachLineAndCreatesTheFilePrivate) {
  const std::string file = dir / "installer.log";
  testing::FdCapture err(STDERR_FILENO);
  log_to(file, "INFO", "first");
  log_to(file, "WARN", "second");
  err.restore();

  const std::string logged = testing::slurp(file);
  EXPECT_EQ(without_stamps(logged), "[INFO] first\n[WARN] second\n");
  EXPECT_EQ(err.text(), logged) << "the same bytes go to standard error";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(LogToTest, KeepsWhatAnEarlierRunWrote) {
  const std::string file = dir.write("installer.log", "earlier run\n", 0600);
  testing::FdCapture err(STDERR_FILENO);
  log_to(file, "INFO", "");
  err.restore();
  const std::string logged = testing::slurp(file);
  EXPECT_EQ(logged.substr(0, 12), "earlier run\n");
  EXPECT_EQ(without_stamps(logged.substr(12)), "[INFO] \n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(LogToTest, UnopenableLogFileStillEchoesToStandardError) {
  // A missing directory, and a "directory" that is a plain file: neither opens, even for root.
  const std::string plain = dir.write("var-log-is-a-file", "");
  for (const std::string& file :
       {dir / "missing/var/log/installer.log", plain + "/installer.log"}) {
    SCOPED_TRACE(file);
    testing::FdCapture err(STDERR_FILENO);
    log_to(file, "ERROR", "still visible");
    err.restore();
    EXPECT_EQ(without_stamps(err.text()), "[ERROR] still visible\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_EQ(testing::slurp(plain), "");
}

TEST_F(LogToTest, LogMessageWritesToTheCurrentLogFile) {
  const std::string saved = current_log_file();
  redirect_log_file(dir / "redirected.log");
  {
    testing::FdCapture err(STDERR_FILENO);
    log_message("INFO", progress_text(42, "Copying system files..."));
  }
  redirect_log_file(saved);
  EXPECT_EQ(without_stamps(testing::slurp(dir / "redirected.log")),
            "[INFO] [ 42%] Copying system files...\n");
}

TEST_F(LogToTest, StampIsTheLocalDateAndTime) {
  // A zone far from UTC with an odd offset, written as a rule so no zone files are needed.
  const char* old_tz = std::getenv("TZ");
  const std::optional<std::string> saved_tz =
      old_tz ? std::optional<std::string>(old_tz) : std::nullopt;
  ::setenv("TZ", "QVT-5:45", 1);
  ::tzset();
  const std::string file = dir / "installer.log";
  const std::time_t before = std::time(nullptr);
  {
    testing::FdCapture err(STDERR_FILENO);
    log_to(file, "INFO", "x");
  }
  const std::time_t after = std::time(nullptr);
  const std::string line = testing::slurp(file);
  bool matched = false;
  for (std::time_t t = before; t <= after; ++t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    matched = matched || line == format_log_line(tm, "INFO", "x");
  }
  if (saved_tz)
    ::setenv("TZ", saved_tz->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_TRUE(matched) << line;
}

}  // namespace
}  // namespace qv
