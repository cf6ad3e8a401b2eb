#pragma once
// Small Xlib chores on the live system's X server, each on a short-lived connection of its own to
// the display named by DISPLAY. Without a display every one of them does nothing, silently.

namespace qv {

// Puts the ordinary arrow (the cursor font's left_ptr) on the root window; a bare X server shows
// its cross there otherwise. The root keeps it after the connection closes.
void set_root_cursor();

// Five attempts, 0.5 s apart, to hand the keyboard focus to the top-level windows from the bottom
// of the stack to the top, so the top-most one (the wizard's window) ends up with it even when no
// window manager gives focus on map. Only mapped application windows that accept input are
// focused, the application's own window rather than a window manager's frame around it. Runs on
// the calling thread for about 2.5 s.
void focus_top_level_windows();

// Runs focus_top_level_windows on a detached thread; nobody waits for it. The X error filter must
// be installed first: focusing a window that is not viewable answers BadMatch.
void start_focus_task();

}  // namespace qv
