#pragma once
// Text templates that ship beside the installer: "{{KEY}}" placeholders filled from ordered pairs.
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace qv {

using TemplateValues = std::vector<std::pair<std::string, std::string>>;

// The whole file <dir>/<name> (one "/" between them, whatever dir ends with), read afresh each
// time. Error: "Failed to read template {path}: {reason}" for a missing or unreadable file, a
// directory in its place, or content that is not UTF-8.
std::expected<std::string, std::string> read_template(const std::string& dir,
                                                      const std::string& name);

// Replaces every "{{KEY}}" of each pair, pair by pair in the given order, left to right without
// overlap; a value is never searched again by its own pair, but later pairs do see it. Unknown
// placeholders stay as they are. Fails only as read_template does.
std::expected<std::string, std::string> render_template(const std::string& dir,
                                                        const std::string& name,
                                                        const TemplateValues& values);

// The replacement itself, on text already read.
std::string fill_placeholders(std::string text, const TemplateValues& values);

}  // namespace qv
