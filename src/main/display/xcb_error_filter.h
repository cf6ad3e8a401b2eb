#pragma once
// The X error filter for Qt's own connection, which is xcb rather than Xlib: xcb hands errors to Qt
// as events of response type 0, and Qt logs each one unless a native event filter takes it.
#include <QAbstractNativeEventFilter>

class QCoreApplication;

namespace qv {

// Takes BadMatch errors (see x_error_filter.h) and lets Qt see every other event.
class XcbErrorFilter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;
};

// Once the application exists: adds the xcb filter to it and puts the Xlib filter back in front,
// since Qt's xcb plugin sets its own Xlib error handler when it opens its display.
void install_x_error_filter(QCoreApplication& app);

}  // namespace qv
