#include "log/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "sys/file_ops.h"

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
  return fmt::format("[{}] [{}] {}\n", stamp, level, message);
}

std::string progress_text(std::uint32_t percent, std::string_view message) {
  return fmt::format("[{:3}%] {}", percent, message);
}

void log_to(const std::string& log_file, std::string_view level, std::string_view message) {
  const std::string line = format_log_line(local_now(), level, message);
  (void)write_all(STDERR_FILENO, line);
  // Opened per line so no descriptor is held (or inherited) while external programs run.
  int fd = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  (void)write_all(fd, line);
  ::close(fd);
}

namespace {
std::string& log_file_path() {
  static std::string path = kLogFile;
  return path;
}
}  // namespace

void redirect_log_file(std::string path) { log_file_path() = std::move(path); }

const std::string& current_log_file() { return log_file_path(); }

void log_message(std::string_view level, std::string_view message) {
  log_to(log_file_path(), level, message);
}

}  // namespace qv
