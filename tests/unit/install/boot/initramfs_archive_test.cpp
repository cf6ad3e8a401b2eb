// Reading back a newc archive and judging whether it can boot.
#include "install/boot/initramfs_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/newc_archive.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds small newc archives in memory, reads them back and checks either the member list or the
// exact error text. The entries come from bootable_initramfs_entries or a short literal list, pass
// through newc_archive to become bytes, and reach the parser whole through read_newc_archive or in
// pieces through NewcReader. Members that parse are then judged by missing_initramfs_members,
// which returns the names that are absent or of the wrong kind. A NewcReader carries its position
// from one feed to the next until finish gives the result, so each run takes a new one.
std::vector<const char*> applet_names() {
  std::vector<const char*> out;
  for (const auto& a : kInitramfsApplets) out.push_back(a.c_str());
  return out;
}

TEST(InitramfsArchive, ReadsMembersWithoutTheirDotSlash) {
  auto members = read_newc_archive(newc_archive(bootable_initramfs_entries()));
  ASSERT_TRUE(members.has_value()) << members.error();
  // Four entries come before the applets, which puts the first applet link, bin/sh, at index 4.
  // The trailer record ends the list and is not counted as a member.
  ASSERT_EQ(members->size(), 4u + kInitramfsApplets.size());
  EXPECT_EQ((*members)[0].name, ".");
  EXPECT_EQ((*members)[1].name, "init");
  EXPECT_EQ((*members)[4].name, "bin/sh");
  EXPECT_EQ((*members)[4].link, "busybox");
  EXPECT_THAT(missing_initramfs_members(*members, applet_names()), IsEmpty());
}

TEST(InitramfsArchive, WhatABootableArchiveLacks) {
  struct Case {
    const char* name;
    std::function<void(std::vector<NewcEntry>&)> change;
    std::vector<std::string> missing;
  };
  // The changes address entries by position: 1 is init, 3 is busybox, 4 and 5 are the links for sh
  // and mount, and the last is insmod. Reordering the entries or the applet list breaks these
  // cases.
  const std::vector<Case> cases = {
      {"init not executable", [](auto& e) { e[1].mode = S_IFREG | 0644; }, {"init"}},
      {"init a directory", [](auto& e) { e[1].mode = S_IFDIR | 0755; }, {"init"}},
      {"busybox a link",
       [](auto& e) {
         // Only busybox itself is reported: the applet links still have the right target text, and
         // they are judged by that text and not by what it leads to.
         e[3] = {"./bin/busybox", S_IFLNK | 0777, "/bin/x"};
       },
       {"bin/busybox"}},
      {"applet pointing elsewhere", [](auto& e) { e[4].data = "toybox"; }, {"bin/sh"}},
      {"applet a copy", [](auto& e) { e[5].mode = S_IFREG | 0755; }, {"bin/mount"}},
      {"last applet gone", [](auto& e) { e.pop_back(); }, {"bin/insmod"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's damage does not carry over into the next.
    auto entries = bootable_initramfs_entries();
    c.change(entries);
    auto members = read_newc_archive(newc_archive(entries));
    ASSERT_TRUE(members.has_value()) << members.error();
    EXPECT_EQ(missing_initramfs_members(*members, applet_names()), c.missing);
  }
}

// The modules the init script loads must be in the archive, with their list, as files.
TEST(InitramfsArchive, TheModulesToLoadArePresent) {
  const std::vector<std::string> modules = {"lib/modules/6.1.0/kernel/drivers/ata/ahci.ko",
                                            "lib/modules/6.1.0/kernel/fs/ext4/ext4.ko"};
  auto entries = bootable_initramfs_entries();
  auto members = read_newc_archive(newc_archive(entries));
  ASSERT_TRUE(members.has_value());
  // Nothing has been added yet, so the list file is reported first and then the modules in the
  // order they were asked for.
  EXPECT_THAT(missing_initramfs_members(*members, applet_names(), modules),
              ElementsAre("etc/modules", modules[0], modules[1]));

  entries.push_back(
      {"./etc/modules", S_IFREG | 0644, "/" + modules[0] + "\n/" + modules[1] + "\n"});
  // The literal is split because a hex escape takes in all the hex digits that follow: the E of
  // ELF would otherwise become part of the escape.
  entries.push_back({"./" + modules[0], S_IFREG | 0644,
                     "\x7f"
                     "ELF"});
  // A link under the right name does not count as the module, so this one stays missing while the
  // list and the first module are now found.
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
  // Only the kind of error is compared, since the byte offset later in such a message depends on
  // how many entries the helper writes.
  EXPECT_EQ(
      read_newc_archive(newc_archive(bootable_initramfs_entries(), false)).error().substr(0, 9),
      "truncated");
  std::string bad_magic = whole;
  // Turns the magic 070701 into 070707, which marks the older portable cpio format, so a reader
  // that checked only the first digits would let it through.
  bad_magic[5] = '7';
  EXPECT_EQ(read_newc_archive(bad_magic).error(), "no newc header at byte 0");
  std::string bad_hex = whole;
  // Byte 20 lies in the mode field, bytes 14 to 21 of the header, and x is not a hex digit.
  bad_hex[20] = 'x';
  EXPECT_EQ(read_newc_archive(bad_hex).error(), "bad header fields at byte 0");
  std::string huge_size = whole;
  // Bytes 54 to 61 hold the file size, here raised to 4294967295. The name is still readable,
  // which is why the error can say whose data is cut short.
  huge_size.replace(54, 8, "FFFFFFFF");
  EXPECT_THAT(read_newc_archive(huge_size).error(), ::testing::StartsWith("truncated data of ."));
}

// The archive as gzip hands it over: in pieces cut anywhere, through a header, a name, a module's
// contents, a link's target or the padding between.
std::expected<std::vector<CpioMember>, std::string> read_in_pieces(std::string_view bytes,
                                                                   std::size_t piece) {
  NewcReader reader;
  // The piece size must not be zero, or the loop would not end. remove_prefix needs the min
  // because going past the end is undefined, while substr shortens the last piece by itself. Empty
  // input skips feed altogether, so finish has to cope with a reader that got nothing.
  for (; !bytes.empty(); bytes.remove_prefix(std::min(piece, bytes.size())))
    reader.feed(bytes.substr(0, piece));
  return reader.finish();
}

// Flattens each member into one comparable line; a link a to b with mode 0777 becomes "a 120777
// b". File contents are not part of it.
std::vector<std::string> described(const std::vector<CpioMember>& members) {
  std::vector<std::string> out;
  for (const CpioMember& m : members)
    out.push_back(fmt::format("{} {:o} {}", m.name, m.mode, m.link));
  return out;
}

TEST(NewcReader, PiecesCutAnywhereGiveTheSameMembers) {
  auto entries = bootable_initramfs_entries();
  // A module of a size that needs padding, a name far longer than any piece, a long link target.
  entries.push_back(
      {"./lib/modules/6.1.0/kernel/fs/ext4/ext4.ko", S_IFREG | 0644, std::string(1001, '\x7f')});
  entries.push_back({"./lib/" + std::string(300, 'n'), S_IFREG | 0644, "x"});
  entries.push_back({"./sbin/init", S_IFLNK | 0777, "../" + std::string(200, 'l') + "/busybox"});
  const std::string archive = newc_archive(entries);
  auto whole = read_newc_archive(archive);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  ASSERT_EQ(whole->size(), entries.size());
  EXPECT_EQ(whole->back().link, "../" + std::string(200, 'l') + "/busybox");
  const std::vector<std::string> expected = described(*whole);

  // 109, 110 and 111 lie around the header's length of 110 bytes, so cuts fall just before, at and
  // just after its end.
  for (std::size_t piece : {1u, 2u, 3u, 4u, 7u, 109u, 110u, 111u, 4096u}) {
    auto members = read_in_pieces(archive, piece);
    ASSERT_TRUE(members.has_value()) << piece << ": " << members.error();
    EXPECT_EQ(described(*members), expected) << piece;
  }
  // Two pieces, split at every byte.
  for (std::size_t at = 0; at <= archive.size(); ++at) {
    // The first and last splits hand over an empty piece, which must leave the reader's state as
    // it was.
    NewcReader reader;
    reader.feed(std::string_view(archive).substr(0, at));
    reader.feed(std::string_view(archive).substr(at));
    auto members = reader.finish();
    ASSERT_TRUE(members.has_value()) << at << ": " << members.error();
    EXPECT_EQ(described(*members), expected) << at;
  }
}

// Where an archive that ends too soon stops, whatever the pieces: ".", then "./init" with ten bytes
// of contents, then the trailer.
//   0 header   110 "."   112 header   222 "./init"   229 padding   232 contents   242 padding
//   244 header   354 "TRAILER!!!"   365 padding   368 end
TEST(NewcReader, ATruncatedArchiveSaysWhereItStops) {
  const std::string archive =
      newc_archive({{".", S_IFDIR | 0755, {}}, {"./init", S_IFREG | 0755, "#!/bin/sh\n"}});
  // The offsets in the table below hold only for this exact layout, so a change in the helper's
  // output stops the test here.
  ASSERT_EQ(archive.size(), 368u);
  // An error names where the unfinished part starts, not where the input stops. At 230 the name is
  // complete but its padding is not, so the data is reported at 232. At 243 the contents are
  // complete and only padding is cut, hence "no trailer", while at 244 a new header is due.
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {0, "truncated header at byte 0"},
      {50, "truncated header at byte 0"},
      {111, "truncated name at byte 110"},
      {112, "truncated header at byte 112"},
      {225, "truncated name at byte 222"},
      {230, "truncated data of ./init at byte 232"},
      {240, "truncated data of ./init at byte 232"},
      {243, "no trailer"},
      {244, "truncated header at byte 244"},
      {360, "truncated name at byte 354"},
      {366, "truncated data of TRAILER!!! at byte 368"},
  };
  for (const auto& [size, error] : cases) {
    for (std::size_t piece : {1u, 7u, 4096u}) {
      SCOPED_TRACE(fmt::format("{} bytes in pieces of {}", size, piece));
      auto members = read_in_pieces(std::string_view(archive).substr(0, size), piece);
      ASSERT_FALSE(members.has_value());
      EXPECT_EQ(members.error(), error);
    }
  }
  auto members = read_in_pieces(archive, 1);
  ASSERT_TRUE(members.has_value()) << members.error();
  EXPECT_EQ(members->size(), 2u);
}

// cpio pads its output to whole blocks after the trailer; a fault stays the first one, whatever
// follows it.
TEST(NewcReader, WhatFollowsTheTrailerOrAFaultIsIgnored) {
  const std::string archive = newc_archive(bootable_initramfs_entries());
  // The tail starts like a header but is too short to be one, so parsing on past the trailer would
  // turn this into an error.
  auto padded = read_in_pieces(archive + std::string(512, '\0') + "070701junk", 5);
  ASSERT_TRUE(padded.has_value()) << padded.error();
  EXPECT_EQ(padded->size(), bootable_initramfs_entries().size());

  std::string broken = archive;
  broken[112] = 'X';  // the second member's magic
  // A complete archive follows the damaged one, which shows that the reader does not pick up again
  // at a later good header.
  auto members = read_in_pieces(broken + archive, 5);
  ASSERT_FALSE(members.has_value());
  EXPECT_EQ(members.error(), "no newc header at byte 112");
}

}  // namespace
}  // namespace qv::testing
