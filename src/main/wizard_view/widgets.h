#pragma once
// Building blocks of the wizard's pages: texts, styled boxes, buttons and spacing, each named so
// tests find it by objectName, drawn in the looks of looks.h.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

class QBoxLayout;
class QLineEdit;
class QLayout;

namespace qv::view {

// A text of `size` pixels in one of the theme's tones.
QLabel* make_text(const QString& text, int size, const char* tone, const QString& name = {});

// A container with one of the theme's container styles ("panel", "disk-chosen", ...).
QFrame* make_box(const char* style, const QString& name = {});

// A button whose label is `size` pixels in `tone`, with a button style and a padding class
// ("10-24": 10 px above and below, 24 at the sides). Enter and Return press it when it has the
// focus, as Space does.
QPushButton* make_button(const QString& label, int size, const char* tone, const char* style,
                         const char* padding, const QString& name);

// A full-width row that centres `child` horizontally.
QWidget* centred(QWidget* child);

// A box of at most `max_width` that takes the whole width up to that, centred in a full-width row.
QWidget* centred_column(QWidget* child, int max_width);

// Lays out children without margins or spacing unless set later.
void bare(QLayout* layout);

// A one-line text that never widens what holds it: drawn cut short with "..." to the width it
// gets, while text(), its accessible name and its tooltip keep the whole. Plain text, since it may
// quote a disk's own words.
class ElidedLabel final : public QLabel {
 public:
  ElidedLabel();
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Gives a text field a small visible label with `words` (its placeholder's) while it holds a
// value, on its top edge, where it takes no room: the layout stays as it is with or without it.
// Returns the label.
QLabel* attach_caption(QLineEdit* field, const QString& words);

// An ElidedLabel in the way of make_text.
ElidedLabel* make_elided_text(const QString& text, int size, const char* tone, const QString& name);

// A button whose look comes from the widgets laid out inside it (a disk row). Its box shows the
// keyboard focus, and Up and Down move the focus to the row above or below.
class RowButton final : public QPushButton {
 public:
  RowButton();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qv::view
