#include "main/display/x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

bool has_wm_state(Display* display, Window window, Atom wm_state) {
  if (wm_state == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, wm_state, 0, 0, False, AnyPropertyType,
                                        &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type != None;
}

// The client window a reparenting window manager put inside `frame`: the first descendant that
// carries WM_STATE, looked for a few levels deep. None when there is no such window.
Window client_inside(Display* display, Window frame, Atom wm_state, int depth) {
  if (depth == 0) return None;
  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, frame, &root_return, &parent_return, &children, &count) == 0) return None;
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i)
    if (has_wm_state(display, children[i], wm_state)) found = children[i];
  for (unsigned int i = 0; i < count && found == None; ++i)
    found = client_inside(display, children[i], wm_state, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

// The window that takes the focus for one child of the root, or None when the child is no
// application window that wants it. Override-redirect windows (menus, tooltips, the window
// manager's own helper windows) and unmapped ones are passed over: focusing the window manager's
// helper would leave no application focused at all. Under a reparenting window manager the child
// is a frame, and the application's window inside it is the one to focus.
Window focus_target(Display* display, Window child, Atom wm_state) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, child, &attributes) == 0) return None;
  if (attributes.map_state != IsViewable || attributes.override_redirect) return None;
  Window target = child;
  if (!has_wm_state(display, child, wm_state)) {
    Window client = client_inside(display, child, wm_state, 3);
    if (client != None) target = client;
  }
  // A client that declares it takes no input (a panel, a dock) is left alone.
  if (XWMHints* hints = XGetWMHints(display, target)) {
    const bool refuses = (hints->flags & InputHint) != 0 && hints->input == False;
    XFree(hints);
    if (refuses) return None;
  }
  return target;
}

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
    const Atom wm_state = XInternAtom(display, "WM_STATE", True);
    // Bottom-most first, so the top-most window is the last one focused.
    for (unsigned int i = 0; i < count; ++i) {
      const Window target = focus_target(display, children[i], wm_state);
      if (target != None) XSetInputFocus(display, target, RevertToParent, CurrentTime);
    }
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
