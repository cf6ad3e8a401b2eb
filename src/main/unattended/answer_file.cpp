/*
 * Reads an answer file into a list of options and values and merges it beneath the command line.
 * read_answer_file loads the text and the file's mode, and parse_answers goes through it line by
 * line, giving up at the first bad one. Every answer keeps its line number, from which
 * answer_place builds the prefix of an error found later. with_answers then adds what the command
 * line left open.
 */
#include "main/unattended/answer_file.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "main/command_line/option_table.h"
#include "main/unattended/small_file.h"
#include "sys/text.h"

namespace qv {
namespace {

// These count as one answer both within a file, where a second form is refused, and between the
// file and the command line.
constexpr std::array<std::string_view, 3> kPasswordForms = {"--password", "--password-file",
                                                            "--password-hash"};

bool is_password_form(std::string_view option) {
  return std::find(kPasswordForms.begin(), kPasswordForms.end(), option) != kPasswordForms.end();
}

bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would compare as -61 and pass for a control
    // character; as unsigned it is 195.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// The directory part of path ("" for a bare name), to which relative file names are joined.
std::string directory_of(const std::string& path) {
  // The slash stays on, so a name can be appended directly: "/mnt/lab.conf" gives "/mnt/".
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::expected<std::string, std::string> value_text(std::string_view raw, std::string_view name) {
  if (raw.starts_with('"')) {
    // A lone quote both starts and ends with one, so the length has to be tested as well. Only the
    // outer pair is removed: "a"b" gives a"b.
    if (raw.size() < 2 || !raw.ends_with('"'))
      return std::unexpected(fmt::format("Unterminated quote in the value of {}", name));
    raw = raw.substr(1, raw.size() - 2);
  }
  // A tab, a carriage return or an escape sequence in a value is a mistake of the editor or of
  // whoever wrote the file, and would reach a log line or a file of the new system.
  if (has_control(raw))
    return std::unexpected(fmt::format("Control character in the value of {}", name));
  return std::string(raw);
}

}  // namespace

std::expected<AnswerFile, std::string> parse_answers(std::string_view text,
                                                     const std::string& path) {
  // The mode is a placeholder until read_answer_file puts in the real one. The path is stored raw
  // and escaped only for messages.
  AnswerFile file{path, {}, 0600};
  const std::string shown_path = escape_controls(path);
  int number = 0;
  for (std::string_view line : split_lines(text)) {
    // Counted before any line is skipped, so blank lines and comments count and the number matches
    // an editor's.
    ++number;
    auto refused = [&](const std::string& what) {
      return std::unexpected(fmt::format("{}:{}: {}", shown_path, number, what));
    };
    // A file saved on Windows ends its lines with a carriage return as well.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view content = trim(line);
    if (content.empty() || content.starts_with('#')) continue;
    // The first "=" divides the line, so "password = a=b" gives the value "a=b".
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return refused("Not a name = value line");
    const std::string name(trim(content.substr(0, equals)));
    const std::string shown = escape_controls(name);
    const OptionSpec* option = name.starts_with('-') ? nullptr : find_option("--" + name);
    if (option == nullptr || !option->in_answer_file())
      return refused(fmt::format("Unknown answer: {}", shown));
    for (const Answer& earlier : file.answers) {
      // Tested before the password forms, so "password" given twice is reported as a repeat, with
      // its first line.
      if (earlier.option == option->name)
        return refused(fmt::format("Repeated answer: {} (first on line {})", shown, earlier.line));
      if (is_password_form(option->name) && is_password_form(earlier.option))
        return refused("Give only one of password, password-file and password-hash");
    }
    auto value = value_text(trim(content.substr(equals + 1)), shown);
    if (!value) return refused(value.error());
    // "key.pub" in "/mnt/lab.conf" becomes "/mnt/key.pub", whatever the working directory. An
    // empty value stays empty for check_given_answers to refuse.
    if (option->names_file && !value->empty() && !value->starts_with('/'))
      *value = directory_of(path) + *value;
    file.answers.push_back({std::string(option->name), std::move(*value), number});
  }
  return file;
}

std::expected<AnswerFile, std::string> read_answer_file(const std::string& path) {
  auto file = read_small_file(path, kMaxAnswerFileBytes, "answer file");
  if (!file) return std::unexpected(file.error());
  auto answers = parse_answers(file->text, path);
  if (answers) answers->mode = file->mode;
  return answers;
}

CommandLine with_answers(const CommandLine& line, const AnswerFile& file) {
  CommandLine merged = line;
  // Asked of the command line alone, before merging, so a password taken from the file cannot
  // count as given there.
  const bool password_given =
      std::any_of(kPasswordForms.begin(), kPasswordForms.end(),
                  [&](std::string_view o) { return option_value(line, o); });
  for (const Answer& answer : file.answers) {
    if (option_value(line, answer.option)) continue;
    if (password_given && is_password_form(answer.option)) continue;
    merged.values.emplace_back(answer.option, answer.value);
  }
  return merged;
}

// The first match is the only one, since parse_answers refuses repeats. option is the name with
// its dashes.
std::string answer_place(const AnswerFile& file, std::string_view option) {
  for (const Answer& answer : file.answers)
    if (answer.option == option)
      return fmt::format("{}:{}: ", escape_controls(file.path), answer.line);
  return {};
}

}  // namespace qv
