#include "main/command_line/manual_options.h"

#include <cctype>
#include <vector>

#include <fmt/format.h>

#include "main/command_line/option_table.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::string_view kOptionMark = ".\\\" @option ";
constexpr std::string_view kDefaultMark = ".\\\" @default";

// A word for a roff macro: a hyphen as \- (so that an option copied from the page is the ASCII
// hyphen a shell needs), a backslash as \e, and quoted when it holds blanks, to stay one argument.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (out.find(' ') != std::string::npos) out = fmt::format("\"{}\"", out);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ".BI \-\-disk " device"", ".BR \-h ", " \-\-help", ".B \-\-version".
std::string heading(const OptionSpec& o) {
  if (o.takes_value()) return fmt::format(".BI {} \" {}\"", roff(o.name), lower(o.value_name));
  if (!o.alias.empty()) return fmt::format(".BR {} \", \" {}", roff(o.alias), roff(o.name));
  return fmt::format(".B {}", roff(o.name));
}

std::string default_lines(const OptionSpec& o, const std::string& data_dir) {
  const char* font = o.default_kind == DefaultKind::DataFile ? ".IR" : ".BR";
  return fmt::format("Default:\n{} {} .\n", font, roff(shown_default(o, data_dir)));
}

// The entries the list holds, in order: every option but the mode switch.
std::vector<const OptionSpec*> listed_options() {
  std::vector<const OptionSpec*> listed;
  for (const OptionSpec& o : option_table())
    if (o.group != OptionGroup::Mode) listed.push_back(&o);
  return listed;
}

}  // namespace

std::expected<std::string, std::string> fill_manual_options(std::string_view page,
                                                            const std::string& data_dir) {
  const std::vector<const OptionSpec*> expected = listed_options();
  std::size_t next = 0;
  const OptionSpec* entry = nullptr;  // the entry being written, until the next one or section
  bool entry_has_default = false;
  auto lacks_default = [&] {
    return entry != nullptr && entry->default_kind != DefaultKind::None && !entry_has_default;
  };
  std::string out;
  std::size_t number = 0;
  for (std::string_view line : split_lines(page)) {
    ++number;
    const bool starts_entry = line.starts_with(kOptionMark);
    if ((starts_entry || line.starts_with(".SH")) && lacks_default())
      return std::unexpected(fmt::format("line {}: {} has no @default line", number, entry->name));
    if (starts_entry) {
      const std::string_view name = trim(line.substr(kOptionMark.size()));
      if (next == expected.size() || expected[next]->name != name)
        return std::unexpected(fmt::format(
            "line {}: @option {} where the option table has {}", number, name,
            next == expected.size() ? std::string_view("no more options") : expected[next]->name));
      entry = expected[next++];
      entry_has_default = false;
      out += fmt::format(".TP\n{}\n", heading(*entry));
    } else if (line.starts_with(kDefaultMark)) {
      if (entry == nullptr || entry->default_kind == DefaultKind::None || entry_has_default)
        return std::unexpected(
            fmt::format("line {}: @default with no default value to state", number));
      entry_has_default = true;
      out += default_lines(*entry, data_dir);
    } else {
      if (line.starts_with(".SH")) entry = nullptr;
      out += line;
      out += '\n';
    }
  }
  if (lacks_default()) return std::unexpected(fmt::format("{} has no @default line", entry->name));
  if (next < expected.size())
    return std::unexpected(fmt::format("the option list lacks {}", expected[next]->name));
  return out;
}

}  // namespace qv
