/*
 * Checks validate_username alone: a good name gives a value, a bad one an error that shows the
 * name through escape_controls, so a line feed in it stays visible on one line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "install/username.h"
#include "sys/text.h"

namespace qv::testing {
namespace {

TEST(Username, AcceptsTheNamesUseraddAcceptsByDefault) {
  for (const std::string& name :
       std::vector<std::string>{"alice", "_svc", "a", "a-b_c9", "host$", std::string(32, 'x'),
                                std::string(31, 'x') + "$"}) {
    EXPECT_TRUE(validate_username(name).has_value()) << name;
  }
}

TEST(Username, RefusesNamesThatWouldMisplaceTheHomeOrBreakTheAccountFiles) {
  // The last name has 33 characters, one more than the longest accepted above.
  for (const std::string& name : std::vector<std::string>{
           "", ".", "..", "a/b", "../root", "a:b", "a\nb", "a b", "Alice", "1abc", "-abc", "$",
           "a$b", "a$$", "\xc3\xa9t\xc3\xa9", std::string(33, 'x')}) {
    auto result = validate_username(name);
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_EQ(result.error(), "Invalid user name: " + escape_controls(name));
  }
}

}  // namespace
}  // namespace qv::testing
