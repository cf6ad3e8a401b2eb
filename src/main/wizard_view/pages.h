#pragma once
// The seven pages of the wizard. Each page is built once and brought up to date from the state by
// refresh(); controls report through the Send function given at construction and never change
// the state themselves.
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "main/wizard/state.h"

class QComboBox;
class QCompleter;
class QStringListModel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace qv::view {

class AlertBox;

using Send = std::function<void(const WizardMessage&)>;

class WizardPage : public QWidget {
 public:
  explicit WizardPage(Send send) : send_(std::move(send)) {}
  virtual void refresh(const WizardState& state) = 0;
  // The control that takes the keyboard focus when the page is entered, if the page has one.
  virtual QWidget* entry_focus() const { return nullptr; }

 protected:
  Send send_;
};

class WelcomePage final : public WizardPage {
 public:
  WelcomePage(Send send, std::function<bool()> is_uefi);
  void refresh(const WizardState& state) override;
  // Close when the catalogue could not be read (Next is disabled then); otherwise the view's Next.
  QWidget* entry_focus() const override;

 private:
  std::function<bool()> is_uefi_;
  QLabel* boot_mode_;
  QComboBox* keyboard_;  // the live system's layouts, by xkb's description
  QComboBox* language_;  // its UTF-8 locales
  QLabel* keyboard_error_;
  std::vector<LiveKeyboard> shown_keyboards_;
  std::vector<std::string> shown_languages_;
  AlertBox* catalogue_box_;  // why nothing can be installed, and Close
  QLabel* catalogue_error_;
  QPushButton* close_;
};

class DiskPage final : public WizardPage {
 public:
  explicit DiskPage(Send send);
  void refresh(const WizardState& state) override;
  // The chosen row, else the first row, else Refresh.
  QWidget* entry_focus() const override;

 private:
  void rebuild_rows(const std::vector<CandidateDisk>& disks);
  QVBoxLayout* list_;
  QPushButton* refresh_;
  std::optional<std::size_t> chosen_;
  std::vector<CandidateDisk> shown_;
  bool built_ = false;
  std::vector<QPushButton*> rows_;
};

class AccountPage final : public WizardPage {
 public:
  explicit AccountPage(Send send);
  void refresh(const WizardState& state) override;
  // The Username field, the first of the focus ring.
  QWidget* entry_focus() const override;

 private:
  QLineEdit* add_field(QVBoxLayout* column, const QString& placeholder, const QString& id,
                       bool secure);
  QLineEdit* username_;
  QLineEdit* password_;
  QLineEdit* password_confirm_;
  QLineEdit* hostname_;
  QLineEdit* timezone_;
  QLabel* username_error_;
  QLabel* mismatch_;  // also why the password itself is refused
  QLabel* hostname_error_;
  QLabel* timezone_error_;
  QCompleter* zone_completer_;
  QStringListModel* zone_model_;
};

class SessionPage final : public WizardPage {
 public:
  explicit SessionPage(Send send);
  void refresh(const WizardState& state) override;
  QWidget* entry_focus() const override;

 private:
  QRadioButton* graphical_;
  QRadioButton* text_;
};

class SummaryPage final : public WizardPage {
 public:
  explicit SummaryPage(Send send);
  void refresh(const WizardState& state) override;

 private:
  QVBoxLayout* rows_;
  std::vector<SummaryRow> shown_;
  bool built_ = false;
};

class InstallingPage final : public WizardPage {
 public:
  explicit InstallingPage(Send send);
  void refresh(const WizardState& state) override;
  // The progress bar.
  QWidget* entry_focus() const override;

 private:
  QLabel* status_;
  QProgressBar* bar_;
  QLabel* copy_;
};

class FinishedPage final : public WizardPage {
 public:
  explicit FinishedPage(Send send);
  void refresh(const WizardState& state) override;
  // Restart Now after a success, Close after a failure.
  QWidget* entry_focus() const override;

 private:
  QPushButton* restart_;
  QPushButton* close_;
  QWidget* success_;
  AlertBox* failure_;
  QLabel* error_;
};

// The progress bar's value: the state's percent clamped to 0..100, NaN shown as 0.
int progress_bar_value(float progress_value);

// A text's height kept even while it is empty, so showing it later moves nothing.
void reserve_line(QLabel* label);

}  // namespace qv::view
