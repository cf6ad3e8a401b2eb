/*
 * Checks the texts of help_text and version_text. The help is built once for a sample data
 * directory and searched for the names, value names and defaults that the option table and
 * kInstallDefaults hold, so these checks follow changes there; the version text is compared whole.
 */
#include "main/command_line/help.h"
#include "install/install_defaults.h"
#include "main/command_line/option_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(HelpText, NamesEveryOptionWithItsDefaultAndHidesThePassword) {
  const std::string text = qv::help_text("/opt/qv-data");
  for (const qv::OptionSpec& o : qv::option_table()) {
    // The space matters where one name begins another: --packages-file alone would satisfy a
    // search for --packages, but not one for --packages and a space.
    EXPECT_THAT(text, HasSubstr(std::string(o.name) + (o.takes_value() ? " " : "")));
    if (o.takes_value()) {
      EXPECT_THAT(text, HasSubstr(std::string(o.value_name)));
    }
  }
  for (const char* part :
       {"--unattended", "--dry-run", "--help", "--version", "(default: /opt/qv-data/packages.yaml)",
        "(default: /opt/qv-data/templates)", "(default: (built in)", "/var/log/installer.log",
        "Exit status: 0", "--disk=/dev/sdb"}) {
    EXPECT_THAT(text, HasSubstr(part));
  }
  const qv::InstallDefaults& d = qv::kInstallDefaults;
  for (std::string_view value : {d.username, d.hostname, d.timezone, d.locale, d.keymap})
    EXPECT_THAT(text, HasSubstr("(default: " + std::string(value) + ")"));
  EXPECT_THAT(text, Not(HasSubstr(QV_DEFAULT_PASSWORD_SETTING)));
}

TEST(VersionText, IsTheProgramNameAndTheProjectVersion) {
  EXPECT_EQ(qv::version_text(), std::string("quenvora-installer ") + QV_PROJECT_VERSION + "\n");
}

}  // namespace
