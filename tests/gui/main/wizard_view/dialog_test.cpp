// The error dialog: shown over the page on a failed Install, dismissed by OK or by a press on
// the dimmed overlay, and keeping every press and Tab away from the page below it.
#include <QLabel>
#include <QPushButton>

#include "gui_fixture.h"

namespace qv::testing {
namespace {

class WizardDialog : public WizardGui {
 protected:
  void SetUp() override {
    WizardGui::SetUp();
    open();
    walk_to_summary();
  }

  QWidget* overlay() { return find<QWidget>("dialog_overlay"); }
  bool dialog_shown() { return overlay()->isVisible(); }
  void install_fails(const std::string& error) {
    partition_errors.push_back(error);
    click("next_button");
    ASSERT_TRUE(state().dialog.has_value());
    ASSERT_TRUE(dialog_shown());
  }
};

TEST_F(WizardDialog, PartitioningErrorIsShownOverThePage) {
  install_fails("sfdisk: disk /dev/sda is busy");
  EXPECT_EQ(find<QLabel>("dialog_title")->text(), "Error");
  EXPECT_EQ(find<QLabel>("dialog_message")->text(),
            "Partitioning failed: sfdisk: disk /dev/sda is busy");
  EXPECT_EQ(state().page, Page::Summary);
  EXPECT_FALSE(state().installing);
  EXPECT_EQ(overlay()->geometry(), window->rect());
  EXPECT_LE(find<QWidget>("dialog_box")->width(), 400);
  EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("dialog_ok"));
  // The backdrop dims the page: black at 0.6 over the window's background.
  const QColor dimmed = pixel_of("dialog_overlay", QPoint(2, 200));
  EXPECT_NEAR(dimmed.red(), 12, 3);
  screenshot("8_dialog");
}

TEST_F(WizardDialog, OkDismissesAndInstallCanBePressedAgain) {
  install_fails("first");
  click("dialog_ok");
  EXPECT_FALSE(state().dialog.has_value());
  EXPECT_FALSE(dialog_shown());
  install_fails("second");
  EXPECT_EQ(find<QLabel>("dialog_message")->text(), "Partitioning failed: second");
  click("dialog_ok");
  click("next_button");
  EXPECT_EQ(state().page, Page::Installing);
  EXPECT_EQ(partitioned.size(), 3u);
}

TEST_F(WizardDialog, PressOnTheBackdropOrTheBoxDismisses) {
  install_fails("busy");
  QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(dialog_shown());
  install_fails("busy");
  QTest::mouseClick(find<QWidget>("dialog_box"), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(dialog_shown());
}

TEST_F(WizardDialog, PageControlsUnderTheOverlayGetNoPressOrFocus) {
  install_fails("busy");
  // A press where Back sits lands on the overlay: it dismisses and goes no further.
  QWidget* back = find<QWidget>("back_button");
  const QPoint at = back->mapTo(window.get(), back->rect().center());
  QTest::mouseClick(window->childAt(at), Qt::LeftButton, {},
                    window->childAt(at)->mapFrom(window.get(), at));
  EXPECT_FALSE(dialog_shown());
  EXPECT_EQ(state().page, Page::Summary);

  install_fails("busy");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("dialog_ok"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(dialog_shown());
  EXPECT_EQ(state().page, Page::Summary);
}

}  // namespace
}  // namespace qv::testing
