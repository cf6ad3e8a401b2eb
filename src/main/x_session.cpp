#include "main/x_session.h"

#include <X11/Xlib.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace qv {
namespace {

using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// A cursor font the server lacks answers with an X error, which Xlib's default handler turns into
// an exit. Setting the cursor is a nicety, so its errors are dropped while it runs. The focus task
// is not started yet, so nothing else uses Xlib while this handler is in force.
class IgnoreXErrors {
 public:
  IgnoreXErrors() : before_(XSetErrorHandler(ignore_x_error)) {}
  ~IgnoreXErrors() { XSetErrorHandler(before_); }
  IgnoreXErrors(const IgnoreXErrors&) = delete;
  IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

 private:
  XErrorHandlerFn before_;
};

constexpr unsigned int kLeftPtrShape = 68;  // XC_left_ptr in the cursor font
constexpr int kFocusAttempts = 5;
constexpr auto kFocusInterval = std::chrono::milliseconds(500);

void focus_attempt() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Status ok = XQueryTree(display, XDefaultRootWindow(display), &root_return, &parent_return,
                         &children, &count);
  if (ok != 0 && count > 0) {
    if (children == nullptr) {
      XCloseDisplay(display);
      return;
    }
    // Bottom-most first, so the top-most window is the last one focused.
    for (unsigned int i = 0; i < count; ++i)
      XSetInputFocus(display, children[i], RevertToParent, CurrentTime);
    XSync(display, False);
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(display);
}

}  // namespace

void set_root_cursor() {
  IgnoreXErrors quiet;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  Window root = XDefaultRootWindow(display);
  Cursor cursor = XCreateFontCursor(display, kLeftPtrShape);
  if (cursor != 0) {
    XDefineCursor(display, root, cursor);
    XSync(display, False);
  }
  XCloseDisplay(display);
}

void focus_top_level_windows() {
  for (int attempt = 0; attempt < kFocusAttempts; ++attempt) {
    std::this_thread::sleep_for(kFocusInterval);
    focus_attempt();
  }
}

void start_focus_task() {
  try {
    std::thread(focus_top_level_windows).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the window manager's own focus handling has to do.
  }
}

}  // namespace qv
