#include "main/wizard_view/alert_box.h"

#include <QAccessible>
#include <QAccessibleWidget>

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
  setProperty("qvstyle", QLatin1String(style));
  setObjectName(name);
}

void AlertBox::announce() {
  QAccessibleEvent event(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

}  // namespace qv::view
