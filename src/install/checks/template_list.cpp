/*
 * Turns a session and the state of the live system into the list of templates a run needs, and
 * tries to read each of them. live_template_needs produces the flags, needed() tests one table row
 * against them, and check_templates walks the rows that remain.
 */
#include "install/checks/template_list.h"

#include <fmt/format.h>

#include "install/templates.h"
#include "sys/file_ops.h"
#include "sys/text.h"

namespace qv {
namespace {

bool needed(TemplateNeed need, const TemplateNeeds& needs) {
  const bool with_manager = needs.graphical && needs.display_manager;
  switch (need) {
    case TemplateNeed::Always:
      return true;
    case TemplateNeed::Graphical:
      return needs.graphical;
    case TemplateNeed::LoginStartsX:
      return needs.graphical && !needs.display_manager;
    case TemplateNeed::DisplayManager:
      return with_manager;
    case TemplateNeed::DisplayManagerDefault:
      return with_manager && !needs.display_manager_config;
  }
  // Reached only by a value outside the enumerators. Such a row counts as needed, so its file is
  // checked and not skipped.
  return true;
}

}  // namespace

TemplateNeeds live_template_needs(SessionKind session, const Host& live) {
  return {.graphical = session == SessionKind::Graphical,
          .display_manager = exists(live.path("/usr/bin/qvrdm")),
          // The copy of /etc leaves the live configuration out: the installed system gets the
          // default.
          .display_manager_config = false};
}

std::vector<std::string_view> templates_needed(const TemplateNeeds& needs) {
  std::vector<std::string_view> names;
  for (const TemplateFile& file : kTemplateFiles)
    if (needed(file.need, needs)) names.emplace_back(file.name);
  return names;
}

std::expected<void, std::string> check_templates(const std::string& dir,
                                                 const TemplateNeeds& needs) {
  if (!is_directory(dir))
    return std::unexpected(fmt::format("Templates directory not found: {}", escape_controls(dir)));
  // Each text is read only to prove that it can be, then dropped. The first failure ends the loop,
  // in table order.
  for (std::string_view name : templates_needed(needs)) {
    auto text = read_template(dir, std::string(name));
    if (!text) return std::unexpected(escape_controls(text.error()));
  }
  return {};
}

}  // namespace qv
