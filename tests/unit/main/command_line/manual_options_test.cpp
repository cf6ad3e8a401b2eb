/*
 * Checks fill_manual_options, which replaces the @option and @default marks in a manual page's
 * source with roff text taken from the option table, or returns an error naming what disagrees.
 * The pages are generated: correct_entries reads the table, page_of writes the entries out as
 * source, and the second test spoils the entries before writing them. The line numbers in the
 * expected errors therefore depend on how many lines page_of gives each entry.
 */
#include "main/command_line/manual_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "install/install_defaults.h"
#include "main/command_line/option_table.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Entry {
  std::string name;
  bool with_default;
};

// The entries a correct page has: every option but the mode switch, in the table's order, each
// with @default when it has a default value.
std::vector<Entry> correct_entries() {
  std::vector<Entry> entries;
  for (const qv::OptionSpec& o : qv::option_table())
    if (o.group != qv::OptionGroup::Mode)
      entries.push_back({std::string(o.name), o.default_kind != qv::DefaultKind::None});
  return entries;
}

// The number of the last line of a correct page's option entries.
int last_entry_line() {
  int line = 1;
  for (const Entry& e : correct_entries()) line += e.with_default ? 3 : 2;
  return line;
}

std::string page_of(const std::vector<Entry>& entries) {
  std::string page = ".SH OPTIONS\n";
  for (const Entry& e : entries) {
    page += ".\\\" @option " + e.name + "\nWhat it does.\n";
    if (e.with_default) page += ".\\\" @default\n";
  }
  return page + ".SH FILES\n";
}

TEST(ManualOptions, HeadingsAndDefaultsComeFromTheTable) {
  auto page = qv::fill_manual_options(page_of(correct_entries()), "/opt/qv-data");
  ASSERT_TRUE(page.has_value()) << page.error();
  for (const char* part : {
           ".SH OPTIONS\n.TP\n.BI \\-\\-disk \" device\"\nWhat it does.\n.TP\n",
           ".TP\n.BI \\-\\-packages\\-file \" path\"\nWhat it does.\nDefault:\n"
           ".IR /opt/qv\\-data/packages.yaml .\n",
           "Default:\n.IR /opt/qv\\-data/templates .\n",
           ".TP\n.B \\-\\-dry\\-run\n",
           ".TP\n.BR \\-h \", \" \\-\\-help\n",
           ".TP\n.B \\-\\-version\nWhat it does.\n.SH FILES\n",
       }) {
    EXPECT_THAT(*page, HasSubstr(part));
  }
  const qv::InstallDefaults& d = qv::kInstallDefaults;
  EXPECT_THAT(*page, HasSubstr(".BI \\-\\-username \" name\"\nWhat it does.\nDefault:\n.BR " +
                               std::string(d.username) + " .\n"));
  EXPECT_THAT(*page, HasSubstr("Default:\n.BR en_US.UTF\\-8 .\n"));
  EXPECT_THAT(*page, Not(HasSubstr("@option")));
  EXPECT_THAT(*page, Not(HasSubstr("--unattended")));

  // A space would split the path into two macro arguments, so it must come out quoted; the path
  // used above has none and stays bare.
  auto spaced = qv::fill_manual_options(page_of(correct_entries()), "/opt/my data");
  ASSERT_TRUE(spaced.has_value()) << spaced.error();
  EXPECT_THAT(*spaced, HasSubstr("Default:\n.IR \"/opt/my data/templates\" .\n"));
}

// A page that disagrees with the table fails the build, naming what is wrong.
TEST(ManualOptions, APageThatDisagreesWithTheTableIsRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<Entry>&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"an option left out", [](auto& e) { e.erase(e.begin() + 2); },
       "line 6: @option --templates-dir where the option table has --packages-file"},
      {"the last option left out", [](auto& e) { e.pop_back(); },
       "the option list lacks --version"},
      {"two options swapped", [](auto& e) { std::swap(e[0], e[1]); },
       "line 2: @option --packages where the option table has --disk"},
      {"a misspelt option", [](auto& e) { e[0].name = "--disc"; },
       "line 2: @option --disc where the option table has --disk"},
      {"an option too many",
       [](auto& e) {
         e.push_back({"--unattended", false});
       },
       "line " + std::to_string(last_entry_line() + 1) +
           ": @option --unattended where the option table has no more options"},
      {"a default the option has not", [](auto& e) { e[0].with_default = true; },
       "line 4: @default with no default value to state"},
      {"a default left out", [](auto& e) { e[4].with_default = false; },
       "line 14: --username has no @default line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils a fresh list, so the indices one change uses are not shifted by another.
    std::vector<Entry> entries = correct_entries();
    c.change(entries);
    auto page = qv::fill_manual_options(page_of(entries), "/d");
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error(), c.error);
  }
  EXPECT_EQ(qv::fill_manual_options(".\\\" @default\n", "/d").error(),
            "line 1: @default with no default value to state");
  // The .SH FILES heading comes right after the last entry, so the mark appended behind it is two
  // lines past that entry.
  EXPECT_EQ(qv::fill_manual_options(page_of(correct_entries()) + ".\\\" @default\n", "/d").error(),
            "line " + std::to_string(last_entry_line() + 2) +
                ": @default with no default value to state");
}

}  // namespace
