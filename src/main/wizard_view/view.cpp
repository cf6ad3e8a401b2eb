#include "main/wizard_view/view.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

#include "main/wizard_view/accessibility.h"
#include "main/wizard_view/alert_box.h"
#include "main/wizard_view/key_repeat_guard.h"
#include "main/wizard_view/pages.h"
#include "main/wizard_view/theme.h"
#include "main/wizard_view/widgets.h"

namespace qv {
namespace view {

// The dimmed layer over the whole window. Any press that reaches it (on the dimmed area or on
// the dialog box, but not on OK) dismisses the dialog, as does Escape.
class DialogOverlay final : public QFrame {
 public:
  explicit DialogOverlay(std::function<void()> dismiss) : dismiss_(std::move(dismiss)) {}

 protected:
  // Accepting the event stops it from travelling on to the parent window.
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    dismiss_();
  }
  // Escape pressed while OK has the focus arrives here too, because a key the button does not use
  // is passed up to its parents. Other keys go to the base class and keep their usual handling.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      dismiss_();
      return;
    }
    QFrame::keyPressEvent(event);
  }

 private:
  std::function<void()> dismiss_;
};

}  // namespace view

namespace {

// The switch has no default, so a compiler can warn about a page without a label; the empty string
// after it serves only values outside the enumeration.
QString step_label(Page page) {
  switch (page) {
    case Page::Welcome:
      return QStringLiteral("Welcome");
    case Page::DiskChoice:
      return QStringLiteral("Step 1 of 4");
    case Page::Account:
      return QStringLiteral("Step 2 of 4");
    case Page::Session:
      return QStringLiteral("Step 3 of 4");
    case Page::Summary:
      return QStringLiteral("Step 4 of 4");
    case Page::Installing:
      return QStringLiteral("Installing...");
    case Page::Finished:
      return QStringLiteral("Done");
  }
  return {};
}

// Relies on the order of the enumerators: a page placed between DiskChoice and Summary counts as a
// numbered step and gets dots.
bool is_numbered_step(Page page) { return page >= Page::DiskChoice && page <= Page::Summary; }

}  // namespace

WizardView::WizardView(WizardState state, WizardServices services, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), services_(std::move(services)) {
  setObjectName(QStringLiteral("wizard_window"));
  setAutoFillBackground(true);
  view::install_accessibility();
  new view::KeyRepeatGuard(this);

  auto* frame = new QVBoxLayout(this);
  view::bare(frame);
  frame->addWidget(build_header());
  frame->addWidget(build_dots());

  pages_ = new QStackedWidget;
  pages_->setObjectName(QStringLiteral("pages"));
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("content"));
  auto* content_layout = new QVBoxLayout(content);
  view::bare(content_layout);
  content_layout->setContentsMargins(20, 0, 20, 0);
  content_layout->addWidget(pages_);
  frame->addWidget(view::centred_column(content, 720), 1);
  frame->addWidget(build_footer());

  build_dialog();
  announcer_ = new view::Announcer(this);
  timer_.setObjectName(QStringLiteral("progress_timer"));
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { send(msg::Tick{}); });
  refresh(state_.page, false);
  focus_entry(state_.page);
  // The first page is read once the window is up and the reader has said its title.
  QTimer::singleShot(0, announcer_, [this] {
    announcer_->announce(view::page_announcement(*page_widget(state_.page)));
  });
}

view::WizardPage* WizardView::page_widget(Page page) {
  view::WizardPage*& built = page_widgets_[static_cast<std::size_t>(page)];
  if (built != nullptr) return built;
  const view::Send send_fn = [this](const WizardMessage& m) { send(m); };
  switch (page) {
    case Page::Welcome:
      built = new view::WelcomePage(send_fn, services_.is_uefi);
      break;
    case Page::DiskChoice:
      built = new view::DiskPage(send_fn);
      break;
    case Page::Account:
      built = new view::AccountPage(send_fn);
      break;
    case Page::Session:
      built = new view::SessionPage(send_fn);
      break;
    case Page::Summary:
      built = new view::SummaryPage(send_fn);
      break;
    case Page::Installing:
      built = new view::InstallingPage(send_fn);
      break;
    case Page::Finished:
      built = new view::FinishedPage(send_fn);
      break;
  }
  // The first page holds nothing a style sheet draws: the window opens without one.
  if (page != Page::Welcome) built->setStyleSheet(theme::style_sheet());
  // The stack keeps the pages in their order, whichever was built first.
  int position = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(page); ++i)
    position += page_widgets_[i] != nullptr ? 1 : 0;
  pages_->insertWidget(position, built);
  return built;
}

QWidget* WizardView::build_header() {
  QFrame* header = view::make_box("panel", QStringLiteral("header"));
  header->setFixedHeight(48);
  auto* row = new QHBoxLayout(header);
  view::bare(row);
  row->setContentsMargins(20, 0, 20, 0);
  row->addWidget(view::make_text(QStringLiteral("Quenvora Installer"), 15, "bright",
                                 QStringLiteral("header_title")),
                 0, Qt::AlignVCenter);
  row->addStretch(1);
  step_label_ = view::make_text({}, 13, "soft", QStringLiteral("step_label"));
  row->addWidget(step_label_, 0, Qt::AlignVCenter);
  return header;
}

// Dot i stands for the numbered step i + 1. The stretches at both ends keep the row centred, and
// refresh() hides the whole row on pages that are not numbered.
QWidget* WizardView::build_dots() {
  dots_row_ = new QWidget;
  dots_row_->setObjectName(QStringLiteral("step_dots"));
  auto* row = new QHBoxLayout(dots_row_);
  view::bare(row);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);
  row->addStretch(1);
  for (std::size_t i = 0; i < dots_.size(); ++i) {
    dots_[i] = view::make_box("dot-ahead", QStringLiteral("step_dot_%1").arg(i));
    dots_[i]->setFixedSize(8, 8);
    row->addWidget(dots_[i], 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  return dots_row_;
}

// The outer column is kept in footer_row_, so hiding that one widget removes the bar and both
// buttons together.
QWidget* WizardView::build_footer() {
  QFrame* bar = view::make_box("panel", QStringLiteral("footer"));
  bar->setFixedHeight(56);
  auto* row = new QHBoxLayout(bar);
  view::bare(row);
  row->setContentsMargins(20, 0, 20, 0);
  back_ = view::make_button(QStringLiteral("Back"), 14, "bright", "secondary-button", "10-24",
                            QStringLiteral("back_button"));
  next_ = view::make_button(QStringLiteral("Next"), 14, "accent", "primary-button", "10-24",
                            QStringLiteral("next_button"));
  QObject::connect(back_, &QPushButton::clicked, this, [this] { send(msg::Back{}); });
  QObject::connect(next_, &QPushButton::clicked, this, [this] { send(msg::Next{}); });
  row->addWidget(back_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(next_, 0, Qt::AlignVCenter);
  footer_row_ = view::centred_column(bar, 760);
  footer_row_->setObjectName(QStringLiteral("footer_row"));
  return footer_row_;
}

// The overlay is parented to the window but belongs to no layout, since it has to cover the other
// content; refresh() and resizeEvent() set its geometry. Dismissing does not hide it directly: the
// message clears the way through the state, and refresh() hides the layer once the state holds no
// dialog.
void WizardView::build_dialog() {
  overlay_ = new view::DialogOverlay([this] { send(msg::DismissDialog{}); });
  overlay_->setParent(this);
  overlay_->setObjectName(QStringLiteral("dialog_overlay"));
  overlay_->setProperty("qvstyle", QStringLiteral("backdrop"));

  dialog_box_ = new view::AlertBox("dialog-box", QStringLiteral("dialog_box"));
  dialog_box_->setAccessibleName(QStringLiteral("Error"));
  QFrame* box = dialog_box_;
  box->setMaximumWidth(400);
  auto* column = new QVBoxLayout(box);
  view::bare(column);
  column->setContentsMargins(24, 24, 24, 24);
  column->addWidget(
      view::make_text(QStringLiteral("Error"), 20, "alarm", QStringLiteral("dialog_title")), 0,
      Qt::AlignHCenter);
  column->addSpacing(12);
  dialog_message_ = view::make_text({}, 14, "bright", QStringLiteral("dialog_message"));
  dialog_message_->setWordWrap(true);
  dialog_message_->setAlignment(Qt::AlignHCenter);
  column->addWidget(dialog_message_);
  column->addSpacing(24);
  dialog_ok_ = view::make_button(QStringLiteral("OK"), 14, "accent", "primary-button", "8-24",
                                 QStringLiteral("dialog_ok"));
  // Auto-default lets Enter press the focused button; Qt leaves it off for buttons outside a
  // QDialog.
  dialog_ok_->setAutoDefault(true);
  QObject::connect(dialog_ok_, &QPushButton::clicked, this, [this] { send(msg::DismissDialog{}); });
  column->addWidget(view::centred(dialog_ok_));

  auto* centre = new QVBoxLayout(overlay_);
  view::bare(centre);
  centre->addStretch(1);
  centre->addWidget(view::centred(box));
  centre->addStretch(1);
  overlay_->hide();
}

// The page and the dialog flag are read before the update, because afterwards the state no longer
// tells what changed.
void WizardView::send(const WizardMessage& message) {
  const Page before = state_.page;
  const bool had_dialog = state_.dialog.has_value();
  if (std::holds_alternative<msg::Tick>(message)) {
    // Ticks come often, so widgets are refreshed only when the part of the state captured by
    // tick_view() differs. That view must cover whatever a tick can change and refresh() acts on,
    // including the end of the ticking, or the timer would keep running. A focus task from a tick
    // is dropped.
    const TickView shown = tick_view(state_);
    (void)qv::update(state_, message, services_);
    if (tick_view(state_) != shown) refresh(before, had_dialog);
    return;
  }
  std::optional<FocusTask> task = qv::update(state_, message, services_);
  refresh(before, had_dialog);
  // This runs after refresh(), so the requested field is on the page now shown and overrides the
  // entry focus. The field is found by object name, and an unknown name leaves the focus alone.
  // The Tab reason makes the line edit select its text, ready to be typed over.
  if (task) {
    if (auto* field = findChild<QLineEdit*>(QString::fromStdString(task->field)))
      field->setFocus(Qt::TabFocusReason);
  }
}

// The message goes first, so the check below sees the state as the request left it. A refused
// close is completed later by refresh(), once the state is closing and no longer installing.
void WizardView::closeEvent(QCloseEvent* event) {
  send(msg::CloseRequested{});
  // While the engine works the window stays: the close is refused until the installation ends.
  if (state_.installing)
    event->ignore();
  else
    event->accept();
}

void WizardView::refresh(Page previous_page, bool had_dialog) {
  const Page page = state_.page;
  const int index = static_cast<int>(page);
  step_label_->setText(step_label(page));

  dots_row_->setVisible(is_numbered_step(page));
  for (std::size_t i = 0; i < dots_.size(); ++i) {
    const bool reached = is_numbered_step(page) && static_cast<int>(i) <= index - 1;
    theme::set_style_property(
        dots_[i], "qvstyle", reached ? QStringLiteral("dot-reached") : QStringLiteral("dot-ahead"));
  }

  // Filled before it shows: a reader takes the text events of a field that is already on screen
  // for the focus and then drops the real focus change.
  view::WizardPage* shown = page_widget(page);
  shown->refresh(state_);
  pages_->setCurrentWidget(shown);

  footer_row_->setVisible(page <= Page::Summary);
  back_->setVisible(page != Page::Welcome);
  next_->setText(page == Page::Summary ? QStringLiteral("Install") : QStringLiteral("Next"));
  // Focus goes to the page's first control before Next may be disabled: a disabled Next hands its
  // focus on as Tab would, which selects the whole text of the field it lands in.
  if (page != previous_page) focus_entry(page);
  next_->setEnabled(can_proceed(state_));

  const bool has_dialog = state_.dialog.has_value();
  dialog_message_->setText(has_dialog ? QString::fromStdString(state_.dialog->message) : QString());
  dialog_box_->setAccessibleDescription(dialog_message_->text());
  if (has_dialog && !had_dialog) {
    focus_before_dialog_ = focusWidget();
    overlay_->setGeometry(rect());
    overlay_->raise();
    overlay_->show();
    dialog_ok_->setFocus(Qt::OtherFocusReason);
  } else if (!has_dialog && had_dialog) {
    overlay_->hide();
    // Never back on Install: one more Enter would partition again.
    if (focus_before_dialog_ == next_ && back_->isVisible()) focus_before_dialog_ = back_;
    if (focus_before_dialog_) focus_before_dialog_->setFocus(Qt::OtherFocusReason);
  }
  // Said after the focus change: a reader's report of the new focus would cut the page's words.
  if (page != previous_page) announcer_->announce(view::page_announcement(*shown));

  if (std::optional<std::chrono::milliseconds> interval = tick_interval(state_)) {
    if (!timer_.isActive()) timer_.start(static_cast<int>(interval->count()));
  } else {
    timer_.stop();
  }
  // Interrupted, and nothing of the installation runs any more: the page has said why.
  if (state_.closing && !state_.installing) {
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void WizardView::focus_entry(Page page) {
  QWidget* target = nullptr;
  switch (page) {
    case Page::Summary:
      // Back, not Install: Enter pressed once too often, or held, must not wipe the disk.
      target = back_;
      break;
    default:
      target = page_widget(page)->entry_focus();
      if (target == nullptr && page == Page::Welcome) target = next_;
  }
  if (target != nullptr) target->setFocus(Qt::OtherFocusReason);
}

// Keeps the overlay covering the window, as no layout resizes it.
void WizardView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  overlay_->setGeometry(rect());
}

bool WizardView::focusNextPrevChild(bool next) {
  // Returning true reports Tab as handled without moving, so the focus cannot leave the dialog for
  // the controls underneath.
  if (overlay_->isVisible()) return true;
  return QWidget::focusNextPrevChild(next);
}

}  // namespace qv
