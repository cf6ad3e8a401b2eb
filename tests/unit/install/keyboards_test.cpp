// The keyboard table: both names of a row lead to it, a name in neither is refused, and only the
// rows the live system's xkb rules and console keymaps both know are offered.
#include "install/keyboards.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"

namespace qv {
namespace {

// An X name and a keymap may be the same string within one row, as "us" is, so each column has a
// set of its own, where a repeated name makes insert return false. A name shared by one row's X
// column and another row's keymap column slips past both sets; the lookups catch it, because one
// of them would then return the wrong row.
TEST(KeyboardTable, EachNameOfARowFindsThatRowAndNoNameIsInTwoRows) {
  std::set<std::string> x_names, keymaps;
  for (const KeyboardLayout& row : keyboard_table()) {
    SCOPED_TRACE(x_keyboard_name(row));
    EXPECT_TRUE(x_names.insert(x_keyboard_name(row)).second);
    EXPECT_TRUE(keymaps.insert(std::string(row.keymap)).second);
    EXPECT_EQ(find_keyboard(x_keyboard_name(row)), row);
    EXPECT_EQ(find_keyboard(row.keymap), row);
    EXPECT_EQ(keyboard_for_keymap(row.keymap), row);
  }
}

TEST(KeyboardTable, XNamesAndConsoleNamesThatDifferMeetInOneRow) {
  struct Case {
    const char* name;
    const char* x_layout;
    const char* x_variant;
    const char* keymap;
  };
  const Case cases[] = {
      {"gb", "gb", "", "uk"},
      {"uk", "gb", "", "uk"},
      {"ch", "ch", "", "sg-latin1"},
      {"sg-latin1", "ch", "", "sg-latin1"},
      {"de", "de", "", "de-latin1"},
      {"de-latin1-nodeadkeys", "de", "nodeadkeys", "de-latin1-nodeadkeys"},
      {"us(intl)", "us", "intl", "us-intl.iso15"},
      {"ch(fr)", "ch", "fr", "fr_CH-latin1"},
      {"us", "us", "", "us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = find_keyboard(c.name);
    // Stops the test here on a failed lookup, since the lines below read through row.
    ASSERT_TRUE(row.has_value()) << row.error();
    EXPECT_EQ(row->x_layout, c.x_layout);
    EXPECT_EQ(row->x_variant, c.x_variant);
    EXPECT_EQ(row->keymap, c.keymap);
  }
}

TEST(KeyboardTable, ANameInNeitherColumnIsRefusedWithWhereTheNamesComeFrom) {
  // Near misses of real names: wrong case, an unclosed or empty variant, an unknown variant, a
  // leading dash and a trailing newline. Matching must be exact, with no trimming or folding.
  for (const char* name : {"", "german", "DE", "de(", "de()", "us(nope)", "-us", "uk\n"}) {
    SCOPED_TRACE(name);
    auto row = find_keyboard(name);
    ASSERT_FALSE(row.has_value());
    EXPECT_TRUE(row.error().starts_with("Unknown keyboard layout: ")) << row.error();
    EXPECT_NE(row.error().find("xkb-data"), std::string::npos);
    EXPECT_NE(row.error().find("console-data"), std::string::npos);
    // The "uk\n" case is the one that matters here: the refused name may not carry its line break
    // into the one-line message.
    EXPECT_EQ(row.error().find('\n'), std::string::npos);
  }
  // Unlike find_keyboard, this lookup does not fail: an unknown keymap falls back to the table's
  // first row.
  EXPECT_EQ(keyboard_for_keymap("nope"), keyboard_table().front());
}

// nodeadkeys stands under both de and fr, so a variant can only be told apart by the layout before
// its colon.
constexpr std::string_view kRules =
    "! model\n"
    "  pc105           Generic 105-key PC\n"
    "\n"
    "! layout\n"
    "  us              English (US)\n"
    "  de              German\n"
    "  gb              English (UK)\n"
    "  fr              French\n"
    "\n"
    "! variant\n"
    "  intl            us: English (US, intl., with dead keys)\n"
    "  nodeadkeys      de: German (no dead keys)\n"
    "  nodeadkeys      fr: French (no dead keys)\n"
    "\n"
    "! option\n"
    "  grp             Switching to another layout\n";

TEST(LiveKeyboards, OnlyRowsBothDataSetsNameWithXkbsDescriptionsInTableOrder) {
  // fr has no console keymap here, so it is not offered.
  const std::vector<std::string> keymaps = {"de-latin1", "de-latin1-nodeadkeys", "uk", "us",
                                            "us-intl.iso15"};
  // The rules list de before gb and the keymaps are alphabetical, yet gb is expected before de:
  // the order comes from the table, not from either input.
  const auto live = live_keyboards(kRules, keymaps);
  std::vector<std::string> names;
  for (const LiveKeyboard& k : live)
    names.push_back(x_keyboard_name(k.layout) + "=" + k.description);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "us=English (US)", "us(intl)=English (US, intl., with dead keys)",
                       "gb=English (UK)", "de=German", "de(nodeadkeys)=German (no dead keys)"}));
  // With either side empty nothing matches.
  EXPECT_TRUE(live_keyboards("", keymaps).empty());
  EXPECT_TRUE(live_keyboards(kRules, {}).empty());
}

TEST(LiveKeyboards, ReadFromTheLiveRootsRulesAndKeymaps) {
  testing::TempDir root;
  root.write("usr/share/X11/xkb/rules/evdev.lst", std::string(kRules));
  // An empty file will do, because only the keymap's file name counts.
  root.write("usr/share/keymaps/i386/qwertz/de-latin1.kmap.gz", "");
  const auto live = read_live_keyboards(root.path());
  ASSERT_EQ(live.size(), 2u);  // "us" is always there: the kernel starts with it
  EXPECT_EQ(x_keyboard_name(live[0].layout), "us");
  EXPECT_EQ(x_keyboard_name(live[1].layout), "de");
  testing::TempDir bare;
  // The built-in "us" keymap alone offers nothing when there is no rules file to name the layout.
  EXPECT_TRUE(read_live_keyboards(bare.path()).empty());
}

TEST(LiveKeyboards, TheServersRulesNamesGiveTheFirstLayoutWithItsVariant) {
  using namespace std::string_view_literals;
  // Fields end in NUL, the third being the layouts and the fourth their variants, both
  // comma-separated. "de,us" with "nodeadkeys," pairs de with nodeadkeys and gives
  // "de(nodeadkeys)". The sv suffix keeps the embedded NULs, where a plain C string would end at
  // "evdev".
  const struct {
    std::string_view property, keyboard;
  } cases[] = {
      {"evdev\0pc105\0de\0\0\0"sv, "de"},
      {"evdev\0pc105\0de,us\0nodeadkeys,\0grp:alt_shift_toggle\0"sv, "de(nodeadkeys)"},
      {"evdev\0pc105\0us\0intl\0"sv, "us(intl)"},
      {"evdev\0pc105\0\0\0\0"sv, ""},
      // The last field without its NUL still counts; missing fields are empty.
      {"evdev\0pc105\0fr"sv, "fr"},
      {"evdev\0pc105"sv, ""},
      {""sv, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property));
    EXPECT_EQ(x_keyboard_from_rules_names(c.property), c.keyboard);
  }
}

}  // namespace
}  // namespace qv
