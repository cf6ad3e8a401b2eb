#include "log/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include <fmt/format.h>

#include "sys/file_ops.h"
#include "sys/text.h"

namespace qv {
namespace {

std::optional<std::tm> local_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &tm) == nullptr) return std::nullopt;
  return tm;
}

}  // namespace

std::string format_log_line(const std::optional<std::tm>& t, std::string_view level,
                            std::string_view message) {
  std::string stamp = "??:??:??";
  if (t) {
    stamp = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t->tm_year + 1900, t->tm_mon + 1,
                        t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
  }
  // A message of several lines (a program's output, a script) becomes one line each, every one
  // with the stamp and level, the later ones indented; no other control character is written as
  // it is. So no text can end a line early, rewrite one on a terminal, or start a line that reads
  // as another of the installer's own.
  std::string out;
  std::size_t start = 0;
  do {
    std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    out += fmt::format("[{}] [{}] {}{}\n", stamp, level, start == 0 ? "" : "  ",
                       escape_controls(message.substr(start, end - start)));
    start = end + 1;
  } while (start < message.size());
  return out;
}

std::string progress_text(std::uint32_t percent, std::string_view message) {
  return fmt::format("[{:3}%] {}", percent, message);
}

namespace {
void write_line(const std::string& log_file, const std::string& line) {
  (void)write_all(STDERR_FILENO, line);
  // Opened per line so no descriptor is held (or inherited) while external programs run.
  // Root's alone, like the copy the installed system keeps: the lines name the user and the disk.
  int fd = ::open(log_file.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)write_all(fd, line);
  ::close(fd);
}
}  // namespace

void log_to(const std::string& log_file, std::string_view level, std::string_view message) {
  write_line(log_file, format_log_line(local_now(), level, message));
}

namespace {
std::string& log_file_path() {
  static std::string path = kLogFile;
  return path;
}

// The lines of the current run. Its own lock, held only to append or copy: the GUI thread and the
// installation worker both log.
struct RunRecord {
  std::mutex mutex;
  std::string lines;
};
RunRecord& record() {
  static RunRecord r;
  return r;
}

void keep(const std::string& line) {
  RunRecord& r = record();
  std::lock_guard lock(r.mutex);
  r.lines += line;
}
}  // namespace

void start_run_record() {
  RunRecord& r = record();
  std::lock_guard lock(r.mutex);
  r.lines.clear();
}

std::string run_record() {
  RunRecord& r = record();
  std::lock_guard lock(r.mutex);
  return r.lines;
}

void redirect_log_file(std::string path) { log_file_path() = std::move(path); }

const std::string& current_log_file() { return log_file_path(); }

void log_message(std::string_view level, std::string_view message) {
  const std::string line = format_log_line(local_now(), level, message);
  keep(line);
  write_line(log_file_path(), line);
}

}  // namespace qv
