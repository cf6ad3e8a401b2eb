#pragma once
// Makes X BadMatch errors harmless. The focus task asks the server to focus every top-level window,
// and focusing one that is not viewable answers BadMatch; that must neither end the program (Xlib's
// default handler exits) nor fill standard error (Qt logs every error on its own connection).

namespace qv {

inline constexpr int kBadMatch = 8;

// Whether an X error with this code is swallowed rather than handed on.
bool is_ignored_x_error(int error_code);

// Sets the process-wide Xlib error handler: BadMatch is dropped, every other error goes to the
// handler that was in force before. Installing it again (after Qt has put its own handler in
// place) makes that later handler the fallback; the filter never becomes its own fallback.
void install_x_error_filter();

}  // namespace qv
