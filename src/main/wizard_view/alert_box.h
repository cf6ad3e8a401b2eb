#pragma once
// A styled box that assistive technology treats as an alert: its role is AlertMessage, its name
// the title and its description the message, and announce() tells a screen reader to read it now.
#include <QFrame>

namespace qv::view {

class AlertBox final : public QFrame {
 public:
  AlertBox(const char* style, const QString& name);
  // Raises the Alert event; call once the box is visible.
  void announce();
};

}  // namespace qv::view
