/*
 * Runs the steps that write fstab, host name, time zone, locale and keyboard settings, and
 * compares the resulting files byte for byte. Each test puts small templates and any copied
 * leftovers in place, makes a context from the fixture, calls one step and reads the target tree
 * back. Partition UUIDs come from scripted blkid answers, so their order has to match the order in
 * which the step asks. The time zone tests share a fixture class whose target tree persists
 * between two runs in the same test, which lets them check rewriting as well as first writing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/steps.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using Argv = std::vector<std::string>;

struct FstabCase {
  const char* name;
  PartitionLayout parts;
  std::vector<std::string> blkid;  // answers in query order; "" means blkid fails
  std::string expected;
};

// An unknown UUID falls back to the device path, as with /dev/sda3 in the legacy case. A partition
// the layout lacks turns its placeholder into nothing while the template's newline stays, hence
// the blank line between root and swap there and the one at the end without swap.
TEST(Fstab, EntriesUseUuidsOrDevicePathsWithRealTabs) {
  const std::vector<FstabCase> cases = {
      {"uefi with swap, all uuids",
       uefi_layout("/dev/nvme0n1"),
       {"1111-root\n", "ABCD-EF01\n", "2222-swap\n"},
       "# fstab\nUUID=1111-root\t/\text4\tdefaults\t0\t1\n"
       "UUID=ABCD-EF01\t/boot/efi\tvfat\tdefaults\t0\t2\n"
       "UUID=2222-swap\tnone\tswap\tdefaults\t0\t0\n"},
      {"legacy with swap, root uuid unknown",
       bios_layout("/dev/sda"),
       {"", "2222-swap\n"},
       "# "
       "fstab\n/dev/sda3\t/\text4\tdefaults\t0\t1\n\nUUID=2222-swap\tnone\tswap\tdefaults\t0\t0\n"},
      {"uefi without swap, efi uuid unknown",
       without(uefi_layout("/dev/sda"), PartitionRole::Swap),
       {"1111-root\n", ""},
       "# fstab\nUUID=1111-root\t/\text4\tdefaults\t0\t1\n"
       "/dev/sda1\t/boot/efi\tvfat\tdefaults\t0\t2\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    f.config.partitions = c.parts;
    // One answer is queued for each partition that exists, not for each role: the legacy layout
    // has no EFI partition, so its second answer goes to swap.
    for (const auto& answer : c.blkid) {
      if (answer.empty())
        f.runner.script_exit("blkid", 2);
      else
        f.runner.script_output("blkid", answer);
    }
    f.write_template("etc-fstab.conf", "# fstab\n{{ROOT_ENTRY}}\n{{EFI_ENTRY}}\n{{SWAP_ENTRY}}\n");
    f.target.mkdir("etc");
    auto ctx = f.context();
    write_fstab(ctx);
    EXPECT_EQ(f.target_file("etc/fstab"), c.expected);
    EXPECT_EQ(f.target_file("etc/fstab").find("\\t"), std::string::npos);
    // Queried root first, then EFI, then swap.
    std::vector<Argv> expected_queries;
    // A role without a device expects no query, so the legacy case expects two calls, not three.
    for (PartitionRole role : {PartitionRole::Root, PartitionRole::Efi, PartitionRole::Swap})
      if (auto dev = c.parts.device(role))
        expected_queries.push_back({"blkid", "-s", "UUID", "-o", "value", *dev});
    EXPECT_EQ(f.runner.calls_of("blkid"), expected_queries);
  }
}

TEST(Hostname, GoesIntoBothFilesAsOftenAsTheTemplatesSayIt) {
  EngineFixture f;
  f.target.mkdir("etc");
  f.write_template("etc-hostname.conf", "{{HOSTNAME}}\n");
  // The name stands twice on one line, so replacing just the first occurrence would fail here.
  f.write_template("etc-hosts.conf",
                   "127.0.0.1\tlocalhost\n127.0.1.1\t{{HOSTNAME}} {{HOSTNAME}}.local\n");
  auto ctx = f.context();
  write_hostname(ctx);
  EXPECT_EQ(f.target_file("etc/hostname"), "quenvora-pc\n");
  EXPECT_EQ(f.target_file("etc/hosts"),
            "127.0.0.1\tlocalhost\n127.0.1.1\tquenvora-pc quenvora-pc.local\n");
}

class Timezone : public ::testing::Test {
 protected:
  void SetUp() override {
    f.target.mkdir("etc");
    f.write_template("etc-locale.conf", "LANG={{LOCALE}}\n");
    f.write_template("etc-vconsole.conf", "KEYMAP={{KEYMAP}}\n");
    // The variant placeholder has no newline of its own; the dot right behind it shows exactly
    // where the inserted text ends.
    f.write_template("xorg-keyboard.conf", "XkbLayout {{XKB_LAYOUT}}\n{{XKB_VARIANT_OPTION}}.\n");
  }
  // Makes a new context each time, so answers changed between two runs take effect while the
  // target keeps what the previous run wrote.
  void run() {
    auto ctx = f.context();
    write_timezone_and_locale(ctx);
  }
  EngineFixture f;
};

TEST_F(Timezone, CopiedLocaltimeIsReplacedByAnAbsoluteLinkToTheChosenZone) {
  // The live system's own link, as the copy of /etc brings it: absolute, naming a live file.
  f.live.write("usr/share/zoneinfo/Etc/UTC", "TZif");
  ASSERT_EQ(::symlink("/usr/share/zoneinfo/Etc/UTC", (f.target / "etc/localtime").c_str()), 0);
  // The live system's /etc/timezone, copied with /etc: programs that read it must not see Etc/UTC.
  f.target.write("etc/timezone", "Etc/UTC\n");
  run();
  // The link text carries no target prefix: it has to be right once the target is the root
  // directory.
  EXPECT_EQ(link_at(f.target / "etc/localtime"), "/usr/share/zoneinfo/Europe/Berlin");
  EXPECT_EQ(f.target_file("etc/timezone"), "Europe/Berlin\n");
  EXPECT_EQ(f.target_file("etc/locale.conf"), "LANG=en_US.UTF-8\n");
  EXPECT_EQ(f.target_file("etc/vconsole.conf"), "KEYMAP=us\n");
}

TEST_F(Timezone, TheKeyboardGoesToTheConsoleAndToTheDesktopsOwnXConfiguration) {
  f.config.answers.locale = "de_CH.UTF-8";
  f.config.answers.keymap = "fr_CH-latin1";
  f.config.answers.x_layout = "ch";
  f.config.answers.x_variant = "fr";
  run();
  EXPECT_EQ(f.target_file("etc/locale.conf"), "LANG=de_CH.UTF-8\n");
  EXPECT_EQ(f.target_file("etc/vconsole.conf"), "KEYMAP=fr_CH-latin1\n");
  // The option brings its own indentation and newline, which puts the dot on a line by itself.
  EXPECT_EQ(f.target_file("etc/X11/xorg.conf.d/00-keyboard.conf"),
            "XkbLayout ch\n  Option \"XkbVariant\" \"fr\"\n.\n");
  // The plain layout: no variant line, which X would warn about when empty.
  f.config.answers.x_variant.clear();
  // This run goes over the first one's output, so a variant line left from before would show.
  run();
  EXPECT_EQ(f.target_file("etc/X11/xorg.conf.d/00-keyboard.conf"), "XkbLayout ch\n.\n");
}

// A plain file needs no link to resolve: its presence is enough for the chosen zone to be set up.
TEST_F(Timezone, ARegularLocaltimeFileIsReplacedToo) {
  f.target.write("etc/localtime", "TZif");
  run();
  EXPECT_EQ(link_at(f.target / "etc/localtime"), "/usr/share/zoneinfo/Europe/Berlin");
}

TEST_F(Timezone, NoLocaltimeOrOneThatResolvesNowhereIsLeftAsItIs) {
  // No zone is set up, so a copied /etc/timezone would name one the system does not use.
  f.target.write("etc/timezone", "Etc/UTC\n");
  run();
  EXPECT_FALSE(f.target_has("etc/localtime"));
  EXPECT_FALSE(f.target_has("etc/timezone"));

  // The first run left no localtime, so this link can be planted now; it names a zone that exists
  // nowhere.
  ASSERT_EQ(::symlink("/usr/share/zoneinfo/Nowhere", (f.target / "etc/localtime").c_str()), 0);
  run();
  EXPECT_EQ(link_at(f.target / "etc/localtime"), "/usr/share/zoneinfo/Nowhere");
  // Leaving the zone alone doesn't end the step: the locale is still written.
  EXPECT_EQ(f.target_file("etc/locale.conf"), "LANG=en_US.UTF-8\n");
}

}  // namespace
}  // namespace qv::testing
