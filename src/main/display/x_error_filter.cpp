#include "main/display/x_error_filter.h"

#include <X11/Xlib.h>

#include <atomic>

namespace qv {
namespace {

using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);

// Written by the main thread, read by the focus task's thread when one of its requests fails.
std::atomic<XErrorHandlerFn> g_previous{nullptr};

int filter_x_error(Display* display, XErrorEvent* event) {
  if (is_ignored_x_error(event->error_code)) return 0;
  XErrorHandlerFn previous = g_previous.load();
  return previous != nullptr ? previous(display, event) : 0;
}

}  // namespace

bool is_ignored_x_error(int error_code) { return error_code == kBadMatch; }

void install_x_error_filter() {
  XErrorHandlerFn before = XSetErrorHandler(filter_x_error);
  if (before != filter_x_error) g_previous = before;
}

}  // namespace qv
