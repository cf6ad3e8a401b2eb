/*
 * Loads a template as checked UTF-8 text and fills its placeholders; rendering is the two steps in
 * that order, so a read error leaves before any replacement.
 */
#include "install/templates.h"

#include <fmt/format.h>

#include "sys/file_ops.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace qv {

std::expected<std::string, std::string> read_template(const std::string& dir,
                                                      const std::string& name) {
  const std::string path = join_path(dir, name);
  auto text = read_file(path);
  if (!text)
    return std::unexpected(fmt::format("Failed to read template {}: {}", path, text.error()));
  if (!is_valid_utf8(*text))
    return std::unexpected(fmt::format("Failed to read template {}: not valid UTF-8 text", path));
  return text;
}

std::string fill_placeholders(std::string text, const TemplateValues& values) {
  // Order matters: with A = "{{B}}" listed before B = "x", the text "{{A}}" ends as "x"; with B
  // listed first it ends as "{{B}}". Each pass works on the result of the one before.
  for (const auto& [key, value] : values) text = replace_all(text, "{{" + key + "}}", value);
  return text;
}

std::expected<std::string, std::string> render_template(const std::string& dir,
                                                        const std::string& name,
                                                        const TemplateValues& values) {
  auto text = read_template(dir, name);
  if (!text) return text;
  return fill_placeholders(std::move(*text), values);
}

}  // namespace qv
