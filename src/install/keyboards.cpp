/*
 * Looks up rows of one fixed table of keyboard layouts and narrows that table to what a live
 * system can offer. The order of the rows matters: searches return the first match, the fallback
 * is the front row, and the offered list keeps the table's order. The text x_keyboard_name builds
 * is the shared key: find_keyboard compares names with it, and live_keyboards uses it to look up
 * the descriptions that rules_descriptions stored in the same form. x_keyboard_from_rules_names
 * yields that form too, without consulting the table.
 */
#include "install/keyboards.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

#include "install/live_languages.h"
#include "sys/file_ops.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace qv {
namespace {

// The console keymaps are console-data's files of the same layouts: the latin1/latin9 ones where
// there are several, because those carry the letters with accents that X's layout has.
constexpr std::array kKeyboards = {
    KeyboardLayout{"us", "", "us"},
    KeyboardLayout{"us", "intl", "us-intl.iso15"},
    KeyboardLayout{"us", "dvorak", "dvorak"},
    KeyboardLayout{"gb", "", "uk"},
    KeyboardLayout{"de", "", "de-latin1"},
    KeyboardLayout{"de", "nodeadkeys", "de-latin1-nodeadkeys"},
    KeyboardLayout{"ch", "", "sg-latin1"},
    KeyboardLayout{"ch", "fr", "fr_CH-latin1"},
    KeyboardLayout{"fr", "", "fr-latin9"},
    KeyboardLayout{"be", "", "be-latin1"},
    KeyboardLayout{"ca", "", "cf"},
    KeyboardLayout{"es", "", "es"},
    KeyboardLayout{"latam", "", "la-latin1"},
    KeyboardLayout{"it", "", "it"},
    KeyboardLayout{"pt", "", "pt-latin1"},
    KeyboardLayout{"br", "", "br-abnt2"},
    KeyboardLayout{"nl", "", "nl"},
    KeyboardLayout{"se", "", "se-latin1"},
    KeyboardLayout{"no", "", "no-latin1"},
    KeyboardLayout{"dk", "", "dk-latin1"},
    KeyboardLayout{"fi", "", "fi"},
    KeyboardLayout{"pl", "", "pl"},
    KeyboardLayout{"cz", "", "cz-lat2"},
    KeyboardLayout{"hu", "", "hu"},
    KeyboardLayout{"tr", "", "trq"},
    KeyboardLayout{"ru", "", "ru"},
    KeyboardLayout{"jp", "", "jp106"},
};

// Each section of a rules list: "! layout" lines are "  NAME  Description", "! variant" lines
// "  NAME  LAYOUT: Description".
std::map<std::string, std::string> rules_descriptions(std::string_view text) {
  // Keys have the form x_keyboard_name gives, so "nodeadkeys de: German (no dead keys)" is stored
  // under "de(nodeadkeys)". A name listed twice keeps its last description.
  std::map<std::string, std::string> out;
  std::string_view section;
  for (std::string_view line : split_lines(text)) {
    // Any header changes the section, including ones not used here, so that lines of models or
    // options are not taken for layouts.
    if (line.starts_with("!")) {
      section = trim(line.substr(1));
      continue;
    }
    line = trim(line);
    const std::size_t gap = line.find_first_of(" \t");
    // Has to come before the substr calls: a line of one word leaves gap at npos, and substr(npos)
    // would throw.
    if (line.empty() || gap == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, gap);
    std::string_view rest = trim(line.substr(gap));
    if (section == "layout") {
      out[std::string(name)] = std::string(rest);
    } else if (section == "variant") {
      // The same variant name can occur under several layouts, so the layout before the colon is
      // part of the key. Only the first colon splits; later ones stay in the description.
      const std::size_t colon = rest.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view layout = rest.substr(0, colon);
      out[fmt::format("{}({})", layout, name)] = std::string(trim(rest.substr(colon + 1)));
    }
  }
  return out;
}

}  // namespace

std::span<const KeyboardLayout> keyboard_table() { return kKeyboards; }

std::string x_keyboard_name(const KeyboardLayout& layout) {
  if (layout.x_variant.empty()) return std::string(layout.x_layout);
  return fmt::format("{}({})", layout.x_layout, layout.x_variant);
}

std::expected<KeyboardLayout, std::string> find_keyboard(std::string_view name) {
  // Two full passes, so that an X name in any row wins over a keymap in an earlier one. "uk" is no
  // X name, so the second pass finds it as the keymap of the gb row.
  for (const KeyboardLayout& row : kKeyboards)
    if (x_keyboard_name(row) == name) return row;
  for (const KeyboardLayout& row : kKeyboards)
    if (row.keymap == name) return row;
  return std::unexpected(fmt::format(
      "Unknown keyboard layout: {} (X layouts from xkb-data, console keymaps from console-data; "
      "for example de, gb, us(intl), de-latin1, uk)",
      escape_controls(name)));
}

KeyboardLayout keyboard_for_keymap(std::string_view keymap) {
  for (const KeyboardLayout& row : kKeyboards)
    if (row.keymap == keymap) return row;
  // The fallback is whichever row stands first, so the plain US row must stay at the front of the
  // table. X names are not tried here: "gb" ends up at this line, while "uk" gives the gb row.
  return kKeyboards.front();
}

std::vector<LiveKeyboard> live_keyboards(std::string_view rules_list,
                                         const std::vector<std::string>& keymaps) {
  const auto descriptions = rules_descriptions(rules_list);
  std::vector<LiveKeyboard> out;
  for (const KeyboardLayout& row : kKeyboards) {
    auto found = descriptions.find(x_keyboard_name(row));
    if (found == descriptions.end()) continue;
    if (std::find(keymaps.begin(), keymaps.end(), row.keymap) == keymaps.end()) continue;
    out.push_back({row, found->second});
  }
  return out;
}

std::vector<LiveKeyboard> read_live_keyboards(const std::string& root) {
  auto rules = read_file(join_path(root, "usr/share/X11/xkb/rules/evdev.lst"));
  // An unreadable rules list looks to the caller just like one that names no row of the table.
  if (!rules) return {};
  return live_keyboards(*rules, read_live_languages(root).keymaps);
}

std::string x_keyboard_from_rules_names(std::string_view property) {
  std::string_view fields[4];
  // Options, the fifth field, are not needed. Without a closing NUL the rest of the text is the
  // field, and the clamped remove_prefix then leaves nothing, so later fields are empty.
  for (std::string_view& field : fields) {
    const std::size_t end = std::min(property.find('\0'), property.size());
    field = property.substr(0, end);
    property.remove_prefix(std::min(end + 1, property.size()));
  }
  // Layouts and variants pair up by position: "de,us" with "nodeadkeys," gives "de(nodeadkeys)",
  // while "de,us" with ",intl" gives plain "de".
  auto first = [](std::string_view list) { return trim(list.substr(0, list.find(','))); };
  const std::string_view layout = first(fields[2]), variant = first(fields[3]);
  if (layout.empty() || variant.empty()) return std::string(layout);
  return fmt::format("{}({})", layout, variant);
}

}  // namespace qv
