#pragma once
// Small text helpers shared by the parsers and the engine.
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Leading and trailing whitespace (space, tab, line feed, carriage return, vertical tab, form feed)
// removed.
std::string_view trim(std::string_view text);
// The lines of a text, split at line feeds; a final line feed ends the last line rather than
// starting an empty one. The views point into text.
std::vector<std::string_view> split_lines(std::string_view text);
// The words of a line, split at runs of the whitespace trim() removes. The views point into line.
std::vector<std::string_view> split_words(std::string_view line);
bool is_valid_utf8(std::string_view text);
// Invalid sequences replaced by U+FFFD, as a lossy decoder does.
std::string utf8_lossy(std::string_view bytes);
// Control characters (below 0x20, and 0x7f) written as \n, \r, \t or \xNN, so that a value
// put into a log line or an error line cannot end it or start another; C1 controls and the
// bidirectional marks and overrides encoded as UTF-8 (U+0080-U+009F, U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) as \uNNNN, and a lone byte 0x80-0x9f as \xNN, so that a
// terminal starts no escape sequence and a name cannot be shown reordered.
std::string escape_controls(std::string_view text);
// Every occurrence of `from` replaced by `to`, found left to right without overlapping; the
// inserted text is not searched again. An empty `from` occurs nowhere.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace qv
