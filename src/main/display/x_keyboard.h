#pragma once
// The live session's X keyboard layout, asked of the X server on the toolkit's own connection.
#include <string>

namespace qv {

// What `setxkbmap -query` would report as the layout, without starting it: the root window's
// _XKB_RULES_NAMES property read by x_keyboard_from_rules_names ("de", "de(nodeadkeys)"). Empty
// when the application has no X11 connection or the server has no such property. Call it after
// the application exists.
std::string live_x_keyboard();

}  // namespace qv
