// What a screen reader is told: every control a keyboard can reach has a name on every page and in
// the dialog, the disk rows describe their disk, the bar reports its value and the error dialog is
// an alert.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QProgressBar>

#include <gmock/gmock.h>

#include "gui_fixture.h"
#include "main/wizard_view/alert_box.h"

namespace qv::testing {
namespace {

// Records the alerts the window raises; the handler is process-wide, so one list for all tests.
std::vector<QAccessible::Role>& alerts() {
  static std::vector<QAccessible::Role> seen;
  return seen;
}
void record_alerts(QAccessibleEvent* event) {
  if (event->type() != QAccessible::Alert) return;
  if (QAccessibleInterface* iface = event->accessibleInterface()) alerts().push_back(iface->role());
}

class WizardAccessibility : public WizardGui {
 protected:
  void SetUp() override {
    WizardGui::SetUp();
    QAccessible::installUpdateHandler(record_alerts);
    QAccessible::setActive(true);
    alerts().clear();
    open();
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(nullptr);
    WizardGui::TearDown();
  }

  static QString said(QWidget* widget, QAccessible::Text what) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(what) : QString();
  }

  // Every shown widget that can take keyboard focus and has no name to be read out; also counts
  // how many were looked at so a walk that finds nothing cannot pass.
  std::vector<std::string> unnamed_controls(int& looked_at) {
    settle();
    std::vector<std::string> unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(window.get()) || w->focusPolicy() == Qt::NoFocus) continue;
      ++looked_at;
      if (said(w, QAccessible::Name).trimmed().isEmpty())
        unnamed.push_back(w->objectName().toStdString() + " (" + w->metaObject()->className() +
                          ")");
    }
    return unnamed;
  }

  void expect_all_named(const char* page, bool has_controls = true) {
    SCOPED_TRACE(page);
    int looked_at = 0;
    EXPECT_THAT(unnamed_controls(looked_at), ::testing::IsEmpty());
    EXPECT_EQ(looked_at > 0, has_controls);
  }
};

TEST_F(WizardAccessibility, EveryFocusableControlOfEveryPageAndTheDialogHasAName) {
  expect_all_named("welcome");
  click("next_button");
  expect_all_named("disks");
  click("disk_row_0");
  click("next_button");
  expect_all_named("account");
  type("password", "pw");
  type("password_confirm", "px");
  expect_all_named("account with a mismatch");
  EXPECT_EQ(said(find<QWidget>("password_confirm"), QAccessible::Description),
            "Passwords do not match");
  for (int i = 0; i < 2; ++i) QTest::keyClick(find<QWidget>("password_confirm"), Qt::Key_Backspace);
  type("password_confirm", "pw");
  click("next_button");
  expect_all_named("session");
  click("next_button");
  ASSERT_EQ(state().page, Page::Summary);
  expect_all_named("summary");

  partition_errors.push_back("disk busy");
  click("next_button");
  ASSERT_TRUE(state().dialog.has_value());
  expect_all_named("dialog");
  click("dialog_ok");

  click("next_button");
  ASSERT_EQ(state().page, Page::Installing);
  expect_all_named("installing");  // the bar, which holds the focus while the engine works
  report_completion(*workers.at(0).sink);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().page == Page::Finished; }, 3000));
  expect_all_named("finished");
}

TEST_F(WizardAccessibility, DiskRowsSayModelSizePathAndWhetherTheyCanBeChosen) {
  click("next_button");
  QWidget* fixed = find<QWidget>("disk_row_0");
  QWidget* stick = find<QWidget>("disk_row_1");
  EXPECT_EQ(said(fixed, QAccessible::Name), "QEMU HARDDISK (20.0 GB)");
  EXPECT_EQ(said(fixed, QAccessible::Description),
            "QEMU HARDDISK, 20.0 GB, /dev/sda, can be chosen, holds: empty");
  EXPECT_EQ(said(stick, QAccessible::Description),
            "USB Stick, 7.5 GB, /dev/sdb, removable, can be chosen, holds: empty");
  click("disk_row_1");
  EXPECT_EQ(said(find<QWidget>("disk_row_1"), QAccessible::Description),
            "USB Stick, 7.5 GB, /dev/sdb, removable, chosen, holds: empty");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(find<QWidget>("disk_row_1"))->role(),
            QAccessible::Button);
}

TEST_F(WizardAccessibility, TheProgressBarReportsItsValueAndTheDialogIsAnAlert) {
  walk_to_summary();
  partition_errors.push_back("sfdisk: disk /dev/sda is busy");
  click("next_button");
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(find<QWidget>("dialog_box"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::AlertMessage);
  EXPECT_EQ(box->text(QAccessible::Name), "Error");
  EXPECT_EQ(box->text(QAccessible::Description),
            "Partitioning failed: sfdisk: disk /dev/sda is busy");
  EXPECT_THAT(find<view::AlertBox>("dialog_box")->announcements(),
              ::testing::ElementsAre("Partitioning failed: sfdisk: disk /dev/sda is busy"));
  // Alert events reach a handler only where the platform runs assistive technology, which the
  // offscreen platform does not.
  if (QAccessible::isActive()) {
    EXPECT_THAT(alerts(), ::testing::ElementsAre(QAccessible::AlertMessage));
  }
  click("dialog_ok");

  click("next_button");
  ASSERT_EQ(state().page, Page::Installing);
  report_copy_progress(*workers.at(0).sink, 32, 412ull << 20, 759ull << 20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().progress_value == 32.0f; }, 3000));
  settle();
  auto* bar = find<QProgressBar>("install_progress");
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
  EXPECT_EQ(iface->text(QAccessible::Name), "Installation progress");
  ASSERT_NE(iface->valueInterface(), nullptr);
  EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), 32);
  EXPECT_EQ(iface->valueInterface()->maximumValue().toInt(), 100);
  EXPECT_EQ(find<QLabel>("install_copy")->text(), "412 of 759 MB");
  screenshot("6b_installing_copy");
}

// A failed installation, and a catalogue that cannot be read, reach a screen reader the way the
// error dialog does: an alert named for what went wrong, the reason as its description, read out
// when it appears.
TEST_F(WizardAccessibility, TheFailurePageAndAnUnreadableCatalogueAreAlerts) {
  auto expect_alert = [&](const char* box_name, const char* name, const std::string& reason) {
    SCOPED_TRACE(box_name);
    settle();
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(find<QWidget>(box_name));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::AlertMessage);
    EXPECT_EQ(box->text(QAccessible::Name), name);
    EXPECT_EQ(box->text(QAccessible::Description).toStdString(), reason);
    // Read out once, when it appeared, with its reason already in place.
    EXPECT_THAT(find<view::AlertBox>(box_name)->announcements(),
                ::testing::ElementsAre(QString::fromStdString(reason)));
    if (QAccessible::isActive()) {
      EXPECT_THAT(alerts(), ::testing::ElementsAre(QAccessible::AlertMessage));
    }
  };

  walk_to_summary();
  click("next_button");
  ASSERT_EQ(workers.size(), 1u);
  alerts().clear();
  report_failure(*workers[0].sink, "Installation incomplete: grub-install failed");
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().page == Page::Finished; }, 3000));
  expect_alert("finished_failure", "Installation Failed",
               "Installation incomplete: grub-install failed");
  expect_all_named("failure page");

  window.reset();
  alerts().clear();
  const std::string why = "Failed to parse packages YAML: did not find expected node content";
  open(std::unexpected(why));
  expect_alert("catalogue_box", "Failed to load packages", why);
  expect_all_named("welcome without a catalogue");
}

}  // namespace
}  // namespace qv::testing
