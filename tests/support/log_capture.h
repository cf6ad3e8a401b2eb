#pragma once
// Reads back what log_message wrote during a test (the test main redirects it to a private file).
#include <string>
#include <vector>

namespace qv::testing {

// Lines logged since the last clear_log(), without their timestamps: "[LEVEL] message".
std::vector<std::string> logged_lines();
// Empties the log file and the in-memory record of the run.
void clear_log();

}  // namespace qv::testing
