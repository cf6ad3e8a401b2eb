// How a scalar's kind is read: the YAML 1.2 core schema for plain scalars, a text when quoted or
// tagged as one.
#include <gtest/gtest.h>

#include <string>

#include "packages/yaml_events.h"

namespace qv::yaml {
namespace {

// Hands `resolve_scalar` a text, whether it was written plain, and its tag, and checks the kind it
// returns, with near misses beside valid forms.
TEST(ResolveScalar, PlainScalarsByTheCoreSchema) {
  using K = ScalarKind;
  // Several rows sit one character from a number: "0o8" has a digit outside octal, "0o" has no
  // digits, and "1e" lacks its exponent. A sign is accepted before decimal digits and ".inf", but
  // not before "0x" or ".nan".
  const struct {
    const char* value;
    K kind;
  } cases[] = {
      {"", K::kNull},        {"~", K::kNull},        {"NULL", K::kNull},   {"nul", K::kString},
      {"True", K::kBoolean}, {"yes", K::kString},    {"0", K::kInteger},   {"-12", K::kInteger},
      {"+7", K::kInteger},   {"0o17", K::kInteger},  {"0o", K::kString},   {"0o8", K::kString},
      {"0x1F", K::kInteger}, {"0xg", K::kString},    {"-0x1", K::kString}, {"1.", K::kFloat},
      {".5", K::kFloat},     {"-2.5e+3", K::kFloat}, {"1e9", K::kFloat},   {"1e", K::kString},
      {".", K::kString},     {"-.inf", K::kFloat},   {".Inf", K::kFloat},  {".NaN", K::kFloat},
      {"-.nan", K::kString}, {"1.2.3", K::kString},  {"12ab", K::kString}, {"firefox", K::kString},
      {"+", K::kString},     {"e5", K::kString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(resolve_scalar(c.value, true, ""), c.kind);
  }
}

TEST(ResolveScalar, QuotedTaggedAndOverlongScalarsAreTexts) {
  EXPECT_EQ(resolve_scalar("12", false, ""), ScalarKind::kString);
  EXPECT_EQ(resolve_scalar("12", true, "!"), ScalarKind::kString);
  EXPECT_EQ(resolve_scalar("true", true, "tag:yaml.org,2002:str"), ScalarKind::kString);
  // Length decides before content does: 64 digits are still an integer, and one more turns the
  // same text into a string.
  EXPECT_EQ(resolve_scalar(std::string(64, '9'), true, ""), ScalarKind::kInteger);
  EXPECT_EQ(resolve_scalar(std::string(65, '9'), true, ""), ScalarKind::kString);
}

}  // namespace
}  // namespace qv::yaml
