// The Welcome page's keyboard and language lists: what they offer, what the live system starts
// them with, the two messages that choose, and the time-zone field's completion.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "main/wizard/languages.h"
#include "main/wizard/zone_completion.h"

namespace qv::testing {
namespace {

// Adds a live root with keyboard and locale files to the fixture. The wizard reads those files
// when its state is made, so a test first writes or removes files and then builds the state anew.
class LanguageTest : public WizardFixture {
 protected:
  // A live root with xkb's rules for us, de and gb, console keymaps for de and gb, and de_DE
  // among its generated locales (a locale directory, as localedef --no-archive leaves it).
  void give_live_languages() {
    // A variant belongs to the layout named before the colon, so "nodeadkeys  de:" becomes
    // de(nodeadkeys). The keymap files below give both German entries and the British one a
    // console counterpart.
    root.write("usr/share/X11/xkb/rules/evdev.lst",
               "! layout\n  us  English (US)\n  de  German\n  gb  English (UK)\n"
               "! variant\n  nodeadkeys  de: German (no dead keys)\n");
    root.write("usr/share/keymaps/i386/qwertz/de-latin1.kmap.gz", "");
    root.write("usr/share/keymaps/i386/qwertz/de-latin1-nodeadkeys.kmap.gz", "");
    root.write("usr/share/keymaps/i386/qwerty/uk.kmap.gz", "");
    for (const char* locale : {"de_DE.utf8", "en_GB.utf8", "C.utf8", "fr_FR"})
      root.write(std::string("usr/lib/locale/") + locale + "/LC_CTYPE", "");
    // The state from the fixture's constructor was made before these files existed and knows
    // nothing of them.
    state = new_wizard_state({}, kShippedTemplates, services.host);
  }

  // Names each entry by layout and variant, such as de(nodeadkeys), so that the tests can compare
  // the whole list and its order as text.
  std::vector<std::string> keyboard_names() const {
    std::vector<std::string> names;
    for (const LiveKeyboard& k : state.keyboards) names.push_back(x_keyboard_name(k.layout));
    return names;
  }

  // Looks a layout up by name because the messages carry positions, which shift when the list
  // changes. An unknown name marks the test as failed and returns 0, since a fatal check cannot be
  // used in a function with a result.
  std::size_t keyboard_index(std::string_view x_name) const {
    for (std::size_t i = 0; i < state.keyboards.size(); ++i)
      if (x_keyboard_name(state.keyboards[i].layout) == x_name) return i;
    ADD_FAILURE() << "no " << x_name;
    return 0;
  }

  std::vector<KeyboardLayout> switched;
};

TEST_F(LanguageTest, TheListsHoldWhatTheLiveSystemCarriesAndStartWithUsAndEnUs) {
  give_live_languages();
  // The file lists us, de, gb, so this order is the wizard's own: us leads, and the others stand
  // by description, from English (UK) to German (no dead keys).
  EXPECT_EQ(keyboard_names(), (std::vector<std::string>{"us", "gb", "de", "de(nodeadkeys)"}));
  EXPECT_EQ(state.keyboards[2].description, "German");
  // C.utf8 and a locale of another codeset are no choice.
  EXPECT_EQ(state.locales, (std::vector<std::string>{"de_DE.UTF-8", "en_GB.UTF-8", "en_US.UTF-8"}));
  EXPECT_EQ(x_keyboard_name(state.answers.keyboard()), "us");
  EXPECT_EQ(state.answers.locale, "en_US.UTF-8");
}

TEST_F(LanguageTest, ALiveSystemWithoutKeyboardDataStillOffersUs) {
  // Nor any generated locale: en_US.UTF-8 stays the default (the pre-disk checks say it is
  // missing when Install is pressed).
  std::filesystem::remove_all(root.path() + "/usr/lib/locale");
  // The lists are read only here, so the removal above would have no effect on the old state. Both
  // lists still get one entry, which means the page always has something to select.
  state = new_wizard_state({}, kShippedTemplates, services.host);
  EXPECT_EQ(keyboard_names(), (std::vector<std::string>{"us"}));
  EXPECT_EQ(state.locales, (std::vector<std::string>{"en_US.UTF-8"}));
}

TEST_F(LanguageTest, TheLiveSessionsLayoutAndLangAreTheDefaultWhenTheListsHoldThem) {
  give_live_languages();
  // The session writes the codeset as utf8 and the list as UTF-8; the two must be taken as the
  // same locale. The layout name also picks the console keymap that goes with the variant.
  adopt_live_language(state, "de(nodeadkeys)", "de_DE.utf8");
  EXPECT_EQ(state.answers.keymap, "de-latin1-nodeadkeys");
  EXPECT_EQ(state.answers.locale, "de_DE.UTF-8");
  // Names the lists lack change nothing.
  adopt_live_language(state, "fr", "fr_FR.UTF-8");
  // The two values are those adopted before, not the defaults: a name that is not found does not
  // reset an earlier choice.
  EXPECT_EQ(state.answers.keymap, "de-latin1-nodeadkeys");
  EXPECT_EQ(state.answers.locale, "de_DE.UTF-8");
  adopt_live_language(state, "", "");
  EXPECT_EQ(state.answers.locale, "de_DE.UTF-8");
}

TEST_F(LanguageTest, ChoosingALayoutSwitchesTheLiveSessionAtOnceAndIsWhatGetsInstalled) {
  give_live_languages();
  services.set_live_keyboard = [this](const KeyboardLayout& k) -> std::expected<void, std::string> {
    switched.push_back(k);
    return {};
  };
  send(msg::KeyboardSelected{keyboard_index("gb")});
  // Position 1 is en_GB in the sorted list de_DE, en_GB, en_US. Choosing a language does not touch
  // the keyboard, which is why just one switch is counted below.
  send(msg::LanguageSelected{1});
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0].x_layout, "gb");
  // X calls this layout gb and the console calls it uk. Both names are kept, because the installed
  // system needs the one for its keymap and the other for its graphical session.
  EXPECT_EQ(state.answers.keymap, "uk");
  EXPECT_EQ(state.answers.locale, "en_GB.UTF-8");
  EXPECT_FALSE(state.keyboard_error);

  walk_to_summary();
  // The summary shows the readable description and not the layout's short name. The rows are found
  // by position, so a row added above them moves these numbers.
  EXPECT_EQ(state.summary[4], (SummaryRow{"Keyboard", "English (UK)"}));
  EXPECT_EQ(state.summary[5], (SummaryRow{"Language", "en_GB.UTF-8"}));
  send(msg::Next{});
  ASSERT_FALSE(state.dialog) << state.dialog->message;
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_EQ(workers[0].config.answers.keymap, "uk");
  EXPECT_EQ(workers[0].config.answers.x_layout, "gb");
  EXPECT_EQ(workers[0].config.answers.x_variant, "");
  EXPECT_EQ(workers[0].config.answers.locale, "en_GB.UTF-8");
}

TEST_F(LanguageTest, ALayoutTheSessionRefusesIsStillChosenAndTheReasonShown) {
  give_live_languages();
  services.set_live_keyboard = [](const KeyboardLayout&) -> std::expected<void, std::string> {
    return std::unexpected("The keyboard could not be switched to de: setxkbmap: no display");
  };
  send(msg::KeyboardSelected{keyboard_index("de")});
  // The answer changes even though the switch failed, because the installed system can use the
  // layout although this session cannot. The error is only shown and does not block the way on.
  EXPECT_EQ(state.answers.keymap, "de-latin1");
  EXPECT_EQ(state.keyboard_error,
            "The keyboard could not be switched to de: setxkbmap: no display");
  services.set_live_keyboard = [](const KeyboardLayout&) {
    return std::expected<void, std::string>{};
  };
  send(msg::KeyboardSelected{keyboard_index("us")});
  // The reason belongs to the last attempt, so one that works has to clear it.
  EXPECT_FALSE(state.keyboard_error);
}

TEST_F(LanguageTest, ChoicesOutsideTheListsOrAwayFromWelcomeAreIgnored) {
  give_live_languages();
  services.set_live_keyboard = [this](const KeyboardLayout& k) -> std::expected<void, std::string> {
    switched.push_back(k);
    return {};
  };
  // The size of a list is the first position past its end, the value that a comparison off by one
  // would let through.
  send(msg::KeyboardSelected{state.keyboards.size()});
  send(msg::LanguageSelected{state.locales.size()});
  send(msg::Next{});
  ASSERT_EQ(state.page, Page::DiskChoice);
  // Fields typed later were typed with the layout in use: it no longer changes under them.
  send(msg::KeyboardSelected{keyboard_index("de")});
  send(msg::LanguageSelected{1});
  // This covers both halves of the test: neither the positions past the end nor the valid ones
  // sent from the disk page reached the live session.
  EXPECT_TRUE(switched.empty());
  EXPECT_EQ(state.answers.keymap, "us");
  EXPECT_EQ(state.answers.locale, "en_US.UTF-8");
}

TEST(ZoneCompletion, CompletesByAnyPartOfTheNameWhateverTheCase) {
  const std::vector<std::string> zones = {"America/Argentina/Buenos_Aires",
                                          "America/New_York",
                                          "Europe/Berlin",
                                          "Europe/Bern",
                                          "Etc/UTC",
                                          "Europe/Vienna",
                                          "UTC"};
  struct Case {
    const char* typed;
    std::vector<std::string> offered;
  };
  // A text matches at the start of a name or just after a slash, in any case. So "ber" finds
  // Berlin and Bern, and "u" finds UTC and Etc/UTC but not Europe, where the letter stands inside
  // a word. A name that is already typed in full is not offered again.
  const Case cases[] = {
      {"berlin", {"Europe/Berlin"}},
      {"Berlin", {"Europe/Berlin"}},
      {"europe/ber", {"Europe/Berlin", "Europe/Bern"}},
      {"ber", {"Europe/Berlin", "Europe/Bern"}},
      {"buenos", {"America/Argentina/Buenos_Aires"}},
      {"america/new", {"America/New_York"}},
      // Names that start with the text come before those with a later part that does.
      {"u", {"UTC", "Etc/UTC"}},
      {"Europe/Berlin", {}},
      {"", {}},
      {"atlantis", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(zone_completions(zones, c.typed), c.offered);
  }
  // The third argument limits the list: four names have a part that starts with "e", and two are
  // returned.
  EXPECT_EQ(zone_completions(zones, "e", 2).size(), 2u);
}

TEST(ZoneCompletion, ZoneNamesAreTheZoneFilesWithoutTheirPosixAndRightCopies) {
  TempDir dir;
  // TZif is the mark at the start of a compiled zone file. zone.tab lacks it, but localtime has it
  // and is left out all the same, so the content alone does not make a file a zone name.
  dir.write("Europe/Berlin", "TZif2...");
  dir.write("UTC", "TZif2...");
  dir.write("posix/Europe/Berlin", "TZif2...");
  dir.write("right/UTC", "TZif2...");
  dir.write("zone.tab", "# tzdb\n");
  dir.write("localtime", "TZif2...");
  EXPECT_EQ(list_zone_names(dir.path()), (std::vector<std::string>{"Europe/Berlin", "UTC"}));
  // A directory that does not exist gives an empty list and no exception, so a live system without
  // zone data just offers no completions.
  EXPECT_TRUE(list_zone_names(dir.path() + "/absent").empty());
}

}  // namespace
}  // namespace qv::testing
