/*
 * Checks how the current screen size is read from xrandr's text. The table drives the parser
 * alone, one test for each sample. The query tests then put a scripted runner in place of the real
 * program, to check the command and which of its outputs reaches the parser. When no size can be
 * read, the expected result is kDefaultScreenSize and not an error.
 */
#include "main/screen_size/screen_size.h"

#include <gtest/gtest.h>

#include "support/fake_runner.h"

namespace qv {
namespace {

struct ScreenCase {
  const char* name;
  const char* output;
  ScreenSize expected;
};

// A line counts if it begins with Screen and has a current W x H part. In the first sample the
// minimum 8 x 8 comes earlier and is ignored, giving 1920 by 1080. Bad lines are of two kinds:
// after a wrong shape the search goes on, but a right shape with unreadable numbers ends it with
// the default. One trailing space can decide: 1920 x at the line's end has too few pieces, while
// the same text plus a space has an empty height and ends the search.
const ScreenCase kCases[] = {
    {"full_hd",
     "Screen 0: minimum 8 x 8, current 1920 x 1080, maximum 32767 x 32767\n",
     {1920, 1080}},
    {"laptop",
     "Screen 0: minimum 320 x 200, current 1366 x 768, maximum 8192 x 8192\n",
     {1366, 768}},
    {"comma_after_height", "Screen 0: current 1920 x 1080, maximum 4096 x 4096\n", {1920, 1080}},
    {"comma_after_width", "Screen 0: current 1920, x 1080\n", {1920, 1080}},
    {"height_ends_the_line", "Screen 0: minimum 8 x 8, current 800 x 600\n", {800, 600}},
    {"carriage_returns", "Screen 0: current 1280 x 1024, maximum 8 x 8\r\n", {1280, 1024}},
    {"fractional", "Screen 0: current 1280.5 x 720.25, maximum 8 x 8\n", {1280.5, 720.25}},
    {"screen_line_after_outputs",
     "Virtual-1 connected primary 1024x768+0+0 current 1 x 1\n"
     "Screen 1: minimum 8 x 8, current 2560 x 1440, maximum 32767 x 32767\n",
     {2560, 1440}},
    // A line without the "W x H" shape is passed over; the next one counts.
    {"malformed_shape_skipped",
     "Screen 0: current 1920 by 1080\n"
     "Screen 1: current 1600 x 900, maximum 8 x 8\n",
     {1600, 900}},
    {"too_few_pieces_skipped",
     "Screen 0: current 1920 x\nScreen 1: current 640 x 480\n",
     {640, 480}},
    {"current_without_space_skipped",
     "Screen 0: minimum 8 x 8, current:1 x 1\nScreen 1: current 1440 x 900\n",
     {1440, 900}},
    {"lowercase_screen_skipped",
     "screen 0: current 1 x 1\nScreen 0: current 1152 x 864\n",
     {1152, 864}},
    {"screen_not_at_line_start_skipped", " Screen 0: current 1 x 1\n", kDefaultScreenSize},
    // A line of the right shape whose numbers do not read ends the search.
    {"letters_in_width_end_search",
     "Screen 0: current 19x0 x 1080, maximum 8 x 8\n"
     "Screen 1: current 1600 x 900, maximum 8 x 8\n",
     kDefaultScreenSize},
    {"letters_in_height_end_search",
     "Screen 0: current 1920 x tall, maximum 8 x 8\nScreen 1: current 1600 x 900\n",
     kDefaultScreenSize},
    {"empty_height_ends_search", "Screen 0: current 1920 x \nScreen 1: current 1600 x 900\n",
     kDefaultScreenSize},
    {"no_screen_line", "Virtual-1 connected primary 1024x768+0+0\n   1024x768 60.00*+\n",
     kDefaultScreenSize},
    {"empty_output", "", kDefaultScreenSize},
    {"invalid_utf8_elsewhere",
     "\xff\xfe garbage\nScreen 0: current 1680 x 1050, maximum 1 x 1\n",
     {1680, 1050}},
};

class ScreenSizeParse : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenSizeParse, ReadsTheCurrentSize) {
  const ScreenCase& c = GetParam();
  // Exact comparison works for the fractional sample because 1280.5 and 720.25 have exact binary
  // forms.
  EXPECT_EQ(parse_screen_size(c.output), c.expected);
}

// GoogleTest accepts only unique names made of letters, digits and underscores here, so a new
// sample's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Xrandr, ScreenSizeParse, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenSizeQuery, RunsXrandrCurrentAndParsesItsOutputWhateverTheStatus) {
  testing::FakeRunner runner;
  // Exit status 1 and a warning on standard error must not spoil the size found on standard
  // output.
  runner.script_output("xrandr", "Screen 0: minimum 8 x 8, current 1366 x 768, maximum 8 x 8\n", 1,
                       "xrandr: some warning\n");
  EXPECT_EQ(query_screen_size(runner), (ScreenSize{1366, 768}));
  // Stops the test before calls[0] could be read from an empty list.
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].argv, (std::vector<std::string>{"xrandr", "--current"}));
  EXPECT_TRUE(runner.calls[0].captured);
  EXPECT_FALSE(runner.calls[0].input.has_value());
}

TEST(ScreenSizeQuery, MissingXrandrGivesTheDefault) {
  testing::FakeRunner runner;
  runner.script_missing("xrandr");
  EXPECT_EQ(query_screen_size(runner), kDefaultScreenSize);
}

TEST(ScreenSizeQuery, OnlyStandardErrorIsIgnored) {
  testing::FakeRunner runner;
  // On standard output this line would give 1920 x 1080, so getting the default shows that
  // standard error is not parsed.
  runner.script_output("xrandr", "", 1, "Screen 0: current 1920 x 1080\n");
  EXPECT_EQ(query_screen_size(runner), kDefaultScreenSize);
}

}  // namespace
}  // namespace qv
