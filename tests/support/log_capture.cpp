/*
 * Both functions ask current_log_file() for the path on every call, so they follow a redirected
 * log.
 */
#include "support/log_capture.h"

#include <fstream>

#include "log/log.h"

namespace qv::testing {

std::vector<std::string> logged_lines() {
  std::vector<std::string> lines;
  std::ifstream in(current_log_file());
  std::string line;
  while (std::getline(in, line)) {
    // "[2031-04-07 09:05:02] [INFO] msg" -> "[INFO] msg"; continuation lines are kept whole.
    if (!line.empty() && line[0] == '[') {
      auto close = line.find("] ");
      if (close != std::string::npos) line = line.substr(close + 2);
    }
    lines.push_back(line);
  }
  return lines;
}

void clear_log() {
  // The temporary stream truncates the file and closes it within this statement, before the run
  // record restarts.
  std::ofstream(current_log_file(), std::ios::trunc);
  start_run_record();
}

}  // namespace qv::testing
