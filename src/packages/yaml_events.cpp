/*
 * Turns YAML text into events by driving libyaml's parser and giving each scalar a kind. The
 * constructor hands the text to the parser; each next() then pulls one raw event, copies what it
 * needs into an Event and frees the raw one. Scalars go through resolve_scalar, which tries null,
 * boolean, integer and float in that order and falls back to string. When parsing fails,
 * problem_text() turns the parser's error state into a message, with a position unless memory ran
 * out.
 */
#include "packages/yaml_events.h"

#include <array>

#include <fmt/format.h>

namespace qv::yaml {
namespace {

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

std::string_view as_view(const yaml_char_t* text, std::size_t length) {
  return {reinterpret_cast<const char*>(text), length};
}

std::string at(std::size_t line, std::size_t column) {
  return fmt::format("at line {} column {}", line, column);
}

std::string at(const yaml_mark_t& mark) { return at(mark.line + 1, mark.column + 1); }

bool one_of(std::string_view value, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (value == w) return true;
  }
  return false;
}

// The YAML 1.2 core schema's numbers, matched by hand: std::regex took most of the catalogue's
// reading time, and the wizard reads the catalogue before its window opens.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool done() const { return at_ == text_.size(); }
  bool take(char c) {
    if (done() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool take_sign() { return take('-') || take('+'); }
  // Takes the longest run of characters `is` accepts; whether it took at least one.
  template <class Is>
  bool take_run(Is is) {
    const std::size_t start = at_;
    while (!done() && is(text_[at_])) ++at_;
    return at_ > start;
  }
  // Matches only when a word is the whole remaining text: after the dot, ".inf" matches but
  // ".info" does not. A failure leaves the position unchanged.
  bool take_word(std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
      if (text_.substr(at_) == w) {
        at_ = text_.size();
        return true;
      }
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// [-+]?[0-9]+ | 0o[0-7]+ | 0x[0-9a-fA-F]+
bool is_core_integer(std::string_view v) {
  if (v.starts_with("0o")) {
    Cursor c(v.substr(2));
    return c.take_run(is_octal) && c.done();
  }
  if (v.starts_with("0x")) {
    Cursor c(v.substr(2));
    return c.take_run(is_hex) && c.done();
  }
  // A sign is accepted only in this decimal form: in "-0x1F" the run stops after "0", done() is
  // false, and the value is no integer.
  Cursor c(v);
  c.take_sign();
  return c.take_run(is_digit) && c.done();
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? | [-+]?\.(inf|Inf|INF) | \.(nan|NaN|NAN)
bool is_core_float(std::string_view v) {
  if (Cursor c(v); c.take('.') && c.take_word({"nan", "NaN", "NAN"})) return true;
  Cursor c(v);
  c.take_sign();
  // Tried on a copy, since a failed attempt has already taken the dot: for "-.5", c must still
  // stand at the dot for the next branch.
  if (Cursor rest = c; rest.take('.') && rest.take_word({"inf", "Inf", "INF"})) return true;
  if (c.take('.')) {
    if (!c.take_run(is_digit)) return false;
  } else {
    if (!c.take_run(is_digit)) return false;
    if (c.take('.')) c.take_run(is_digit);
  }
  if (c.take('e') || c.take('E')) {
    c.take_sign();
    if (!c.take_run(is_digit)) return false;
  }
  return c.done();
}

EventType event_type(yaml_event_type_t type) {
  switch (type) {
    case YAML_STREAM_START_EVENT:
      return EventType::kStreamStart;
    case YAML_DOCUMENT_START_EVENT:
      return EventType::kDocumentStart;
    case YAML_DOCUMENT_END_EVENT:
      return EventType::kDocumentEnd;
    case YAML_SEQUENCE_START_EVENT:
      return EventType::kSequenceStart;
    case YAML_SEQUENCE_END_EVENT:
      return EventType::kSequenceEnd;
    case YAML_MAPPING_START_EVENT:
      return EventType::kMappingStart;
    case YAML_MAPPING_END_EVENT:
      return EventType::kMappingEnd;
    case YAML_SCALAR_EVENT:
      return EventType::kScalar;
    case YAML_ALIAS_EVENT:
      return EventType::kAlias;
    // libyaml gives YAML_NO_EVENT once the stream has ended or failed, so a later next() returns
    // kStreamEnd. A caller must therefore act on the first error.
    case YAML_NO_EVENT:
    case YAML_STREAM_END_EVENT:
      break;
  }
  return EventType::kStreamEnd;
}

}  // namespace

std::string where(const Event& event) { return at(event.line, event.column); }

ScalarKind resolve_scalar(std::string_view value, bool plain, std::string_view tag) {
  if (tag == "!" || tag == kStrTag) return ScalarKind::kString;
  // A quoted scalar without a tag skips these tests, so "12" in quotes is a string, while an empty
  // plain scalar is null.
  if (plain || !tag.empty()) {
    if (one_of(value, {"", "~", "null", "Null", "NULL"})) return ScalarKind::kNull;
    if (one_of(value, {"true", "True", "TRUE", "false", "False", "FALSE"})) {
      return ScalarKind::kBoolean;
    }
    // No number in a catalogue is that long: a longer run of digits stays a text.
    if (value.size() <= 64 && is_core_integer(value)) return ScalarKind::kInteger;
    // Integer has to be tried first, because is_core_float also accepts bare digits such as "12".
    if (value.size() <= 64 && is_core_float(value)) return ScalarKind::kFloat;
  }
  return ScalarKind::kString;
}

EventReader::EventReader(std::string_view text) : text_(text) {
  // On failure ready_ stays false: next() then reports out of memory and the destructor leaves the
  // parser alone.
  if (yaml_parser_initialize(&parser_) == 0) return;
  yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text_.data()),
                               text_.size());
  yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  ready_ = true;
}

EventReader::~EventReader() {
  if (ready_) yaml_parser_delete(&parser_);
}

std::expected<Event, std::string> EventReader::next() {
  if (!ready_) return std::unexpected("out of memory");
  yaml_event_t raw;
  if (yaml_parser_parse(&parser_, &raw) == 0) return std::unexpected(problem_text());

  Event event;
  event.type = event_type(raw.type);
  event.line = raw.start_mark.line + 1;
  event.column = raw.start_mark.column + 1;
  if (raw.type == YAML_SCALAR_EVENT) {
    const auto& s = raw.data.scalar;
    // The text is copied because yaml_event_delete frees raw's strings below. It is taken by
    // length, as an escaped NUL may stand inside a scalar.
    event.value.assign(as_view(s.value, s.length));
    std::string_view tag =
        s.tag ? std::string_view(reinterpret_cast<const char*>(s.tag)) : std::string_view();
    event.kind = resolve_scalar(event.value, s.style == YAML_PLAIN_SCALAR_STYLE, tag);
  } else if (raw.type == YAML_ALIAS_EVENT) {
    event.value.assign(reinterpret_cast<const char*>(raw.data.alias.anchor));
  }
  yaml_event_delete(&raw);
  return event;
}

std::string EventReader::problem_text() const {
  const char* problem = parser_.problem ? parser_.problem : "unknown problem";
  switch (parser_.error) {
    case YAML_MEMORY_ERROR:
      return "out of memory";
    case YAML_READER_ERROR: {
      // The reader only knows a byte offset; turn it into the line and column people look for.
      std::size_t offset = std::min(parser_.problem_offset, text_.size());
      std::size_t line = 1, column = 1;
      for (std::size_t i = 0; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(text_[i]);
        if (c == '\n') {
          ++line;
          column = 1;
        } else if ((c & 0xC0) != 0x80) {
          ++column;
        }
      }
      return fmt::format("{} {}", problem, at(line, column));
    }
    default:
      break;
  }
  std::string text = fmt::format("{} {}", problem, at(parser_.problem_mark));
  if (parser_.context) text += fmt::format(", {} {}", parser_.context, at(parser_.context_mark));
  return text;
}

}  // namespace qv::yaml
