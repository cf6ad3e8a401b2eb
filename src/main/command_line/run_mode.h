#pragma once
// Which of the program's modes a command line asks for; both modes and the help share it.
#include <string>
#include <vector>

namespace qv {

// True when any argument, the program name included, is exactly "--unattended".
bool wants_unattended(const std::vector<std::string>& args);

enum class RunMode { Help, Version, Unattended, Wizard };

// What the program does with this command line. "--help" (or "-h") before "--version" before the
// rest. With "--unattended" they count only on a command line parse_command_line accepts (the run
// then reports what is wrong with any other); without it they are found as whole words after the
// program name, and every other argument is left to the toolkit of the wizard.
RunMode choose_mode(const std::vector<std::string>& args);

}  // namespace qv
