#include "main/unattended/options.h"
#include "main/unattended/unattended.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <variant>

namespace {

using Args = std::vector<std::string>;
using ::testing::ElementsAre;

// What each command line gives: the options' values, or the one error that refuses it.
TEST(ParseCommandLine, ValuesOrTheRefusal) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Args args;
    std::variant<Values, std::string> expected;  // the values given, or the error text
  };
  const Case cases[] = {
      {{"qi", "--unattended", "--disk", "/dev/sdb"}, Values{{"--disk", "/dev/sdb"}}},
      {{"qi", "--unattended", "--disk=/dev/sdb"}, Values{{"--disk", "/dev/sdb"}}},
      {{"qi", "--username", "a", "--username=b"}, Values{{"--username", "a"}}},  // first wins
      {{"qi", "--password", ""}, Values{{"--password", ""}}},                    // empty is a value
      {{"qi", "--password="}, Values{{"--password", ""}}},
      {{"qi", "--password=--help"}, Values{{"--password", "--help"}}},  // attached: taken as is
      {{"qi", "--password", "--not-ours", "--locale", "a=b"},
       Values{{"--password", "--not-ours"}, {"--locale", "a=b"}}},
      {{"qi", "--packages", "-x,y"}, Values{{"--packages", "-x,y"}}},
      {{"--disk", "--unattended"}, Values{}},  // the program name is no argument
      // Refusals.
      {{"qi", "--unattended", "--dryrun"}, "Unknown option: --dryrun"},
      {{"qi", "--hostnmae", "box"}, "Unknown option: --hostnmae"},
      {{"qi", "--Disk", "/dev/sdb"}, "Unknown option: --Disk"},
      {{"qi", "-x"}, "Unknown option: -x"},
      {{"qi", "--"}, "Unknown option: --"},
      {{"qi", "--bad\nname"}, "Unknown option: --bad\\nname"},
      {{"qi", "--unattended", "/dev/sdb"}, "Unexpected argument: /dev/sdb"},
      {{"qi", "--disk", "/dev/sda", "/dev/sdb"}, "Unexpected argument: /dev/sdb"},
      {{"qi", "--unattended", "--disk"}, "Missing value for --disk"},  // no auto-selection
      {{"qi", "--keyboard", "--dry-run"}, "Missing value for --keyboard"},
      {{"qi", "--password", "--dry-run"}, "Missing value for --password"},
      {{"qi", "--hostname", "--disk", "/dev/x"}, "Missing value for --hostname"},
      {{"qi", "--hostname", "--disk=/dev/x"}, "Missing value for --hostname"},
      {{"qi", "--password", "-h"}, "Missing value for --password"},
      {{"qi", "--timezone", "--unattended"}, "Missing value for --timezone"},
      {{"qi", "--locale=x", "--disk"}, "Missing value for --disk"},
      {{"qi", "--dry-run=yes"}, "Option --dry-run takes no value"},
      {{"qi", "--unattended=yes"}, "Option --unattended takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto line = qv::parse_command_line(c.args);
    if (const auto* error = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(line.has_value());
      EXPECT_EQ(line.error(), *error);
    } else {
      ASSERT_TRUE(line.has_value()) << line.error();
      EXPECT_EQ(line->values, std::get<Values>(c.expected));
    }
  }
}

TEST(ParseCommandLine, FlagsAnywhere) {
  auto line = qv::parse_command_line({"qi", "--dry-run", "--disk", "/dev/sda", "--unattended"});
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->dry_run);
  EXPECT_FALSE(line->help);
  EXPECT_TRUE(qv::read_options(*line, "pw", "/d").dry_run);
  EXPECT_EQ(qv::option_value(*line, "--disk"), "/dev/sda");
  EXPECT_EQ(qv::option_value(*line, "--hostname"), std::nullopt);
  EXPECT_FALSE(qv::read_options(*qv::parse_command_line({"qi"}), "pw", "/d").dry_run);
}

TEST(ModeChoice, HelpAndVersionOnlyFromACommandLineThatReads) {
  struct Case {
    Args args;
    qv::RunMode expected;
  };
  using qv::RunMode;
  const Case cases[] = {
      {{"qi"}, RunMode::Wizard},
      {{"qi", "--help"}, RunMode::Help},
      {{"qi", "-h"}, RunMode::Help},
      {{"qi", "--version"}, RunMode::Version},
      {{"qi", "--version", "--help"}, RunMode::Help},
      // The wizard leaves the toolkit's own arguments alone.
      {{"qi", "-platform", "offscreen", "--anything"}, RunMode::Wizard},
      {{"qi", "-display", ":1", "--help"}, RunMode::Help},
      {{"--help"}, RunMode::Wizard},  // the program name is not an argument of its own
      {{"qi", "--help=yes"}, RunMode::Wizard},
      {{"qi", "--Help"}, RunMode::Wizard},
      {{"qi", "--hostname", "--help"}, RunMode::Help},
      {{"qi", "--unattended"}, RunMode::Unattended},
      {{"qi", "--unattended", "--disk", "/dev/sda", "--help"}, RunMode::Help},
      {{"qi", "--disk=/dev/sda", "--unattended", "--version"}, RunMode::Version},
      // The run refuses these with their error instead of answering with the help.
      {{"qi", "--unattended", "--password", "--help"}, RunMode::Unattended},
      {{"qi", "--unattended", "--helpp"}, RunMode::Unattended},
      {{"qi", "--unattended", "--bogus", "--help"}, RunMode::Unattended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(qv::choose_mode(c.args), c.expected);
  }
}

TEST(ModeChoice, OnlyTheExactWordSelectsUnattended) {
  EXPECT_TRUE(qv::wants_unattended({"qi", "--disk", "/dev/sda", "--unattended"}));
  EXPECT_TRUE(qv::wants_unattended({"--unattended"}));
  EXPECT_FALSE(qv::wants_unattended({"qi", "--Unattended"}));
  EXPECT_FALSE(qv::wants_unattended({"qi", "--unattended=yes"}));
}

// The options of a command line known to read cleanly.
qv::UnattendedOptions options_of(const Args& args, const std::string& default_password,
                                 const std::string& data_dir) {
  auto line = qv::parse_command_line(args);
  EXPECT_TRUE(line.has_value()) << line.error();
  return qv::read_options(line.value_or(qv::CommandLine{}), default_password, data_dir);
}

TEST(ReadOptions, DefaultsWhenAbsent) {
  auto o = options_of({"qi", "--unattended"}, "defaultpw", "/usr/share/brevandor");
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
  auto o = options_of({"qi", "--unattended"}, "pw", "/opt/quenvora/share");
  EXPECT_EQ(o.packages_file, "/opt/quenvora/share/packages.yaml");
  EXPECT_EQ(o.templates_dir, "/opt/quenvora/share/templates");
  EXPECT_EQ(qv::production_unattended_env().data_dir, QV_DATA_DIR_SETTING);
  auto given = options_of({"qi", "--packages-file", "/p.yaml", "--templates-dir", "/t"}, "pw",
                          "/opt/quenvora/share");
  EXPECT_EQ(given.packages_file, "/p.yaml");
  EXPECT_EQ(given.templates_dir, "/t");
}

TEST(ReadOptions, EmptyPasswordIsNotTheDefault) {
  EXPECT_EQ(options_of({"qi", "--password", ""}, "defaultpw", "/usr/share/brevandor").password, "");
}

TEST(SplitPackageList, TrimsAndKeepsEmptyPieces) {
  EXPECT_THAT(qv::split_package_list("a, b,,c"), ElementsAre("a", "b", "", "c"));
  EXPECT_THAT(qv::split_package_list(""), ElementsAre(""));
  EXPECT_THAT(qv::split_package_list(" x ,"), ElementsAre("x", ""));
}

}  // namespace
