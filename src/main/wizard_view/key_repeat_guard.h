#pragma once
// Enter held a moment too long must press one button, not every button the presses bring into
// focus: the window system repeats a held key, and Next on the Session page is followed by the
// Summary page. This filter drops the repeated presses of Enter and Return meant for any widget of
// one window, so a button, a disk row or a text field acts once per press of the key.
#include <QObject>

class QWidget;

namespace qv::view {

class KeyRepeatGuard final : public QObject {
 public:
  // Watches the application's events for as long as the guard lives.
  explicit KeyRepeatGuard(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
};

}  // namespace qv::view
