#pragma once
// The distribution's changes to the system's Openbox rc.xml: theme, title layout, font and keys.
#include <string>

namespace qv {

// The keybindings inserted before "</keyboard>": a line feed, a comment line and nineteen
// <keybind> entries, each line ending in a line feed.
const std::string& quenvora_keybindings();

// Four plain text replacements, each of every occurrence, in this order: Clearlooks theme to
// qvrTheme, title layout NLIMC to CLM, the sans font to Noto Sans, and the keybindings before
// every "</keyboard>". No XML parsing, so a file that already holds the block gets another.
std::string edit_openbox_rc(std::string text);

}  // namespace qv
