/*
 * Turns catalogue text into package groups by descending through the YAML event stream:
 * parse_stream checks the document frame, then parse_root, parse_group and parse_package each read
 * one record. They share a single reader that only moves forward, so each step is handed the first
 * event of its value and must consume exactly the rest of it. read_mapping and read_sequence hold
 * the loops and call back for each field or item. A problem at any depth is thrown as a
 * ParseFailure and becomes an error value in parse_packages.
 */
#include "packages/catalogue_parser.h"

#include <initializer_list>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "packages/yaml_events.h"

namespace qv {
namespace {

using yaml::Event;
using yaml::EventType;
using yaml::ScalarKind;

// Carries a problem from deep inside the descent to parse_packages, which turns it into a value.
struct ParseFailure {
  // The finished message, position included, but without the prefix parse_packages adds.
  std::string text;
};

std::string item_path(const std::string& path, std::size_t index) {
  return fmt::format("{}[{}]", path, index);
}

// The root has an empty path, so its key stands alone; deeper down this builds paths such as
// groups[0].packages[2].name, with indexes counted from 0.
std::string field_path(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

// Words a found event for an "invalid type" message. The kind is looked at for scalars only, since
// other events leave it at its default.
std::string describe(const Event& event) {
  switch (event.type) {
    case EventType::kSequenceStart:
      return "a sequence";
    case EventType::kMappingStart:
      return "a mapping";
    case EventType::kAlias:
      return "an alias";
    case EventType::kScalar:
      break;
    default:
      return "the end of a collection";
  }
  switch (event.kind) {
    case ScalarKind::kNull:
      return "null";
    case ScalarKind::kBoolean:
      return fmt::format("boolean {}", event.value);
    case ScalarKind::kInteger:
      return fmt::format("integer {}", event.value);
    case ScalarKind::kFloat:
      return fmt::format("floating point {}", event.value);
    case ScalarKind::kString:
      break;
  }
  return fmt::format("string \"{}\"", event.value);
}

[[noreturn]] void fail(const std::string& path, std::string_view problem, const Event& at) {
  std::string text = path.empty() ? fmt::format("{} {}", problem, yaml::where(at))
                                  : fmt::format("{}: {} {}", path, problem, yaml::where(at));
  throw ParseFailure{std::move(text)};
}

[[noreturn]] void wrong_kind(const std::string& path, std::string_view expected,
                             const Event& found) {
  if (found.type == EventType::kAlias) {
    fail(path, fmt::format("aliases are not supported (found *{})", found.value), found);
  }
  fail(path, fmt::format("invalid type: expected {}, found {}", expected, describe(found)), found);
}

// A catalogue's own records nest six deep. libyaml's scanner does work in proportion to the open
// flow collections for every token, so with this bound and the size limit of load_packages any
// file loads in well under a second.
constexpr std::size_t kMaxSkipDepth = 64;

// Which keys a record reads, and which of them it cannot do without.
struct Fields {
  // Neither list owns its elements, so a Fields must not outlive the expression or block that
  // builds it. Each required name must be listed too, or it would be reported missing even when
  // present.
  std::initializer_list<std::string_view> listed;
  std::initializer_list<std::string_view> required;
};

class CatalogueParser {
 public:
  explicit CatalogueParser(std::string_view text) : reader_(text) {}

  // The events come in a fixed order: stream start, document start, the root value, document end,
  // then stream end or another document start. Each call to next() below accounts for one of them.
  std::vector<PackageGroup> parse_stream() {
    next();  // stream start
    Event event = next();
    // Empty text, or text with only comments, goes from stream start straight to stream end.
    if (event.type == EventType::kStreamEnd) fail("", "no YAML document found", event);
    std::vector<PackageGroup> groups = parse_root(next());
    next();  // end of the first document
    event = next();
    if (event.type == EventType::kDocumentStart) {
      fail("", "expected a single YAML document, found a second one", event);
    }
    return groups;
  }

 private:
  // Reader errors already carry their line and column, so they are passed on without a catalogue
  // path.
  Event next() {
    auto event = reader_.next();
    if (!event) throw ParseFailure{std::move(event.error())};
    return std::move(*event);
  }

  // Consumes the rest of a value whose first event is given, counting depth instead of recursing
  // so that no nesting can exhaust the stack. libyaml's scanner spends time in proportion to the
  // open flow collections on every token, so a pathological nest would take minutes: stop early.
  void skip(const Event& first) {
    // A scalar or an alias is complete in its one event, so there is nothing left to consume.
    if (first.type != EventType::kSequenceStart && first.type != EventType::kMappingStart) return;
    std::size_t depth = 1;
    while (depth > 0) {
      Event event = next();
      if (event.type == EventType::kSequenceStart || event.type == EventType::kMappingStart) {
        // The value itself counts as level 1, so 64 open collections pass and the 65th fails. For
        // [a, {b: c}] the depth runs 1, 2, 1, 0.
        if (++depth > kMaxSkipDepth) {
          fail("", fmt::format("nesting deeper than {} levels", kMaxSkipDepth), event);
        }
      } else if (event.type == EventType::kSequenceEnd || event.type == EventType::kMappingEnd) {
        --depth;
      }
    }
  }

  // Reads a mapping, handing the value of each listed key to read_field(key, value event). Other
  // keys are skipped with their values, whatever their shape.
  template <class ReadField>
  void read_mapping(const Event& start, const std::string& path, const Fields& fields,
                    ReadField read_field) {
    if (start.type != EventType::kMappingStart) wrong_kind(path, "a mapping", start);
    // Holds views of the names in fields.listed, not of key.value, which is gone after each turn
    // of the loop.
    std::set<std::string_view> seen;
    for (;;) {
      Event key = next();
      if (key.type == EventType::kMappingEnd) break;
      // Anchors are not resolved here, so an alias used as a key cannot be compared with the
      // listed names.
      if (key.type == EventType::kAlias) wrong_kind(path, "a key", key);
      std::optional<std::string_view> listed;
      if (key.type == EventType::kScalar) {
        for (std::string_view name : fields.listed) {
          if (key.value == name) listed = name;
        }
      } else {
        // A sequence or mapping used as a key must be consumed whole, or the next event would be
        // taken for its value.
        skip(key);
      }
      Event value = next();
      if (!listed) {
        skip(value);
        continue;
      }
      // Only listed keys reach this check, so an ignored key may occur twice. The message points
      // at the second occurrence.
      if (!seen.insert(*listed).second) {
        fail(path, fmt::format("duplicate field `{}`", *listed), key);
      }
      // read_field must use up the whole value, because the loop takes the next event for a key.
      read_field(*listed, value);
    }
    // Keys may come in any order, so absence is known only once the mapping has ended; the message
    // points at its start.
    for (std::string_view name : fields.required) {
      if (!seen.contains(name)) fail(path, fmt::format("missing field `{}`", name), start);
    }
  }

  template <class T, class ReadItem>
  std::vector<T> read_sequence(const Event& start, const std::string& path, ReadItem read_item) {
    if (start.type != EventType::kSequenceStart) wrong_kind(path, "a sequence", start);
    std::vector<T> items;
    for (Event event = next(); event.type != EventType::kSequenceEnd; event = next()) {
      // The size before the push is the index of the item being read.
      items.push_back(read_item(event, item_path(path, items.size())));
    }
    return items;
  }

  static std::string read_text(const Event& event, const std::string& path) {
    if (event.type != EventType::kScalar || event.kind == ScalarKind::kNull) {
      wrong_kind(path, "a string", event);
    }
    return event.value;
  }

  // Only a null gives nullopt; a quoted empty string is kept as an empty text.
  static std::optional<std::string> read_optional_text(const Event& event,
                                                       const std::string& path) {
    if (event.type == EventType::kScalar && event.kind == ScalarKind::kNull) return std::nullopt;
    if (event.type != EventType::kScalar) wrong_kind(path, "a string or null", event);
    return event.value;
  }

  static bool read_bool(const Event& event, const std::string& path) {
    if (event.type != EventType::kScalar || event.kind != ScalarKind::kBoolean) {
      wrong_kind(path, "a boolean", event);
    }
    // The boolean kind is given to six spellings of true and false only, so the text is not empty
    // and its first letter decides.
    return event.value.front() == 't' || event.value.front() == 'T';
  }

  std::vector<PackageGroup> parse_root(const Event& start) {
    std::vector<PackageGroup> groups;
    // The key is required and may not repeat, so a successful read runs this callback exactly
    // once.
    read_mapping(start, "", {{"groups"}, {"groups"}}, [&](std::string_view key, const Event& v) {
      groups = read_sequence<PackageGroup>(
          v, field_path("", key),
          [&](const Event& e, const std::string& p) { return parse_group(e, p); });
    });
    return groups;
  }

  PackageGroup parse_group(const Event& start, const std::string& path) {
    PackageGroup group;
    read_mapping(
        start, path, {{"name", "packages"}, {"name", "packages"}},
        [&](std::string_view key, const Event& v) {
          std::string p = field_path(path, key);
          if (key == "name") {
            group.name = read_text(v, p);
          } else {
            group.packages = read_sequence<PackageInfo>(
                v, p, [&](const Event& e, const std::string& ip) { return parse_package(e, ip); });
          }
        });
    return group;
  }

  // Keys that are absent leave the defaults of PackageInfo: not mandatory, no tags, no check path.
  PackageInfo parse_package(const Event& start, const std::string& path) {
    PackageInfo info;
    const Fields fields{{"name", "description", "mandatory", "tags", "check_path"},
                        {"name", "description"}};
    read_mapping(start, path, fields, [&](std::string_view key, const Event& v) {
      std::string p = field_path(path, key);
      if (key == "name") {
        info.name = read_text(v, p);
      } else if (key == "description") {
        info.description = read_text(v, p);
      } else if (key == "mandatory") {
        info.mandatory = read_bool(v, p);
      } else if (key == "tags") {
        // A null is not a sequence, so "tags:" with nothing after it is an error, while leaving
        // the key out is not.
        info.tags = read_sequence<std::string>(v, p, &CatalogueParser::read_text);
      } else {
        info.check_path = read_optional_text(v, p);
      }
    });
    return info;
  }

  yaml::EventReader reader_;
};

}  // namespace

// The parser lives inside the try block because building it can already allocate; the groups are
// returned whole or not at all.
std::expected<std::vector<PackageGroup>, std::string> parse_packages(std::string_view text) {
  constexpr std::string_view kPrefix = "Failed to parse packages YAML: ";
  try {
    CatalogueParser parser(text);
    return parser.parse_stream();
  } catch (const ParseFailure& failure) {
    return std::unexpected(fmt::format("{}{}", kPrefix, failure.text));
  } catch (const std::bad_alloc&) {
    return std::unexpected(fmt::format("{}out of memory", kPrefix));
  }
}

}  // namespace qv
