/*
 * Checks the two stages that turn the program's arguments into UnattendedOptions:
 * parse_command_line sorts the words into flags and values, and read_options fills in the defaults
 * from a password and a data directory passed to it. Both return either a value or an error text.
 * Most tests go through options_of, which reports an error as a test failure; those that expect an
 * error or look at the parsed line call the stages themselves. Splitting a package list is tested
 * on its own at the end.
 */
#include "main/unattended/options.h"
#include "install/install_defaults.h"
#include "main/command_line/option_table.h"
#include "main/unattended/unattended.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using ::testing::ElementsAre;

TEST(ParseCommandLine, FlagsAnywhere) {
  // The first word is the program's name and is no option. Here --disk takes the word after it as
  // its value, while --dry-run stands alone and leaves the next word to be read as an option.
  auto line = qv::parse_command_line({"qi", "--dry-run", "--disk", "/dev/sda", "--unattended"});
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->dry_run);
  EXPECT_FALSE(line->help);
  EXPECT_TRUE(qv::read_options(*line, "pw", "/d")->dry_run);
  EXPECT_EQ(qv::option_value(*line, "--disk"), "/dev/sda");
  EXPECT_EQ(qv::option_value(*line, "--hostname"), std::nullopt);
  EXPECT_FALSE(qv::read_options(*qv::parse_command_line({"qi"}), "pw", "/d")->dry_run);
}

// The options of a command line known to read cleanly.
qv::UnattendedOptions options_of(const Args& args, const std::string& default_password,
                                 const std::string& data_dir) {
  // The error text is streamed only when the check fails, which matters because error() may not be
  // called on a result that holds a value. After a failure value_or goes on with an empty object,
  // so the test is marked as failed instead of reading a value that is not there.
  auto line = qv::parse_command_line(args);
  EXPECT_TRUE(line.has_value()) << line.error();
  auto options = qv::read_options(line.value_or(qv::CommandLine{}), default_password, data_dir);
  EXPECT_TRUE(options.has_value()) << options.error();
  return options.value_or(qv::UnattendedOptions{});
}

TEST(ReadOptions, DefaultsWhenAbsent) {
  auto o = options_of({"qi", "--unattended"}, "defaultpw", "/usr/share/brevandor");
  EXPECT_EQ(o.packages_file, "/usr/share/brevandor/packages.yaml");
  EXPECT_EQ(o.answers.templates_dir, "/usr/share/brevandor/templates");
  EXPECT_EQ(o.disk, std::nullopt);
  EXPECT_EQ(o.packages, std::nullopt);
  EXPECT_EQ(o.answers.username, qv::kInstallDefaults.username);
  EXPECT_EQ(o.answers.password, "defaultpw");
  EXPECT_EQ(o.answers.hostname, qv::kInstallDefaults.hostname);
  EXPECT_EQ(o.answers.timezone, qv::kInstallDefaults.timezone);
  EXPECT_EQ(o.answers.locale, qv::kInstallDefaults.locale);
  EXPECT_EQ(o.answers.keymap, qv::kInstallDefaults.keymap);
}

// A packager's data directory reaches both data options, and the program's own default is the
// directory that `cmake --install` fills.
TEST(ReadOptions, DataFilesComeFromTheDataDirectory) {
  auto o = options_of({"qi", "--unattended"}, "pw", "/opt/quenvora/share");
  EXPECT_EQ(o.packages_file, "/opt/quenvora/share/packages.yaml");
  EXPECT_EQ(o.answers.templates_dir, "/opt/quenvora/share/templates");
  // The setting is a macro fixed when the program is built, so this compares the build's choice
  // with what the real environment hands to read_options.
  EXPECT_EQ(qv::production_unattended_env().data_dir, QV_DATA_DIR_SETTING);
  auto given = options_of({"qi", "--packages-file", "/p.yaml", "--templates-dir", "/t"}, "pw",
                          "/opt/quenvora/share");
  EXPECT_EQ(given.packages_file, "/p.yaml");
  EXPECT_EQ(given.answers.templates_dir, "/t");
}

// An option whose row names a field of the answers lands in that field, given or defaulted, and
// a row the dry run tells is one with a field.
TEST(ReadOptions, EveryPlainAnswerLandsInItsField) {
  // Going through the table itself means that a new row is covered without a change here.
  // spec.answer is a pointer to a member of the answers, null for a row that is stored some other
  // way.
  for (const qv::OptionSpec& spec : qv::option_table()) {
    if (spec.answer == nullptr) {
      EXPECT_TRUE(spec.plan_label.empty()) << spec.name;
      continue;
    }
    SCOPED_TRACE(std::string(spec.name));
    // For --hostname this gives "given--hostname". Such a text differs from row to row, so a value
    // that lands in a neighbour's field is noticed; it also requires read_options to take these
    // values without judging them.
    const std::string given = "given" + std::string(spec.name);
    auto o = options_of({"qi", std::string(spec.name), given}, "pw", "/d");
    EXPECT_EQ(o.answers.*spec.answer, given);
    auto defaulted = options_of({"qi"}, "pw", "/d");
    // The directory must be the one passed to options_of, or a default built from it would differ.
    EXPECT_EQ(defaulted.answers.*spec.answer, qv::default_value(spec.name, "/d"));
  }
}

TEST(ReadOptions, EmptyPasswordIsNotTheDefault) {
  EXPECT_EQ(
      options_of({"qi", "--password", ""}, "defaultpw", "/usr/share/brevandor").answers.password,
      "");
}

// Where the password comes from: the default only when neither option is given, and the file's path
// kept for the run to read.
TEST(ReadOptions, PasswordSource) {
  using qv::PasswordSource;
  struct Case {
    Args args;
    PasswordSource source;
    std::string password;
    std::string file;
  };
  // The equals sign with nothing after it still counts as a given password, so the built-in one
  // does not step in. With a file, read_options stores just the path and leaves the password
  // empty.
  const Case cases[] = {
      {{"qi"}, PasswordSource::BuiltIn, "defaultpw", ""},
      {{"qi", "--password", "typed"}, PasswordSource::Option, "typed", ""},
      {{"qi", "--password="}, PasswordSource::Option, "", ""},
      {{"qi", "--password-file", "/root/pw"}, PasswordSource::File, "", "/root/pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto o = options_of(c.args, "defaultpw", "/d");
    EXPECT_EQ(o.answers.password_source, c.source);
    EXPECT_EQ(o.answers.password, c.password);
    EXPECT_EQ(o.password_file, c.file);
  }
  // The two options contradict each other, and read_options refuses them together instead of
  // letting the later one win.
  auto both = qv::read_options(
      *qv::parse_command_line({"qi", "--password-file", "/root/pw", "--password", "x"}), "pw",
      "/d");
  ASSERT_FALSE(both.has_value());
  EXPECT_EQ(both.error(), "Give only one of --password, --password-file and --password-hash");
}

TEST(SplitPackageList, TrimsAndKeepsEmptyPieces) {
  // Each comma separates two pieces, so three commas give four pieces and a comma at the end gives
  // an empty last one. Keeping the empty pieces lets a caller notice a stray comma.
  EXPECT_THAT(qv::split_package_list("a, b,,c"), ElementsAre("a", "b", "", "c"));
  EXPECT_THAT(qv::split_package_list(""), ElementsAre(""));
  EXPECT_THAT(qv::split_package_list(" x ,"), ElementsAre("x", ""));
}

}  // namespace
