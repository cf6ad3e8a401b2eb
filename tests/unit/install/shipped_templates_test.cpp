// The templates that ship with the installer, rendered as the engine renders them and checked with
// the tools that will read them on the installed system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "disk/layout_table.h"
#include "install/templates.h"
#include "support/temp_dir.h"
#include "sys/file_ops.h"
#include "sys/process_runner.h"
#include "sys/text.h"

namespace qv::testing {
namespace {

// The macro is a string literal joined at compile time, so the templates are read from the source
// tree and not from an installed copy.
const std::string kShippedDir = QV_SOURCE_DIR "/pkgbuild/packages/brevandor/artifacts/templates";

// Names the reader whose parser a rendered template must satisfy. None leaves only the general
// text checks.
enum class Check { None, Shell, Bash, Xml, Toml, Grub };

struct Shipped {
  const char* name;
  TemplateValues values;
  Check check;
  bool executable;  // written with mode 0755, so it needs its interpreter line
};

// Has the shape of a real SHA-512 crypt string, with a 16-character salt and an 86-character
// digest. Its dollar signs also show that a value reaches the text unchanged.
const std::string kHash = "$6$abcdefghijklmnop$" + std::string(86, 'Q');

// Every template the engine reads, with the keys it fills, in its filling order.
const std::vector<Shipped>& shipped() {
  static const std::vector<Shipped> table = {
      {"etc-profile.conf", {}, Check::Shell, false},
      {"etc-fstab.conf",
       {{"ROOT_ENTRY", "UUID=1111\t/\text4\tdefaults\t0\t1"},
        {"EFI_ENTRY", "UUID=AB-CD\t/boot/efi\tvfat\tdefaults\t0\t2"},
        {"SWAP_ENTRY", ""}},
       Check::None,
       false},
      {"etc-hostname.conf", {{"HOSTNAME", "quenvora-pc"}}, Check::None, false},
      {"etc-hosts.conf", {{"HOSTNAME", "quenvora-pc"}}, Check::None, false},
      {"etc-locale.conf", {{"LOCALE", "en_US.UTF-8"}}, Check::Shell, false},
      {"etc-vconsole.conf", {{"KEYMAP", "de-latin1"}}, Check::Shell, false},
      {"xorg-keyboard.conf",
       {{"XKB_LAYOUT", "de"}, {"XKB_VARIANT_OPTION", "  Option \"XkbVariant\" \"nodeadkeys\"\n"}},
       Check::None,
       false},
      {"etc-passwd.conf",
       {{"USERNAME", "alice"}, {"UID", "1000"}, {"GID", "1000"}},
       Check::None,
       false},
      {"etc-group.conf", {{"USERNAME", "alice"}, {"GID", "1000"}}, Check::None, false},
      {"etc-shadow.conf", {{"USERNAME", "alice"}, {"PASSWORD_HASH", kHash}}, Check::None, false},
      {"etc-nsswitch.conf", {}, Check::None, false},
      {"bash-profile.conf", {}, Check::Bash, false},
      {"bash-profile-startx.conf", {}, Check::Bash, false},
      {"xinitrc.sh", {}, Check::Shell, true},
      {"openbox-menu.xml", {}, Check::Xml, false},
      {"openbox-autostart.sh", {}, Check::Shell, false},
      {"tint2rc", {}, Check::None, false},
      {"picom.conf", {}, Check::None, false},
      {"runit-stage1.sh", {}, Check::Shell, true},
      {"runit-stage2.sh", {}, Check::Shell, true},
      {"runit-stage3.sh", {}, Check::Shell, true},
      {"getty-run.sh", {{"TTY_NUM", "2"}}, Check::Shell, true},
      {"qvrdm-run.sh", {}, Check::Shell, true},
      {"generate-xorg-conf.sh", {}, Check::Shell, true},
      {"qvrdm-pam.conf", {}, Check::None, false},
      {"qvrdm-config.toml", {}, Check::Toml, false},
      {"initramfs-init.sh",
       {{"ROOT_UUID", "0a1b2c3d-1111-2222-3333-444455556666"}},
       Check::Shell,
       true},
      {"grub-cfg.conf", {{"KERNEL_PARAMS", "root=UUID=0a1b rw quiet"}}, Check::Grub, false},
  };
  return table;
}

// A program that cannot be started and one that exits with an error both count as not working.
bool tool_works(ProcessRunner& runner, const std::vector<std::string>& argv) {
  return succeeded(runner.run_output(argv));
}

// Runs the checker on the rendered text in a file of its own; its complaint on failure.
std::string complaint(ProcessRunner& runner, std::vector<std::string> argv) {
  // An empty result means that the checker accepted the file. Otherwise the text holds the start
  // error, or the exit status followed by both output streams.
  auto result = runner.run_output(argv);
  if (!result) return "could not start " + argv[0] + ": " + result.error().message;
  if (result->status.success()) return {};
  return exit_status_text(result->status) + "\n" + result->out + result->err;
}

TEST(ShippedTemplates, TheDirectoryHoldsExactlyTheTable) {
  auto entries = list_dir(kShippedDir);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  std::set<std::string> on_disk(entries->begin(), entries->end());
  std::set<std::string> expected;
  // Comparing two sets finds a mismatch in either direction: a template on disk without a row
  // here, and a row without a template.
  for (const auto& t : shipped()) expected.insert(t.name);
  EXPECT_EQ(on_disk, expected);
}

// The maintainer's page names each template in a row of its own, with every key the engine fills.
TEST(ShippedTemplates, TheDistributionPageNamesEachWithItsPlaceholders) {
  auto page = read_file(QV_SOURCE_DIR "/doc/distribution.md");
  ASSERT_TRUE(page.has_value()) << page.error();
  for (const auto& t : shipped()) {
    const std::string head = fmt::format("\n| `{}` |", t.name);
    const std::size_t at = page->find(head);
    if (at == std::string::npos) {
      ADD_FAILURE() << "doc/distribution.md has no row for the template " << t.name;
      continue;
    }
    const std::string row = page->substr(at + 1, page->find('\n', at + 1) - at - 1);
    for (const auto& [key, value] : t.values)
      EXPECT_NE(row.find("{{" + key + "}}"), std::string::npos)
          << "doc/distribution.md's row of " << t.name << " does not name {{" << key << "}}";
  }
}

TEST(ShippedTemplates, RenderCompletelyAndPassTheirReaders) {
  ProcessRunner runner;
  TempDir dir;
  // The tools are probed once, before the loop. A checker that is absent is left out for its
  // templates, while plain sh is taken for granted.
  const bool have_bash = tool_works(runner, {"bash", "-c", "true"});
  const bool have_busybox = tool_works(runner, {"busybox", "true"});
  const bool have_xmllint = tool_works(runner, {"xmllint", "--version"});
  const bool have_toml = tool_works(runner, {"python3", "-c", "import tomllib"});
  // Asks the shell whether the command exists instead of running it, since it has to be given a
  // script to check.
  const bool have_grub = tool_works(runner, {"sh", "-c", "command -v grub-script-check"});
  for (const auto& t : shipped()) {
    SCOPED_TRACE(t.name);
    auto text = render_template(kShippedDir, t.name, t.values);
    // Has to be an ASSERT, because the lines below dereference the text. A failed render therefore
    // ends the test, and later rows are not looked at.
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_TRUE(is_valid_utf8(*text));
    EXPECT_EQ(text->find("{{"), std::string::npos) << "unfilled placeholder";
    EXPECT_EQ(text->find("}}"), std::string::npos) << "unfilled placeholder";
    // Every key the engine fills is used, so its value reaches the installed file.
    for (const auto& [key, value] : t.values) {
      // An empty value, as for SWAP_ENTRY, is found in any text and would prove nothing.
      if (!value.empty()) {
        EXPECT_NE(text->find(value), std::string::npos) << key;
      }
    }
    if (t.executable) {
      EXPECT_TRUE(text->starts_with("#!/bin/sh\n"));
    }
    // A missing final newline would make the last line run into whatever is appended, as happens
    // when the login profile is joined from two parts.
    EXPECT_TRUE(text->empty() || text->ends_with("\n"));

    const std::string file = dir.write(t.name, *text);
    std::vector<std::vector<std::string>> checkers;
    switch (t.check) {
      case Check::Shell:
        // With -n the shell parses the script without running it, so even the boot and shutdown
        // stages can be checked here.
        checkers.push_back({"sh", "-n", file});
        if (have_busybox) checkers.push_back({"busybox", "sh", "-n", file});
        break;
      case Check::Bash:
        if (have_bash) checkers.push_back({"bash", "-n", file});
        break;
      case Check::Xml:
        // The --noout option suppresses the printed document, so xmllint only reports whether it
        // is well formed.
        if (have_xmllint) checkers.push_back({"xmllint", "--noout", file});
        break;
      case Check::Toml:
        if (have_toml) {
          // The file is opened in binary mode because tomllib.load does not accept a text stream.
          checkers.push_back({"python3", "-c",
                              "import sys, tomllib; tomllib.load(open(sys.argv[1], 'rb'))", file});
        }
        break;
      case Check::Grub:
        if (have_grub) checkers.push_back({"grub-script-check", file});
        break;
      case Check::None:
        break;
    }
    // Comparing with an empty string makes a failure print the checker's own message.
    for (const auto& argv : checkers) EXPECT_EQ(complaint(runner, argv), "") << argv[0];
  }
}

// The login profile as the engine builds it for a graphical session without display manager.
TEST(ShippedTemplates, ProfileWithStartxPartIsOneScript) {
  ProcessRunner runner;
  if (!tool_works(runner, {"bash", "-c", "true"})) GTEST_SKIP() << "no bash";
  TempDir dir;
  // Nothing is put between the parts, so the first must end its last line itself. Parts that parse
  // alone could still fail together, which is why the joined text is checked. A template that
  // cannot be read makes value() throw and so fails the test.
  const std::string profile = read_template(kShippedDir, "bash-profile.conf").value() +
                              read_template(kShippedDir, "bash-profile-startx.conf").value() + "\n";
  EXPECT_EQ(complaint(runner, {"bash", "-n", dir.write("profile", profile)}), "");
}

// The initramfs' module loading under busybox's sh, with an insmod that answers as the kernel
// does on a machine without PCLMULQDQ, Hyper-V or Xen: what refuses the machine, and what needs a
// module that refused it, is not for this machine; a module that fails for itself is named.
TEST(ShippedTemplates, InitramfsTellsModulesNotForThisMachineFromFailures) {
  ProcessRunner runner;
  if (!tool_works(runner, {"busybox", "true"})) GTEST_SKIP() << "no busybox";
  TempDir dir;
  const std::string init = read_template(kShippedDir, "initramfs-init.sh").value();
  const auto from = init.find("# The modules a module needs");
  const auto to = init.find("if [ -f /etc/modules ]");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string functions = init.substr(from, to - from);
  const std::string list = dir / "modules";
  functions.replace(functions.find("</etc/modules"), 13, "<" + list);
  const std::pair<const char*, std::string_view> modules[] = {
      {"crct10dif-pclmul", std::string_view("\0depends=\0", 10)},
      {"hv_vmbus", std::string_view("\0depends=\0", 10)},
      {"hv_storvsc", std::string_view("\0depends=scsi_mod,hv_vmbus\0", 27)},
      {"ext4", std::string_view("\0depends=jbd2\0", 14)},
      {"sd_mod", std::string_view("\0depends=scsi_mod\0", 18)},
      {"xen-blkfront", std::string_view("\0depends=\0", 10)},
      {"needs_xen", std::string_view("\0depends=xen_blkfront\0", 22)},
  };
  std::string paths;
  for (const auto& [name, modinfo] : modules)
    paths += dir.write(fmt::format("m/{}.ko", name), "ELF" + std::string(modinfo)) + "\n";
  dir.write("modules", paths);
  const std::string script = dir.write("run.sh", functions + R"(
say() { echo "initramfs: $*"; }
insmod() {
  case $1 in
    *crct10dif* | *hv_vmbus* | *xen-blkfront*) echo "insmod: can't insert '$1': No such device"; return 1 ;;
    *hv_storvsc* | *sd_mod* | *needs_xen*) echo "insmod: can't insert '$1': unknown symbol in module"; return 1 ;;
  esac
}
load_modules
)");
  auto result = runner.run_output({"busybox", "sh", script});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->out,
            "initramfs: loaded modules: ext4\n"
            "initramfs: not for this machine: crct10dif-pclmul hv_vmbus hv_storvsc xen-blkfront "
            "needs_xen\n"
            "initramfs: modules that failed to load: sd_mod (insmod: can't insert '" +
                (dir / "m/sd_mod.ko") + "': unknown symbol in module)\n");
}

// On UEFI the kernel and X take over GRUB's video mode. GRUB's drivers for particular cards set
// modes of their own (24 bits per pixel on QEMU's standard VGA), which X's fbdev driver cannot
// use; the firmware's own drivers keep its 32-bit framebuffer.
TEST(ShippedTemplates, GrubKeepsOnlyTheFirmwaresFramebufferOnUefi) {
  // The text is read without filling its placeholders, which is enough because the lines looked
  // for are fixed.
  const std::string cfg = read_template(kShippedDir, "grub-cfg.conf").value();
  EXPECT_THAT(cfg, ::testing::HasSubstr("insmod efi_gop\n"));
  EXPECT_THAT(cfg, ::testing::HasSubstr("set gfxpayload=keep\n"));
  for (const char* card_driver : {"all_video", "video_bochs", "video_cirrus", "vbe"})
    EXPECT_THAT(cfg, ::testing::Not(::testing::HasSubstr(std::string("insmod ") + card_driver)));
}

// A row of the layout table whose line the fstab template has no place for would be mounted by the
// run and never by the installed system.
TEST(ShippedTemplates, FstabHasAPlaceForEveryRowOfTheLayoutTable) {
  const std::string fstab = read_template(kShippedDir, "etc-fstab.conf").value();
  for (BootMode mode : {BootMode::Uefi, BootMode::LegacyBios}) {
    for (const PlannedPartition& row : planned_partitions(mode)) {
      if (row.fstab_placeholder.empty()) continue;
      EXPECT_THAT(fstab, ::testing::HasSubstr(fmt::format("{{{{{}}}}}", row.fstab_placeholder)));
    }
  }
}

// The account files must be valid for the C library: seven and nine fields, the user in its
// groups, root locked.
TEST(ShippedTemplates, AccountDatabases) {
  // Yields the lines that end in a newline; text after the last newline would be dropped. For
  // example, "a", newline, "b", newline gives a and b, with no empty line at the end.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t pos = 0, end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
      out.push_back(text.substr(pos, end - pos));
    return out;
  };
  // Keeps empty fields, the last one included, so the count is the number of colons plus one:
  // "a::b:" gives four. Account lines often end in empty fields, which a splitter that skips them
  // would miscount.
  auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t end; (end = line.find(':', pos)) != std::string::npos; pos = end + 1)
      out.push_back(line.substr(pos, end - pos));
    out.push_back(line.substr(pos));
    return out;
  };
  const auto passwd =
      lines(render_template(kShippedDir, "etc-passwd.conf",
                            {{"USERNAME", "alice"}, {"UID", "1000"}, {"GID", "1000"}})
                .value());
  for (const auto& line : passwd) EXPECT_EQ(fields(line).size(), 7u) << line;
  // The x says that the password is kept in the shadow file, whose entries are checked below.
  EXPECT_EQ(passwd.front(), "root:x:0:0:root:/root:/bin/bash");
  EXPECT_EQ(passwd.back(), "alice:x:1000:1000:alice:/home/alice:/bin/bash");

  const auto shadow = lines(render_template(kShippedDir, "etc-shadow.conf",
                                            {{"USERNAME", "alice"}, {"PASSWORD_HASH", kHash}})
                                .value());
  for (const auto& line : shadow) EXPECT_EQ(fields(line).size(), 9u) << line;
  EXPECT_EQ(fields(shadow.front())[0], "root");
  // No password hashes to "!", so root cannot log in with one.
  EXPECT_EQ(fields(shadow.front())[1], "!");
  EXPECT_EQ(fields(shadow.back())[1], kHash);

  std::set<std::string> groups_of_alice;
  for (const auto& line : lines(
           render_template(kShippedDir, "etc-group.conf", {{"USERNAME", "alice"}, {"GID", "1000"}})
               .value())) {
    auto f = fields(line);
    // Stops before the field indexes below could run past the end of a shorter line.
    ASSERT_EQ(f.size(), 4u) << line;
    // Matches only a group whose member list is exactly alice. Her own group is not in the
    // expected set: it is tied to her by the number 1000, which passwd repeats as her primary
    // group.
    if (f[3] == "alice") groups_of_alice.insert(f[0]);
    if (f[0] == "alice") {
      EXPECT_EQ(f[2], "1000");
    }
  }
  EXPECT_EQ(groups_of_alice, (std::set<std::string>{"wheel", "audio", "video", "input"}));
}

}  // namespace
}  // namespace qv::testing
