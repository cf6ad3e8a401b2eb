#include "main/display/x_keyboard.h"

// Qt before Xlib, whose macros (Status, Bool) Qt's headers refuse to follow.
#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string_view>

#include "install/keyboards.h"

namespace qv {

std::string live_x_keyboard() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr) return {};
  const Atom names = XInternAtom(display, "_XKB_RULES_NAMES", True);
  if (names == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // 1024 32-bit units: far more than rules, model, layouts, variants and options ever take.
  const int status = XGetWindowProperty(display, XDefaultRootWindow(display), names, 0, 1024, False,
                                        XA_STRING, &type, &format, &count, &after, &data);
  std::string keyboard;
  if (status == Success && data != nullptr && format == 8)
    keyboard = x_keyboard_from_rules_names(
        std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count)));
  if (data != nullptr) XFree(data);
  return keyboard;
}

}  // namespace qv
