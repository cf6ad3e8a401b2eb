/*
 * Turns what xrandr prints into a width and a height, with a fixed default whenever that fails.
 * start_screen_size_query launches the program and hands back a function that waits for the output
 * and passes it to parse_screen_size; query_screen_size does both at once. The parser picks the
 * line, split3 cuts it and read_number converts each side.
 */
#include "main/screen_size/screen_size.h"

#include <charconv>
#include <optional>
#include <string>

#include "sys/text.h"

namespace qv {
namespace {

// A whole piece read as a floating-point number; an optional leading "+" is accepted.
std::optional<double> read_number(std::string_view text) {
  // from_chars takes no leading "+", so it is dropped here. "+-5" keeps its plus and is refused,
  // where stripping it would read as -5.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The second test refuses a number with something behind it, such as "1920px".
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

struct Pieces {
  std::string_view width, x, rest;
};

// "1920 x 1080, maximum ..." split at single spaces into at most three pieces.
std::optional<Pieces> split3(std::string_view text) {
  // "1920 x 1080, maximum 8 x 8" gives "1920", "x" and "1080, maximum 8 x 8". Two blanks in a row
  // give an empty middle piece, which the caller's test for "x" turns down.
  size_t first = text.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return Pieces{text.substr(0, first), text.substr(first + 1, second - first - 1),
                text.substr(second + 1)};
}

}  // namespace

ScreenSize parse_screen_size(std::string_view xrandr_output) {
  const std::string text = utf8_lossy(xrandr_output);
  for (std::string_view line : split_lines(text)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("Screen")) continue;
    size_t current = line.find("current ");
    if (current == std::string_view::npos) continue;
    std::optional<Pieces> pieces = split3(line.substr(current + 8));
    if (!pieces || pieces->x != "x") continue;

    std::string_view width = pieces->width;
    while (!width.empty() && width.back() == ',') width.remove_suffix(1);
    // Without a comma find gives npos and substr keeps the whole rest, so a height that ends the
    // line reads too.
    std::string_view height = pieces->rest.substr(0, pieces->rest.find(','));
    std::optional<double> w = read_number(width);
    std::optional<double> h = read_number(trim(height));
    if (!w || !h) return kDefaultScreenSize;
    return ScreenSize{*w, *h};
  }
  return kDefaultScreenSize;
}

ScreenSize query_screen_size(CommandRunner& runner) { return start_screen_size_query(runner)(); }

PendingScreenSize start_screen_size_query(CommandRunner& runner) {
  // The capture is evaluated when the lambda is made, so xrandr starts here and not at the later
  // call.
  return [answer = runner.start_output({"xrandr", "--current"})] {
    auto result = answer();
    if (!result) return kDefaultScreenSize;
    return parse_screen_size(result->out);
  };
}

}  // namespace qv
