/*
 * Checks which display variables get a default and which are left alone. The first tests hand
 * apply_display_defaults an in-memory environment that records each write, then compare the final
 * values and, in two of them, the order of the writes. The last one calls the overload without
 * arguments and looks at the process's real environment.
 */
#include "main/display/env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace {

class MapEnvironment : public Environment {
 public:
  // Unset gives nullopt and set-but-empty gives an empty string; the defaults depend on that
  // difference.
  std::optional<std::string> get(const std::string& name) const override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& name, const std::string& value) override {
    vars[name] = value;
    set_order.push_back(name);
  }
  std::map<std::string, std::string> vars;
  // Holds only writes made through set(); tests fill vars directly, so their own values do not
  // show up here.
  std::vector<std::string> set_order;
};

const std::vector<std::string> kAllInOrder = {
    "LANG",         "XKB_CONFIG_ROOT", "QT_ENABLE_HIGHDPI_SCALING", "XCURSOR_THEME", "XCURSOR_PATH",
    "XCURSOR_SIZE", "LD_LIBRARY_PATH"};

TEST(DisplayDefaults, EmptyEnvironmentGetsEveryDefaultInOrder) {
  MapEnvironment env;
  apply_display_defaults(env);
  EXPECT_EQ(env.set_order, kAllInOrder);
  EXPECT_EQ(env.vars, (std::map<std::string, std::string>{
                          {"LANG", "C"},
                          {"XKB_CONFIG_ROOT", "/usr/share/X11/xkb"},
                          {"QT_ENABLE_HIGHDPI_SCALING", "0"},
                          {"XCURSOR_THEME", "Adwaita"},
                          {"XCURSOR_PATH", "/usr/share/icons"},
                          {"XCURSOR_SIZE", "24"},
                          {"LD_LIBRARY_PATH", "/usr/lib/x86_64-linux-gnu:/usr/lib"},
                      }));
}

TEST(DisplayDefaults, UsersOwnValuesStayEvenWhenEmpty) {
  MapEnvironment env;
  env.vars = {{"LANG", "de_DE.UTF-8"}, {"QT_ENABLE_HIGHDPI_SCALING", "1"}, {"XCURSOR_SIZE", ""}};
  apply_display_defaults(env);
  EXPECT_EQ(env.vars["LANG"], "de_DE.UTF-8");
  EXPECT_EQ(env.vars["QT_ENABLE_HIGHDPI_SCALING"], "1");
  EXPECT_EQ(env.vars["XCURSOR_SIZE"], "");
  // The three preset names are absent, so they were not even rewritten with their old values.
  EXPECT_THAT(env.set_order, ::testing::ElementsAre("XKB_CONFIG_ROOT", "XCURSOR_THEME",
                                                    "XCURSOR_PATH", "LD_LIBRARY_PATH"));
}

TEST(DisplayDefaults, ValueThatIsNotUtf8IsReplaced) {
  MapEnvironment env;
  // The byte e9 opens a three-byte UTF-8 sequence that never continues, so LANG is invalid; c3 a9
  // is a complete two-byte character, so the theme stays.
  env.vars = {{"LANG", "caf\xe9"}, {"XCURSOR_THEME", "Bre\xc3\xa9ze"}};
  apply_display_defaults(env);
  EXPECT_EQ(env.vars["LANG"], "C");
  EXPECT_EQ(env.vars["XCURSOR_THEME"], "Bre\xc3\xa9ze");
}

// One variable is removed and one preset, so the result does not depend on the environment the
// tests start in.
TEST(DisplayDefaults, ProcessEnvironmentIsWritten) {
  ::unsetenv("XCURSOR_PATH");
  ::setenv("XCURSOR_THEME", "Custom", 1);
  apply_display_defaults();
  EXPECT_STREQ(std::getenv("XCURSOR_PATH"), "/usr/share/icons");
  EXPECT_STREQ(std::getenv("XCURSOR_THEME"), "Custom");
}

}  // namespace
}  // namespace qv
