// The pure helpers: exit-status words, root joining and the small text functions.
#include <gtest/gtest.h>

#include "sys/command_runner.h"
#include "sys/host.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace qv {
namespace {

// The tests here feed fixed strings and values to small helpers and compare the results, mostly
// through tables that pair each input with its expected output. A loop runs the helper on each row
// with EXPECT, so a failing row does not hide the ones after it. There is no fixture or shared
// state, so the tests can run in any order. Paths such as /mnt/target are used as text only and
// are not created.
TEST(ExitStatusText, Table) {
  struct Case {
    ExitStatus status;
    const char* text;
  } cases[] = {
      {ExitStatus::exited(0), "exit status: 0"},
      {ExitStatus::exited(1), "exit status: 1"},
      {ExitStatus::exited(255), "exit status: 255"},
      {ExitStatus::signaled(9), "signal: 9 (SIGKILL)"},
      {ExitStatus::signaled(15), "signal: 15 (SIGTERM)"},
      {ExitStatus::signaled(11), "signal: 11 (SIGSEGV)"},
      {ExitStatus::signaled(13), "signal: 13 (SIGPIPE)"},
      {ExitStatus::signaled(6), "signal: 6 (SIGABRT)"},
      {ExitStatus::signaled(200), "signal: 200"},
  };
  // A number without a known signal name, such as 200, is printed alone, with no parentheses.
  for (const auto& c : cases) EXPECT_EQ(exit_status_text(c.status), c.text);
}

TEST(ExitStatus, OnlyExitCodeZeroIsSuccess) {
  EXPECT_TRUE(ExitStatus::exited(0).success());
  EXPECT_FALSE(ExitStatus::exited(1).success());
  // The kind decides as well as the number: a zero under signaled is still no success.
  EXPECT_FALSE(ExitStatus::signaled(0).success());
  EXPECT_FALSE(ExitStatus::signaled(9).success());
}

TEST(JoinPath, Table) {
  // Slashes where the two parts meet collapse into one: "/mnt/target//" and "//etc" give
  // "/mnt/target/etc". A slash ending rel is kept, and an empty rel returns the root unchanged,
  // with or without its final slash.
  struct Case {
    const char *root, *rel, *joined;
  } cases[] = {
      {"/", "usr/", "/usr/"},
      {"/", "etc/fstab", "/etc/fstab"},
      {"/mnt/target", "usr/", "/mnt/target/usr/"},
      {"/mnt/target/", "etc/fstab", "/mnt/target/etc/fstab"},
      {"/mnt/target", "/etc/fstab", "/mnt/target/etc/fstab"},
      {"/mnt/target//", "//etc", "/mnt/target/etc"},
      {"/mnt/target", "", "/mnt/target"},
      {"/mnt/target/", "", "/mnt/target/"},
      {"/", "", "/"},
      {"/tmp/qv-test-x", "sys/firmware/efi", "/tmp/qv-test-x/sys/firmware/efi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " + " + c.rel);
    EXPECT_EQ(join_path(c.root, c.rel), c.joined);
  }
}

TEST(HostPath, LiveRootKeepsTheFixedPathsExactly) {
  // A default Host must return its argument byte for byte, including a final slash.
  Host live;
  EXPECT_EQ(live.path("/sys/block"), "/sys/block");
  EXPECT_EQ(live.path("/usr/"), "/usr/");
  // The second member is the root put before each path; path needs no runner, so the first may be
  // null.
  Host test{nullptr, "/tmp/qv-test-x", {}};
  EXPECT_EQ(test.path("/sys/block"), "/tmp/qv-test-x/sys/block");
  EXPECT_EQ(test.path("/usr/"), "/tmp/qv-test-x/usr/");
}

TEST(Trim, Table) {
  // Six ASCII characters count as whitespace: space, tab, line feed, carriage return, vertical tab
  // and form feed. Whitespace inside the text stays. NUL is not among them, and its row gives a
  // length because a plain literal would end at the first NUL.
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {" \t\n\r\v\f", ""},
      {"1234-ABCD\n", "1234-ABCD"},
      {"  a b \n", "a b"},
      {"\r\n\x0b\x0cx\x0c", "x"},
      {"x", "x"},
      {std::string_view("\0a\0", 3), std::string_view("\0a\0", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out);
}

TEST(SplitLines, AFinalLineFeedEndsTheLastLine) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), Lines{});
  // One line feed ends one empty line, whereas empty text has no lines at all.
  EXPECT_EQ(split_lines("\n"), Lines{""});
  EXPECT_EQ(split_lines("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\nb\n"), (Lines{"a", "b"}));
  // Only the line feed is removed, so callers reading CRLF text still get the carriage return.
  EXPECT_EQ(split_lines("a\r\n"), Lines{"a\r"});
}

TEST(SplitWords, RunsOfWhitespaceSeparate) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(split_words(""), Words{});
  // Whitespace at either end yields no empty words, unlike the empty lines kept by split_lines.
  EXPECT_EQ(split_words(" \t "), Words{});
  EXPECT_EQ(split_words("\tlibc.so.6 => /lib/libc.so.6 (0x7f)"),
            (Words{"libc.so.6", "=>", "/lib/libc.so.6", "(0x7f)"}));
  EXPECT_EQ(split_words("a\v\fb\r"), (Words{"a", "b"}));
}

TEST(ReplaceAll, LeftToRightWithoutOverlapAndNeverTheInsertedText) {
  // The search resumes behind each match in the original text. In "aaa" the match at 0 is replaced
  // and the search goes on at 2, where the single "a" stays, giving "ba". Scanning inserted text
  // again would never finish for "a" to "aa" or for a pattern replaced by itself.
  struct Case {
    std::string_view text, from, to, out;
  } cases[] = {
      {"{{A}} and {{A}}", "{{A}}", "x", "x and x"},
      {"aaa", "aa", "b", "ba"},
      {"ab", "a", "aa", "aab"},
      {"{{A}}", "{{A}}", "{{A}}", "{{A}}"},
      {"no match", "{{A}}", "x", "no match"},
      {"", "a", "b", ""},
      {"abc", "abc", "", ""},
      // An empty pattern would otherwise match at every position forever.
      {"abc", "", "x", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(replace_all(c.text, c.from, c.to), c.out);
  }
}

TEST(Utf8, ValidityTable) {
  // Well-formed lead and continuation bytes are not enough; the decoded value counts too. E0 9F BF
  // would give U+07FF, which fits in two bytes, ED A0 80 gives the surrogate U+D800, and F4 90 80
  // 80 gives U+110000.
  struct Case {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {std::string_view("nul\0inside", 10), true},
      {"\xC3\xA9", true},           // é
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // emoji
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // lone continuation byte
      {"\xC3", false},              // truncated
      {"a\xC3(", false},            // bad continuation
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x9F\xBF", false},      // overlong three bytes
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The index names the row, since the bytes themselves may not be printable.
    SCOPED_TRACE(i);
    EXPECT_EQ(is_valid_utf8(cases[i].bytes), cases[i].valid);
  }
}

TEST(Utf8, LossyReplacesEachMaximalInvalidPartOnce) {
  // The UTF-8 form of U+FFFD, the replacement character.
  const std::string R = "\xEF\xBF\xBD";
  // A cut-short but so far valid sequence is replaced once: E2 82 before "A" gives one mark. A
  // byte that cannot continue the sequence starts a new error: A0 is not allowed after ED, so ED,
  // A0 and 80 give three. Some literals are split because a following "b" or "A" would be read as
  // part of the hex escape.
  struct Case {
    std::string_view bytes;
    std::string text;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xE2\x82"
       "A",
       R + "A"},                            // a cut-short euro sign is one error
      {"\xF0\x9F\x98", R},                  // so is a cut-short emoji
      {"\xC0\xAF", R + R},                  // never valid as a lead byte
      {"\xED\xA0\x80", R + R + R},          // surrogates are not characters
      {"\xE0\x80\x80", R + R + R},          // overlong
      {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
      {"\x80\x80", R + R},
      {"ok\xE2\x82\xAC\xE2", "ok\xE2\x82\xAC" + R},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(utf8_lossy(cases[i].bytes), cases[i].text);
  }
}

}  // namespace
}  // namespace qv
