#include "main/unattended/dry_run.h"

#include <fmt/format.h>

#include "disk/partition_plan.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::uint64_t kMiB = 1048576;

struct PlannedPartition {
  int number;
  const char* name;
  std::string size;
  const char* type;
  std::string contents;
};

// The same layout sfdisk_script and plan_layout give the partitioner.
std::vector<PlannedPartition> planned_partitions(const Disk& disk, BootMode mode) {
  const bool uefi = mode == BootMode::Uefi;
  const std::uint64_t boot_mib = uefi ? 512 : 1;
  const std::uint64_t swap_mib = swap_size_mib(disk.size);
  const std::uint64_t used = (boot_mib + swap_mib) * kMiB;
  const double rest_gb = disk.size > used ? size_in_gib(disk.size - used) : 0.0;
  std::vector<PlannedPartition> parts;
  if (uefi)
    parts.push_back({1, "EFI", "512 MiB", "EFI system", "vfat, label EFI, at /boot/efi"});
  else
    parts.push_back({1, "bios_boot", "1 MiB", "BIOS boot", "no file system (GRUB's core image)"});
  parts.push_back({2, "swap", fmt::format("{} MiB", swap_mib), "Linux swap", "swap, label swap"});
  parts.push_back({3, "root", fmt::format("the rest, about {:.1f} GB", rest_gb), "Linux filesystem",
                   "ext4, label quenvora, at /"});
  return parts;
}

std::string grub_text(const Disk& disk, BootMode mode) {
  if (mode == BootMode::Uefi)
    return "grub-install --target=x86_64-efi --removable, into the EFI partition";
  return fmt::format("grub-install --target=i386-pc, onto {}", escape_controls(disk.path));
}

}  // namespace

std::string dry_run_plan_text(const DryRunPlan& plan) {
  const Disk& disk = plan.disk;
  std::string text = "Dry run: nothing was written. A real run would do this:\n";
  // The disk's words come from lsblk and the package names from the command line: escaped, so a
  // control character cannot forge a line of the plan.
  text += fmt::format("Disk: {} ({}, {:.1f} GB), erased completely\n", escape_controls(disk.path),
                      escape_controls(disk.model), size_in_gib(disk.size));
  text += fmt::format("Boot mode: {}\n", boot_mode_text(plan.mode));
  text += "Partition table: GPT\n";
  for (const PlannedPartition& p : planned_partitions(disk, plan.mode)) {
    text +=
        fmt::format("  {}  {}: {}, {}; {}\n", escape_controls(partition_path(disk.path, p.number)),
                    p.name, p.size, p.type, p.contents);
  }
  text += fmt::format("Boot loader: {}\n", grub_text(disk, plan.mode));
  text += fmt::format("User: {}\n", plan.username);
  text += fmt::format("Host name: {}\n", plan.hostname);
  text += fmt::format("Time zone: {}\n", plan.timezone);
  text += fmt::format("Locale: {}\n", plan.locale);
  text += fmt::format("Keymap: {}\n", plan.keymap);
  text += "Session: graphical\n";
  text += fmt::format("Packages: {}\n",
                      escape_controls(fmt::format("{}", fmt::join(plan.packages, ", "))));
  text += fmt::format("Templates: {}\n", escape_controls(plan.templates_dir));
  return text;
}

}  // namespace qv
