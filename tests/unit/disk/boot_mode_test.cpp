// The boot mode, from a temporary root.
#include "disk/boot_mode.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

// There is no runner and the callback is empty, so the answers have to come from the files below
// root.
Host host_at(const std::string& root) { return Host{nullptr, root, {}}; }

// Each case builds its own fresh root. What counts is that sys/firmware/efi exists once links are
// followed: even an empty plain file gives true.
TEST(IsUefi, OnlyWhenFirmwareEfiCanBeQueried) {
  struct Case {
    const char* name;
    void (*make)(const testing::TempDir&);
    bool uefi;
  } cases[] = {
      {"nothing", [](const testing::TempDir&) {}, false},
      {"sys/firmware only", [](const testing::TempDir& d) { d.mkdir("sys/firmware"); }, false},
      {"directory", [](const testing::TempDir& d) { d.mkdir("sys/firmware/efi/efivars"); }, true},
      {"plain file", [](const testing::TempDir& d) { d.write("sys/firmware/efi", ""); }, true},
      {"link to a directory",
       [](const testing::TempDir& d) {
         d.mkdir("sys/firmware");
         // mkdir returns the full path below the temporary root, so the link resolves from
         // wherever it sits.
         make_link(d.mkdir("elsewhere"), d / "sys/firmware/efi");
       },
       true},
      {"dangling link",
       [](const testing::TempDir& d) {
         d.mkdir("sys/firmware");
         // The relative target would be sys/firmware/nowhere, which does not exist. A check that
         // looked at the link itself would wrongly find something here.
         make_link("nowhere", d / "sys/firmware/efi");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    c.make(root);
    EXPECT_EQ(is_uefi(host_at(root.path())), c.uefi);
    EXPECT_EQ(boot_mode(host_at(root.path())), c.uefi ? BootMode::Uefi : BootMode::LegacyBios);
  }
}

// One Host serves both questions, so an answer remembered from the first would fail the second.
TEST(IsUefi, AskedAfreshEachTime) {
  testing::TempDir root;
  const Host host = host_at(root.path());
  EXPECT_FALSE(is_uefi(host));
  root.mkdir("sys/firmware/efi");
  EXPECT_TRUE(is_uefi(host));
}

TEST(BootModeText, Words) {
  EXPECT_STREQ(boot_mode_text(BootMode::Uefi), "UEFI");
  EXPECT_STREQ(boot_mode_text(BootMode::LegacyBios), "Legacy BIOS");
}

}  // namespace
}  // namespace qv
