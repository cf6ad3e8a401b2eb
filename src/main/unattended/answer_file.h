#pragma once
// --answers FILE: the unattended run's options as a file a fleet's administrator keeps beside the
// medium. One "name = value" a line, the names those of the option table without their dashes
// ("hostname = lab-07"); blank lines and lines starting with "#" are skipped. The value is the
// rest of the line with its surrounding blanks removed, or, when it is written in double quotes,
// exactly what stands between them (a password may begin or end with a blank). Nothing else is
// special: no escapes, no comments after a value, no variables, so a value never means more than
// its text.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "main/command_line/command_line.h"

namespace qv {

// More than any answer file needs; a longer one is a wrong path.
inline constexpr std::size_t kMaxAnswerFileBytes = 65536;

struct Answer {
  std::string option;  // "--hostname"
  std::string value;   // a relative path of an option that names a file: from the file's directory
  int line = 0;
};

struct AnswerFile {
  std::string path;
  std::vector<Answer> answers;  // in the file's order
  unsigned mode = 0600;         // the file's permission bits
};

// Errors, each "{path}:{line}: ..." with the line's number: "Not a name = value line", "Unknown
// answer: {name}" (a name that is no option an answer file may hold), "Repeated answer: {name}
// (first on line {n})", "Give only one of password, password-file and password-hash", "Control
// character in the value of {name}", "Unterminated quote in the value of {name}".
std::expected<AnswerFile, std::string> parse_answers(std::string_view text,
                                                     const std::string& path);

// Reads and parses the file (a regular file of at most kMaxAnswerFileBytes bytes). Errors:
// "Cannot read answer file {path}: {why}" and those of parse_answers.
std::expected<AnswerFile, std::string> read_answer_file(const std::string& path);

// The command line with the file's answers added for every option it does not give itself: the
// command line wins. The password is one answer in three forms: when the command line gives any
// of them, the file's are left out.
CommandLine with_answers(const CommandLine& line, const AnswerFile& file);

// "{path}:{line}: " of the answer that gave option, or "" when the file did not give it.
std::string answer_place(const AnswerFile& file, std::string_view option);

}  // namespace qv
