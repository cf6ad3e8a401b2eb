/*
 * Checks how parse_command_line turns an argument vector into option values or a single error
 * text. The first test runs a fixed table of command lines and compares the whole result; the
 * second walks option_table() itself, so an option added there is covered without a new case. Both
 * put the arguments or the option name in a SCOPED_TRACE, because a failure inside the loop would
 * otherwise not tell which one it was.
 */
#include "main/command_line/command_line.h"
#include "main/command_line/option_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <variant>

namespace {

using Args = std::vector<std::string>;

// What each command line gives: the options' values, or the one error that refuses it.
TEST(ParseCommandLine, ValuesOrTheRefusal) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Args args;
    std::variant<Values, std::string> expected;  // the values given, or the error text
  };
  // In these cases a separate word is refused as a value when it is itself an option of the table,
  // alone or with a value attached: --password --not-ours gives the value --not-ours, while
  // --hostname --disk=/dev/x leaves --hostname without one. After an equals sign this check does
  // not apply, so --password=--help gives a value.
  const Case cases[] = {
      {{"qi", "--unattended", "--disk", "/dev/sdb"}, Values{{"--disk", "/dev/sdb"}}},
      {{"qi", "--unattended", "--disk=/dev/sdb"}, Values{{"--disk", "/dev/sdb"}}},
      {{"qi", "--username", "a", "--username=a"}, Values{{"--username", "a"}}},  // same: once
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
      {{"qi", "--disk", "/dev/sdb", "--disk", "/dev/sda"},
       "Option --disk given twice with different values: /dev/sdb and /dev/sda"},
      {{"qi", "--username", "a", "--username=b"},
       "Option --username given twice with different values: a and b"},
      {{"qi", "--hostname", "a", "--hostname", ""},
       "Option --hostname given twice with different values: a and "},
      {{"qi", "--password", "secret1", "--password", "secret2"},
       "Option --password given twice with different values"},  // never shown
      {{"qi", "--unattended=yes"}, "Option --unattended takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto line = qv::parse_command_line(c.args);
    // The alternative the case holds decides which outcome is demanded. The ASSERT lines return
    // from the whole test, so error() or values is not read from the wrong outcome, but the cases
    // after a failed one are not run either.
    if (const auto* error = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(line.has_value());
      EXPECT_EQ(line.error(), *error);
    } else {
      ASSERT_TRUE(line.has_value()) << line.error();
      // Compares the pairs in order and number, so an option repeated with an equal value must
      // leave one entry, not two.
      EXPECT_EQ(line->values, std::get<Values>(c.expected));
    }
  }
}

// Every option of the table is read: a value option takes its value, the others none.
TEST(ParseCommandLine, ReadsEveryOptionOfTheTable) {
  for (const qv::OptionSpec& o : qv::option_table()) {
    SCOPED_TRACE(o.name);
    const std::string name(o.name);
    // The same three words serve both kinds of option: a value option takes v, while after an
    // option without a value v is left over and must be refused.
    auto line = qv::parse_command_line({"qi", name, "v"});
    if (o.takes_value()) {
      ASSERT_TRUE(line.has_value()) << line.error();
      EXPECT_EQ(qv::option_value(*line, name), "v");
    } else {
      EXPECT_EQ(line.error(), "Unexpected argument: v");
      EXPECT_EQ(qv::parse_command_line({"qi", name + "=v"}).error(),
                "Option " + name + " takes no value");
    }
  }
}

}  // namespace
