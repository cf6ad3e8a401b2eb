/*
 * Opens one connection to an X server and answers questions over it by reading properties,
 * attributes and the window tree. The queries share display_, which stays null when the connection
 * fails, so connected() has to be true before any of them is called. Property queries go through
 * window_list, which turns a missing or unreadable property into an empty list, and each caller
 * decides what empty means.
 */
#include "x_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

namespace qv::testing {
namespace {

std::vector<unsigned long> window_list(Display* d, Window w, const char* name) {
  // With True the atom is looked up but not created, so a name no client has ever interned gives
  // None.
  Atom prop = XInternAtom(d, name, True);
  if (prop == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, prop, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib hands back format 32 items as longs, even where a long has 64 bits, so the cast must
    // not be to a 32-bit type.
    auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

QString window_name(Display* d, Window w) {
  char* name = nullptr;
  QString out;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) out = QString::fromLocal8Bit(name);
  if (name != nullptr) XFree(name);
  return out;
}

// Xlib's default handler ends the process on a protocol error, such as a query for a window that
// has just closed. With this one the failing call returns its error status instead. The handler is
// process-wide.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XProbe::XProbe(const QString& display) {
  XSetErrorHandler(ignore_errors);
  display_ = XOpenDisplay(display.toLocal8Bit().constData());
}

XProbe::~XProbe() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool XProbe::window_manager_running() const {
  return !window_list(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK").empty();
}

int XProbe::screen_width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XProbe::screen_height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

std::optional<unsigned long> XProbe::find_client(const QString& title) const {
  Window root = DefaultRootWindow(display_);
  for (unsigned long w : window_list(display_, root, "_NET_CLIENT_LIST"))
    if (window_name(display_, w) == title) return w;
  // Without a match in the client list, the tree is searched depth first, down to four levels
  // below the root, and stops at the first match.
  std::optional<unsigned long> found;
  std::function<void(Window, int)> walk = [&](Window parent, int depth) {
    Window r = 0, p = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (depth > 3 || XQueryTree(display_, parent, &r, &p, &children, &count) == 0) return;
    for (unsigned int i = 0; i < count && !found; ++i) {
      if (window_name(display_, children[i]) == title)
        found = children[i];
      else
        walk(children[i], depth + 1);
    }
    if (children != nullptr) XFree(children);
  };
  walk(root, 0);
  return found;
}

ProbedWindow XProbe::geometry(unsigned long window) const {
  ProbedWindow out;
  out.id = window;
  XWindowAttributes a{};
  // A window that is gone yields only its id, with zero sizes and viewable false.
  if (XGetWindowAttributes(display_, window, &a) == 0) return out;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a frame, so the window's
  // own origin is translated to the root.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &out.x, &out.y,
                        &child);
  out.width = a.width;
  out.height = a.height;
  out.viewable = a.map_state == IsViewable;
  return out;
}

std::vector<long> XProbe::frame_extents(unsigned long window) const {
  std::vector<long> out;
  for (unsigned long v : window_list(display_, window, "_NET_FRAME_EXTENTS"))
    out.push_back(static_cast<long>(v));
  return out;
}

std::optional<long> XProbe::motif_decorations(unsigned long window) const {
  std::vector<unsigned long> hints = window_list(display_, window, "_MOTIF_WM_HINTS");
  constexpr unsigned long kDecorationsFlag = 2;
  // Hints of 2, 0, 0 return 0, an explicit request for no decorations; hints of 1, 0, 0 leave the
  // flag unset and return nullopt.
  if (hints.size() < 3 || (hints[0] & kDecorationsFlag) == 0) return std::nullopt;
  return static_cast<long>(hints[2]);
}

unsigned long XProbe::focus() const {
  Window focused = 0;
  int revert = 0;
  // The result can also be None (0) or PointerRoot (1), which are not windows.
  XGetInputFocus(display_, &focused, &revert);
  return focused;
}

void XProbe::request_close(unsigned long window) const {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  // No reply is awaited, so the request could otherwise stay in the output buffer.
  XFlush(display_);
}

QImage XProbe::screenshot() const {
  const int w = screen_width(), h = screen_height();
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, w, h, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  // Stays null unless pixels take 32 bits. The copy is needed because the wrapping QImage borrows
  // memory that XDestroyImage frees.
  QImage out;
  if (image->bits_per_pixel == 32)
    out = QImage(reinterpret_cast<const uchar*>(image->data), w, h, image->bytes_per_line,
                 QImage::Format_RGB32)
              .copy();
  XDestroyImage(image);
  return out;
}

}  // namespace qv::testing
