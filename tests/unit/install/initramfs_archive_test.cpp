// Reading back a newc archive and judging whether it can boot.
#include "install/initramfs_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/newc_archive.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The pointers borrow the text held by kInitramfsApplets, so they are good only as long as that
// list is.
std::vector<const char*> applet_names() {
  std::vector<const char*> out;
  for (const auto& a : kInitramfsApplets) out.push_back(a.c_str());
  return out;
}

TEST(InitramfsArchive, ReadsMembersWithoutTheirDotSlash) {
  auto members = read_newc_archive(newc_archive(bootable_initramfs_entries()));
  ASSERT_TRUE(members.has_value()) << members.error();
  // Four entries come before the applets, so the applet links start at index 4. The cases of the
  // next test rely on the same order when they change entries by index.
  ASSERT_EQ(members->size(), 4u + kInitramfsApplets.size());
  // The root entry has no slash after its dot and keeps its name, while ./init becomes init.
  EXPECT_EQ((*members)[0].name, ".");
  EXPECT_EQ((*members)[1].name, "init");
  EXPECT_EQ((*members)[4].name, "bin/sh");
  EXPECT_EQ((*members)[4].link, "busybox");
  EXPECT_THAT(missing_initramfs_members(*members, applet_names()), IsEmpty());
}

// Each case spoils one entry of a bootable archive and expects exactly that member to be reported.
// With busybox spoiled, the applets that link to it are not listed as well.
TEST(InitramfsArchive, WhatABootableArchiveLacks) {
  struct Case {
    const char* name;
    std::function<void(std::vector<NewcEntry>&)> change;
    std::vector<std::string> missing;
  };
  const std::vector<Case> cases = {
      {"init not executable", [](auto& e) { e[1].mode = S_IFREG | 0644; }, {"init"}},
      {"init a directory", [](auto& e) { e[1].mode = S_IFDIR | 0755; }, {"init"}},
      {"busybox a link",
       [](auto& e) {
         // Replaces the whole entry, as a link needs both another mode and a target for its data.
         // Applets must be links to busybox, but busybox itself must be a regular file.
         e[3] = {"./bin/busybox", S_IFLNK | 0777, "/bin/x"};
       },
       {"bin/busybox"}},
      {"applet pointing elsewhere", [](auto& e) { e[4].data = "toybox"; }, {"bin/sh"}},
      {"applet a copy", [](auto& e) { e[5].mode = S_IFREG | 0755; }, {"bin/mount"}},
      {"last applet gone", [](auto& e) { e.pop_back(); }, {"bin/insmod"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh entries for every case, so one change never reaches the next.
    auto entries = bootable_initramfs_entries();
    c.change(entries);
    auto members = read_newc_archive(newc_archive(entries));
    ASSERT_TRUE(members.has_value()) << members.error();
    EXPECT_EQ(missing_initramfs_members(*members, applet_names()), c.missing);
  }
}

// The modules the init script loads must be in the archive, with their list, as files.
TEST(InitramfsArchive, TheModulesToLoadArePresent) {
  // Member names carry no leading slash, while the lines of etc/modules below do.
  const std::vector<std::string> modules = {"lib/modules/6.1.0/kernel/drivers/ata/ahci.ko",
                                            "lib/modules/6.1.0/kernel/fs/ext4/ext4.ko"};
  auto entries = bootable_initramfs_entries();
  auto members = read_newc_archive(newc_archive(entries));
  ASSERT_TRUE(members.has_value());
  // The list is reported before the modules, which follow in the order they were given.
  EXPECT_THAT(missing_initramfs_members(*members, applet_names(), modules),
              ElementsAre("etc/modules", modules[0], modules[1]));

  entries.push_back(
      {"./etc/modules", S_IFREG | 0644, "/" + modules[0] + "\n/" + modules[1] + "\n"});
  // The literal is split because E is a hex digit: in one piece, the escape \x7f would take it in
  // as well.
  entries.push_back({"./" + modules[0], S_IFREG | 0644,
                     "\x7f"
                     "ELF"});
  // A link in a module's place counts as missing, even though the name is there.
  entries.push_back({"./" + modules[1], S_IFLNK | 0777, "ahci.ko"});
  members = read_newc_archive(newc_archive(entries));
  ASSERT_TRUE(members.has_value());
  EXPECT_THAT(missing_initramfs_members(*members, applet_names(), modules),
              ElementsAre(modules[1]));
}

TEST(InitramfsArchive, BrokenArchivesAreErrorsNotCrashes) {
  const std::string whole = newc_archive(bootable_initramfs_entries());
  // Every cut short of the whole archive loses the trailer or more.
  for (std::size_t size = 0; size < whole.size(); ++size)
    EXPECT_FALSE(read_newc_archive(std::string_view(whole).substr(0, size)).has_value()) << size;
  EXPECT_EQ(read_newc_archive("").error(), "truncated header at byte 0");
  EXPECT_EQ(
      read_newc_archive(newc_archive(bootable_initramfs_entries(), false)).error().substr(0, 9),
      "truncated");
  // The damage below is done to copies, and always in the first header, hence byte 0 in the
  // messages.
  std::string bad_magic = whole;
  // The magic is the six characters 070701, so index 5 is its last digit.
  bad_magic[5] = '7';
  EXPECT_EQ(read_newc_archive(bad_magic).error(), "no newc header at byte 0");
  std::string bad_hex = whole;
  // Index 20 lies in the mode field, which takes the eight hex digits from 14 to 21.
  bad_hex[20] = 'x';
  EXPECT_EQ(read_newc_archive(bad_hex).error(), "bad header fields at byte 0");
  std::string huge_size = whole;
  // The file size field starts at 54, after the magic and six fields of eight digits (6 + 6 * 8).
  // FFFFFFFF is one byte short of 4 GiB: rounded up to a multiple of four in 32 bits it would wrap
  // to 0 and seem to fit, yet it must be refused as running past the end.
  huge_size.replace(54, 8, "FFFFFFFF");
  EXPECT_THAT(read_newc_archive(huge_size).error(), ::testing::StartsWith("truncated data of ."));
}

}  // namespace
}  // namespace qv::testing
