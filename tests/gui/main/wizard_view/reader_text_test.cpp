// What the wizard gives a reader and an eye beyond the specified texts: each page announced on
// arrival, the password only as mask characters in accessibility events, disk rows that say what
// the disk holds and stay within the list, captions on filled fields, and the Summary's rows of
// what is made and what is lost. Screenshots of the new rows and labels.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <gmock/gmock.h>

#include "gui_fixture.h"
#include "install/progress_record.h"
#include "main/wizard_view/accessibility.h"

namespace qv::testing {
namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// The text events of password fields that reach the platform, recorded where the platform would
// take them.
QStringList& password_event_texts() {
  static QStringList texts;
  return texts;
}
void record_password_events(QAccessibleEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(event->object());
  if (field == nullptr || field->echoMode() != QLineEdit::Password) return;
  if (event->type() == QAccessible::TextInserted)
    password_event_texts().append(static_cast<QAccessibleTextInsertEvent*>(event)->textInserted());
  if (event->type() == QAccessible::TextUpdated)
    password_event_texts().append(static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted());
}

CandidateDisk windows_disk() {
  CandidateDisk listed = make_disk(
      "/dev/nvme0n1",
      "Samsung SSD 970 EVO Plus with a model name long enough to be cut at the row's edge",
      256 * kGiB);
  DiskPartition esp{"/dev/nvme0n1p1", 100 * kMiB, "vfat", "SYSTEM"};
  DiskPartition windows{"/dev/nvme0n1p3", 255 * kGiB, "ntfs", "Windows"};
  listed.disk.partitions = {esp, windows};
  return listed;
}

class ReaderText : public WizardGui {
 protected:
  void SetUp() override {
    WizardGui::SetUp();
    next_disks.insert(next_disks.begin(), windows_disk());
    QAccessible::installUpdateHandler(record_password_events);
    QAccessible::setActive(true);
    password_event_texts().clear();
    open();
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(nullptr);
    WizardGui::TearDown();
  }

  QStringList announced() {
    settle();
    return find<view::Announcer>("announcer")->announcements();
  }
};

TEST_F(ReaderText, EachPageIsAnnouncedWithItsHeadingAndKeyText) {
  using ::testing::Contains;
  using ::testing::HasSubstr;
  EXPECT_THAT(announced(), Contains(QStringLiteral("Welcome to Quenvora. This wizard will guide "
                                                   "you through installing Quenvora on your "
                                                   "computer.")));
  click("next_button");
  EXPECT_EQ(announced().back(),
            "Select Installation Disk. Choose the disk where Quenvora will be installed. All data "
            "will be erased!");
  click("disk_row_0");
  click("next_button");
  EXPECT_EQ(announced().back(), "Create Your Account.");
  // A refusal is said when it appears, with its rule.
  type("username", " Smith");
  EXPECT_EQ(announced().back(),
            "Invalid user name: user Smith \u2014 lower-case letters, digits, _ and -");
  find<QLineEdit>("username")->clear();
  type("username", "anna");
  type("password", "s3cret");
  type("password_confirm", "s3crex");
  EXPECT_EQ(announced().back(), "Passwords do not match");
  QTest::keyClick(find<QWidget>("password_confirm"), Qt::Key_Backspace);
  type("password_confirm", "t");
  click("next_button");
  EXPECT_EQ(announced().back(),
            "Desktop Session. Choose whether to start a graphical desktop automatically on boot.");
  click("next_button");
  const QString summary = announced().back();
  EXPECT_THAT(summary.toStdString(), HasSubstr("Ready to Install. Disk: /dev/nvme0n1"));
  EXPECT_THAT(summary.toStdString(), HasSubstr("Username: anna."));
  EXPECT_THAT(summary.toStdString(),
              HasSubstr("New partitions: bios_boot 1 MiB, swap 4096 MiB, root 252.0 GB."));
  EXPECT_THAT(summary.toStdString(),
              HasSubstr("Will be lost: EFI system partition (vfat \"SYSTEM\", 100 MB), Windows "
                        "(ntfs \"Windows\", 255.0 GB)."));
  EXPECT_THAT(summary.toStdString(),
              ::testing::EndsWith("All data on the selected disk will be permanently erased!"));
  // Back on Summary: one announcement per page change, never one for the same page twice.
  const qsizetype count = announced().size();
  click("back_button");
  EXPECT_EQ(announced().size(), count + 1);
}

// The events themselves reach a handler only where the platform runs assistive technology (not
// the offscreen one): ScreenReader.WalkThroughTheWizard checks them on the bus. Here, what the
// filter puts in their place.
TEST_F(ReaderText, PasswordTextIsTurnedIntoMaskCharacters) {
  click("next_button");
  click("disk_row_1");
  click("next_button");
  const QLineEdit& password = *find<QLineEdit>("password");
  const QString mask = view::accessible_field_text(password, QStringLiteral("x"));
  ASSERT_EQ(mask.size(), 1);
  EXPECT_NE(mask, "x");
  // One mask character per character typed, two UTF-16 units or one.
  EXPECT_EQ(view::accessible_field_text(password, QStringLiteral("ab\U0001F600")),
            QString(3, mask.at(0)));
  EXPECT_EQ(view::accessible_field_text(*find<QLineEdit>("password_confirm"), QStringLiteral("pw")),
            QString(2, mask.at(0)));
  EXPECT_EQ(view::accessible_field_text(*find<QLineEdit>("username"), QStringLiteral("ab")), "ab");
  if (QAccessible::isActive()) {
    type("password", "s3cret");
    for (const QString& text : password_event_texts())
      EXPECT_EQ(text, QString(text.size(), mask.at(0)));
  }
}

TEST_F(ReaderText, DiskRowsSayWhatTheyHoldAndStayInsideTheList) {
  click("next_button");
  EXPECT_EQ(find<QLabel>("disk_contents_0")->text(),
            "Holds: EFI system partition (vfat \"SYSTEM\", 100 MB), Windows (ntfs \"Windows\", "
            "255.0 GB)");
  EXPECT_EQ(find<QLabel>("disk_contents_1")->text(), "Holds: empty");
  QWidget* row = find<QWidget>("disk_row_0");
  EXPECT_THAT(row->accessibleDescription().toStdString(),
              ::testing::HasSubstr("holds: EFI system partition (vfat \"SYSTEM\", 100 MB), "
                                   "Windows (ntfs \"Windows\", 255.0 GB)"));
  // The long model is cut on screen but whole in the row's tooltip and accessible name.
  EXPECT_THAT(row->toolTip().toStdString(),
              ::testing::HasSubstr("long enough to be cut at the row's edge (256.0 GB)"));
  EXPECT_THAT(row->accessibleName().toStdString(), ::testing::HasSubstr("at the row's edge"));
  auto* list = find<QScrollArea>("disk_list");
  EXPECT_LE(row->width(), list->viewport()->width());
  EXPECT_EQ(find<QWidget>("disk_row_1")->width(), row->width());
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  // The removable badge of a row stays whole at the right.
  QWidget* stick = find<QWidget>("disk_row_2");
  QWidget* badge = find<QWidget>("disk_removable_2");
  ASSERT_TRUE(stick->isAncestorOf(badge));
  EXPECT_LE(badge->mapTo(stick, QPoint(badge->width(), 0)).x(), stick->width());
  screenshot("9_disk_rows_with_contents");
}

TEST_F(ReaderText, FilledFieldsKeepASmallCaptionThatMovesNothing) {
  click("next_button");
  click("disk_row_1");
  click("next_button");
  // The user name, computer name and time zone come filled: their captions show.
  for (const char* field : {"username", "hostname", "timezone"}) {
    SCOPED_TRACE(field);
    auto* caption = find<QLabel>(QLatin1String(field) + QStringLiteral("_caption"));
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), find<QLineEdit>(QLatin1String(field))->placeholderText());
    // On the field's top edge, over the field's own left padding.
    QWidget* edit = find<QWidget>(QLatin1String(field));
    EXPECT_LT(caption->y(), edit->y());
    EXPECT_GT(caption->y() + caption->height(), edit->y());
  }
  auto* password_caption = find<QLabel>("password_caption");
  EXPECT_FALSE(password_caption->isVisible());
  const QPoint field_at = find<QWidget>("password_confirm")->pos();
  type("password", "pw");
  EXPECT_TRUE(password_caption->isVisible());
  EXPECT_EQ(find<QWidget>("password_confirm")->pos(), field_at);
  find<QLineEdit>("password")->clear();
  EXPECT_FALSE(password_caption->isVisible());
  type("password", "pw");
  type("password_confirm", "pw");
  type("hostname", " x");
  screenshot("9_account_captions_and_rule");
}

// While the engine works the focus waits on the progress bar and each new step is said once; the
// Finished page says its outcome.
TEST_F(ReaderText, InstallingSaysEachStepWithTheFocusOnTheBar) {
  walk_to_summary();
  click("next_button");
  ASSERT_EQ(state().page, Page::Installing);
  EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("install_progress"));
  EXPECT_EQ(announced().back(),
            "Installing Quenvora. Preparing installation... Please do not turn off your computer.");
  auto report = [&](const std::string& status, bool finished) {
    {
      ProgressRecord& sink = *workers.at(0).sink;
      std::lock_guard lock(sink.mutex);
      sink.fields.status = status;
      sink.fields.finished = finished;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().status_text == status; }, 3000));
  };
  report("Copying system files...", false);
  EXPECT_EQ(announced().back(), "Copying system files...");
  EXPECT_EQ(find<QWidget>("install_progress")->accessibleDescription(), "Copying system files...");
  const qsizetype count = announced().size();
  report("Installation complete!", true);
  ASSERT_EQ(state().page, Page::Finished);
  EXPECT_EQ(announced().size(), count + 1);
  EXPECT_EQ(announced().back(),
            "Installation Complete! Quenvora has been successfully installed. Please remove the "
            "installation media and restart your computer.");
}

TEST_F(ReaderText, SummaryNamesWhatIsMadeAndWhatIsLost) {
  uefi = true;
  ASSERT_NO_FATAL_FAILURE(walk_to_summary());
  EXPECT_EQ(find<QLabel>("summary_label_7")->text(), "New partitions");
  EXPECT_EQ(find<QLabel>("summary_value_7")->text(), "EFI 512 MiB, swap 4096 MiB, root 251.5 GB");
  EXPECT_EQ(find<QLabel>("summary_label_8")->text(), "Will be lost");
  EXPECT_EQ(find<QLabel>("summary_value_8")->text(),
            "EFI system partition (vfat \"SYSTEM\", 100 MB), Windows (ntfs \"Windows\", 255.0 GB)");
  // Inside the page, above the erase warning.
  QWidget* last = find<QWidget>("summary_row_8");
  QWidget* warning = find<QWidget>("summary_warning");
  EXPECT_LT(last->mapTo(window.get(), QPoint(0, last->height())).y(),
            warning->mapTo(window.get(), QPoint(0, 0)).y());
  screenshot("9_summary_partitions_and_loss");
}

}  // namespace
}  // namespace qv::testing
