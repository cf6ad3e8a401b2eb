#include "disk/lsblk.h"
#include "disk/sysfs_disks.h"
#include "sys/text.h"

namespace qv {
namespace {

bool is_candidate(const LsblkDevice& device) {
  // The names are checked as well as the type: a loop or optical device is never a target.
  return device.type && std::string_view(*device.type) == "disk" &&
         !device.name.starts_with("loop") && !device.name.starts_with("sr") &&
         !is_emmc_hardware_area(device.name);
}

DiskPartition partition_from(LsblkChild& child) {
  DiskPartition part;
  part.path = "/dev/" + child.name;
  part.size = child.size.value_or(0);
  part.fstype = std::move(child.fstype);
  part.label = std::move(child.label);
  part.mountpoint = std::move(child.mountpoint);
  part.uuid = std::move(child.uuid);
  return part;
}

Disk disk_from(LsblkDevice& device) {
  Disk disk;
  disk.path = "/dev/" + device.name;
  disk.size = device.size.value_or(0);
  disk.model = device.model ? std::string(trim(*device.model)) : "Unknown";
  disk.removable = device.rm;
  disk.serial = std::move(device.serial);
  disk.mountpoints = std::move(device.other_mountpoints);
  if (device.children) {
    for (LsblkChild& child : *device.children) {
      // A mounted crypt or lvm child still makes the disk busy, though it is no partition.
      if (child.mountpoint) disk.mountpoints.push_back(*child.mountpoint);
      // lsblk's tree is the kernel's: whatever is not a partition of the disk is built on it, and
      // whatever sits below a partition is built on that partition.
      const std::string child_path = "/dev/" + child.name;
      for (const LsblkNested& above : child.nested)
        disk.holders.push_back({above.name.value_or("?"), above.type, child_path});
      if (child.type && std::string_view(*child.type) == "part")
        disk.partitions.push_back(partition_from(child));
      else
        disk.holders.push_back({child.name, child.type, disk.path});
    }
  }
  return disk;
}

}  // namespace

std::vector<Disk> disks_from_lsblk(LsblkOutput output) {
  std::vector<Disk> disks;
  for (LsblkDevice& device : output.blockdevices)
    if (is_candidate(device)) disks.push_back(disk_from(device));
  return disks;
}

std::optional<std::vector<Disk>> parse_lsblk(std::string_view json) {
  auto output = parse_lsblk_output(json);
  if (!output) return std::nullopt;
  return disks_from_lsblk(std::move(*output));
}

}  // namespace qv
