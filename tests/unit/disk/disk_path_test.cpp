// --disk's stable names (/dev/disk/by-id, by-path, by-uuid links) resolved to the device nodes the
// disk list knows, below a temporary root in which the nodes themselves need not exist.
#include "disk/disk_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qv {
namespace {

TEST(ResolveDiskPath, LinksLeadToTheNodeTheyName) {
  testing::TempDir root;
  auto link = [&](const std::string& text, const std::string& rel) {
    std::filesystem::create_directories(std::filesystem::path(root / rel).parent_path());
    std::filesystem::create_symlink(text, root / rel);
  };
  root.write("dev/sdc", "");
  link("../../sda", "dev/disk/by-id/ata-QEMU_HARDDISK_QM00001");
  link("/dev/nvme0n1", "dev/disk/by-path/pci-0000:00:04.0-nvme-1");  // absolute: from the root
  link("../by-id/ata-QEMU_HARDDISK_QM00001", "dev/disk/by-uuid/2031-04-07");
  link("../../sdc", "dev/disk/by-id/usb-Stick");
  link("../../sda1", "dev/disk/by-partuuid/0c8d7f3e-01");
  link("loop", "dev/disk/by-id/loop");
  link("../../../../../../../../../../../../etc", "dev/disk/by-id/outside");
  const Host host{nullptr, root.path(), {}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/dev/disk/by-id/ata-QEMU_HARDDISK_QM00001", "/dev/sda"},
      {"/dev/disk/by-path/pci-0000:00:04.0-nvme-1", "/dev/nvme0n1"},
      {"/dev/disk/by-uuid/2031-04-07", "/dev/sda"},        // a link to a link
      {"/dev/disk/by-id/usb-Stick", "/dev/sdc"},           // the node exists
      {"/dev/disk/by-partuuid/0c8d7f3e-01", "/dev/sda1"},  // a partition stays one
      {"/dev/sdb", "/dev/sdb"},                            // no link, no node: as given
      {"/dev/disk/by-id/loop", "/dev/disk/by-id/loop"},
      {"/dev/disk/by-id/outside", "/dev/disk/by-id/outside"},
      {"sda", "sda"},
  };
  for (const auto& [given, disk] : cases) EXPECT_EQ(resolve_disk_path(given, host), disk) << given;
}

}  // namespace
}  // namespace qv
