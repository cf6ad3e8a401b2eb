/*
 * Checks which mode choose_mode picks from the arguments and which words wants_unattended accepts
 * as the switch. Without --unattended, the cases let an exact help or version word count even
 * among words the option table does not have. With it, the rest of the line must parse before help
 * or version is answered.
 */
#include "main/command_line/run_mode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(ModeChoice, HelpAndVersionOnlyFromACommandLineThatReads) {
  struct Case {
    Args args;
    qv::RunMode expected;
  };
  using qv::RunMode;
  // Help wins over version when both are given. --hostname --help gives Help without --unattended,
  // but --unattended --password --help stays Unattended, since there --password lacks its value.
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
  // Here the first word counts too, whereas choose_mode passes over it: a lone --help gives the
  // wizard.
  EXPECT_TRUE(qv::wants_unattended({"--unattended"}));
  EXPECT_FALSE(qv::wants_unattended({"qi", "--Unattended"}));
  EXPECT_FALSE(qv::wants_unattended({"qi", "--unattended=yes"}));
}

}  // namespace
