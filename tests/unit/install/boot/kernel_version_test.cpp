// Which module tree the initramfs carries: the one of the kernel the image itself names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "install/boot/kernel_version.h"
#include "sys/file_ops.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

// The first bytes of a bzImage as the kernel's build lays them out: the setup header's "HdrS" at
// 0x202 and, at 0x20e, where the version string stands (counted from 0x200).
std::string bzimage(const std::string& version_string, std::size_t pointer = 0x3a0) {
  // Grows past 0x2000 when the pointer reaches further: with 0xfff0 and "6.1.0" the size is
  // 0x101f6. In a shorter image the last replace would start beyond the end and throw.
  std::string image(std::max<std::size_t>(0x2000, 0x200 + pointer + version_string.size() + 1),
                    '\0');
  image.replace(0x1fe, 2, "\x55\xaa");
  image.replace(0x202, 4, "HdrS");
  // Low byte first, so 0x3a0 is stored as a0 03. Two bytes hold the pointer, which limits it to
  // 0xffff.
  image[0x20e] = static_cast<char>(pointer & 0xff);
  image[0x20f] = static_cast<char>(pointer >> 8);
  image.replace(0x200 + pointer, version_string.size() + 1, version_string + '\0');
  return image;
}

TEST(BzImageVersion, TheFirstWordOfTheHeadersVersionString) {
  const std::string debian = "6.1.0-28-amd64 (debian-kernel@lists.debian.org) #1 SMP Debian";
  EXPECT_EQ(bzimage_version(bzimage(debian)), "6.1.0-28-amd64");
  // With no space in the string, the version runs up to the terminating zero.
  EXPECT_EQ(bzimage_version(bzimage("6.6.1-arch1-1")), "6.6.1-arch1-1");
  EXPECT_EQ(bzimage_version(bzimage("6.1.0", 0xfff0)), "6.1.0");  // as far as the pointer reaches
  // The string starts at 0x5a0, so only "6." is left, without a terminator. The result must be no
  // version and not a shortened one.
  EXPECT_EQ(bzimage_version(bzimage("6.1.0", 0x3a0).substr(0, 0x5a2)), std::nullopt);  // cut
  EXPECT_EQ(bzimage_version(bzimage("6.1.0", 0)), std::nullopt);
  // The version becomes a directory name under usr/lib/modules, so a word that would lead out of
  // there is not accepted as one.
  EXPECT_EQ(bzimage_version(bzimage("../../etc")), std::nullopt);
  EXPECT_EQ(bzimage_version(bzimage("")), std::nullopt);
  EXPECT_EQ(bzimage_version("kernel"), std::nullopt);
  std::string no_magic = bzimage("6.1.0");
  // Pointer and string stay intact, so the missing magic alone must be enough to reject the
  // header.
  no_magic[0x202] = 'X';
  EXPECT_EQ(bzimage_version(no_magic), std::nullopt);
}

TEST(InstalledKernelVersion, TheTreeOfTheKernelTheImageNames) {
  struct Case {
    const char* name;
    std::function<void(TempDir&)> target;
    // An empty string is a success of its own: there is no module tree to carry. The error side
    // holds the full message, which is compared word for word.
    std::expected<std::string, std::string> version;
  };
  const std::string v28 = "6.1.0-28-amd64 (debian-kernel@lists.debian.org) #1 SMP";
  const std::vector<Case> cases = {
      {"a copied link_in_boot: boot/vmlinuz a plain file beside two trees",
       [&](TempDir& t) {
         // A plain file has no link target whose name could help, so the header alone must choose
         // between the two trees.
         t.write("boot/vmlinuz", bzimage(v28));
         t.write("boot/vmlinuz-6.1.0-28-amd64", bzimage(v28));
         t.mkdir("usr/lib/modules/6.1.0-27-amd64/kernel");
         t.mkdir("usr/lib/modules/6.1.0-28-amd64/kernel");
       },
       "6.1.0-28-amd64"},
      {"an unversioned file name (vmlinuz-linux)",
       [](TempDir& t) {
         // The file name would yield only "linux", so the version has to come from the header.
         t.write("boot/vmlinuz-linux", bzimage("6.6.1-arch1-1 (linux@archlinux) #1"));
         make_link("vmlinuz-linux", t / "boot/vmlinuz");
         t.mkdir("usr/lib/modules/6.6.1-arch1-1/kernel");
         t.mkdir("usr/lib/modules/extramodules-6.6-arch1");
       },
       "6.6.1-arch1-1"},
      {"the image names a version whose tree is missing",
       [&](TempDir& t) {
         t.write("boot/vmlinuz-6.1.0-28-amd64", bzimage(v28));
         make_link("vmlinuz-6.1.0-28-amd64", t / "boot/vmlinuz");
         // A lone tree is not taken as a substitute once the image has named another version; that
         // fallback is for images that name none.
         t.mkdir("usr/lib/modules/6.1.0-27-amd64/kernel");
       },
       std::unexpected("usr/lib/modules holds no tree for the installed kernel 6.1.0-28-amd64 (it "
                       "holds 6.1.0-27-amd64)")},
      {"the tree is a link",
       [&](TempDir& t) {
         t.write("boot/vmlinuz", bzimage(v28));
         t.mkdir("usr/lib/modules/real/kernel");
         // The link leads to a real tree, yet it is refused: the versioned entry must itself be a
         // directory.
         make_link("real", t / "usr/lib/modules/6.1.0-28-amd64");
       },
       std::unexpected("usr/lib/modules/6.1.0-28-amd64 is not a directory of its own")},
      {"no version anywhere and two trees",
       [](TempDir& t) {
         t.write("boot/vmlinuz", "kernel");
         t.mkdir("usr/lib/modules/6.1.0-27-amd64");
         // Directories are read in no fixed order, so the expected text also requires the trees to
         // be listed sorted.
         t.mkdir("usr/lib/modules/6.1.0-28-amd64");
       },
       std::unexpected("boot/vmlinuz names no kernel version and usr/lib/modules holds several "
                       "trees (6.1.0-27-amd64, 6.1.0-28-amd64)")},
      // Without a header the file name still tells, and a lone tree is the kernel's.
      {"the link's name",
       [](TempDir& t) {
         t.write("boot/vmlinuz-6.1.0-amd64", "kernel");
         make_link("vmlinuz-6.1.0-amd64", t / "boot/vmlinuz");
         t.mkdir("usr/lib/modules/6.1.0-amd64");
         // A second tree rules out the lone-tree fallback, so the answer must come from the link's
         // name.
         t.mkdir("usr/lib/modules/5.10.0-amd64");
       },
       "6.1.0-amd64"},
      {"the only tree",
       [](TempDir& t) {
         t.write("boot/vmlinuz", "kernel");
         t.mkdir("usr/lib/modules/6.1.0-amd64");
       },
       "6.1.0-amd64"},
      // Every driver built in.
      {"no usr/lib/modules", [&](TempDir& t) { t.write("boot/vmlinuz", bzimage(v28)); }, ""},
      {"an empty usr/lib/modules",
       [&](TempDir& t) {
         t.write("boot/vmlinuz", bzimage(v28));
         // An empty directory counts the same as none, even though the image names a version; the
         // error about a missing tree needs some other tree to be there.
         t.mkdir("usr/lib/modules");
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    // The target must be filled before the lookup below, which reads the files in it.
    c.target(f.target);
    const StepContext ctx = f.context();
    EXPECT_EQ(installed_kernel_version(ctx), c.version);
  }
}

}  // namespace
}  // namespace qv::testing
