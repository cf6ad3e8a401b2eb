// Choosing, decompressing and listing the initramfs' kernel modules.
#include "install/boot/initramfs_modules.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "install/boot/kernel_modules.h"
#include "install/boot/kernel_version.h"
#include "log/log.h"
#include "sys/beneath.h"
#include "sys/file_ops.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/write_beneath.h"

namespace qv {
namespace {

// The drivers of every disk a PC or virtual machine boots from, by module name: names stay the
// same across kernel versions where paths do not, and a name this kernel lacks is passed over.
constexpr const char* kBootDrivers[] = {
    // SATA (AHCI) and the older ATA controllers of PCs and of QEMU's default machine
    "ahci", "ata_piix", "ata_generic", "pata_acpi",
    // NVMe
    "nvme",
    // virtual machines: virtio block and SCSI on the virtio PCI transport
    "virtio_pci", "virtio_blk", "virtio_scsi",
    // the SCSI, SAS and RAID host adapters of servers and of the hypervisors disks move between:
    // LSI 53C8xx (QEMU's lsi53c895a), LSI Fusion SPI and SAS (VMware's LSI Logic), Broadcom
    // SAS 3, MegaRAID SAS (QEMU's megasas), HPE Smart Array, Microchip Smart Storage, Adaptec,
    // VMware PVSCSI, Hyper-V's storvsc and Xen's block front end
    "sym53c8xx", "mptspi", "mptsas", "mpt3sas", "megaraid_sas", "hpsa", "smartpqi", "aacraid",
    "vmw_pvscsi", "hv_storvsc", "xen_blkfront",
    // SATA, SAS, USB and virtio-scsi disks are all SCSI disks to the kernel
    "sd_mod",
    // USB disks and sticks, with the host controllers of every USB generation
    "usb_storage", "uas", "xhci_pci", "ehci_pci", "ohci_pci", "uhci_hcd",
    // SD cards and eMMC
    "mmc_block", "sdhci_pci", "sdhci_acpi",
    // the root file system the installer makes
    "ext4"};

// The modalias of the disk's device and of every device above it, nearest first.
std::vector<std::string> device_chain_modaliases(const std::string& sys_root,
                                                 const std::string& disk_name) {
  std::vector<std::string> out;
  const std::optional<std::string> real = canonical_path(sys_root + "/block/" + disk_name);
  const std::optional<std::string> root = canonical_path(sys_root);
  if (!real || !root) return out;
  for (std::string dir = *real; dir.size() > root->size() && dir.starts_with(*root + "/");
       dir = dir.substr(0, dir.rfind('/'))) {
    auto alias = read_file(dir + "/modalias", 4096);
    if (!alias) continue;
    if (const std::string_view text = trim(*alias); !text.empty()) out.emplace_back(text);
  }
  return out;
}

const ModuleCompression* compression_of(std::string_view rel) {
  for (const ModuleCompression& c : kModuleCompressions)
    if (rel.ends_with(fmt::format(".ko{}", c.suffix))) return &c;
  return nullptr;
}

std::string plain_name(std::string_view rel) {
  const ModuleCompression* c = compression_of(rel);
  return std::string(c == nullptr ? rel : rel.substr(0, rel.size() - c->suffix.size()));
}

// "64 MiB", or the bytes for a limit that is no whole number of MiB.
std::string limit_text(std::uint64_t bytes) {
  if (bytes % (1u << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  return fmt::format("{} bytes", bytes);
}

// What one module may still unpack to: its own limit, or what the set's leaves.
struct ModuleBudget {
  std::uint64_t limit;
  bool set_limit;  // whether the set's limit is the smaller
};

std::string over_budget_text(const StepContext& ctx, const ModuleBudget& budget) {
  if (budget.set_limit)
    return fmt::format("the initramfs' modules together would unpack to more than {}",
                       limit_text(ctx.env.module_set_limit));
  return fmt::format("it unpacks to more than {}", limit_text(budget.limit));
}

// Writes the target's module file rel to staging/archive_path as insmod loads it (busybox's insmod
// reads plain files), copied or unpacked a piece at a time, and no more than the budget. Gives the
// bytes written. Error: why the module could not be read or unpacked, or is too large; empty when
// writing it failed.
std::expected<std::uint64_t, std::string> write_module(StepContext& ctx, const std::string& rel,
                                                       const std::string& staging,
                                                       const std::string& archive_path,
                                                       const ModuleBudget& budget) {
  const std::string dir = staging + "/" + archive_path.substr(0, archive_path.rfind('/'));
  const ModuleCompression* compression = compression_of(rel);
  if (compression == nullptr) {
    auto source = open_file_for_reading_beneath(ctx.env.target, rel);
    if (!source) return std::unexpected(source.error());
    struct stat st;
    if (::fstat(source->get(), &st) != 0) return std::unexpected(std::string());
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > budget.limit) return std::unexpected(over_budget_text(ctx, budget));
    if (!create_dirs(dir) || !copy_fd_beneath(staging, archive_path, source->get(), 0600, 0644))
      return std::unexpected(std::string());
    return size;
  }
  // The compressed bytes go to the program through a pipe, so no program is given a target path;
  // they are a fraction of the module's size.
  auto packed = read_file_beneath(ctx.env.target, rel, budget.limit);
  if (!packed) return std::unexpected(packed.error());
  if (!create_dirs(dir)) return std::unexpected(std::string());
  BeneathFileWriter out(staging, archive_path, 0600);
  if (!out.is_open()) return std::unexpected(std::string());
  // Past the budget the rest is drained unwritten: a small file may unpack to gigabytes.
  std::uint64_t written = 0;
  bool over = false;
  const char* program = compression->program;
  auto unpacked = ctx.runner().run_output_to(
      {program, "-dc"},
      [&](std::string_view piece) {
        if (over || piece.size() > budget.limit - written) {
          over = true;
          return;
        }
        written += piece.size();
        out.write(piece);
      },
      packed->text);
  if (!unpacked) return std::unexpected(fmt::format("{} could not be started", program));
  if (over) return std::unexpected(over_budget_text(ctx, budget));
  if (!succeeded(unpacked))
    return std::unexpected(fmt::format("{} -dc: {}", program, exit_status_text(unpacked->status)));
  if (!out.finish(0644)) return std::unexpected(std::string());
  return written;
}

// Stages one module within the budget and gives its size; nothing after logging why it could not
// be. What a failure leaves of it goes, so that the archive holds no torn module.
std::optional<std::uint64_t> stage_module(StepContext& ctx, const std::string& staging,
                                          const std::string& rel, const std::string& archive_path,
                                          const ModuleBudget& budget) {
  auto written = write_module(ctx, rel, staging, archive_path, budget);
  if (written) return *written;
  remove_beneath(staging, archive_path);
  const std::string what =
      fmt::format("Adding the kernel module {} to the initramfs failed", escape_controls(rel));
  ctx.essential_failed(written.error().empty()
                           ? what
                           : fmt::format("{} ({})", what, escape_controls(written.error())));
  return std::nullopt;
}

std::string disk_name(const std::string& disk) { return disk.substr(disk.rfind('/') + 1); }

}  // namespace

std::vector<std::string> initramfs_module_requests(const std::string& sys_root,
                                                   const std::string& disk) {
  std::vector<std::string> requests(std::begin(kBootDrivers), std::end(kBootDrivers));
  for (std::string& alias : device_chain_modaliases(sys_root, disk_name(disk)))
    requests.push_back(std::move(alias));
  return requests;
}

std::vector<std::string> stage_initramfs_modules(StepContext& ctx, const std::string& staging) {
  const auto found = installed_kernel_version(ctx);
  if (!found) {
    // A distribution kernel without its disk and file system drivers reaches only the rescue
    // shell.
    ctx.essential_failed(
        fmt::format("The initramfs cannot carry the kernel's modules: {}", found.error()));
    return {};
  }
  const std::string& version = *found;
  if (version.empty()) {
    log_message("INFO", "The kernel has no module tree: the initramfs carries no modules");
    return {};
  }
  const std::string modules_rel = "usr/lib/modules/" + version;
  auto index =
      read_module_index([&](std::string_view name) -> std::expected<std::string, std::string> {
        auto file = read_file_beneath(ctx.env.target, modules_rel + "/" + std::string(name));
        if (!file) return std::unexpected(file.error());
        return std::move(file->text);
      });
  if (!index) {
    ctx.essential_failed(fmt::format("Reading the kernel's module index failed ({})",
                                     escape_controls(index.error())));
    return {};
  }
  const ModuleSelection chosen =
      select_modules(*index, initramfs_module_requests(ctx.live_path("/sys"), ctx.config.disk));

  std::vector<std::string> staged;
  std::vector<std::string> names;
  std::uint64_t used = 0;
  for (const std::string& name : chosen.load_order) {
    const std::string& rel = index->path.at(name);
    const std::string archive_path = fmt::format("lib/modules/{}/{}", version, plain_name(rel));
    const std::uint64_t left = ctx.env.module_set_limit - used;
    const ModuleBudget budget{std::min(ctx.env.module_limit, left), left < ctx.env.module_limit};
    const auto size = stage_module(ctx, staging, modules_rel + "/" + rel, archive_path, budget);
    if (!size) {
      if (budget.set_limit) break;  // every later module would fail the same way
      continue;
    }
    used += *size;
    staged.push_back(archive_path);
    names.push_back(name);
  }
  std::string list;
  for (const std::string& path : staged) list += fmt::format("/{}\n", path);
  if (!staged.empty() && !write_file_beneath(staging, "etc/modules", list, 0600, 0644))
    ctx.essential_failed("Writing the initramfs' module list failed");
  log_message("INFO",
              fmt::format("Initramfs modules for {}: {}", escape_controls(version),
                          names.empty() ? "none" : fmt::format("{}", fmt::join(names, " "))));
  return staged;
}

}  // namespace qv
