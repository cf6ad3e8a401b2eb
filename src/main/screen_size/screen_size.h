#pragma once
// The size of the current X screen, read from `xrandr --current`; the wizard's window covers it.
#include <functional>
#include <string_view>

#include "sys/command_runner.h"

namespace qv {

struct ScreenSize {
  double width = 1024;
  double height = 768;
  bool operator==(const ScreenSize&) const = default;
};

// What the window gets when xrandr cannot tell.
inline constexpr ScreenSize kDefaultScreenSize{1024, 768};

// The size on the first line that begins with "Screen" and reads "current W x H", as xrandr
// prints it ("Screen 0: minimum 8 x 8, current 1920 x 1080, maximum 32767 x 32767"). Lines whose
// text after "current " is not "W x H..." are passed over; a line of that shape whose numbers do
// not read gives kDefaultScreenSize at once, as does output without any such line.
ScreenSize parse_screen_size(std::string_view xrandr_output);

// Runs `xrandr --current` and parses its standard output, whatever its exit status; a program that
// cannot be started gives kDefaultScreenSize.
ScreenSize query_screen_size(CommandRunner& runner);

// The same in two halves: starts `xrandr --current` now and returns what waits for it and reads
// its answer, so the toolkit can start while xrandr runs. Call the result once.
using PendingScreenSize = std::function<ScreenSize()>;
PendingScreenSize start_screen_size_query(CommandRunner& runner);

}  // namespace qv
