#pragma once
// The program's own description of its command line: the help text and the version line.
#include <string>

namespace qv {

// Usage, both modes, every option of the option table with its default (the password's shown as
// "(built in)"), the exit statuses and the log file. data_dir is where the catalogue and templates
// default to.
std::string help_text(const std::string& data_dir);

// "quenvora-installer 0.1.0\n".
std::string version_text();

}  // namespace qv
