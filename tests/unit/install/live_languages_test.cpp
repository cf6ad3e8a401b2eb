// The live system's locales and console keymaps: what the checks of the locale and keymap compare
// with. The archive is read from one that glibc's own localedef wrote.
#include "install/live_languages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "install/checks/value_checks.h"
#include "support/temp_dir.h"
#include "sys/file_ops.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Compiles locales into root's usr/lib/locale/locale-archive with the machine's localedef, as
// locale-gen does on a live medium. False when this machine has no locale sources.
bool generate_locales(const std::string& root, const std::vector<std::string>& names) {
  if (!std::filesystem::exists("/usr/share/i18n/locales/en_US")) return false;
  std::filesystem::create_directories(root + "/usr/lib/locale");
  for (const std::string& name : names) {
    const std::string lang = name.substr(0, name.find('.'));
    const std::string cmd =
        "localedef -i " + lang + " -f UTF-8 --prefix=" + root + " " + name + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
  }
  return true;
}

TEST(LiveLanguages, LocalesOfTheArchiveLocaleGenWrites) {
  TempDir live;
  if (!generate_locales(live.path(), {"en_US.UTF-8", "de_CH.UTF-8"}))
    GTEST_SKIP() << "no localedef or locale sources (package locales)";
  // A compiled locale outside the archive, as C.utf8 is.
  live.write("usr/lib/locale/C.utf8/LC_CTYPE", "");
  live.write("usr/lib/locale/not-a-locale/README", "");
  EXPECT_EQ(read_live_languages(live.path()).locales,
            (std::vector<std::string>{"C", "C.utf8", "POSIX", "de_CH.utf8", "en_US.utf8"}));
}

TEST(LiveLanguages, WhatCannotBeReadIsLeftOut) {
  for (const std::string& archive :
       {std::string(), std::string("garbage"),
        std::string("\x09\x01\x02\xde", 4) + std::string(60, '\xff')}) {
    TempDir live;
    live.write("usr/lib/locale/locale-archive", archive);
    EXPECT_EQ(read_live_languages(live.path()).locales, (std::vector<std::string>{"C", "POSIX"}));
  }
  TempDir empty;
  EXPECT_EQ(read_live_languages(empty.path()).keymaps, std::vector<std::string>{"us"});
}

TEST(LiveLanguages, KeymapsWhereverLoadkeysLooks) {
  TempDir live;
  live.write("usr/share/keymaps/i386/qwertz/de-latin1.kmap.gz", "");
  live.write("usr/share/keymaps/i386/azerty/fr.kmap", "");
  live.write("usr/share/keymaps/include/compose.inc", "");
  live.write("usr/share/kbd/keymaps/i386/dvorak/dvorak.map.gz", "");
  live.write("usr/lib/kbd/keymaps/xkb/ch.map.xz", "");
  live.write("usr/share/keymaps/i386/qwerty/.kmap", "");
  EXPECT_EQ(read_live_languages(live.path()).keymaps,
            (std::vector<std::string>{"ch", "de-latin1", "dvorak", "fr", "us"}));
}

TEST(LiveLanguages, CodesetWrittenEitherWay) {
  EXPECT_EQ(normalise_locale_name("en_US.UTF-8"), "en_US.utf8");
  EXPECT_EQ(normalise_locale_name("sr_RS.UTF-8@latin"), "sr_RS.utf8@latin");
  EXPECT_EQ(normalise_locale_name("de_DE@euro"), "de_DE@euro");
  EXPECT_EQ(normalise_locale_name("C"), "C");
}

// The checks both faces make before the disk, against what the live system has.
TEST(LiveLanguages, LocaleAndKeymapMustBeOnTheLiveSystem) {
  const std::vector<std::string> locales = {"C", "POSIX", "de_DE.utf8", "en_US.utf8"};
  const std::vector<std::string> keymaps = {"de", "fr", "us"};
  for (const char* ok : {"en_US.UTF-8", "en_US.utf8", "de_DE.UTF-8", "C", "POSIX"})
    EXPECT_TRUE(validate_locale(ok, locales).has_value()) << ok;
  EXPECT_EQ(validate_locale("xx_YY.FOO", locales).error(),
            "Unknown locale: xx_YY.FOO (the live system has: C, POSIX, de_DE.utf8, en_US.utf8)");
  EXPECT_EQ(validate_locale("-C", locales).error(), "Invalid locale: -C");
  EXPECT_TRUE(validate_keymap("de", keymaps).has_value());
  EXPECT_EQ(validate_keymap("qq", keymaps).error(),
            "Unknown keyboard layout: qq (the live system's console knows: de, fr, us)");
  // A keymap that loadkeys would take for an option is refused before it is looked for.
  for (const char* option : {"-d", "--help", "-"})
    EXPECT_EQ(validate_keymap(option, {option}).error(),
              std::string("Invalid keyboard layout: ") + option);
}

}  // namespace
}  // namespace qv::testing
