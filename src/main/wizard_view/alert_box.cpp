#include "main/wizard_view/alert_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QShowEvent>

#include <mutex>

namespace qv::view {
namespace {

// Qt gives a plain frame no role a reader would announce; this one is an alert.
QAccessibleInterface* alert_interface(const QString&, QObject* object) {
  if (auto* box = dynamic_cast<AlertBox*>(object))
    return new QAccessibleWidget(box, QAccessible::AlertMessage);
  return nullptr;
}

}  // namespace

AlertBox::AlertBox(const char* style, const QString& name) {
  static std::once_flag registered;
  std::call_once(registered, [] { QAccessible::installFactory(alert_interface); });
  if (style != nullptr) setProperty("qvstyle", QLatin1String(style));
  setObjectName(name);
}

void AlertBox::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // A window shown again by the window system (restored) says nothing new.
  if (event->spontaneous()) return;
  announcements_.append(accessibleDescription());
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

}  // namespace qv::view
