#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/step_context.h"
#include "install/templates.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

struct RenderCase {
  const char* name;
  std::string text;
  TemplateValues values;
  std::string expected;
};

TEST(Templates, RenderFillsPairsInOrderAndLeavesTheRestAlone) {
  // Each pair is replaced through the whole text before the next pair starts, so order matters. In
  // the third case USERNAME first gives "a{{GID}}b:x:{{UID}}:{{GID}}", UID then fills 1000, and
  // GID fills both of its places, giving "a1001b:x:1000:1001". In the fourth, USERNAME has had its
  // turn before GID brings in a new "{{USERNAME}}", which therefore stays.
  const std::vector<RenderCase> cases = {
      {"key twice", "{{HOSTNAME}} and {{HOSTNAME}}\n", {{"HOSTNAME", "pc"}}, "pc and pc\n"},
      {"unknown key kept", "{{HOSTNAM}} {{UID}}", {{"HOSTNAME", "pc"}}, "{{HOSTNAM}} {{UID}}"},
      {"later pair fills a placeholder inside an earlier value",
       "{{USERNAME}}:x:{{UID}}:{{GID}}",
       {{"USERNAME", "a{{GID}}b"}, {"UID", "1000"}, {"GID", "1001"}},
       "a1001b:x:1000:1001"},
      {"earlier pair does not fill a later value",
       "{{GID}} {{USERNAME}}",
       {{"USERNAME", "u"}, {"GID", "{{USERNAME}}"}},
       "{{USERNAME}} u"},
      {"a value is not searched again by its own pair",
       "{{A}}",
       {{"A", "{{A}}{{A}}"}},
       "{{A}}{{A}}"},
      {"left to right without overlap", "{{{{A}}}}", {{"A", "x"}}, "{{x}}"},
      {"spaces make no placeholder", "{{ HOSTNAME }}", {{"HOSTNAME", "pc"}}, "{{ HOSTNAME }}"},
      {"keys are case-sensitive", "{{hostname}}", {{"HOSTNAME", "pc"}}, "{{hostname}}"},
      {"empty template", "", {{"HOSTNAME", "pc"}}, ""},
      {"bytes kept as they are", "a\r\n\tb{{K}}", {{"K", "\xc3\xa9"}}, "a\r\n\tb\xc3\xa9"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same file, so a result kept from an earlier read would show up as
    // a mismatch.
    dir.write("t.conf", c.text);
    auto out = render_template(dir.path(), "t.conf", c.values);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(*out, c.expected);
  }
}

TEST(Templates, ReadErrorsNameTheJoinedPathAndTheReason) {
  TempDir dir;
  // In UTF-8 the byte e9 opens a three-byte sequence, and the line feed after it cannot continue
  // one.
  dir.write("latin1.conf", "caf\xe9\n");
  dir.mkdir("adir.conf");
  struct Case {
    const char* dir_suffix;
    const char* name;
    std::string reason;
  };
  // The suffix is added to the directory passed in but not to the expected message, which has
  // exactly one slash before the name even when the directory ends in two.
  const std::vector<Case> cases = {
      {"", "missing.conf", "No such file or directory (os error 2)"},
      {"/", "missing.conf", "No such file or directory (os error 2)"},
      {"//", "adir.conf", "Is a directory (os error 21)"},
      {"", "latin1.conf", "not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected =
        "Failed to read template " + dir.path() + "/" + c.name + ": " + c.reason;
    EXPECT_EQ(read_template(dir.path() + c.dir_suffix, c.name).error(), expected);
    // Rendering passes the read error on unchanged, so both calls give the same text.
    EXPECT_EQ(render_template(dir.path() + c.dir_suffix, c.name, {{"K", "v"}}).error(), expected);
  }
}

TEST(Templates, TrailingSlashOnTheDirectoryReadsTheSameFile) {
  TempDir dir;
  dir.write("t.conf", "x");
  EXPECT_EQ(read_template(dir.path() + "/", "t.conf").value(), "x");
  EXPECT_EQ(read_template(dir.path(), "t.conf").value(), "x");
}

TEST(InstallTemplate, WritesTheRenderedTextThenSetsTheMode) {
  EngineFixture f;
  UmaskGuard umask(077);
  f.write_template("run.sh", "#!/bin/sh\nexec {{PROG}}\n");
  f.target.mkdir("etc/sv");
  auto ctx = f.context();
  EXPECT_TRUE(install_template(ctx, "run.sh", {{"PROG", "getty"}}, "etc/sv/run", 0755));
  EXPECT_EQ(f.target_file("etc/sv/run"), "#!/bin/sh\nexec getty\n");
  EXPECT_EQ(mode_of(f.target / "etc/sv/run"), 0755u);

  // A private file is private from its creation on; an existing file gets the installer's bits,
  // not the ones the copy brought.
  UmaskGuard open_umask(0);
  f.write_template("secret.conf", "s");
  EXPECT_TRUE(install_template(ctx, "secret.conf", {}, "etc/shadow", std::nullopt, 0600));
  EXPECT_EQ(mode_of(f.target / "etc/shadow"), 0600u);
  f.target.write("etc/replaced", "old", 0666);
  UmaskGuard installer_umask(022);
  EXPECT_TRUE(install_template(ctx, "secret.conf", {}, "etc/replaced"));
  EXPECT_EQ(mode_of(f.target / "etc/replaced"), 0644u);
  EXPECT_EQ(f.target_file("etc/replaced"), "s");
  EXPECT_TRUE(ctx.failed_essentials.empty());
}

TEST(InstallTemplate, UnreadableTemplateWarnsAndLeavesTheTargetFileAlone) {
  EngineFixture f;
  f.write_template("bad.conf", "\xff\xfe");
  f.target.write("etc/profile", "from the live system", 0644);
  auto ctx = f.context();
  // The requested 0600 must not be applied either: a failed read leaves both the text and the mode
  // of the existing file, and the second call creates no file.
  EXPECT_FALSE(install_template(ctx, "bad.conf", {}, "etc/profile", 0600));
  EXPECT_FALSE(install_template(ctx, "absent.conf", {}, "etc/absent", 0600));
  EXPECT_EQ(f.target_file("etc/profile"), "from the live system");
  EXPECT_EQ(mode_of(f.target / "etc/profile"), 0644u);
  EXPECT_FALSE(f.target_has("etc/absent"));
  EXPECT_THAT(logged_lines(),
              ::testing::ElementsAre("[WARN] Failed to read template " + f.templates.path() +
                                         "/bad.conf: not valid UTF-8 text",
                                     "[WARN] Failed to read template " + f.templates.path() +
                                         "/absent.conf: No such file or directory (os error 2)"));
}

}  // namespace
}  // namespace qv::testing
