#pragma once
// The wizard's one window, drawn from a WizardState: the header bar, the step dots, the current
// page, the footer with Back and Next/Install, and the error dialog over a dimmed backdrop.
// Controls send WizardMessages to `update`; after each message the widgets are brought up to date
// from the state. They are built once, so a text field keeps its focus and cursor while typing;
// each page is built when it is first shown, so the window opens without the six it does not show.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>

#include "main/wizard/state.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace qv::view {
class WizardPage;
class DialogOverlay;
class AlertBox;
class Announcer;
}  // namespace qv::view

namespace qv {

class WizardView final : public QWidget {
 public:
  WizardView(WizardState state, WizardServices services, QWidget* parent = nullptr);

  const WizardState& state() const { return state_; }
  // Applies one message, carries out the focus task it may return, and redraws.
  void send(const WizardMessage& message);
  // Whether the 100 ms poll of the installation is running.
  bool polling() const { return timer_.isActive(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Closing during the installation interrupts it; the window closes once the clean-up is done.
  void closeEvent(QCloseEvent* event) override;
  // While the dialog is up, Tab stays on its OK button.
  bool focusNextPrevChild(bool next) override;

 private:
  QWidget* build_header();
  QWidget* build_dots();
  QWidget* build_footer();
  void build_dialog();
  // The page's widget, built and put in its place in the stack on first use.
  view::WizardPage* page_widget(Page page);
  void refresh(Page previous_page, bool had_dialog);
  // Every page opens with the keyboard focus on the control a person would use first.
  void focus_entry(Page page);

  WizardState state_;
  WizardServices services_;
  QTimer timer_;

  QLabel* step_label_ = nullptr;
  QWidget* dots_row_ = nullptr;
  std::array<QFrame*, 4> dots_{};
  QStackedWidget* pages_ = nullptr;
  std::array<view::WizardPage*, 7> page_widgets_{};  // null until built
  QWidget* footer_row_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  view::DialogOverlay* overlay_ = nullptr;
  QLabel* dialog_message_ = nullptr;
  view::AlertBox* dialog_box_ = nullptr;
  QPushButton* dialog_ok_ = nullptr;
  QPointer<QWidget> focus_before_dialog_;
  view::Announcer* announcer_ = nullptr;
};

}  // namespace qv
