#include "main/wizard_view/pages.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

#include "disk/boot_mode.h"
#include "main/wizard_view/accessibility.h"
#include "main/wizard_view/alert_box.h"
#include "main/wizard_view/theme.h"
#include "main/wizard_view/widgets.h"

namespace qv::view {
namespace {

// A column that fills the width with every child centred horizontally.
QVBoxLayout* centred_page(QWidget* page, const char* name) {
  page->setObjectName(QLatin1String(name));
  auto* column = new QVBoxLayout(page);
  bare(column);
  return column;
}

void add_centred(QVBoxLayout* column, QWidget* child) { column->addWidget(centred(child)); }

// Several lines centred as one block, read out on the page's arrival as the one text they are.
QWidget* centred_lines(std::initializer_list<const char*> lines, int size, const char* tone,
                       const char* name) {
  auto* block = new QWidget;
  block->setObjectName(QLatin1String(name));
  auto* layout = new QVBoxLayout(block);
  bare(layout);
  QStringList whole;
  for (const char* line : lines) whole.append(QString::fromUtf8(line));
  for (const QString& line : whole) {
    QLabel* label = make_text(line, size, tone);
    if (layout->count() == 0) set_announced(label, whole.join(QLatin1Char(' ')));
    layout->addWidget(label, 0, Qt::AlignHCenter);
  }
  return block;
}

// A text that wraps inside the page rather than widening the fixed-size window.
QLabel* wrapped(QLabel* label) {
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return label;
}

QFrame* square_with_text(const char* style, int side, const QString& text, int size,
                         const char* tone, const char* name) {
  QFrame* box = make_box(style, QLatin1String(name));
  // The side is fixed whatever the text, so a longer text or larger font does not enlarge the
  // square; it has to fit.
  box->setFixedSize(side, side);
  auto* layout = new QVBoxLayout(box);
  bare(layout);
  layout->addWidget(make_text(text, size, tone), 0, Qt::AlignCenter);
  return box;
}

// A list whose open list of choices gets its style sheet the first time it opens: the window
// opens without one.
class ChoiceList final : public QComboBox {
 public:
  void showPopup() override {
    if (view()->styleSheet().isEmpty()) view()->setStyleSheet(theme::list_popup_style_sheet());
    QComboBox::showPopup();
  }
};

// A list with its name above it; the name is the list's buddy, so a screen reader announces the
// list by it and Alt with the underlined letter reaches it.
QComboBox* add_choice(QHBoxLayout* row, const QString& label_text, const QString& id) {
  auto* column = new QVBoxLayout;
  bare(column);
  column->setSpacing(6);
  QLabel* label = make_text(label_text, 13, "soft", id + QStringLiteral("_label"));
  auto* list = new ChoiceList;
  list->setObjectName(id);
  QFont font = list->font();
  font.setPixelSize(15);
  list->setFont(font);
  // One width for both, wide enough for xkb's longer names ("English (US, intl., with dead keys)").
  // The width is fixed, so the list need not measure every entry for a width it would not take.
  list->setFixedWidth(300);
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list->setMaxVisibleItems(12);
  list->setAccessibleName(QString(label_text).remove(QLatin1Char('&')));
  label->setBuddy(list);
  label->setTextFormat(Qt::PlainText);
  column->addWidget(label);
  column->addWidget(list);
  row->addLayout(column);
  return list;
}

// Refills a list only when its entries changed, so an open list keeps its place.
template <class T, class Text>
void show_entries(QComboBox* list, std::vector<T>& shown, const std::vector<T>& now, Text text) {
  if (shown == now) return;
  const QSignalBlocker quiet(list);
  list->clear();
  for (const T& entry : now) list->addItem(text(entry));
  shown = now;
}

void show_choice(QComboBox* list, int index) {
  if (list->currentIndex() == index) return;
  const QSignalBlocker quiet(list);
  list->setCurrentIndex(index);
}

// Closes the whole window (and so ends the program) from a page of it.
QPushButton* close_button(QWidget* page, const char* name) {
  QPushButton* button = make_button(QStringLiteral("Close"), 15, "accent", "primary-button",
                                    "10-24", QLatin1String(name));
  // The window is looked up at the click, not here: the constructors call this before the page has
  // been placed in a window, when window() would still return the page itself. Passing the page as
  // context ends the connection when the page is destroyed.
  QObject::connect(button, &QPushButton::clicked, page, [page] { page->window()->close(); });
  return button;
}

// The longest copy count the Installing page makes room for; digits are all of one width.
const QString kWidestCopyText = QStringLiteral("00000 of 00000 MB");

// Measured in the font the label has now, so the font must be set before the result is used for a
// fixed size.
int text_width(const QLabel* label, const QString& text) {
  return QFontMetrics(label->font()).horizontalAdvance(text);
}

int line_height(const QLabel* label) { return QFontMetrics(label->font()).height(); }

}  // namespace

// Turns the engine's percentage into a whole number the bar accepts. Values outside the range are
// clamped and halves round away from zero: -3 gives 0, 42.5 gives 43 and 120 gives 100. The bar
// therefore looks full from 99.5 on. Not-a-number counts as no progress.
int progress_bar_value(float progress_value) {
  if (std::isnan(progress_value)) return 0;
  const float clamped = std::fmin(std::fmax(progress_value, 0.0f), 100.0f);
  return static_cast<int>(std::lround(clamped));
}

// A minimum rather than a fixed height: an empty label keeps the room of one line, and a taller
// text can still grow. It uses the current font, so call it after the font is set.
void reserve_line(QLabel* label) { label->setMinimumHeight(line_height(label)); }

WelcomePage::WelcomePage(Send send, std::function<bool()> is_uefi)
    : WizardPage(std::move(send)), is_uefi_(std::move(is_uefi)) {
  QVBoxLayout* column = centred_page(this, "page_welcome");
  column->addSpacing(80);
  add_centred(column,
              square_with_text("logo-box", 96, QStringLiteral("PC"), 32, "soft", "logo_tile"));
  column->addSpacing(40);
  add_centred(column, set_announced(make_text(QStringLiteral("Welcome to Quenvora"), 28, "bright",
                                              QStringLiteral("welcome_title"))));
  column->addSpacing(16);
  add_centred(column, centred_lines({"This wizard will guide you through installing",
                                     "Quenvora on your computer."},
                                    16, "soft", "welcome_lines"));
  column->addSpacing(40);
  boot_mode_ = make_text({}, 13, "muted", QStringLiteral("boot_mode"));
  add_centred(column, boot_mode_);

  // The keyboard first: the fields of the later pages are typed with it.
  column->addSpacing(24);
  auto* choices = new QWidget;
  choices->setObjectName(QStringLiteral("language_choice"));
  auto* row = new QHBoxLayout(choices);
  bare(row);
  row->setSpacing(24);
  keyboard_ = add_choice(row, QStringLiteral("&Keyboard layout"), QStringLiteral("keyboard"));
  language_ = add_choice(row, QStringLiteral("&Language"), QStringLiteral("language"));
  add_centred(column, choices);
  keyboard_error_ = wrapped(make_text({}, 12, "alarm", QStringLiteral("keyboard_error")));
  keyboard_error_->hide();
  add_centred(column, keyboard_error_);
  QObject::connect(keyboard_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) send_(msg::KeyboardSelected{static_cast<std::size_t>(index)});
  });
  QObject::connect(language_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) send_(msg::LanguageSelected{static_cast<std::size_t>(index)});
  });

  // Shown instead of a way on when the package catalogue could not be read.
  column->addSpacing(24);
  catalogue_box_ = new AlertBox("dialog-box", QStringLiteral("catalogue_box"));
  catalogue_box_->setAccessibleName(QStringLiteral("Failed to load packages"));
  catalogue_box_->setMinimumWidth(480);
  catalogue_box_->setMaximumWidth(560);
  auto* box = new QVBoxLayout(catalogue_box_);
  bare(box);
  box->setContentsMargins(24, 24, 24, 24);
  box->addWidget(set_announced(make_text(QStringLiteral("Failed to load packages"), 18, "alarm",
                                         QStringLiteral("catalogue_title"))),
                 0, Qt::AlignHCenter);
  box->addSpacing(8);
  catalogue_error_ =
      set_announced(wrapped(make_text({}, 13, "soft", QStringLiteral("catalogue_error"))));
  box->addWidget(catalogue_error_);
  box->addSpacing(8);
  box->addWidget(set_announced(
      wrapped(make_text(QStringLiteral("Quenvora cannot be installed from this medium."), 13,
                        "soft", QStringLiteral("catalogue_hint")))));
  box->addSpacing(16);
  close_ = close_button(this, "catalogue_close");
  box->addWidget(centred(close_));
  catalogue_box_->hide();
  add_centred(column, catalogue_box_);
  column->addStretch(1);
}

void WelcomePage::refresh(const WizardState& state) {
  // Asked afresh at every draw, as the firmware directory is the only witness.
  const BootMode mode = is_uefi_ && is_uefi_() ? BootMode::Uefi : BootMode::LegacyBios;
  boot_mode_->setText(QStringLiteral("Boot mode: ") + QLatin1String(boot_mode_text(mode)));
  const QString why = QString::fromStdString(state.catalogue_error.value_or(std::string()));
  catalogue_error_->setText(why);
  catalogue_box_->setAccessibleDescription(why);
  catalogue_box_->setVisible(state.catalogue_error.has_value());

  // Nothing can be installed without the catalogue: there is nothing to choose either.
  keyboard_->parentWidget()->setVisible(!state.catalogue_error);
  show_entries(keyboard_, shown_keyboards_, state.keyboards,
               [](const LiveKeyboard& k) { return QString::fromStdString(k.description); });
  show_entries(language_, shown_languages_, state.locales,
               [](const std::string& name) { return QString::fromStdString(name); });
  int keyboard_index = -1;
  for (std::size_t i = 0; i < state.keyboards.size(); ++i)
    if (state.keyboards[i].layout == state.answers.keyboard()) keyboard_index = static_cast<int>(i);
  show_choice(keyboard_, keyboard_index);
  int language_index = -1;
  for (std::size_t i = 0; i < state.locales.size(); ++i)
    if (state.locales[i] == state.answers.locale) language_index = static_cast<int>(i);
  show_choice(language_, language_index);
  const QString keyboard_why = QString::fromStdString(state.keyboard_error.value_or(std::string()));
  keyboard_error_->setText(keyboard_why);
  keyboard_error_->setVisible(!keyboard_why.isEmpty());
  // Orca names a list by its label and leaves out the entry shown: the description says it.
  keyboard_->setAccessibleDescription(
      keyboard_why.isEmpty() ? keyboard_->currentText()
                             : keyboard_->currentText() + QStringLiteral(". ") + keyboard_why);
  language_->setAccessibleDescription(language_->currentText());
}

// isHidden tells whether the box itself was hidden, so the answer is right even while the page is
// not yet on screen; isVisible would be false then. Without an error the page offers no widget of
// its own for the focus.
QWidget* WelcomePage::entry_focus() const { return catalogue_box_->isHidden() ? nullptr : close_; }

SessionPage::SessionPage(Send send) : WizardPage(std::move(send)) {
  setObjectName(QStringLiteral("page_session"));
  auto* column = new QVBoxLayout(this);
  bare(column);
  column->addWidget(set_announced(
      make_text(QStringLiteral("Desktop Session"), 22, "bright", QStringLiteral("session_title"))));
  column->addSpacing(8);
  column->addWidget(set_announced(make_text(
      QStringLiteral("Choose whether to start a graphical desktop automatically on boot."), 13,
      "soft", QStringLiteral("session_hint"))));
  column->addSpacing(24);

  auto radio = [this](const char* label, const char* name, SessionKind kind) {
    auto* button = new QRadioButton(QString::fromUtf8(label));
    button->setObjectName(QLatin1String(name));
    QFont font = button->font();
    font.setPixelSize(15);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QRadioButton::clicked,
                     [this, kind] { send_(msg::SessionSelected{kind}); });
    return button;
  };
  graphical_ = radio("Graphical (X11) \u2014 Automatically start X11 on login (recommended)",
                     "session_graphical", SessionKind::Graphical);
  text_ = radio("Text console \u2014 Boot to a command-line login prompt", "session_text",
                SessionKind::Text);
  auto* group = new QButtonGroup(this);
  group->addButton(graphical_);
  group->addButton(text_);
  column->addWidget(graphical_, 0, Qt::AlignLeft);
  column->addSpacing(16);
  column->addWidget(text_, 0, Qt::AlignLeft);
  column->addStretch(1);
}

void SessionPage::refresh(const WizardState& state) {
  graphical_->setChecked(state.answers.session == SessionKind::Graphical);
  text_->setChecked(state.answers.session == SessionKind::Text);
}

// Focus lands on the current choice, so arriving by keyboard does not suggest a different one;
// graphical_ also serves when neither is checked.
QWidget* SessionPage::entry_focus() const { return text_->isChecked() ? text_ : graphical_; }

SummaryPage::SummaryPage(Send send) : WizardPage(std::move(send)) {
  setObjectName(QStringLiteral("page_summary"));
  auto* column = new QVBoxLayout(this);
  bare(column);
  column->addWidget(set_announced(make_text(QStringLiteral("Ready to Install"), 22, "bright",
                                            QStringLiteral("summary_title"))));
  column->addSpacing(8);
  column->addWidget(make_text(QStringLiteral("Please review your settings before proceeding."), 13,
                              "soft", QStringLiteral("summary_hint")));
  column->addSpacing(24);
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("summary_rows"));
  rows_ = new QVBoxLayout(rows);
  bare(rows_);
  rows_->setSpacing(2);
  column->addWidget(rows);
  column->addSpacing(24);
  column->addWidget(centred(set_announced(
      make_text(QStringLiteral("All data on the selected disk will be permanently erased!"), 13,
                "warning", QStringLiteral("summary_warning")))));
  column->addStretch(1);
}

void SummaryPage::refresh(const WizardState& state) {
  if (built_ && shown_ == state.summary) return;
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (std::size_t i = 0; i < state.summary.size(); ++i) {
    const QString n = QString::number(i);
    QFrame* row = make_box("summary-row", QStringLiteral("summary_row_") + n);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    QLabel* label = make_text(QString::fromStdString(state.summary[i].label), 14, "soft",
                              QStringLiteral("summary_label_") + n);
    label->setFixedWidth(140);
    layout->addWidget(label);
    QLabel* value = make_text(QString::fromStdString(state.summary[i].value), 14, "bright",
                              QStringLiteral("summary_value_") + n);
    // The values quote the user and the disk: plain text, wrapped rather than widening the page.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    set_announced(value, label->text() + QStringLiteral(": ") + value->text());
    layout->addWidget(value, 1);
    rows_->addWidget(row);
    row->show();
  }
  shown_ = state.summary;
  built_ = true;
}

InstallingPage::InstallingPage(Send send) : WizardPage(std::move(send)) {
  QVBoxLayout* column = centred_page(this, "page_installing");
  column->addSpacing(100);
  add_centred(column, set_announced(make_text(QStringLiteral("Installing Quenvora"), 22, "bright",
                                              QStringLiteral("installing_title"))));
  column->addSpacing(24);
  status_ = set_announced(wrapped(make_text({}, 15, "soft", QStringLiteral("install_status"))));
  column->addWidget(status_);
  column->addSpacing(20);
  bar_ = new QProgressBar;
  bar_->setObjectName(QStringLiteral("install_progress"));
  bar_->setAccessibleName(QStringLiteral("Installation progress"));
  // The focus waits here while the engine works, so a reader hears each new step (the bar's
  // description) and can ask for the bar's value.
  bar_->setFocusPolicy(Qt::StrongFocus);
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(bar_);
  column->addSpacing(8);
  // How much of a long copy is done. The line keeps one size, empty or not, so the count changing
  // ten times a second repaints the line alone instead of laying the window out again.
  copy_ = make_text({}, 13, "muted", QStringLiteral("install_copy"));
  copy_->setAlignment(Qt::AlignCenter);
  copy_->setFixedSize(text_width(copy_, kWidestCopyText), line_height(copy_));
  add_centred(column, copy_);
  column->addSpacing(22);
  add_centred(column,
              set_announced(make_text(QStringLiteral("Please do not turn off your computer."), 13,
                                      "muted", QStringLiteral("installing_note"))));
  column->addStretch(1);
}

void InstallingPage::refresh(const WizardState& state) {
  const QString status = QString::fromStdString(state.status_text);
  // Each new step is said; the first is part of what the page says on arrival.
  if (status != status_->text() && isVisible()) announce(this, status);
  status_->setText(status);
  bar_->setValue(progress_bar_value(state.progress_value));
  const QString copy = QString::fromStdString(state.copy_text);
  // A count longer than the line was made for (a source tree of 100 GB) widens it.
  if (copy.size() > kWidestCopyText.size()) copy_->setFixedWidth(text_width(copy_, copy));
  copy_->setText(copy);
  // The bar shows no text; a reader gets the step with its value. The count is left out: a reader
  // speaks every change of the focused bar's description, and the count changes ten times a second.
  bar_->setAccessibleDescription(status_->text());
}

QWidget* InstallingPage::entry_focus() const { return bar_; }

FinishedPage::FinishedPage(Send send) : WizardPage(std::move(send)) {
  setObjectName(QStringLiteral("page_finished"));
  auto* stack = new QVBoxLayout(this);
  bare(stack);

  success_ = new QWidget;
  QVBoxLayout* ok = centred_page(success_, "finished_success");
  ok->addSpacing(80);
  add_centred(
      ok, square_with_text("success-disc", 64, QStringLiteral("OK"), 24, "ink", "success_mark"));
  ok->addSpacing(32);
  add_centred(ok, set_announced(make_text(QStringLiteral("Installation Complete!"), 28, "bright",
                                          QStringLiteral("finished_title"))));
  ok->addSpacing(16);
  add_centred(ok,
              centred_lines({"Quenvora has been successfully installed.",
                             "Please remove the installation media and", "restart your computer."},
                            15, "soft", "finished_lines"));
  ok->addSpacing(32);
  restart_ = make_button(QStringLiteral("Restart Now"), 15, "accent", "primary-button", "10-24",
                         QStringLiteral("restart_button"));
  QObject::connect(restart_, &QPushButton::clicked, [this] { send_(msg::Restart{}); });
  add_centred(ok, restart_);
  ok->addStretch(1);
  stack->addWidget(success_);

  // Read out as the error dialog is, when the page appears.
  failure_ = new AlertBox(nullptr, QStringLiteral("finished_failure"));
  failure_->setAccessibleName(QStringLiteral("Installation Failed"));
  QVBoxLayout* failed = centred_page(failure_, "finished_failure");
  failed->addSpacing(80);
  add_centred(failed, set_announced(make_text(QStringLiteral("Installation Failed"), 28, "alarm",
                                              QStringLiteral("failed_title"))));
  failed->addSpacing(16);
  error_ = set_announced(wrapped(make_text({}, 15, "soft", QStringLiteral("install_error"))));
  failed->addWidget(error_);
  failed->addSpacing(32);
  // A keyboard needs something to take the focus here: Close ends the wizard.
  close_ = close_button(this, "failure_close");
  add_centred(failed, close_);
  failed->addStretch(1);
  stack->addWidget(failure_);
  // Neither is shown until the outcome is known, so the failure is announced with its text.
  success_->hide();
  failure_->hide();
}

// Leaves exactly one of the two halves unhidden, decided by whether install_error is set. The
// error text and the description are written before failure_ is shown, since its alert reads the
// description at that moment; in the other order a reader would hear an empty or outdated message.
void FinishedPage::refresh(const WizardState& state) {
  const QString error =
      state.install_error ? QString::fromStdString(*state.install_error) : QString();
  error_->setText(error);
  failure_->setAccessibleDescription(error);
  success_->setVisible(!state.install_error);
  failure_->setVisible(state.install_error.has_value());
}

// The button has to belong to the half that refresh left unhidden, as a hidden one cannot take the
// focus. Hiding is tested on success_ itself, so this also works before the page is on screen.
QWidget* FinishedPage::entry_focus() const { return success_->isHidden() ? close_ : restart_; }

}  // namespace qv::view
