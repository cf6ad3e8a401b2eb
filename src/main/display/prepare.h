#pragma once
// Prepares the live system's X session for the wizard's window, before the window exists. No step
// can stop the installer: each one that fails is skipped without a word.
#include "main/screen_size/screen_size.h"
#include "sys/command_runner.h"

namespace qv {

// In this order: environment defaults, root cursor, screen size, X error filter, focus task.
// Returns the screen size the window is to cover, still to be read: xrandr runs while the
// toolkit starts.
PendingScreenSize prepare_display(CommandRunner& runner);

}  // namespace qv
