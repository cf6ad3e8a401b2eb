#include "main/unattended/options.h"
#include "main/unattended/unattended.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using ::testing::ElementsAre;

TEST(OptionValue, SearchesTheWholeListForEachOption) {
  struct Case {
    Args args;
    std::string option;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"qi", "--disk", "/dev/sdb"}, "--disk", "/dev/sdb"},
      {{"qi", "--disk"}, "--disk", std::nullopt},  // last argument: no value
      {{"qi"}, "--disk", std::nullopt},
      {{"qi", "--username", "a", "--username", "b"}, "--username", "a"},  // first occurrence wins
      {{"qi", "--password", ""}, "--password", ""},                       // empty is a value
      {{"qi", "--hostname", "--disk", "/dev/x"}, "--hostname", "--disk"},
      {{"qi", "--hostname", "--disk", "/dev/x"}, "--disk", "/dev/x"},
      {{"--disk", "/dev/y"}, "--disk", "/dev/y"},  // the program name position takes part
      {{"qi", "--Disk", "/dev/z"}, "--disk", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option + " in " + ::testing::PrintToString(c.args));
    EXPECT_EQ(qv::option_value(c.args, c.option), c.expected);
  }
}

TEST(ModeChoice, OnlyTheExactWordSelectsUnattended) {
  EXPECT_TRUE(qv::wants_unattended({"qi", "--disk", "/dev/sda", "--unattended"}));
  EXPECT_TRUE(qv::wants_unattended({"--unattended"}));
  EXPECT_FALSE(qv::wants_unattended({"qi", "--Unattended"}));
  EXPECT_FALSE(qv::wants_unattended({"qi", "--unattended=yes"}));
}

TEST(ReadOptions, DefaultsWhenAbsent) {
  auto o = qv::read_options({"qi", "--unattended"}, "defaultpw", "/usr/share/brevandor");
  EXPECT_EQ(o.packages_file, "/usr/share/brevandor/packages.yaml");
  EXPECT_EQ(o.templates_dir, "/usr/share/brevandor/templates");
  EXPECT_EQ(o.disk, std::nullopt);
  EXPECT_EQ(o.packages, std::nullopt);
  EXPECT_EQ(o.username, "user");
  EXPECT_EQ(o.password, "defaultpw");
  EXPECT_EQ(o.hostname, "quenvora");
  EXPECT_EQ(o.timezone, "UTC");
  EXPECT_EQ(o.locale, "en_US.UTF-8");
  EXPECT_EQ(o.keyboard, "us");
}

// A packager's data directory reaches both data options, and the program's own default is the
// directory that `cmake --install` fills.
TEST(ReadOptions, DataFilesComeFromTheDataDirectory) {
  auto o = qv::read_options({"qi", "--unattended"}, "pw", "/opt/quenvora/share");
  EXPECT_EQ(o.packages_file, "/opt/quenvora/share/packages.yaml");
  EXPECT_EQ(o.templates_dir, "/opt/quenvora/share/templates");
  EXPECT_EQ(qv::production_unattended_env().data_dir, QV_DATA_DIR_SETTING);
  auto given = qv::read_options({"qi", "--packages-file", "/p.yaml", "--templates-dir", "/t"}, "pw",
                                "/opt/quenvora/share");
  EXPECT_EQ(given.packages_file, "/p.yaml");
  EXPECT_EQ(given.templates_dir, "/t");
}

TEST(ReadOptions, EmptyPasswordIsNotTheDefault) {
  EXPECT_EQ(
      qv::read_options({"qi", "--password", ""}, "defaultpw", "/usr/share/brevandor").password, "");
}

TEST(SplitPackageList, TrimsAndKeepsEmptyPieces) {
  EXPECT_THAT(qv::split_package_list("a, b,,c"), ElementsAre("a", "b", "", "c"));
  EXPECT_THAT(qv::split_package_list(""), ElementsAre(""));
  EXPECT_THAT(qv::split_package_list(" x ,"), ElementsAre("x", ""));
}

}  // namespace
