// The Welcome page's keyboard and language lists, used with keys as a person does: Tab reaches
// them, a letter picks a layout and the live session is switched at once; they fit the smallest
// and a large screen. And the time-zone field's completions.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "gui_fixture.h"

namespace qv::testing {
namespace {

// Drives the keyboard and language lists and the time-zone field through real key events, then
// compares what the widgets show with what lands in the wizard state. SetUp fills the test root
// with layouts, console keymaps and locales before any window opens, and replaces the live-session
// switch with a recorder. Each test then calls open_at, which must come before key(), because
// key() sends to whichever widget holds the focus in the active window.
class LanguageChoice : public WizardGui {
 protected:
  void SetUp() override {
    WizardGui::SetUp();
    // Five layouts and three variants make the eight rows the first test counts. A variant line
    // names its layout before the colon, so "nodeadkeys  de:" belongs to de.
    root.write("usr/share/X11/xkb/rules/evdev.lst",
               "! layout\n  us  English (US)\n  gb  English (UK)\n  de  German\n"
               "  ch  German (Switzerland)\n  fr  French\n"
               "! variant\n  intl  us: English (US, intl., with dead keys)\n"
               "  nodeadkeys  de: German (no dead keys)\n  fr  ch: French (Switzerland)\n");
    for (const char* map :
         {"qwerty/uk", "qwertz/de-latin1", "qwertz/de-latin1-nodeadkeys", "qwertz/sg-latin1",
          "qwertz/fr_CH-latin1", "azerty/fr-latin9", "qwerty/us-intl.iso15"})
      root.write(std::string("usr/share/keymaps/i386/") + map + ".kmap.gz", "");
    for (const char* locale : {"de_DE.utf8", "de_CH.utf8", "fr_FR.utf8", "en_GB.utf8"})
      root.write(std::string("usr/lib/locale/") + locale + "/LC_CTYPE", "");
    // Stands in for the real switch: it notes the X name of each layout it is handed and reports
    // success, so a test can check both the order and the number of switches.
    services.set_live_keyboard = [this](const KeyboardLayout& k) {
      switched.push_back(x_keyboard_name(k));
      return std::expected<void, std::string>{};
    };
  }

  // Waits until the window is active, since without an active window no widget has the focus and
  // key() would fail.
  void open_at(ScreenSize size) {
    open();
    apply_window_settings(*window, WindowSettings{.size = size});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    settle();
  }

  // The target is read once, before the press, so any text goes to the widget that had the focus
  // even if the key moved it on.
  void key(Qt::Key k, const QString& text = {}) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no control has the focus";
    QTest::keyClick(target, k, Qt::NoModifier);
    if (!text.isEmpty()) QTest::keyClicks(target, text);
    settle();
  }

  static QString focused() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(nothing)");
  }

  // Whether the widget lies wholly inside the window, above the footer.
  bool on_screen(const QString& name) {
    QWidget* widget = find<QWidget>(name);
    // Mapped to window coordinates so that it can be compared with the window's rect and the
    // footer. QRect::bottom() is the last row inside the box: a widget at y 100 with height 40
    // ends at 139 and passes with a footer at 140.
    const QRect box(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    const int footer_top = find<QWidget>("footer")->mapTo(window.get(), QPoint(0, 0)).y();
    return widget->isVisible() && window->rect().contains(box) && box.bottom() < footer_top;
  }

  std::vector<std::string> switched;
};

TEST_F(LanguageChoice, TabReachesBothListsALetterPicksALayoutAndTheSessionSwitchesAtOnce) {
  open_at({1024, 768});
  auto* keyboard = find<QComboBox>("keyboard");
  auto* language = find<QComboBox>("language");
  ASSERT_TRUE(keyboard && language);
  EXPECT_EQ(keyboard->accessibleName(), "Keyboard layout");
  EXPECT_EQ(language->accessibleName(), "Language");
  EXPECT_EQ(keyboard->currentText(), "English (US)");
  EXPECT_EQ(language->currentText(), "en_US.UTF-8");
  EXPECT_EQ(keyboard->count(), 8);
  // The four locales written in SetUp plus en_US.UTF-8, the one already selected.
  EXPECT_EQ(language->count(), 5);

  EXPECT_EQ(focused(), "next_button");
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "keyboard");
  // Three rows start with "German"; the search from "English (US)" stops at the plain one.
  QTest::keyClicks(keyboard, QStringLiteral("g"));
  settle();
  EXPECT_EQ(keyboard->currentText(), "German");
  EXPECT_EQ(state().answers.keymap, "de-latin1");
  // Exactly one entry: opening the page switched nothing, and the letter switched once. The same
  // pick gives the console name de-latin1 in the answers and the X name de here.
  EXPECT_EQ(switched, (std::vector<std::string>{"de"}));
  key(Qt::Key_Down);
  EXPECT_EQ(keyboard->currentText(), "German (no dead keys)");
  EXPECT_EQ(switched.back(), "de(nodeadkeys)");

  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "language");
  key(Qt::Key_Down);
  // Compared with the list's own text, so the check doesn't depend on the order of the locales;
  // the next line proves that the row really moved.
  EXPECT_EQ(state().answers.locale, language->currentText().toStdString());
  EXPECT_NE(state().answers.locale, "en_US.UTF-8");
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "next_button");
  key(Qt::Key_Return);
  EXPECT_EQ(state().page, Page::DiskChoice);
  EXPECT_EQ(switched.size(), 2u) << "leaving the page switches nothing";
}

TEST_F(LanguageChoice, TheListsFitTheSmallestAndALargeScreen) {
  for (ScreenSize size : {ScreenSize{800, 600}, ScreenSize{1920, 1080}}) {
    SCOPED_TRACE(size.width);
    open_at(size);
    QTest::keyClicks(find<QComboBox>("keyboard"), QStringLiteral("g"));
    settle();
    EXPECT_TRUE(on_screen("keyboard"));
    EXPECT_TRUE(on_screen("language"));
    EXPECT_TRUE(on_screen("boot_mode"));
    screenshot(QStringLiteral("1_welcome_keyboard_%1x%2")
                   .arg(static_cast<int>(size.width))
                   .arg(static_cast<int>(size.height)));
  }
}

TEST_F(LanguageChoice, AnErrorOfTheSwitchIsShownUnderTheLists) {
  // Replaces the recorder from SetUp before the window opens, so every switch in this test fails
  // with this text.
  services.set_live_keyboard = [](const KeyboardLayout&) -> std::expected<void, std::string> {
    return std::unexpected("The keyboard could not be switched to de: setxkbmap: no display");
  };
  open_at({1024, 768});
  QTest::keyClicks(find<QComboBox>("keyboard"), QStringLiteral("g"));
  settle();
  auto* error = find<QLabel>("keyboard_error");
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), "The keyboard could not be switched to de: setxkbmap: no display");
  // The pick stays on German although the switch failed, and a screen reader gets both: the chosen
  // layout, then the error.
  EXPECT_EQ(find<QComboBox>("keyboard")->accessibleDescription(), "German. " + error->text());
}

TEST_F(LanguageChoice, TheZoneFieldOffersZonesByCityWhateverTheCase) {
  open_at({1024, 768});
  walk_to_summary();
  // Two steps back from the Summary: first the desktop page, then Account.
  click("back_button");
  click("back_button");
  ASSERT_EQ(state().page, Page::Account);
  auto* zone = find<QLineEdit>("timezone");
  zone->setFocus();
  zone->selectAll();
  // Lower case, and not the start of "Europe/Berlin", so the match has to ignore case and look
  // inside the name.
  QTest::keyClicks(zone, QStringLiteral("berlin"));
  settle();
  QCompleter* completer = zone->completer();
  ASSERT_NE(completer, nullptr);
  ASSERT_EQ(completer->completionModel()->rowCount(), 1);
  EXPECT_EQ(completer->completionModel()->index(0, 0).data().toString(), "Europe/Berlin");
  EXPECT_TRUE(completer->popup()->isVisible());
  screenshot(QStringLiteral("3_account_zone_completion"));
  // Choosing the offer puts the zone's name in the field and in the state.
  completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
  QTest::keyClick(completer->popup(), Qt::Key_Return);
  settle();
  EXPECT_EQ(zone->text(), "Europe/Berlin");
  EXPECT_EQ(state().answers.timezone, "Europe/Berlin");
}

}  // namespace
}  // namespace qv::testing
