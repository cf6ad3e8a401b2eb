#pragma once
// Keyboard layouts: X and the console name the same layout differently ("gb" and "uk", "ch" and
// "sg-latin1"), so one table pairs each X layout (with its variant) with the console keymap that
// types the same characters. Both names of every row are names the live system's own keyboard data
// uses: xkb's rules (usr/share/X11/xkb/rules/evdev.lst) and console-data's keymaps
// (usr/share/keymaps); a row whose names the live system lacks is not offered.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct KeyboardLayout {
  std::string_view x_layout;   // xkb's layout ("de")
  std::string_view x_variant;  // xkb's variant of it ("nodeadkeys"), empty for the plain layout
  std::string_view keymap;     // the console keymap loadkeys takes ("de-latin1")
  bool operator==(const KeyboardLayout&) const = default;
};

// Every row, in the order the wizard lists them.
std::span<const KeyboardLayout> keyboard_table();

// The X name of a row: "de", or "de(nodeadkeys)" with a variant, as xkb writes it.
std::string x_keyboard_name(const KeyboardLayout& layout);

// The row whose X name or console keymap is `name` (X names first; each name is in one row).
// Error: "Unknown keyboard layout: {} (X layouts from xkb-data, console keymaps from
// console-data; for example de, gb, us(intl), de-latin1, uk)".
std::expected<KeyboardLayout, std::string> find_keyboard(std::string_view name);

// The row whose console keymap is `keymap`, or else the US row.
KeyboardLayout keyboard_for_keymap(std::string_view keymap);

// A layout the live system can type with, with xkb's description of it ("German (no dead keys)").
struct LiveKeyboard {
  KeyboardLayout layout;
  std::string description;
  bool operator==(const LiveKeyboard&) const = default;
};

// The descriptions of an xkb rules list (evdev.lst): "de" -> "German" from its "! layout" part,
// "de(nodeadkeys)" -> "German (no dead keys)" from its "! variant" part. Rows of the table that
// the text does not name are left out; so is every row when `keymaps` (the console keymaps the
// live system has) lacks its keymap. In table order.
std::vector<LiveKeyboard> live_keyboards(std::string_view rules_list,
                                         const std::vector<std::string>& keymaps);

// The same for the live system below root: its evdev.lst and the keymaps read_live_languages
// finds there.
std::vector<LiveKeyboard> read_live_keyboards(const std::string& root);

// The X server's _XKB_RULES_NAMES property, which setxkbmap sets and `setxkbmap -query` prints:
// rules, model, layouts, variants and options, each ended by a NUL. Gives the first layout of the
// list with its variant ("de(nodeadkeys)"), empty when there is none.
std::string x_keyboard_from_rules_names(std::string_view property);

}  // namespace qv
