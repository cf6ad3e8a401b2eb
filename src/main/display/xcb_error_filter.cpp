/*
 * Drops the X errors that the shared error-code test ignores, on the toolkit's xcb connection as
 * well as on Xlib's.
 */
#include "main/display/xcb_error_filter.h"

#include <QByteArray>
#include <QCoreApplication>

#include <xcb/xcb.h>

#include "main/display/x_error_filter.h"

namespace qv {

bool XcbErrorFilter::nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) {
  if (event_type != "xcb_generic_event_t" || message == nullptr) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if (event->response_type != 0) return false;
  const auto* error = static_cast<const xcb_generic_error_t*>(message);
  return is_ignored_x_error(error->error_code);
}

void install_x_error_filter(QCoreApplication& app) {
  // Static because the application keeps only a pointer to the filter, which must outlive this
  // call.
  static XcbErrorFilter filter;
  app.installNativeEventFilter(&filter);
  install_x_error_filter();
}

}  // namespace qv
