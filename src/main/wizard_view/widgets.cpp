#include "main/wizard_view/widgets.h"

#include <QHBoxLayout>

#include "main/wizard_view/theme.h"

namespace qv::view {

QLabel* make_text(const QString& text, int size, const char* tone, const QString& name) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPixelSize(size);
  label->setFont(font);
  label->setProperty("tone", QLatin1String(tone));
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
  button->setProperty("tone", QLatin1String(tone));
  button->setProperty("qvstyle", QLatin1String(style));
  button->setProperty("pad", QLatin1String(padding));
  button->setObjectName(name);
  button->setCursor(Qt::PointingHandCursor);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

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
  layout->addWidget(child, 10000);
  layout->addStretch(1);
  return row;
}

void bare(QLayout* layout) {
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

QSize RowButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }
QSize RowButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

}  // namespace qv::view
