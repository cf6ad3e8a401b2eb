#include "main/wizard_view/key_repeat_guard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace qv::view {

KeyRepeatGuard::KeyRepeatGuard(QWidget* window) : QObject(window), window_(window) {
  // On the application rather than on each control: the controls of a page are built and rebuilt
  // (the disk rows), and a filter missing from one of them would let the repeat through.
  QCoreApplication::instance()->installEventFilter(this);
}

bool KeyRepeatGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (!key->isAutoRepeat() || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget != nullptr && (widget == window_ || window_->isAncestorOf(widget));
}

}  // namespace qv::view
