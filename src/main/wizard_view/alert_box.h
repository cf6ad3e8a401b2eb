#pragma once
// A styled box that assistive technology treats as an alert: its role is AlertMessage, its name
// the title and its description the message. Each time it appears a screen reader is told to read
// it at once, so set the description before showing it.
#include <QFrame>
#include <QStringList>

namespace qv::view {

class AlertBox final : public QFrame {
 public:
  // A box without a style draws nothing of its own.
  AlertBox(const char* style, const QString& name);

  // The description read out at each appearance so far, oldest first; the platform's reader gets
  // the same event whether or not one is running.
  const QStringList& announcements() const { return announcements_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QStringList announcements_;
};

}  // namespace qv::view
