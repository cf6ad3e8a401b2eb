// Choosing modules from a small kernel's depmod files.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "install/boot/kernel_modules.h"
#include "support/temp_dir.h"
#include "sys/file_ops.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// As depmod writes it: each line lists every module the first needs, compressed files included.
constexpr const char* kDep =
    "kernel/drivers/ata/libata.ko: kernel/drivers/scsi/scsi_mod.ko "
    "kernel/drivers/scsi/scsi_common.ko\n"
    "kernel/drivers/ata/libahci.ko: kernel/drivers/ata/libata.ko kernel/drivers/scsi/scsi_mod.ko "
    "kernel/drivers/scsi/scsi_common.ko\n"
    "kernel/drivers/ata/ahci.ko: kernel/drivers/ata/libahci.ko kernel/drivers/ata/libata.ko "
    "kernel/drivers/scsi/scsi_mod.ko kernel/drivers/scsi/scsi_common.ko\n"
    "kernel/drivers/scsi/scsi_mod.ko: kernel/drivers/scsi/scsi_common.ko\n"
    "kernel/drivers/scsi/scsi_common.ko:\n"
    "kernel/drivers/scsi/sd_mod.ko.xz: kernel/drivers/scsi/scsi_mod.ko "
    "kernel/drivers/scsi/scsi_common.ko\n"
    "kernel/drivers/usb/storage/usb-storage.ko.zst: kernel/drivers/scsi/scsi_mod.ko "
    "kernel/drivers/scsi/scsi_common.ko\n"
    "kernel/fs/ext4/ext4.ko: kernel/fs/jbd2/jbd2.ko kernel/fs/mbcache.ko kernel/lib/crc16.ko\n"
    "kernel/fs/jbd2/jbd2.ko:\n"
    "kernel/fs/mbcache.ko:\n"
    "kernel/lib/crc16.ko:\n"
    "kernel/crypto/crc32c_generic.ko:\n"
    "kernel/drivers/virtio/virtio_pci.ko: kernel/drivers/virtio/virtio.ko "
    "kernel/drivers/virtio/virtio_ring.ko\n"
    "kernel/drivers/virtio/virtio.ko:\n"
    "kernel/drivers/virtio/virtio_ring.ko:\n"
    "kernel/sound/core/snd.ko:\n";
// The first pattern matches by device class and the second by vendor 1AF4, at the start of the
// string, so a 1AF4 further on as subvendor does not select virtio_pci. The last one names a
// module that kDep does not list.
constexpr const char* kAlias =
    "# Aliases extracted from modules themselves.\n"
    "alias pci:v*d*sv*sd*bc01sc06i01* ahci\n"
    "alias pci:v00001AF4d*sv*sd*bc*sc*i* virtio_pci\n"
    "alias usb:v*p*d*dc*dsc*dp*ic08isc06ip50in* usb_storage\n"
    "alias crc32c crc32c_generic\n"
    "alias crypto-crc32c crc32c_generic\n"
    "alias fs-ext4 ext4\n"
    "alias pci:v00008086d00002922sv*sd*bc*sc*i* a_module_depmod_no_longer_has\n";
// crc32c is itself an alias in kAlias, so this soft dependency has to be resolved to
// crc32c_generic like a request.
constexpr const char* kSoftdep = "# Soft dependencies\nsoftdep ext4 pre: crc32c\n";
constexpr const char* kBuiltin = "kernel/drivers/nvme/host/nvme.ko\nkernel/fs/vfat/vfat.ko\n";
constexpr const char* kBuiltinAlias = "alias fs-vfat vfat\n";

ModuleIndex fixture() {
  return parse_module_index(kDep, kAlias, kSoftdep, kBuiltin, kBuiltinAlias);
}

// Every module of the order comes after each module it needs, and only once.
void expect_dependencies_first(const ModuleIndex& index, const std::vector<std::string>& order) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(std::count(order.begin(), order.end(), order[i]), 1) << order[i];
    // kDep lists indirect needs as well, so checking each module's own list covers the whole chain
    // below it. A name without an entry makes at() throw, which fails the test.
    for (const std::string& dep : index.deps.at(order[i])) {
      auto at = std::find(order.begin(), order.end(), dep);
      ASSERT_NE(at, order.end()) << order[i] << " needs " << dep;
      // Cast to signed because the difference of two iterators is signed.
      EXPECT_LT(at - order.begin(), static_cast<std::ptrdiff_t>(i))
          << dep << " before " << order[i];
    }
  }
}

TEST(ModuleName, FromPathsAsDepmodWritesThem) {
  EXPECT_EQ(module_name("kernel/fs/ext4/ext4.ko"), "ext4");
  EXPECT_EQ(module_name("kernel/drivers/scsi/sd_mod.ko.xz"), "sd_mod");
  // Dashes become underscores, so the file usb-storage.ko.zst and the alias target usb_storage
  // meet under one name.
  EXPECT_EQ(module_name("kernel/drivers/usb/storage/usb-storage.ko.zst"), "usb_storage");
  EXPECT_EQ(module_name("kernel/lib/crc16.ko.gz"), "crc16");
}

TEST(SelectModules, DependenciesAndSoftDependenciesComeFirst) {
  const ModuleIndex index = fixture();
  const ModuleSelection s = select_modules(index, {"ahci", "ext4", "sd_mod"});
  // Modules appear as the walk finishes them: ahci leads down through libahci, libata and scsi_mod
  // to scsi_common, which therefore comes first. The soft dependency precedes ext4's hard ones,
  // and sd_mod adds only itself because both modules it needs are already in the list.
  EXPECT_THAT(s.load_order,
              ElementsAre("scsi_common", "scsi_mod", "libata", "libahci", "ahci", "crc32c_generic",
                          "jbd2", "mbcache", "crc16", "ext4", "sd_mod"));
  expect_dependencies_first(index, s.load_order);
  EXPECT_THAT(s.missing, IsEmpty());
}

TEST(SelectModules, RequestsResolveLikeModprobe) {
  struct Case {
    const char* request;
    std::vector<std::string> loaded;
    std::vector<std::string> builtin;
    std::vector<std::string> missing;
  };
  // Each request ends up in exactly one of the three lists. Loaded modules go by module name, so
  // usb-storage gives usb_storage, whereas built-in and missing ones keep the request's own
  // spelling, as fs-vfat does. The first request also matches the alias of the absent module;
  // since ahci serves it, nothing is reported missing.
  const std::vector<Case> cases = {
      // a SATA controller's modalias as /sys shows it
      {"pci:v00008086d00002922sv00001AF4sd00001100bc01sc06i01",
       {"scsi_common", "scsi_mod", "libata", "libahci", "ahci"},
       {},
       {}},
      // a virtio device on the PCI bus
      {"pci:v00001AF4d00001042sv00001AF4sd00001100bc01sc00i00",
       {"virtio", "virtio_ring", "virtio_pci"},
       {},
       {}},
      {"usb-storage", {"scsi_common", "scsi_mod", "usb_storage"}, {}, {}},
      {"fs-ext4", {"crc32c_generic", "jbd2", "mbcache", "crc16", "ext4"}, {}, {}},
      // built into the kernel: nothing to load
      {"nvme", {}, {"nvme"}, {}},
      {"fs-vfat", {}, {"fs-vfat"}, {}},
      // not in this kernel at all, or only named by an alias whose module is gone
      {"virtio_blk", {}, {}, {"virtio_blk"}},
      {"pci:v00008086d00002922sv0000sd0000bc0Csc03i30",
       {},
       {},
       {"pci:v00008086d00002922sv0000sd0000bc0Csc03i30"}},
  };
  const ModuleIndex index = fixture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const ModuleSelection s = select_modules(index, {c.request});
    EXPECT_EQ(s.load_order, c.loaded);
    EXPECT_EQ(s.builtin, c.builtin);
    EXPECT_EQ(s.missing, c.missing);
  }
}

TEST(SelectModules, ASoftDependencyBuiltInOrAbsentIsPassedOver) {
  // This alias table has no entry for crc32c, so the name can only be found among the built-in
  // modules and adds nothing to the load order.
  const ModuleIndex index =
      parse_module_index(kDep, "alias fs-ext4 ext4\n", kSoftdep, "kernel/crypto/crc32c.ko\n", "");
  const ModuleSelection s = select_modules(index, {"ext4"});
  EXPECT_THAT(s.load_order, ElementsAre("jbd2", "mbcache", "crc16", "ext4"));
  EXPECT_THAT(s.missing, IsEmpty());
}

// A hostile modules.dep: a chain 100 000 modules deep and a loop. The walk keeps its own stack, so
// the installer's is never exhausted, and each module comes once, after what it needs.
TEST(SelectModules, ADeepChainOrALoopNeitherCrashesNorRepeats) {
  constexpr int kDepth = 100000;
  std::string dep;
  // Each line names just the next module, unlike depmod's full lists, so the walk has to go the
  // whole depth to find the rest.
  for (int i = 0; i < kDepth; ++i) dep += fmt::format("m{}.ko: m{}.ko\n", i, i + 1);
  dep += fmt::format("m{}.ko: m0.ko\n", kDepth);  // and back to the start
  const ModuleSelection s = select_modules(parse_module_index(dep, "", "", "", ""), {"m0"});
  ASSERT_EQ(s.load_order.size(), static_cast<std::size_t>(kDepth + 1));
  // The walk from m0 reaches m100000, whose only need is m0, already under way. That link is
  // passed over, so m100000 is finished first and m0 last. In a loop one module must come before
  // something it needs, which is why expect_dependencies_first is not used here.
  EXPECT_EQ(s.load_order.front(), fmt::format("m{}", kDepth));
  EXPECT_EQ(s.load_order.back(), "m0");
}

TEST(ReadModuleIndex, FromTheModulesDirectory) {
  TempDir dir;
  // Just two of the index files are written. The reads of the others fail, and the index must
  // still come out, with their parts empty.
  dir.write("modules.dep", kDep);
  dir.write("modules.alias", kAlias);
  auto reader = [](const std::string& dir) {
    // Captures a copy of the path, because the returned reader is called after the outer lambda's
    // reference parameter has gone.
    return [dir](std::string_view name) { return read_file(dir + "/" + std::string(name)); };
  };
  auto index = read_module_index(reader(dir.path()));
  ASSERT_TRUE(index.has_value()) << index.error();
  // The name is the key, but the path keeps its compression suffix, since it has to lead to the
  // real file.
  EXPECT_EQ(index->path.at("sd_mod"), "kernel/drivers/scsi/sd_mod.ko.xz");
  EXPECT_THAT(index->soft_pre, IsEmpty());

  TempDir empty;
  // Without modules.dep there is no index at all, so this failure is passed on with the file's
  // name in front.
  auto none = read_module_index(reader(empty.path()));
  ASSERT_FALSE(none.has_value());
  EXPECT_THAT(none.error(), ::testing::StartsWith("modules.dep: "));
}

}  // namespace
}  // namespace qv::testing
