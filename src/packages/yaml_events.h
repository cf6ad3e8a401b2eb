#pragma once
// A pull reader over libyaml's parser events, with scalars resolved as in the YAML 1.2 core
// schema. libyaml itself resolves nothing: it reports a scalar's text, its style and any tag.
#include <yaml.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace qv::yaml {

enum class EventType {
  kStreamStart,
  kStreamEnd,
  kDocumentStart,
  kDocumentEnd,
  kSequenceStart,
  kSequenceEnd,
  kMappingStart,
  kMappingEnd,
  kScalar,
  kAlias,
};

enum class ScalarKind { kNull, kBoolean, kInteger, kFloat, kString };

struct Event {
  EventType type = EventType::kStreamEnd;
  std::string value;  // the scalar's text; the anchor name of an alias
  ScalarKind kind = ScalarKind::kString;
  std::size_t line = 1;  // where the event starts, both counted from 1
  std::size_t column = 1;
};

// "at line L column C" for an event.
std::string where(const Event& event);

// What the core schema makes of a scalar. Quoted scalars and those tagged !!str or "!" are text
// whatever they say; other tags are left to the content, so "!!bool true" stays a boolean.
ScalarKind resolve_scalar(std::string_view value, bool plain, std::string_view tag);

class EventReader {
 public:
  // The text must stay alive as long as the reader.
  explicit EventReader(std::string_view text);
  ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // The next event, or libyaml's description of the problem with its line and column.
  std::expected<Event, std::string> next();

 private:
  std::string problem_text() const;

  std::string_view text_;
  yaml_parser_t parser_;
  bool ready_ = false;
};

}  // namespace qv::yaml
