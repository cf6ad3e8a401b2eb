// Whatever text the catalogue holds, loading ends in a catalogue or an error text, never a crash.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "packages/catalogue_parser.h"
#include "packages/packages.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

// Feeds the catalogue parser damaged and random input and accepts either outcome, a catalogue or
// an error with the expected prefix. Truncations and mutations start from this valid text, which
// mixes block, flow, quoted and literal styles so that the damage lands in different parts of the
// grammar. The last test goes through load_packages with raw bytes, where read errors are possible
// too. The random generators have fixed seeds, so a failing round can be repeated.
const std::string kCatalogue =
    "# catalogue\n"
    "groups:\n"
    "  - name: base\n"
    "    packages:\n"
    "      - name: runit\n"
    "        description: \"Init and 'supervision'\"\n"
    "        mandatory: true\n"
    "        tags: [init, services]\n"
    "  - name: desktop\n"
    "    packages:\n"
    "      - {name: openbox, description: Window manager, check_path: /usr/bin/openbox}\n"
    "      - name: tint2\n"
    "        description: |\n"
    "          Panel\n"
    "        tags:\n"
    "          - x11\n"
    "        check_path: ~\n";

// A loaded value passes unexamined, since damaged text may still be a valid catalogue. rfind with
// position 0 matches only at the very start, so it returns 0 or npos.
void expect_value_or_parse_error(std::string_view text) {
  auto loaded = parse_packages(text);
  if (!loaded) {
    EXPECT_EQ(loaded.error().rfind("Failed to parse packages YAML: ", 0), 0u) << loaded.error();
  }
}

TEST(CatalogueRobustness, EveryTruncationLoadsOrFails) {
  // Confirms that the undamaged text loads; otherwise the truncations could all fail for one
  // unrelated reason.
  ASSERT_TRUE(parse_packages(kCatalogue).has_value());
  for (size_t n = 0; n < kCatalogue.size(); ++n) {
    SCOPED_TRACE(kCatalogue.substr(0, n));
    // The view is not zero-terminated at n: the rest of the catalogue follows in memory, so the
    // parser must stop by length.
    expect_value_or_parse_error(std::string_view(kCatalogue).substr(0, n));
  }
}

TEST(CatalogueRobustness, RandomTextFromYamlPunctuation) {
  const std::string alphabet = "[]{}:-,?&*!|>'\"#%@` \t\n\r\\aZ0~.";
  std::mt19937 rng(12345);
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (size_t i = rng() % 200; i > 0; --i) text += alphabet[pick(rng)];
    SCOPED_TRACE(text);
    expect_value_or_parse_error(text);
  }
}

TEST(CatalogueRobustness, RandomMutationsOfACatalogue) {
  std::mt19937 rng(777);
  for (int round = 0; round < 2000; ++round) {
    std::string text = kCatalogue;
    for (int edits = 1 + rng() % 4; edits > 0; --edits) {
      // Values stay in 0 to 127, so the text remains valid UTF-8 while control characters and zero
      // bytes can still occur.
      text[rng() % text.size()] = static_cast<char>(rng() % 128);
    }
    SCOPED_TRACE(text);
    expect_value_or_parse_error(text);
  }
}

TEST(CatalogueRobustness, BinaryFilesGiveAnErrorText) {
  testing::TempDir dir;
  std::mt19937 rng(4242);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    // Gives 1 to 4096 bytes over the full range 0 to 255, so invalid UTF-8 is likely.
    for (size_t i = 1 + rng() % 4096; i > 0; --i) bytes += static_cast<char>(rng() & 0xFF);
    std::string path = dir.write("packages.yaml", bytes);
    auto loaded = load_packages(path);
    ASSERT_FALSE(loaded.has_value());
    bool read_error = loaded.error().rfind("Failed to read packages file " + path + ": ", 0) == 0;
    bool parse_error = loaded.error().rfind("Failed to parse packages YAML: ", 0) == 0;
    EXPECT_TRUE(read_error || parse_error) << loaded.error();
  }
}

}  // namespace
}  // namespace qv
