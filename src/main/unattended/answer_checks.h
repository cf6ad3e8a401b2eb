#pragma once
// The check of one answer's text, whether the command line or an answer file gave it, so that a bad
// value in a file is refused with the file's line before anything else is read.
#include <expected>
#include <string>
#include <string_view>

#include "main/command_line/command_line.h"
#include "main/unattended/answer_file.h"

namespace qv {

// The check of option's value on its own (the host name's form, a zone below zoneinfo_dir, the
// session's and the after-action's words, the hash's form, a key's form);
// options whose values are free text pass. Errors as the value checks word them, and "Invalid
// session: {} (graphical or text)", "Invalid after-action: {} (poweroff, reboot or none)".
std::expected<void, std::string> check_answer(std::string_view option, const std::string& value,
                                              const std::string& zoneinfo_dir);

// Every answer of the file (each error after "{path}:{line}: "; there an empty disk or file name
// is refused too: "Empty value for {name}"), then every value of the command line.
std::expected<void, std::string> check_given_answers(const CommandLine& line,
                                                     const AnswerFile* file,
                                                     const std::string& zoneinfo_dir);

}  // namespace qv
