#pragma once
// Every option of the command line, once. Reading the command line, the defaults of the unattended
// run, --help and the manual page's option list are all made from this table, so an option cannot
// be read under one name and documented under another, or default to one value and say another.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "install/install_answers.h"

namespace qv {

// Where --help lists an option.
enum class OptionGroup {
  Mode,        // "--unattended": chooses the mode, described with the modes
  Unattended,  // an answer or a switch of the unattended run
  Other,       // "--help", "--version"
};

// What a run takes when the option is not given.
enum class DefaultKind {
  None,      // no value: `fallback` says what happens instead ("none" when nothing does)
  Value,     // `fallback` is the value
  DataFile,  // `fallback` names a file or directory of the data directory
};

struct OptionSpec {
  std::string_view name = {};        // "--disk"
  std::string_view alias = {};       // "-h" for "--help"; empty for the others
  std::string_view value_name = {};  // "DEVICE"; empty when the option takes no value
  std::string_view help = {};        // what --help says of it; a line feed starts an indented line
  OptionGroup group = OptionGroup::Unattended;
  DefaultKind default_kind = DefaultKind::None;
  std::string_view fallback = {};  // see DefaultKind; empty for an option that takes no value
  // The value names a file or directory: in an answer file, a relative one is taken from the
  // answer file's own directory, so a stick can carry the file and what it names side by side.
  bool names_file = false;
  // A plain answer: the field of the record its value (or its default) is read into, and the
  // words the dry run tells it under ("Host name"; none: told on a line of its own, or not at all).
  // An answer read some other way has no field here.
  std::string InstallAnswers::*answer = nullptr;
  std::string_view plan_label = {};

  bool takes_value() const { return !value_name.empty(); }
  // The options an answer file may hold: every answer of the unattended run, but the file itself.
  bool in_answer_file() const {
    return takes_value() && group == OptionGroup::Unattended && name != "--answers";
  }
};

// Every option, in the order --help and the manual page list them.
std::span<const OptionSpec> option_table();

// The option with this name or alias; nothing for a word that is none of the installer's options.
const OptionSpec* find_option(std::string_view name);

// The value a run takes without the option: the fixed value, or the path inside data_dir; nothing
// when the option has no default value (or is no option).
std::optional<std::string> default_value(std::string_view name, const std::string& data_dir);

// The default as --help and the manual page state it: the value, or what happens instead.
std::string shown_default(const OptionSpec& option, const std::string& data_dir);

}  // namespace qv
