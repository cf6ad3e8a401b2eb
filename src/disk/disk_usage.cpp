#include "disk/disk_usage.h"

#include <cctype>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "sys/file_ops.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace qv {
namespace {

// Device-mapper over RAID over partitions is as deep as it gets in practice; the bound only
// guards against a looping /sys tree.
constexpr int kMaxStackDepth = 8;

// mountinfo and swaps write a space as \040, a tab as \011, a backslash as \134.
std::string decode_octal_escapes(std::string_view text) {
  auto octal = [&](std::size_t k) { return text[k] >= '0' && text[k] <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                               (text[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string_view base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The kernel name of a device path: the name its /dev entry resolves to (/dev/mapper/vg-root is
// dm-0), or the last component when the entry cannot be resolved.
std::string kernel_name_of(const Host& host, const std::string& dev_path) {
  if (auto resolved = canonical_path(host.path(dev_path)))
    if (resolved->find("/dev/") != std::string::npos) return std::string(base_name(*resolved));
  return std::string(base_name(dev_path));
}

// The whole disks the block device `name` lives on, from /sys/class/block: itself for a disk, its
// parent for a partition, and for a volume built on other devices (device-mapper, RAID) the disks
// below each of them. A name /sys does not know is returned as it is.
void whole_disks_of(const Host& host, const std::string& name, std::set<std::string>& out,
                    int depth = 0) {
  if (name.empty() || name == "." || name == ".." || depth > kMaxStackDepth) return;
  auto dir = canonical_path(host.path("/sys/class/block/" + name));
  if (!dir) {
    out.insert(name);
    return;
  }
  if (auto slaves = list_dir(join_path(*dir, "slaves")); slaves && !slaves->empty()) {
    for (const std::string& below : *slaves) whole_disks_of(host, below, out, depth + 1);
    return;
  }
  if (exists(join_path(*dir, "partition"))) {
    out.insert(std::string(base_name(std::string_view(*dir).substr(0, dir->rfind('/')))));
    return;
  }
  out.insert(name);
}

// Whether `name` is a partition of the disk named `disk` by the kernel's naming: sda1 of sda,
// nvme0n1p2 of nvme0n1 (a disk name ending in a digit takes a "p" before the number).
bool named_as_partition_of(std::string_view name, std::string_view disk) {
  if (!name.starts_with(disk) || disk.empty()) return false;
  std::string_view rest = name.substr(disk.size());
  if (std::isdigit(static_cast<unsigned char>(disk.back()))) {
    if (!rest.starts_with('p')) return false;
    rest.remove_prefix(1);
  }
  return all_digits(rest);
}

// The listed disk that holds the device with kernel name `name`, if any.
const Disk* listed_disk_of(const std::vector<Disk>& disks, std::string_view name) {
  const std::string dev = fmt::format("/dev/{}", name);
  for (const Disk& disk : disks) {
    if (disk.path == dev) return &disk;
    for (const DiskPartition& part : disk.partitions)
      if (part.path == dev) return &disk;
  }
  // A partition created since the listing, or one the /sys/block fallback did not describe.
  for (const Disk& disk : disks)
    if (named_as_partition_of(name, base_name(disk.path))) return &disk;
  return nullptr;
}

class UsageCollector {
 public:
  UsageCollector(const std::vector<Disk>& disks, const Host& host) : disks_(disks), host_(host) {}

  // Every listed disk below the device named `name` gets `what`.
  void device_used(const std::string& name, const std::string& what, bool is_root) {
    std::set<std::string> below;
    whole_disks_of(host_, name, below);
    below.insert(name);  // the name itself too, in case /sys maps it nowhere listed
    for (const std::string& disk_name : below)
      if (const Disk* disk = listed_disk_of(disks_, disk_name)) add(disk->path, what, is_root);
  }

  void add(const std::string& disk_path, const std::string& what, bool is_root) {
    (is_root ? root_uses_ : other_uses_).emplace_back(disk_path, what);
  }

  // The running root first, so that it is the reason shown for its disk.
  std::map<std::string, std::string> uses() const {
    std::map<std::string, std::string> out;
    for (const auto& [path, what] : root_uses_) out.emplace(path, what);
    for (const auto& [path, what] : other_uses_) out.emplace(path, what);
    return out;
  }

  const Host& host() const { return host_; }

 private:
  const std::vector<Disk>& disks_;
  const Host& host_;
  std::vector<std::pair<std::string, std::string>> root_uses_, other_uses_;
};

constexpr const char* kRootUse = "holds the running system's root file system";

void collect_lsblk_mounts(const std::vector<Disk>& disks, UsageCollector& usage) {
  for (const Disk& disk : disks)
    for (const std::string& mountpoint : disk.mountpoints) {
      if (mountpoint == "/")
        usage.add(disk.path, kRootUse, true);
      else if (mountpoint == "[SWAP]")
        usage.add(disk.path, "holds active swap", false);
      else
        usage.add(disk.path, fmt::format("has a file system mounted at {}", mountpoint), false);
    }
}

void collect_mounts(const std::vector<MountEntry>& mounts, UsageCollector& usage) {
  for (const MountEntry& entry : mounts) {
    // The device number names the block device even when the source is /dev/root or a label;
    // the source is the only trace for file systems with anonymous numbers (btrfs).
    std::set<std::string> names;
    if (auto dev = canonical_path(usage.host().path("/sys/dev/block/" + entry.device_number)))
      names.insert(std::string(base_name(*dev)));
    if (entry.source.starts_with("/dev/")) names.insert(kernel_name_of(usage.host(), entry.source));
    const bool is_root = entry.mountpoint == "/";
    for (const std::string& name : names) {
      const std::string what =
          is_root ? std::string(kRootUse)
                  : fmt::format("has /dev/{} mounted at {}", name, entry.mountpoint);
      usage.device_used(name, what, is_root);
    }
  }
}

void collect_swaps(const std::vector<std::string>& swaps, UsageCollector& usage) {
  // A swap file lives on a mounted file system, which the mount table already accounts for.
  for (const std::string& path : swaps)
    if (path.starts_with("/dev/"))
      usage.device_used(kernel_name_of(usage.host(), path),
                        fmt::format("holds active swap ({})", path), false);
}

// A btrfs file system may span several devices, and the mount table names only one of them; the
// kernel lists them all under /sys/fs/btrfs/<fsid>/devices while it is mounted.
void collect_btrfs_devices(UsageCollector& usage) {
  const std::string fs_dir = usage.host().path("/sys/fs/btrfs");
  auto filesystems = list_dir(fs_dir);
  if (!filesystems) return;
  for (const std::string& fsid : *filesystems) {
    auto devices = list_dir(join_path(fs_dir, fsid + "/devices"));
    if (!devices) continue;
    for (const std::string& name : *devices)
      usage.device_used(name, fmt::format("has /dev/{} in a mounted btrfs file system", name),
                        false);
  }
}

// How a holder from /sys is shown: a device-mapper volume by its /dev/mapper name (vg-root), other
// devices by their kernel name (md0).
std::string holder_path(const Host& host, const std::string& holder) {
  if (holder.starts_with("dm-"))
    if (auto name = read_file(host.path("/sys/block/" + holder + "/dm/name")))
      if (std::string_view text = trim(*name); !text.empty())
        return fmt::format("/dev/mapper/{}", text);
  return fmt::format("/dev/{}", holder);
}

// The kernel's record of what is built on a block device: an LVM physical volume in use, a RAID
// member, an open encrypted volume, a multipath path each put the device above into `holders`.
void collect_sys_holders(const std::vector<Disk>& disks, UsageCollector& usage) {
  const Host& host = usage.host();
  for (const Disk& disk : disks) {
    const std::string name(base_name(disk.path));
    const std::string dir = host.path("/sys/block/" + name);
    if (auto holders = list_dir(join_path(dir, "holders")))
      for (const std::string& holder : *holders)
        usage.add(disk.path, fmt::format("is in use by {}", holder_path(host, holder)), false);
    auto entries = list_dir(dir);
    if (!entries) continue;
    for (const std::string& part : *entries) {
      if (!part.starts_with(name) || !exists(join_path(dir, part + "/partition"))) continue;
      if (auto holders = list_dir(join_path(dir, part + "/holders")))
        for (const std::string& holder : *holders)
          usage.add(disk.path,
                    fmt::format("has /dev/{} in use by {}", part, holder_path(host, holder)),
                    false);
    }
  }
}

// The same devices as lsblk's tree shows them, for a system whose /sys is out of reach.
void collect_lsblk_holders(const std::vector<Disk>& disks, UsageCollector& usage) {
  for (const Disk& disk : disks)
    for (const DiskHolder& holder : disk.holders) {
      const std::string what =
          holder.type ? fmt::format("{} ({})", holder.name, *holder.type) : holder.name;
      usage.add(disk.path,
                holder.on == disk.path ? fmt::format("is in use by {}", what)
                                       : fmt::format("has {} in use by {}", holder.on, what),
                false);
    }
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> entries;
  for (std::string_view line : split_lines(text)) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    std::vector<std::string_view> words = split_words(line);
    std::size_t dash = 6;
    while (dash < words.size() && words[dash] != "-") ++dash;
    if (words.size() < 5 || dash + 2 >= words.size()) continue;
    entries.push_back({std::string(words[2]), decode_octal_escapes(words[4]),
                       decode_octal_escapes(words[dash + 2])});
  }
  return entries;
}

std::vector<std::string> parse_swaps(std::string_view text) {
  std::vector<std::string> paths;
  std::vector<std::string_view> lines = split_lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {  // line 0 is the heading
    std::vector<std::string_view> words = split_words(lines[i]);
    if (!words.empty()) paths.push_back(decode_octal_escapes(words[0]));
  }
  return paths;
}

std::optional<std::vector<MountEntry>> read_mount_table(const Host& host) {
  auto text = read_file(host.path("/proc/self/mountinfo"));
  if (!text) return std::nullopt;
  return parse_mountinfo(*text);
}

DiskUsage read_disk_usage(const std::vector<Disk>& disks, const Host& host) {
  DiskUsage result;
  UsageCollector usage(disks, host);
  collect_lsblk_mounts(disks, usage);

  const std::string mountinfo_path = host.path("/proc/self/mountinfo");
  if (auto mountinfo = read_file(mountinfo_path))
    collect_mounts(parse_mountinfo(*mountinfo), usage);
  else
    result.unknown = fmt::format("cannot read {}: {}", mountinfo_path, mountinfo.error());

  // A kernel without swap support has no /proc/swaps, and then no swap is active.
  if (auto swaps = read_file(host.path("/proc/swaps"))) collect_swaps(parse_swaps(*swaps), usage);
  collect_btrfs_devices(usage);
  collect_sys_holders(disks, usage);
  collect_lsblk_holders(disks, usage);

  result.in_use = usage.uses();
  return result;
}

}  // namespace qv
