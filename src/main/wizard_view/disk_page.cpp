#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "disk/disk.h"
#include "disk/disk_contents.h"
#include "main/wizard_view/accessibility.h"
#include "main/wizard_view/looks.h"
#include "main/wizard_view/pages.h"
#include "main/wizard_view/theme.h"
#include "main/wizard_view/widgets.h"

namespace qv::view {
namespace {

QString contents_line(const Disk& disk) {
  return QStringLiteral("Holds: ") + QString::fromStdString(disk_contents_text(disk));
}

// What a screen reader says about a row beyond its name: "QEMU HARDDISK, 20.0 GB, /dev/sda,
// removable, can be chosen, holds: empty", or why it cannot be chosen.
QString row_description(const CandidateDisk& listed, bool chosen) {
  const Disk& disk = listed.disk;
  const std::string verdict = chosen              ? std::string("chosen")
                              : listed.eligible() ? std::string("can be chosen")
                                                  : "cannot be chosen, it " + *listed.refusal;
  return QString::fromStdString(fmt::format(
      "{}, {:.1f} GB, {}{}, {}, holds: {}", disk.model, size_in_gib(disk.size), disk.path,
      disk.removable ? ", removable" : "", verdict, disk_contents_text(disk)));
}

QPushButton* make_row(const CandidateDisk& listed, std::size_t index, const Send& send) {
  const Disk& disk = listed.disk;
  const QString n = QString::number(index);
  auto* button = new RowButton;
  button->setObjectName(QStringLiteral("disk_row_") + n);
  button->setProperty("qvstyle", QStringLiteral("row-button"));
  button->setCursor(Qt::PointingHandCursor);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The row's text lives in labels inside it; the button itself needs the words for a reader.
  button->setAccessibleName(QString::fromStdString(disk_model_and_size(disk)));
  button->setAccessibleDescription(row_description(listed, false));
  auto* outer = new QVBoxLayout(button);
  bare(outer);

  QFrame* box = make_box("disk-other", QStringLiteral("disk_row_box_") + n);
  outer->addWidget(box);
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(16, 12, 16, 12);
  lines->setSpacing(2);

  auto* first = new QHBoxLayout;
  bare(first);
  first->addWidget(make_elided_text(QString::fromStdString(disk_model_and_size(disk)), 15, "bright",
                                    QStringLiteral("disk_label_") + n),
                   1, Qt::AlignVCenter);
  first->addSpacing(8);
  QLabel* removable = make_text(disk.removable ? QStringLiteral("removable") : QString(), 12,
                                "warning", QStringLiteral("disk_removable_") + n);
  reserve_line(removable);
  first->addWidget(removable, 0, Qt::AlignVCenter);
  lines->addLayout(first);
  lines->addWidget(make_elided_text(QString::fromStdString(disk.path), 12,
                                    listed.eligible() ? "soft" : "muted",
                                    QStringLiteral("disk_path_") + n));
  lines->addWidget(make_elided_text(contents_line(disk), 12, listed.eligible() ? "soft" : "muted",
                                    QStringLiteral("disk_contents_") + n));
  if (!listed.eligible()) {
    // Greyed with its reason, and a disabled button sends nothing: it can never be chosen.
    lines->addWidget(make_elided_text(
        QStringLiteral("Not eligible: ") + QString::fromStdString(refusal_sentence(listed)), 12,
        "muted", QStringLiteral("disk_reason_") + n));
    button->setEnabled(false);
    button->setCursor(Qt::ForbiddenCursor);
  }

  // Lines cut short show whole in the row's tooltip.
  QStringList whole;
  for (const ElidedLabel* line : button->findChildren<ElidedLabel*>()) whole.append(line->text());
  button->setToolTip(whole.join(QLatin1Char('\n')));
  // The children take no presses of their own, so the whole row is the button.
  for (QWidget* child : button->findChildren<QWidget*>())
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  QObject::connect(button, &QPushButton::clicked, [send, index] { send(msg::SelectDisk{index}); });
  return button;
}

}  // namespace

DiskPage::DiskPage(Send send) : WizardPage(std::move(send)) {
  setObjectName(QStringLiteral("page_disk"));
  auto* column = new QVBoxLayout(this);
  bare(column);
  column->addWidget(set_announced(make_text(QStringLiteral("Select Installation Disk"), 22,
                                            "bright", QStringLiteral("disk_title"))));
  column->addSpacing(8);
  column->addWidget(set_announced(make_text(
      QStringLiteral("Choose the disk where Quenvora will be installed. All data will be erased!"),
      13, "warning", QStringLiteral("disk_warning"))));
  column->addSpacing(16);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("disk_list"));
  scroll->setAccessibleName(QStringLiteral("Disks"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows take the focus, not the area around them, which would show none.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("disk_list_body"));
  list_ = new QVBoxLayout(body);
  bare(list_);
  list_->setSpacing(4);
  list_->addStretch(1);
  scroll->setWidget(body);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  column->addSpacing(12);
  refresh_ = make_button(QStringLiteral("Refresh"), 14, "bright", "secondary-button", "8-16",
                         QStringLiteral("refresh_button"));
  QObject::connect(refresh_, &QPushButton::clicked, [this] { send_(msg::RefreshDisks{}); });
  column->addWidget(refresh_, 0, Qt::AlignLeft);
}

void DiskPage::rebuild_rows(const std::vector<CandidateDisk>& disks) {
  // Rows go later rather than at once: the press that led here may still be on its way out.
  while (list_->count() > 1) {
    QLayoutItem* item = list_->takeAt(0);
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  rows_.clear();
  if (disks.empty()) {
    auto* hint = new QWidget;
    hint->setObjectName(QStringLiteral("disk_empty_hint"));
    auto* layout = new QHBoxLayout(hint);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(
        set_announced(make_text(QStringLiteral("No disks found. Click Refresh to scan again."), 14,
                                "muted", QStringLiteral("disk_empty_text"))),
        0, Qt::AlignHCenter);
    list_->insertWidget(0, hint);
    hint->show();
    return;
  }
  for (std::size_t i = 0; i < disks.size(); ++i) {
    QPushButton* row = make_row(disks[i], i, send_);
    rows_.push_back(row);
    list_->insertWidget(static_cast<int>(i), row);
    row->show();
  }
  // New rows would join the end of the window's Tab chain; they come before Refresh instead.
  for (std::size_t i = 1; i < rows_.size(); ++i) QWidget::setTabOrder(rows_[i - 1], rows_[i]);
  QWidget::setTabOrder(rows_.back(), refresh_);
}

QWidget* DiskPage::entry_focus() const {
  if (chosen_ && *chosen_ < rows_.size()) return rows_[*chosen_];
  // A disk that cannot be chosen is greyed and takes no focus.
  for (QPushButton* row : rows_)
    if (row->isEnabled()) return row;
  return refresh_;
}

void DiskPage::refresh(const WizardState& state) {
  if (!built_ || shown_ != state.disks) {
    rebuild_rows(state.disks);
    shown_ = state.disks;
    built_ = true;
  }
  chosen_ = state.selected_disk;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const bool chosen = state.selected_disk == i;
    const QString n = QString::number(i);
    auto* box = rows_[i]->findChild<QFrame*>(QStringLiteral("disk_row_box_") + n);
    auto* label = rows_[i]->findChild<ElidedLabel*>(QStringLiteral("disk_label_") + n);
    theme::set_style_property(
        box, "qvstyle", chosen ? QStringLiteral("disk-chosen") : QStringLiteral("disk-other"));
    const bool usable = state.disks[i].eligible();
    theme::set_tone(label, chosen ? "accent" : (usable ? "bright" : "muted"));
    rows_[i]->setAccessibleDescription(row_description(state.disks[i], chosen));
  }
}

}  // namespace qv::view
