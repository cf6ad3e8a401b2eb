// What the window refuses: a disk that may not be wiped is greyed with its reason and cannot be
// chosen, and each Account field shows why its value is refused, with Next disabled.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/main/wizard_view/gui_fixture.h"

namespace qv::testing {
namespace {

// Checks that refused input is explained on screen and blocks Next, and that valid input unblocks
// it. The tests open the window, move through the pages by clicks and keys, and read the error
// labels along with the wizard state. Tests of the Account page go through to_account_page, which
// needs a freshly opened window on its first page and a first disk that can be chosen.
class WizardRefusals : public WizardGui {
 protected:
  QString label(const QString& name) { return find<QLabel>(name)->text(); }
  // Selects all and deletes first, because typing alone would add to the text a field already
  // holds. Keys are used so the field sees a user's edit.
  void replace(const QString& field, const QString& text) {
    auto* edit = find<QLineEdit>(field);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }
  void to_account_page() {
    click("next_button");
    click("disk_row_0");
    click("next_button");
    ASSERT_EQ(state().page, Page::Account);
  }
};

TEST_F(WizardRefusals, IneligibleDisksAreGreyedWithTheirReasonAndNeverChosen) {
  // Put in front before open(), so the refused disk is row 0 and the fixture's first disk moves to
  // row 1.
  next_disks.insert(next_disks.begin(), make_disk("/dev/vda", "Live Medium", 2147483648, false,
                                                  "holds the running system's root file system"));
  open();
  click("next_button");
  auto* row = find<QPushButton>("disk_row_0");
  EXPECT_FALSE(row->isEnabled());
  EXPECT_EQ(label("disk_reason_0"),
            "Not eligible: /dev/vda holds the running system's root file system");
  EXPECT_EQ(find<QLabel>("disk_label_0")->property("tone"), "muted");
  // An eligible disk has no reason label at all, not an empty one.
  EXPECT_EQ(window->findChild<QLabel*>("disk_reason_1"), nullptr);
  screenshot("2_disk_ineligible");

  // A disabled button ignores the click, so neither the selection nor Next may change.
  QTest::mouseClick(row, Qt::LeftButton);
  settle();
  EXPECT_FALSE(state().selected_disk);
  EXPECT_FALSE(next_enabled());
  click("disk_row_1");
  // The index counts refused disks too: row 1 is disk 1.
  EXPECT_EQ(state().selected_disk, 1u);
  EXPECT_TRUE(next_enabled());
}

TEST_F(WizardRefusals, FieldsShowWhyAValueIsRefused) {
  open();
  to_account_page();
  // With matching passwords the page is complete, so in the loop only the field under test can
  // disable Next.
  type("password", "pw");
  type("password_confirm", "pw");
  EXPECT_TRUE(next_enabled());

  // The two zones fail differently: the first is malformed, the second is well formed but unknown.
  // Likewise "root" is a proper name that is already taken.
  const struct {
    const char* field;
    const char* value;
    const char* error_line;
    const char* error;
  } cases[] = {
      {"hostname", "my pc", "hostname_error",
       "Invalid host name: my pc \u2014 letters, digits, - and dots"},
      {"timezone", "../../../etc/shadow", "timezone_error",
       "Invalid time zone: ../../../etc/shadow \u2014 a zone such as Europe/Berlin"},
      {"timezone", "Mars/Base", "timezone_error",
       "Unknown time zone: Mars/Base \u2014 a zone such as Europe/Berlin"},
      {"username", "root", "username_error",
       "User name root is already an account of the installed system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Kept to be restored below, so each case starts from a valid page and its error is its own.
    const QString good = find<QLineEdit>(c.field)->text();
    replace(c.field, c.value);
    EXPECT_EQ(label(c.error_line), c.error);
    EXPECT_FALSE(next_enabled());
    replace(c.field, good);
    EXPECT_EQ(label(c.error_line), "");
    EXPECT_TRUE(next_enabled());
  }
}

// A pasted password keeps what was pasted: its line feed is refused, not silently dropped.
TEST_F(WizardRefusals, APastedLineFeedInThePasswordIsRefused) {
  open();
  to_account_page();
  QApplication::clipboard()->setText(QStringLiteral("first\nsecond"));
  // Both fields get the same paste, so they match and the message can only come from the line
  // break, though it appears in the mismatch label.
  for (const char* field : {"password", "password_confirm"}) {
    auto* edit = find<QLineEdit>(field);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  }
  settle();
  EXPECT_EQ(state().answers.password, "first\nsecond");
  EXPECT_EQ(label("password_mismatch"),
            "Password must not contain a line break or a NUL character");
  EXPECT_FALSE(next_enabled());
  screenshot("3_account_refused_password");
}

}  // namespace
}  // namespace qv::testing
