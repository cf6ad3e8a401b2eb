// The window used with the keyboard alone, as the end-to-end scenario drives it through the
// virtual machine's monitor: every key goes to whatever has the focus, and each page must open
// with the focus on a control and show where it is.
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <mutex>

#include "gui_fixture.h"
#include "install/progress_record.h"

namespace qv::testing {
namespace {

class WizardKeyboard : public WizardGui {
 protected:
  void open_active(LoadedCatalogue catalogue = {}) {
    open(std::move(catalogue));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    settle();
  }

  static QString focused() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(nothing)");
  }

  // A key to the focused control, the way the window system delivers it.
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1) {
    for (int i = 0; i < times; ++i) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr) << "no control has the focus";
      QTest::keyClick(target, k, mods);
      settle();
    }
  }

  void type(const QString& text) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no control has the focus";
    QTest::keyClicks(target, text);
    settle();
  }

  // A key held down: one press, then the release and press pairs the window system repeats while
  // it stays down, each to whatever has the focus by then, and the last release.
  void hold(Qt::Key k, int repeats) {
    const QString text = QStringLiteral("\r");
    for (int i = 0; i <= repeats; ++i) {
      if (i > 0) {
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text, true);
        QApplication::sendEvent(QApplication::focusWidget(), &up);
      }
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr) << "no control has the focus";
      QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text, i > 0);
      QApplication::sendEvent(target, &down);
      settle();
    }
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(QApplication::focusWidget(), &up);
    settle();
  }

  // Replaces the focused field's text: Ctrl+A, then the new text.
  void retype(const QString& text) {
    key(Qt::Key_A, Qt::ControlModifier);
    type(text);
  }

  // Whether the focused control looks different from itself without the focus.
  static bool focus_is_visible() {
    QWidget* w = QApplication::focusWidget();
    if (w == nullptr) return false;
    // A disk row shows the focus on its box, which covers it.
    const QImage with = w->grab().toImage();
    w->clearFocus();
    settle();
    const QImage without = w->grab().toImage();
    w->setFocus(Qt::TabFocusReason);
    settle();
    return with != without;
  }
};

TEST_F(WizardKeyboard, EveryPageWithKeysOnly) {
  next_disks = {make_disk("/dev/sda", "Live medium", 8004829184, true),
                make_disk("/dev/nvme0n1", "QEMU NVMe Ctrl", 4294967296),
                make_disk("/dev/vdb", "Spare", 21474836480)};
  open_active();

  SCOPED_TRACE("Welcome");
  EXPECT_EQ(focused(), "next_button");
  EXPECT_TRUE(focus_is_visible());
  key(Qt::Key_Return);
  ASSERT_EQ(state().page, Page::DiskChoice);

  // The disk list: arrows move along the rows, Space chooses, Tab leaves through Refresh and Back
  // to Next, which is as many Tabs as there are rows below the chosen one, plus three.
  EXPECT_EQ(focused(), "disk_row_0");
  EXPECT_TRUE(focus_is_visible());
  key(Qt::Key_Down, Qt::NoModifier, 2);
  EXPECT_EQ(focused(), "disk_row_2");
  key(Qt::Key_Down);
  EXPECT_EQ(focused(), "disk_row_2") << "Down on the last row stays there";
  key(Qt::Key_Up);
  EXPECT_EQ(focused(), "disk_row_1");
  EXPECT_EQ(find<QWidget>("disk_row_box_1")->property("qvfocus"), "true");
  EXPECT_EQ(find<QWidget>("disk_row_box_0")->property("qvfocus"), "false");
  EXPECT_FALSE(state().selected_disk.has_value()) << "moving the focus chooses nothing";
  key(Qt::Key_Space);
  EXPECT_EQ(state().selected_disk, 1u);
  EXPECT_TRUE(focus_is_visible()) << "the chosen row still shows the focus";
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "disk_row_2");
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "refresh_button");
  EXPECT_TRUE(focus_is_visible());
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "back_button");
  EXPECT_TRUE(focus_is_visible());
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "next_button");
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), "back_button") << "Shift+Tab goes back along the same chain";
  key(Qt::Key_Tab);
  screenshot("keys_2_disk");
  key(Qt::Key_Enter);  // the keypad's Enter presses a button as Return does
  ASSERT_EQ(state().page, Page::Account);

  SCOPED_TRACE("Account");
  EXPECT_EQ(focused(), "username");
  retype("alice");
  key(Qt::Key_Return);
  EXPECT_EQ(focused(), "password");
  type("Quen-e2e-pw7");
  key(Qt::Key_Return);
  EXPECT_EQ(focused(), "password_confirm");
  type("Quen-e2e-pw7");
  key(Qt::Key_Return);
  EXPECT_EQ(focused(), "hostname");
  retype("qv-gui");
  key(Qt::Key_Return);
  EXPECT_EQ(focused(), "timezone");
  retype("Europe/Berlin");
  // The completions opened and closed while the zone was typed. The offscreen platform leaves
  // the window inactive once such a popup closes (X keeps the focus with the window, which the
  // popup only grabs): the window is made active again, as X has it.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  settle();
  screenshot("keys_3_account");
  key(Qt::Key_Return);
  ASSERT_EQ(state().page, Page::Session);
  EXPECT_EQ(state().answers.username, "alice");
  EXPECT_EQ(state().answers.password, "Quen-e2e-pw7");
  EXPECT_EQ(state().password_confirm, "Quen-e2e-pw7");
  EXPECT_EQ(state().answers.hostname, "qv-gui");
  EXPECT_EQ(state().answers.timezone, "Europe/Berlin");

  SCOPED_TRACE("Session");
  EXPECT_EQ(focused(), "session_graphical");
  EXPECT_TRUE(focus_is_visible());
  key(Qt::Key_Down);
  EXPECT_EQ(focused(), "session_text");
  EXPECT_EQ(state().answers.session, SessionKind::Text)
      << "an arrow chooses, as on any radio group";
  key(Qt::Key_Up);
  EXPECT_EQ(state().answers.session, SessionKind::Graphical);
  // The group is one stop of the Tab chain: two Tabs reach Next.
  key(Qt::Key_Tab, Qt::NoModifier, 2);
  EXPECT_EQ(focused(), "next_button");
  key(Qt::Key_Return);
  ASSERT_EQ(state().page, Page::Summary);

  SCOPED_TRACE("Summary");
  EXPECT_EQ(focused(), "back_button") << "an Enter too many must not start the installation";
  EXPECT_TRUE(focus_is_visible());
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "next_button");
  key(Qt::Key_Return);
  ASSERT_EQ(state().page, Page::Installing);
  ASSERT_EQ(partitioned, std::vector<std::string>{"/dev/nvme0n1"});
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_EQ(workers[0].config.answers.session, SessionKind::Graphical);

  {
    std::lock_guard lock(workers[0].sink->mutex);
    workers[0].sink->fields.percent = 100;
    workers[0].sink->fields.status = "Installation complete!";
    workers[0].sink->fields.finished = true;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().page == Page::Finished; }, 3000));
  settle();

  SCOPED_TRACE("Finished");
  EXPECT_EQ(focused(), "restart_button");
  EXPECT_TRUE(focus_is_visible());
  screenshot("keys_7_finished");
  key(Qt::Key_Return);
  EXPECT_EQ(runner.calls_of("reboot"),
            (std::vector<std::vector<std::string>>{{"reboot", "-f"}, {"reboot"}}));
}

// The Tab chain of the disk page stays rows, Refresh, Back, Next after Refresh rebuilt the rows.
TEST_F(WizardKeyboard, RefreshKeepsTheTabChain) {
  open_active();
  key(Qt::Key_Return);
  ASSERT_EQ(state().page, Page::DiskChoice);
  key(Qt::Key_Tab, Qt::NoModifier, 2);
  ASSERT_EQ(focused(), "refresh_button");
  next_disks.push_back(make_disk("/dev/sdc", "Third", 1073741824));
  key(Qt::Key_Space);
  ASSERT_EQ(scans, 2);
  EXPECT_EQ(focused(), "refresh_button");
  EXPECT_FALSE(state().selected_disk.has_value());
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "back_button");
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "disk_row_0")
      << "Next is disabled until a row is chosen, so it is passed over";
  key(Qt::Key_Tab, Qt::NoModifier, 3);
  EXPECT_EQ(focused(), "refresh_button");
}

// A failed start leaves the focus where it was once the dialog is gone, so Install can be pressed
// again from the keyboard.
TEST_F(WizardKeyboard, DialogTakesAndGivesBackTheFocus) {
  partition_errors.push_back("sfdisk failed");
  open_active();
  key(Qt::Key_Return);
  key(Qt::Key_Space);
  key(Qt::Key_Tab, Qt::NoModifier, 4);
  ASSERT_EQ(focused(), "next_button");
  key(Qt::Key_Return);
  ASSERT_EQ(state().page, Page::Account);
  // The user name stays "user"; Enter walks the fields, and Enter in the time zone is Next.
  key(Qt::Key_Return);
  type("pw");
  key(Qt::Key_Return);
  type("pw");
  key(Qt::Key_Return, Qt::NoModifier, 3);
  ASSERT_EQ(state().page, Page::Session);
  key(Qt::Key_Tab, Qt::NoModifier, 2);
  key(Qt::Key_Return);
  ASSERT_EQ(state().page, Page::Summary);
  key(Qt::Key_Tab);
  key(Qt::Key_Return);
  ASSERT_TRUE(state().dialog.has_value());
  EXPECT_EQ(focused(), "dialog_ok");
  key(Qt::Key_Return);
  EXPECT_FALSE(state().dialog.has_value());
  // Back, not Install: one more Enter must not partition again.
  EXPECT_EQ(focused(), "back_button");
}

// Enter held down acts once: the window system repeats it to whatever the first press brought
// into focus, and none of those repeats presses anything. Held on the Session page's Next it stops
// on the Summary page with Back focused, the disk untouched.
TEST_F(WizardKeyboard, AHeldEnterActsOnce) {
  struct Case {
    const char* name;
    Page from;
    Qt::Key key;
    Page to;
    const char* focus;
  };
  const Case cases[] = {
      {"Next on Welcome: no disk row is pressed", Page::Welcome, Qt::Key_Return, Page::DiskChoice,
       "disk_row_0"},
      {"Next on Session", Page::Session, Qt::Key_Return, Page::Summary, "back_button"},
      {"Next on Session, keypad Enter", Page::Session, Qt::Key_Enter, Page::Summary, "back_button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    partitioned.clear();
    open_active();
    if (c.from == Page::Session) {
      key(Qt::Key_Return);
      key(Qt::Key_Space);
      key(Qt::Key_Tab, Qt::NoModifier, 4);
      key(Qt::Key_Return);
      key(Qt::Key_Return);
      type("pw");
      key(Qt::Key_Return);
      type("pw");
      key(Qt::Key_Return, Qt::NoModifier, 3);
      key(Qt::Key_Tab, Qt::NoModifier, 2);
    }
    ASSERT_EQ(state().page, c.from);
    ASSERT_EQ(focused(), "next_button");
    const auto chosen = state().selected_disk;

    hold(c.key, 10);
    EXPECT_EQ(state().page, c.to);
    EXPECT_EQ(focused().toStdString(), c.focus);
    EXPECT_EQ(state().selected_disk, chosen);
    EXPECT_TRUE(partitioned.empty());
    EXPECT_TRUE(workers.empty());
    EXPECT_FALSE(state().dialog);
  }
}

// A failed installation's page has one control, Close, which takes the focus and ends the wizard.
TEST_F(WizardKeyboard, AFailedRunsPageIsClosedWithKeys) {
  open_active();
  walk_to_summary();
  click("next_button");
  ASSERT_EQ(workers.size(), 1u);
  report_failure(*workers[0].sink, "Installation incomplete: rsync failed");
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().page == Page::Finished; }, 3000));
  settle();

  EXPECT_EQ(focused(), "failure_close");
  EXPECT_TRUE(focus_is_visible());
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "failure_close") << "nothing else to reach";
  key(Qt::Key_Return);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(wizard_outcome(state()), std::unexpected("Installation incomplete: rsync failed"));
  EXPECT_TRUE(runner.calls_of("reboot").empty());
}

// Without its catalogue the wizard installs nothing: Welcome says why, Next is disabled and Close,
// which has the focus, ends the wizard with the reason.
TEST_F(WizardKeyboard, AnUnreadableCatalogueIsShownOnWelcomeAndClosedWithKeys) {
  const std::string why =
      "Failed to read packages file /usr/share/brevandor/packages.yaml: No such file or directory";
  open_active(std::unexpected(why));
  EXPECT_TRUE(find<QWidget>("catalogue_box")->isVisible());
  EXPECT_EQ(find<QLabel>("catalogue_error")->text().toStdString(), why);
  EXPECT_FALSE(next_enabled());
  EXPECT_EQ(focused(), "catalogue_close");
  EXPECT_TRUE(focus_is_visible());
  screenshot("1_welcome_no_catalogue");

  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "catalogue_close") << "Next is disabled, so there is nothing else";
  key(Qt::Key_Return);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(wizard_outcome(state()), std::unexpected(why));
}

}  // namespace
}  // namespace qv::testing
