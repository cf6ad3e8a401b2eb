/*
 * Checks how the user's desktop files are produced, first as pure text and then as files on a
 * target. The Openbox tests compare the keybinding block and the edits to rc.xml as strings,
 * without touching a disk. The others fill a fixture with tiny templates, run
 * configure_user_desktop once on it and read back contents, modes, log lines and recorded chown
 * calls. Whatever a test wants the step to see, in the target, the live root, the templates or the
 * answers, has to be in place before that run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/steps.h"
#include "install/steps/openbox_rc.h"
#include "sys/file_ops.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::HasSubstr;
using Argv = std::vector<std::string>;

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST(OpenboxRc, TheKeybindingBlock) {
  const std::string& block = quenvora_keybindings();
  EXPECT_TRUE(
      block.starts_with("\n  <!-- Quenvora keybindings -->\n  <keybind key=\"W-Return\">\n"
                        "    <action name=\"Execute\"><command>xterm</command></action>\n"
                        "  </keybind>\n"));
  // Equal counts of opening and closing tags show that no binding is left open. A binding added to
  // or removed from the block changes both numbers.
  EXPECT_EQ(count_of(block, "<keybind key="), 19u);
  EXPECT_EQ(count_of(block, "  </keybind>\n"), 19u);
  EXPECT_THAT(block, HasSubstr("  <keybind key=\"W-Down\">\n"
                               "    <action name=\"UnmaximizeFull\"/>\n"
                               "    <action name=\"MoveResizeTo\"><x>center</x><y>center</y>"
                               "<width>50%</width><height>50%</height></action>\n"
                               "  </keybind>\n"));
  EXPECT_TRUE(
      block.ends_with("  <keybind key=\"W-S-BackSpace\">\n"
                      "    <action name=\"Reconfigure\"/>\n"
                      "  </keybind>\n"));
}

TEST(OpenboxRc, FourPlainTextEdits) {
  const std::string& keys = quenvora_keybindings();
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Each edit stands alone: text that lacks one of the patterns just goes without that edit. The
  // names match whole and case-sensitively, so "Sans" and "sans " stay, and each exact match is
  // replaced, not just the first. The block goes directly before the closing keyboard tag, after
  // the bindings already there. Nothing looks for an earlier block, so editing a result again
  // would add the keys twice.
  const std::vector<Case> cases = {
      {"all four",
       "<theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout>"
       "<font><name>sans</name></font></theme><keyboard>\n  <keybind/>\n</keyboard>\n",
       "<theme><name>qvrTheme</name><titleLayout>CLM</titleLayout>"
       "<font><name>Noto Sans</name></font></theme><keyboard>\n  <keybind/>\n" +
           keys + "</keyboard>\n"},
      {"no keyboard section", "<name>Clearlooks</name>", "<name>qvrTheme</name>"},
      {"several sans fonts", "<name>sans</name><name>sans</name><name>sans</name>",
       "<name>Noto Sans</name><name>Noto Sans</name><name>Noto Sans</name>"},
      {"other names untouched", "<name>Sans</name><name>sans </name>",
       "<name>Sans</name><name>sans </name>"},
      {"block already there gets a second one", keys + "</keyboard>", keys + keys + "</keyboard>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edit_openbox_rc(c.in), c.out);
  }
}

// Kept apart from the gtest fixture so that a table-driven test can build a new one for each case.
// Every template has its own short text, which shows in the output which template a file came
// from.
struct DesktopSetup {
  DesktopSetup() {
    f.write_template("bash-profile.conf", "# profile\n");
    f.write_template("bash-profile-startx.conf", "exec startx\n");
    f.write_template("xinitrc.sh", "exec openbox-session\n");
    f.write_template("openbox-menu.xml", "<menu/>\n");
    f.write_template("openbox-autostart.sh", "tint2 &\n");
    f.write_template("tint2rc", "panel_items = TC\n");
    f.write_template("picom.conf", "backend = \"xrender\";\n");
  }
  std::string home(const std::string& rel) const { return "home/alice/" + rel; }
  // The context is made here and not in the constructor, so a test can still change the
  // configuration and the files after building the setup.
  void run() {
    auto ctx = f.context();
    configure_user_desktop(ctx);
  }
  EngineFixture f;
};

// Protected inheritance is enough for f, home and run to be used by name in the tests, since each
// TEST_F body is a member of a class derived from this one.
class Desktop : public ::testing::Test, protected DesktopSetup {};

TEST(DesktopSession, LoginProfileFollowsTheSession) {
  struct Case {
    const char* name;
    SessionKind session;
    bool qvrdm;
    std::string profile;
  };
  // The startx part is expected in one combination only: a graphical session with no qvrdm on the
  // target. Each profile ends with one newline more than its templates hold, so "# profile\n"
  // becomes "# profile\n\n".
  const std::vector<Case> cases = {
      {"text", SessionKind::Text, false, "# profile\n\n"},
      {"text with qvrdm copied along", SessionKind::Text, true, "# profile\n\n"},
      {"graphical without qvrdm starts X itself", SessionKind::Graphical, false,
       "# profile\nexec startx\n\n"},
      {"graphical with qvrdm", SessionKind::Graphical, true, "# profile\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new target for each case, or the qvrdm written for one would still be there for the next.
    DesktopSetup t;
    t.f.config.answers.session = c.session;
    // The file's presence on the target is what counts, so it can be empty.
    if (c.qvrdm) t.f.target.write("usr/bin/qvrdm", "", 0755);
    t.run();
    EXPECT_EQ(t.f.target_file(t.home(".bash_profile")), c.profile);
    // Everything else is written whatever the session.
    EXPECT_EQ(t.f.target_file(t.home(".config/openbox/menu.xml")), "<menu/>\n");
    EXPECT_EQ(t.f.target_file(t.home(".config/tint2/tint2rc")), "panel_items = TC\n");
    EXPECT_EQ(t.f.target_file(t.home(".config/picom/picom.conf")), "backend = \"xrender\";\n");
  }
}

// A missing startx part leaves the rest of the profile intact and logs no warning, whereas a
// missing bash-profile.conf does get one.
TEST_F(Desktop, MissingStartxPartIsSilent) {
  std::remove((f.templates / "bash-profile-startx.conf").c_str());
  run();
  EXPECT_EQ(f.target_file(home(".bash_profile")), "# profile\n\n");
  for (const auto& line : logged_lines()) EXPECT_EQ(line.find("[WARN]"), std::string::npos) << line;
}

TEST_F(Desktop, FilesModesAndOwnership) {
  // Pins the umask, so that the modes expected below do not depend on the shell that started the
  // tests.
  UmaskGuard umask(022);
  // The Openbox files are taken from the target's own system configuration, but the dock's from
  // the live root.
  f.target.write("etc/xdg/openbox/rc.xml", "<name>Clearlooks</name><keyboard></keyboard>\n");
  f.target.write("etc/xdg/openbox/environment", "LANG=C\n", 0644);
  f.live.write("etc/vodovev/dock.toml", "[dock]\n");
  run();

  EXPECT_EQ(f.target_file(home(".config/openbox/rc.xml")),
            "<name>qvrTheme</name><keyboard>" + quenvora_keybindings() + "</keyboard>\n");
  EXPECT_EQ(f.target_file(home(".config/openbox/environment")), "LANG=C\n");
  EXPECT_EQ(mode_of(f.target / home(".config/openbox/environment")), 0644u);
  EXPECT_EQ(mode_of(f.target / home(".xinitrc")), 0755u);
  EXPECT_EQ(mode_of(f.target / home(".config/openbox/autostart")), 0755u);
  EXPECT_EQ(mode_of(f.target / home(".config/tint2/tint2rc")), 0644u);
  EXPECT_EQ(f.target_file(home(".config/vodovev/dock.toml")), "[dock]\n");
  for (const char* dir : {".local/share", ".cache"})
    EXPECT_TRUE(is_directory(f.target / home(dir)));
  EXPECT_EQ(f.target_file("usr/share/applications/xterm.desktop"),
            "[Desktop Entry]\nName=Terminal\nComment=X11 Terminal Emulator\nExec=xterm\n"
            "Icon=utilities-terminal\nTerminal=false\nType=Application\n"
            "Categories=System;TerminalEmulator;\n");
  // One recursive chown covers the whole home, and as the only one recorded it leaves
  // xterm.desktop under usr/share alone. It passes numeric ids, not the user's name.
  EXPECT_EQ(f.runner.calls_of("chown"),
            (std::vector<Argv>{{"chown", "-R", "1000:1000", f.target / "home/alice"}}));
}

TEST_F(Desktop, WithoutSystemOpenboxOrDockNeitherIsMade) {
  run();
  EXPECT_FALSE(f.target_has(home(".config/openbox/rc.xml")));
  EXPECT_FALSE(f.target_has(home(".config/openbox/environment")));
  EXPECT_FALSE(f.target_has(home(".config/vodovev")));
  EXPECT_TRUE(f.target_has(home(".config/openbox/menu.xml")));
}

TEST_F(Desktop, MissingTemplatesCostOnlyTheirFiles) {
  // With bash-profile.conf gone no .bash_profile is written at all, even though the startx
  // template is still there.
  for (const char* name : {"bash-profile.conf", "xinitrc.sh", "tint2rc"})
    std::remove((f.templates / name).c_str());
  run();
  EXPECT_FALSE(f.target_has(home(".bash_profile")));
  EXPECT_FALSE(f.target_has(home(".xinitrc")));
  EXPECT_FALSE(f.target_has(home(".config/tint2/tint2rc")));
  EXPECT_TRUE(f.target_has(home(".config/picom/picom.conf")));
  size_t warnings = 0;
  for (const auto& line : logged_lines())
    if (line.starts_with("[WARN] Failed to read template ")) ++warnings;
  // One warning for each template removed above, and none for the ones still present.
  EXPECT_EQ(warnings, 3u);
  // The ownership change still happens after the failed reads, so the files that were written
  // belong to the user.
  EXPECT_EQ(f.runner.calls_of("chown").size(), 1u);
}

}  // namespace
}  // namespace qv::testing
