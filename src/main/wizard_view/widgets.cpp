#include "main/wizard_view/widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>

#include "main/wizard_view/looks.h"
#include "main/wizard_view/theme.h"

namespace qv::view {

QLabel* make_text(const QString& text, int size, const char* tone, const QString& name) {
  auto* label = new QLabel(text);
  // Models, paths, file names and typed values are shown as they are: a model that reads
  // "<h1>...</h1>" must not become a heading, nor an <img> a picture.
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPixelSize(size);
  label->setFont(font);
  theme::set_tone(label, tone);
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}

QFrame* make_box(const char* style, const QString& name) {
  auto* box = new QFrame;
  box->setProperty("qvstyle", QLatin1String(style));
  if (!name.isEmpty()) box->setObjectName(name);
  return box;
}

QPushButton* make_button(const QString& label, int size, const char* tone, const char* style,
                         const char* padding, const QString& name) {
  auto* button = new QPushButton(label);
  QFont font = button->font();
  font.setPixelSize(size);
  button->setFont(font);
  theme::set_tone(button, tone);
  button->setProperty("qvstyle", QLatin1String(style));
  button->setProperty("pad", QLatin1String(padding));
  button->setObjectName(name);
  button->setCursor(Qt::PointingHandCursor);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Outside a dialog Qt presses a focused button with Space only; a keyboard user expects Enter.
  button->setAutoDefault(true);
  return button;
}

// The child has no stretch of its own, so it keeps its preferred width while the two stretches
// split the rest.
QWidget* centred(QWidget* child) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  bare(layout);
  layout->addStretch(1);
  layout->addWidget(child);
  layout->addStretch(1);
  return row;
}

QWidget* centred_column(QWidget* child, int max_width) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  bare(layout);
  child->setMaximumWidth(max_width);
  child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
  // The box takes nearly all the room up to its maximum; what is left is shared equally.
  layout->addStretch(1);
  // In a row 1000 wide with a maximum of 600, the child stops at 600 and each side gets 200; in a
  // row 500 wide it takes practically all of it.
  layout->addWidget(child, 10000);
  layout->addStretch(1);
  return row;
}

void bare(QLayout* layout) {
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

ElidedLabel::ElidedLabel() {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  const QRect room = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
  // The whole text on hovering, only where it was cut.
  const QString tip = shown == text() ? QString() : text();
  if (toolTip() != tip) setToolTip(tip);
  QPainter painter(this);
  style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                        shown, foregroundRole());
}

namespace {

// Keeps a caption on its field's top edge and shown exactly while the field holds a value.
class CaptionKeeper final : public QObject {
 public:
  CaptionKeeper(QLineEdit* field, QLabel* caption)
      : QObject(field), field_(field), caption_(caption) {
    field->installEventFilter(this);
    QObject::connect(field, &QLineEdit::textChanged, this, [this] { place(); });
    place();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        place();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void place() {
    caption_->adjustSize();
    const QPoint at = field_->geometry().topLeft();
    // Mostly over the border and the field's top padding: a refusal line of the field above ends
    // just over it, with room for its descenders only.
    caption_->move(at.x() + 8, at.y() - 4);
    caption_->setVisible(field_->isVisible() && !field_->text().isEmpty());
    caption_->raise();
  }

  QLineEdit* field_;
  QLabel* caption_;
};

}  // namespace

QLabel* attach_caption(QLineEdit* field, const QString& words) {
  QLabel* caption = make_text(words, 10, "soft", field->objectName() + QStringLiteral("_caption"));
  caption->setParent(field->parentWidget());
  caption->setContentsMargins(4, 0, 4, 0);
  // Over the field's border, on the page's own colour, as a gap in the border.
  caption->setAutoFillBackground(true);
  caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  new CaptionKeeper(field, caption);
  return caption;
}

ElidedLabel* make_elided_text(const QString& text, int size, const char* tone,
                              const QString& name) {
  auto* label = new ElidedLabel;
  QFont font = label->font();
  font.setPixelSize(size);
  label->setFont(font);
  theme::set_tone(label, tone);
  if (!name.isEmpty()) label->setObjectName(name);
  label->setText(text);
  return label;
}

RowButton::RowButton() { setAutoDefault(true); }

// QPushButton works out its size from its own text and icon, which a row leaves empty, so the
// layout has to be asked instead.
QSize RowButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }
QSize RowButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

// The row's box covers the whole button, so the box is what shows the focus.
void RowButton::focusInEvent(QFocusEvent* event) {
  QPushButton::focusInEvent(event);
  // QLabel is a QFrame too, so the box must come before any label among the button's direct
  // children.
  if (auto* box = findChild<QFrame*>()) theme::set_style_property(box, "qvfocus", "true");
}

void RowButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  if (auto* box = findChild<QFrame*>()) theme::set_style_property(box, "qvfocus", "false");
}

// Keys other than Up and Down go to the base class, which keeps Space and Enter working.
void RowButton::keyPressEvent(QKeyEvent* event) {
  const bool up = event->key() == Qt::Key_Up;
  if (!up && event->key() != Qt::Key_Down) {
    QPushButton::keyPressEvent(event);
    return;
  }
  // The rows that can be chosen, top to bottom; rows on their way out are hidden already.
  QList<RowButton*> rows;
  for (RowButton* row : parentWidget()->findChildren<RowButton*>(Qt::FindDirectChildrenOnly))
    if (row->isVisible() && row->isEnabled()) rows.append(row);
  // findChildren follows the order of the child list, which need not be the order on screen.
  std::sort(rows.begin(), rows.end(),
            [](const RowButton* a, const RowButton* b) { return a->y() < b->y(); });
  const qsizetype at = rows.indexOf(this);
  const qsizetype to = up ? at - 1 : at + 1;
  // At either end the focus stays put: Up on the first row gives -1, Down on the last gives
  // rows.size().
  if (at < 0 || to < 0 || to >= rows.size()) return;
  rows[to]->setFocus(up ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      scroll->ensureWidgetVisible(rows[to], 0, 0);
      break;
    }
  }
}

}  // namespace qv::view
