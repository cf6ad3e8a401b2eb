#pragma once
// What a screen reader hears of the wizard beyond what Qt's own widgets tell it.
//
// install_accessibility() fixes two things of Qt 6.4's AT-SPI bridge for every widget at once:
// styled boxes (plain QFrames) would be "frame"s, which Orca takes for inactive windows and so
// drops the focus changes inside them; and a password field's text-changed events would carry the
// typed characters to any listener on the bus. New controls need nothing of their own for either.
//
// An Announcer says a text when it changes (a page's heading and key text, a refusal). Mark the
// labels a page reads out on arrival with set_announced(); page_announcement() joins them.
#include <QLabel>
#include <QStringList>
#include <QWidget>

class QLineEdit;

namespace qv::view {

// Installs the role fix and the password filter once per process. Safe to call again.
void install_accessibility();

// The text an accessibility event may carry for a change of `text` in `field`: the field's mask
// character once per character when it hides what is typed, else the text itself.
QString accessible_field_text(const QLineEdit& field, const QString& text);

// A widget that takes no room and is read out by a screen reader each time announce() is given a
// new text: its role is a notification, shown anew for each text.
class Announcer final : public QWidget {
 public:
  explicit Announcer(QWidget* parent);
  void announce(const QString& text);
  // Every text announced so far, oldest first.
  const QStringList& announcements() const { return announcements_; }

 private:
  QStringList announcements_;
};

// Marks a label as part of what its page says when it is entered: its text, or `said` in its place
// (one sentence shown on several lines).
QLabel* set_announced(QLabel* label, const QString& said = {});

// Has the Announcer of `widget`'s window say `text`.
void announce(const QWidget* widget, const QString& text);

// The marked labels of `page` that are shown, in order, joined as sentences.
QString page_announcement(const QWidget& page);

// Sets the name and the description a reader gets for `widget` (a tooltip shows the description
// when the widget's own text is cut short).
void set_accessible_text(QWidget* widget, const QString& name, const QString& description);

}  // namespace qv::view
