// The window walked the way a person uses it: clicks on buttons and rows, typing in the fields,
// Enter in the fields, with the state and the widgets checked at each step.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "gui_fixture.h"
#include "install/progress_record.h"
#include "main/wizard/worker.h"
#include "main/wizard_view/pages.h"

namespace qv::testing {
namespace {

// Walks the installer window through its pages with simulated clicks and keys, checking at each
// stop both the state behind the window and the widgets on screen. Widgets are found by object
// name, so those names are a contract between the pages and these tests. On the install page the
// usual tests play the worker themselves: they write to the progress record that the window handed
// over at the start, then run the event loop until the window's poll has picked the change up. One
// test puts a real worker thread in that place instead. The closing test checks the progress bar's
// rounding and clamping without a window.
QString text_of(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  // QAbstractButton covers push buttons and radio buttons alike.
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* field = qobject_cast<QLineEdit*>(widget)) return field->text();
  // A null widget lands here too, since qobject_cast passes null through. An expected empty text
  // still cannot hide a missing widget, because find() has already recorded a failure by then.
  return {};
}

class WizardWalk : public WizardGui {
 protected:
  QString text(const QString& name) { return text_of(find<QWidget>(name)); }
  QString focused() {
    // Null while no widget of the application has the keyboard focus; the empty name then fails a
    // comparison instead of crashing the test.
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
  }
  // Empties a field with Ctrl+A and Backspace rather than QLineEdit::clear(), because key presses
  // count as an edit by the user and emit textEdited, which a change made from code does not.
  void clear(const QString& field) {
    auto* edit = find<QLineEdit>(field);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
  }
  // Sets what the worker would report and waits for the window's poll to show it.
  void report(std::uint32_t percent, const std::string& status, bool finished = false,
              std::optional<std::string> error = std::nullopt) {
    // Guards the index below. A failed ASSERT leaves only this helper, so the calling test goes on
    // to its next line.
    ASSERT_EQ(workers.size(), 1u);
    {
      ProgressRecord& sink = *workers[0].sink;
      // Held only to the end of this block. The wait below runs the window's poll on this same
      // thread, so a poll that takes the mutex could never get it if the lock were still held.
      std::lock_guard lock(sink.mutex);
      sink.fields.percent = percent;
      sink.fields.status = status;
      sink.fields.finished = finished;
      sink.fields.error = std::move(error);
    }
    // The status text is the sign that the poll has run, so each report needs a text different
    // from the one before. With a repeated text the wait would end at once, with the old
    // percentage still showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().status_text == status; }, 3000));
  }
};

TEST_F(WizardWalk, EveryPageByClicksAndTyping) {
  open();
  EXPECT_EQ(text("step_label"), "Welcome");
  EXPECT_EQ(text("boot_mode"), "Boot mode: Legacy BIOS");
  EXPECT_FALSE(find<QWidget>("step_dots")->isVisible());
  EXPECT_FALSE(find<QWidget>("back_button")->isVisible());
  EXPECT_EQ(text("next_button"), "Next");
  // Opening the window must not list the disks; the count becomes 1 on entering the disk page.
  EXPECT_EQ(scans, 0);
  screenshot("1_welcome");

  // Disk page: discovered on entry, Next waits for a choice.
  click("next_button");
  ASSERT_EQ(state().page, Page::DiskChoice);
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(text("step_label"), "Step 1 of 4");
  EXPECT_TRUE(find<QWidget>("step_dots")->isVisible());
  EXPECT_EQ(find<QWidget>("step_dot_0")->property("qvstyle"), "dot-reached");
  EXPECT_EQ(find<QWidget>("step_dot_1")->property("qvstyle"), "dot-ahead");
  EXPECT_EQ(text("disk_label_0"), "QEMU HARDDISK (20.0 GB)");
  EXPECT_EQ(text("disk_path_0"), "/dev/sda");
  // Sizes are divided by 1024 three times and shown with one decimal: 8004829184 bytes is 7.455,
  // shown as 7.5.
  EXPECT_EQ(text("disk_label_1"), "USB Stick (7.5 GB)");
  EXPECT_EQ(text("disk_removable_1"), "removable");
  EXPECT_EQ(text("disk_removable_0"), "");
  // Only the second row has the "removable" text, and that must not make it taller than the first.
  EXPECT_EQ(find<QWidget>("disk_row_0")->height(), find<QWidget>("disk_row_1")->height());
  EXPECT_FALSE(next_enabled());

  // The chosen row carries the accent border and label; choosing another moves both.
  click("disk_row_1");
  EXPECT_EQ(state().selected_disk, 1u);
  EXPECT_EQ(find<QWidget>("disk_row_box_1")->property("qvstyle"), "disk-chosen");
  EXPECT_EQ(find<QWidget>("disk_label_1")->property("tone"), "accent");
  click("disk_row_0");
  EXPECT_EQ(state().selected_disk, 0u);
  EXPECT_EQ(find<QWidget>("disk_row_box_0")->property("qvstyle"), "disk-chosen");
  EXPECT_EQ(find<QWidget>("disk_row_box_1")->property("qvstyle"), "disk-other");
  EXPECT_EQ(find<QWidget>("disk_label_1")->property("tone"), "bright");
  // The chosen row's edge is drawn in the accent (a cyan tint), the other row's edge is grey.
  const int mid = find<QWidget>("disk_row_box_0")->height() / 2;
  const QColor chosen_edge = pixel_of("disk_row_box_0", QPoint(0, mid));
  const QColor other_edge = pixel_of("disk_row_box_1", QPoint(0, mid));
  // Compares colour channels rather than an exact colour: a cyan tint has clearly more green than
  // red, while in a grey the two are nearly equal.
  EXPECT_GT(chosen_edge.green() - chosen_edge.red(), 40);
  EXPECT_LT(std::abs(other_edge.green() - other_edge.red()), 4);
  EXPECT_TRUE(next_enabled());
  screenshot("2_disk");

  // Account page: the first field has the focus, the mismatch line follows the two passwords.
  click("next_button");
  ASSERT_EQ(state().page, Page::Account);
  EXPECT_EQ(focused(), "username");
  EXPECT_EQ(text("username"), "user");
  EXPECT_EQ(text("hostname"), "quenvora");
  EXPECT_EQ(find<QLineEdit>("password")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(find<QLineEdit>("password_confirm")->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(next_enabled());
  type("password", "secret");
  // Same length as the password and different only in the case of the last letter, so a check of
  // length or one that ignores case would miss it.
  type("password_confirm", "secreT");
  EXPECT_EQ(state().answers.password, "secret");
  EXPECT_EQ(text("password_mismatch"), "Passwords do not match");
  EXPECT_FALSE(next_enabled());
  screenshot("3_account_mismatch");
  clear("password_confirm");
  // An empty confirmation is not reported as a mismatch, although the password field still holds
  // "secret".
  EXPECT_EQ(text("password_mismatch"), "");
  type("password_confirm", "secret");
  EXPECT_EQ(text("password_mismatch"), "");
  EXPECT_TRUE(next_enabled());

  // Enter walks the focus ring by its own count, whichever field it came from.
  press_enter("hostname");
  EXPECT_EQ(focused(), "password");
  press_enter("hostname");
  EXPECT_EQ(focused(), "password_confirm");
  press_enter("hostname");
  EXPECT_EQ(focused(), "hostname");
  // The field already holds "quenvora"; without clearing it the typed text would be added to that
  // name.
  clear("hostname");
  type("hostname", "atlas");
  clear("timezone");
  type("timezone", "Europe/Berlin");
  EXPECT_EQ(state().answers.hostname, "atlas");
  EXPECT_EQ(state().answers.timezone, "Europe/Berlin");
  screenshot("3_account");

  // Enter in the Timezone field acts as Next.
  press_enter("timezone");
  ASSERT_EQ(state().page, Page::Session);
  EXPECT_EQ(text("step_label"), "Step 3 of 4");
  EXPECT_TRUE(find<QRadioButton>("session_graphical")->isChecked());
  click("session_text");
  EXPECT_EQ(state().answers.session, SessionKind::Text);
  EXPECT_TRUE(find<QRadioButton>("session_text")->isChecked());
  EXPECT_FALSE(find<QRadioButton>("session_graphical")->isChecked());
  screenshot("4_session");

  click("next_button");
  ASSERT_EQ(state().page, Page::Summary);
  EXPECT_EQ(text("next_button"), "Install");
  EXPECT_EQ(find<QWidget>("step_dot_3")->property("qvstyle"), "dot-reached");
  EXPECT_EQ(text("summary_label_0"), "Disk");
  EXPECT_EQ(text("summary_value_0"), "/dev/sda (QEMU HARDDISK (20.0 GB))");
  EXPECT_EQ(text("summary_value_1"), "user");
  EXPECT_EQ(text("summary_value_2"), "atlas");
  EXPECT_EQ(text("summary_value_3"), "Europe/Berlin");
  EXPECT_EQ(text("summary_label_4"), "Keyboard");
  EXPECT_EQ(text("summary_value_4"), "English (US)");
  EXPECT_EQ(text("summary_label_5"), "Language");
  EXPECT_EQ(text("summary_value_5"), "en_US.UTF-8");
  EXPECT_EQ(text("summary_label_6"), "Session");
  EXPECT_EQ(text("summary_value_6"), "Text console");
  EXPECT_EQ(find<QWidget>("summary_label_0")->width(), 140);
  screenshot("5_summary");

  // Install: partitioned, worker started, the poll runs until the run is seen to finish.
  EXPECT_FALSE(window->polling());
  click("next_button");
  ASSERT_EQ(state().page, Page::Installing);
  // Comparing the whole vector also proves that the disk was partitioned exactly once.
  EXPECT_EQ(partitioned, std::vector<std::string>{"/dev/sda"});
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_EQ(workers[0].config.answers.session, SessionKind::Text);
  EXPECT_TRUE(window->polling());
  EXPECT_FALSE(find<QWidget>("footer_row")->isVisible());
  EXPECT_FALSE(find<QWidget>("step_dots")->isVisible());
  EXPECT_EQ(text("step_label"), "Installing...");
  EXPECT_EQ(text("install_status"), "Preparing installation...");
  EXPECT_EQ(find<QProgressBar>("install_progress")->value(), 0);
  report(40, "Copying system files...");
  EXPECT_EQ(text("install_status"), "Copying system files...");
  EXPECT_EQ(find<QProgressBar>("install_progress")->value(), 40);
  screenshot("6_installing");
  // The record takes any percentage; the limit of 100 is applied on the way to the bar.
  report(250, "Beyond the end");
  EXPECT_EQ(find<QProgressBar>("install_progress")->value(), 100);

  report(100, "Installation complete!", true);
  // Checked without another wait: report() returned as soon as the status text arrived, so the
  // same poll must also have acted on the finished flag.
  ASSERT_EQ(state().page, Page::Finished);
  EXPECT_FALSE(window->polling());
  EXPECT_EQ(text("step_label"), "Done");
  EXPECT_TRUE(find<QWidget>("finished_success")->isVisible());
  EXPECT_FALSE(find<QWidget>("finished_failure")->isVisible());
  screenshot("7_finished");

  click("restart_button");
  // Both forms are expected, the forced one first. The runner is a fake, so nothing restarts and
  // the page stays where it was.
  EXPECT_EQ(runner.calls_of("reboot"),
            (std::vector<std::vector<std::string>>{{"reboot", "-f"}, {"reboot"}}));
  EXPECT_EQ(state().page, Page::Finished);
}

// A device's words are text, not markup: on the disk page and on the summary alike.
TEST_F(WizardWalk, DeviceTextIsShownAsPlainText) {
  // A QLabel left at its default format would detect these tags and render them as rich text.
  const std::string model = "<h1>Huge</h1><img src=\"/etc/shadow\">";
  next_disks = {make_disk("/dev/sda", model, 21474836480)};
  open();
  // Goes as far as the summary first so that its labels have been filled with the model text too;
  // three steps back then return to the disk page.
  walk_to_summary();
  click("back_button");
  click("back_button");
  click("back_button");
  ASSERT_EQ(state().page, Page::DiskChoice);
  EXPECT_EQ(text("disk_label_0"), QString::fromStdString(model) + " (20.0 GB)");
  // findChildren also returns labels that are not visible at the moment, so the check is not
  // limited to the page on show.
  for (const QLabel* label : window->findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(WizardWalk, BackReturnsWithoutRescanningAndKeepsTheChoice) {
  open();
  walk_to_summary();
  click("back_button");
  EXPECT_EQ(state().page, Page::Session);
  click("back_button");
  EXPECT_EQ(state().page, Page::Account);
  EXPECT_EQ(text("password"), "pw");
  click("back_button");
  EXPECT_EQ(state().page, Page::DiskChoice);
  // Still the scan from the first visit. The choice is kept as an index into the list, so a new
  // scan could leave it pointing at another disk.
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(find<QWidget>("disk_row_box_0")->property("qvstyle"), "disk-chosen");
  EXPECT_TRUE(next_enabled());
  click("back_button");
  EXPECT_EQ(state().page, Page::Welcome);
  EXPECT_FALSE(find<QWidget>("back_button")->isVisible());
}

TEST_F(WizardWalk, EmptyDiskListShowsTheHintAndRefreshScansAgain) {
  // Must come before the disk page is entered, because the list is read at that moment.
  next_disks.clear();
  open();
  click("next_button");
  ASSERT_EQ(state().page, Page::DiskChoice);
  EXPECT_TRUE(find<QWidget>("disk_empty_hint")->isVisible());
  EXPECT_EQ(text("disk_empty_text"), "No disks found. Click Refresh to scan again.");
  EXPECT_FALSE(next_enabled());
  EXPECT_TRUE(find<QWidget>("refresh_button")->isEnabled());
  screenshot("2_disk_empty");

  next_disks = {make_disk("/dev/nvme0n1", "Samsung SSD", 512110190592)};
  click("refresh_button");
  // Uses findChild directly, since find() would record a failure for a missing widget. The hint
  // has to be gone, not just hidden; click() has already let deferred deletions run.
  EXPECT_EQ(window->findChild<QWidget*>("disk_empty_hint"), nullptr);
  // 512110190592 bytes divided by 1024 three times is 476.94, although such a drive is commonly
  // sold as 512 GB.
  EXPECT_EQ(text("disk_label_0"), "Samsung SSD (476.9 GB)");
  click("disk_row_0");
  EXPECT_TRUE(next_enabled());

  // Refresh clears the choice even when the same disks come back.
  click("refresh_button");
  EXPECT_FALSE(state().selected_disk.has_value());
  EXPECT_EQ(find<QWidget>("disk_row_box_0")->property("qvstyle"), "disk-other");
  EXPECT_FALSE(next_enabled());
}

TEST_F(WizardWalk, LongDiskListScrollsWhileTheFrameStaysInPlace) {
  next_disks.clear();
  // The letter starts again after 26 disks, so the number keeps the paths distinct: disk 0 is
  // /dev/vda0 and disk 26 is /dev/vda26.
  for (int i = 0; i < 30; ++i)
    next_disks.push_back(
        make_disk("/dev/vd" + std::string(1, char('a' + i % 26)) + std::to_string(i),
                  "Virtual disk", 10737418240ull * (i + 1)));
  open();
  click("next_button");
  auto* scroll = find<QScrollArea>("disk_list");
  // A maximum above 0 means that the rows are taller than the visible area, without which the
  // checks below would prove nothing.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  QWidget* refresh = find<QWidget>("refresh_button");
  QWidget* footer = find<QWidget>("footer");
  // Positions are mapped to the window because the two widgets may have different parents. The
  // point at y = height lies just past the last pixel row, so equal values mean that edges touch
  // without overlapping.
  const int refresh_bottom = refresh->mapTo(window.get(), QPoint(0, refresh->height())).y();
  EXPECT_LE(refresh_bottom, footer->mapTo(window.get(), QPoint(0, 0)).y());
  EXPECT_EQ(footer->mapTo(window.get(), QPoint(0, footer->height())).y(), window->height());
  EXPECT_EQ(window->size(), QSize(1024, 768));
  screenshot("2_disk_long");
}

TEST_F(WizardWalk, TypingKeepsTheFieldItsFocusAndItsCursor) {
  open();
  click("next_button");
  click("disk_row_0");
  click("next_button");
  auto* field = find<QLineEdit>("username");
  field->setFocus();
  // Splits "user" into "us" and "er": typing XY there gives "usXYer" and moves the cursor from 2
  // to 4. A field refilled from the state at each key would typically send the cursor to the end.
  field->setCursorPosition(2);
  QTest::keyClicks(field, "XY");
  EXPECT_EQ(state().answers.username, "usXYer");
  // The same pointer shows that the field was kept and not built anew when the state changed.
  EXPECT_EQ(find<QLineEdit>("username"), field);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->cursorPosition(), 4);
}

TEST_F(WizardWalk, RefusedUserNameShowsWhyWithoutMovingTheFields) {
  open();

  click("next_button");
  click("disk_row_0");
  click("next_button");
  type("password", "pw");
  type("password_confirm", "pw");
  EXPECT_TRUE(next_enabled());
  QWidget* password = find<QWidget>("password");
  // Taken while the error line is still empty, to show later that filling the line does not push
  // the fields down.
  const QPoint before = password->mapTo(window.get(), QPoint(0, 0));
  EXPECT_EQ(text("username_error"), "");

  // With nothing selected, the typed text is added to the default name and gives "user Smith"; a
  // selection would have been replaced by it.
  EXPECT_EQ(find<QLineEdit>("username")->selectedText(), "");
  type("username", " Smith");
  EXPECT_EQ(text("username_error"),
            "Invalid user name: user Smith \u2014 lower-case letters, digits, _ and -");
  EXPECT_EQ(find<QWidget>("username_error")->property("tone"), "alarm");
  EXPECT_FALSE(next_enabled());
  EXPECT_EQ(password->mapTo(window.get(), QPoint(0, 0)), before);
  screenshot("3_account_refused_name");

  clear("username");
  EXPECT_EQ(text("username_error"), "");
  // An empty name gets no error text, yet it still blocks Next.
  EXPECT_FALSE(next_enabled());
}

TEST_F(WizardWalk, FailedRunShowsTheEnginesMessageAndClose) {
  open();
  walk_to_summary();
  click("next_button");
  // The run ends at 5 percent: the finished flag together with an error leads to the failure view,
  // whatever the percentage.
  report(5, "Mounting target partitions...", true, "Failed to mount root partition: busy");
  ASSERT_EQ(state().page, Page::Finished);
  EXPECT_TRUE(find<QWidget>("finished_failure")->isVisible());
  EXPECT_FALSE(find<QWidget>("finished_success")->isVisible());
  EXPECT_EQ(text("failed_title"), "Installation Failed");
  EXPECT_EQ(text("install_error"), "Failed to mount root partition: busy");
  EXPECT_FALSE(find<QWidget>("restart_button")->isVisible());
  EXPECT_FALSE(find<QWidget>("footer_row")->isVisible());
  screenshot("7_finished_failed");
  click("failure_close");
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(runner.calls_of("reboot").empty());
}

TEST_F(WizardWalk, WelcomeShowsTheBootModeAtEveryDraw) {
  uefi = true;
  open();
  EXPECT_EQ(text("boot_mode"), "Boot mode: UEFI");
  click("next_button");
  // Changed while another page is showing, so the new text after Back proves that the boot mode is
  // asked for again and not remembered from the first draw.
  uefi = false;
  click("back_button");
  EXPECT_EQ(text("boot_mode"), "Boot mode: Legacy BIOS");
}

// The copy's count changes ten times a second: its line keeps its place and size, so only the line
// is repainted, and a count longer than the line was made for still shows whole.
TEST_F(WizardWalk, TheCopyCountKeepsItsLineAndNeverCutsTheCount) {
  open();
  walk_to_summary();
  click("next_button");
  ASSERT_EQ(state().page, Page::Installing);
  auto* line = find<QLabel>("install_copy");
  // The place of the line before it has any text, which the ordinary counts below must leave
  // unchanged.
  const QRect empty = line->geometry();
  const auto copied = [&](std::uint64_t done, std::uint64_t size, const char* shown) {
    // Shifting by 20 turns the megabytes of the test into the bytes the record takes: 3 becomes
    // 3145728.
    report_copy_progress(*workers.at(0).sink, 20, done << 20, size << 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->text() == shown; }, 3000));
    // The text can arrive before the layout has reacted to it, so pending layout requests are
    // handled before the geometry is read.
    settle();
  };
  copied(3, 868, "3 of 868 MB");
  EXPECT_EQ(line->geometry(), empty);
  copied(99999, 99999, "99999 of 99999 MB");
  EXPECT_EQ(line->geometry(), empty);
  EXPECT_GE(line->contentsRect().width(), line->fontMetrics().horizontalAdvance(line->text()));

  copied(123456, 1234567, "123456 of 1234567 MB");
  EXPECT_GE(line->contentsRect().width(), line->fontMetrics().horizontalAdvance(line->text()));
  // This count may widen the line, but it has to grow evenly to both sides. One pixel is allowed
  // for rounding when the width changes by an odd number.
  EXPECT_NEAR(line->geometry().center().x(), empty.center().x(), 1);
}

TEST_F(WizardWalk, RealWorkerThreadDrivesTheWindowToTheEnd) {
  // The production worker on its own thread, with an engine that reports and then completes.
  // Shared with the detached thread, which may outlive a failed test.
  auto go = std::make_shared<std::atomic<bool>>(false);
  // Holds the run at 42 percent until the test sets the flag, so the half-way state can be checked
  // without racing the thread.
  EngineRun engine = [go](InstallConfig, std::shared_ptr<ProgressRecord> sink) {
    report_progress(*sink, 42, "Copying /usr...");
    while (!*go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    report_completion(*sink);
  };
  // Set before open(), which builds the window from these services.
  services.start_worker = [engine](InstallConfig config, std::shared_ptr<ProgressRecord> sink) {
    return start_installation_worker(std::move(config), std::move(sink), engine);
  };
  open();
  walk_to_summary();
  click("next_button");
  ASSERT_EQ(state().page, Page::Installing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().status_text == "Copying /usr..."; }, 5000));
  EXPECT_EQ(find<QProgressBar>("install_progress")->value(), 42);
  EXPECT_TRUE(window->polling());
  *go = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().page == Page::Finished; }, 5000));
  EXPECT_FALSE(window->polling());
  EXPECT_TRUE(find<QWidget>("finished_success")->isVisible());
}

TEST_F(WizardWalk, ClosingWhileInstallingIsRefusedUntilTheRunHasEnded) {
  open();
  walk_to_summary();
  click("next_button");
  EXPECT_EQ(armed, 1);
  report(25, "Copying system files...");
  // Alt+F4 and the window manager's close button both reach the window as a close event.
  EXPECT_FALSE(window->close());
  // Asked twice, so that a refusal which works only the first time would be noticed.
  EXPECT_FALSE(window->close());
  // Gives the event loop time to carry out a close that was merely put off, which would show in
  // the checks below.
  QTest::qWait(300);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(text("install_status"), "Copying system files...");
  EXPECT_FALSE(state().closing);
  EXPECT_EQ(signal, 0);
  report_completion(*workers[0].sink);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().page == Page::Finished; }, 3000));
  EXPECT_TRUE(window->isVisible());
  // The refused attempts to close must not turn a completed run into a failed one.
  EXPECT_FALSE(state().install_error);
  // Once it has ended the window closes as before.
  EXPECT_TRUE(window->close());
}

TEST_F(WizardWalk, ClosingBeforeInstallingClosesAtOnce) {
  open();
  walk_to_summary();
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(state().closing);
}

TEST(ProgressBarValue, ClampedToTheBarsRange) {
  struct Case {
    float in;
    int out;
  };
  // Fractions go to the nearest whole number, so 42.4 gives 42 and 99.6 gives 100. NaN counts as 0
  // and the infinities go to the nearer end; they need handling before any conversion, since
  // casting such a float to int is undefined behaviour.
  const Case cases[] = {{0.0f, 0},  {42.4f, 42}, {99.6f, 100},    {100.0f, 100}, {250.0f, 100},
                        {-3.0f, 0}, {NAN, 0},    {INFINITY, 100}, {-INFINITY, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(view::progress_bar_value(c.in), c.out);
  }
}

}  // namespace
}  // namespace qv::testing
