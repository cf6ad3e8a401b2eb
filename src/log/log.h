#pragma once
// The installer log: one line per call, echoed to standard error and appended to the log file.
// Each line is a single write, so lines from two threads never mix without a lock around the
// writes. Besides the file it writes to, the log keeps the current run's lines (run_record) under
// a lock of its own, held only to append or copy them.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr const char* kLogFile = "/var/log/installer.log";

// "[{timestamp}] [{level}] {message}\n"; the timestamp is "??:??:??" without a local time. A
// message of several lines gives one such line for each, the later ones indented by two spaces; a
// final line feed adds no empty line. Other control characters are escaped (escape_controls).
std::string format_log_line(const std::optional<std::tm>& local_time, std::string_view level,
                            std::string_view message);

// The message of a progress line: "[{:3}%] {}".
std::string progress_text(std::uint32_t percent, std::string_view message);

// Writes the line to standard error and appends it to log_file; every failure is silent.
void log_to(const std::string& log_file, std::string_view level, std::string_view message);

// log_to the installer's log file, /var/log/installer.log unless redirected.
void log_message(std::string_view level, std::string_view message);

// Every line log_message writes is also kept in memory, so that an installation can leave its own
// lines in the installed system. start_run_record forgets the lines kept so far (a run's first
// act); run_record returns the lines kept since then, in the order they were written.
void start_run_record();
std::string run_record();

// Points log_message at another file. Only test programs call this, before any thread starts, so
// that a test run never writes into the machine's own /var/log.
void redirect_log_file(std::string path);
// The file log_message currently writes to.
const std::string& current_log_file();

}  // namespace qv
