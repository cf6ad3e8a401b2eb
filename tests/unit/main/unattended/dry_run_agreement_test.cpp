// The dry run's plan against a real run: partition_disk and the whole engine run against the
// recording fake runner, and each partition, size, type, file system, label and mount point the
// plan names, and its boot loader, must be what the real run's commands did, in both boot modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "disk/partition.h"
#include "main/unattended/dry_run.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::SizeIs;

constexpr std::uint64_t kGiB = 1073741824;

// The published GPT partition types the installer writes, by the names the plan gives them.
const std::map<std::string, std::string> kGptTypeNames = {
    {"21686148-6449-6E6F-744E-656564454649", "BIOS boot"},
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI system"},
    {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap"},
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux filesystem"},
};

// "  /dev/sda1  EFI: 512 MiB, EFI system; vfat, label EFI, at /boot/efi"
struct PlanLine {
  std::string device, name, size, type;
  std::string filesystem;   // "vfat, label EFI"; empty for "no file system (...)"
  std::string mount_point;  // "/boot/efi"; empty when the plan names none
};

std::vector<PlanLine> planned_partitions(const std::string& plan) {
  static const std::regex line_re(R"(  (\S+)  (\S+): (.+), ([^,;]+); (.+))");
  std::vector<PlanLine> out;
  std::istringstream in(plan);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, line_re)) continue;
    PlanLine p{m[1], m[2], m[3], m[4], {}, {}};
    std::string contents = m[5];
    if (auto at = contents.find(", at "); at != std::string::npos) {
      p.mount_point = contents.substr(at + 5);
      contents.resize(at);
    }
    if (!contents.starts_with("no file system")) p.filesystem = contents;
    out.push_back(p);
  }
  return out;
}

std::string plan_line(const std::string& plan, const std::string& start) {
  std::istringstream in(plan);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(start)) return line.substr(start.size());
  return {};
}

// What a formatting command made of its device: "ext4, label quenvora".
std::map<std::string, std::string> formatted_devices(const FakeRunner& runner) {
  std::map<std::string, std::string> out;
  for (const auto& call : runner.calls) {
    const auto& a = call.argv;
    if (a[0] == "mkfs.ext4") out[a.back()] = "ext4, label " + a.at(3);
    if (a[0] == "mkfs.vfat") out[a.back()] = "vfat, label " + a.at(4);
    if (a[0] == "mkswap") out[a.back()] = "swap, label " + a.at(2);
  }
  return out;
}

struct RealRun {
  std::string script;                            // sfdisk's input
  std::map<std::string, std::string> formatted;  // device: file system and label
  std::map<std::string, std::string> mounted;    // device: mount point in the new system
  std::set<std::string> swap_on;
  std::set<std::pair<std::string, std::string>> fstab;  // mount point and type of each line
  std::vector<std::string> grub_install;
  std::string target;
};

RealRun run_for_real(const Disk& disk, BootMode mode) {
  RealRun run;
  const bool uefi = mode == BootMode::Uefi;

  TempDir live_root;
  live_root.write("proc/self/mountinfo", "");
  if (uefi) live_root.mkdir("sys/firmware/efi");
  FakeRunner disk_runner;
  const std::string lsblk =
      fmt::format(R"({{"blockdevices": [{{"name": "{}", "size": {}, "type": "disk"}}]}})",
                  disk.path.substr(5), disk.size);
  disk_runner.always("lsblk", CommandOutput{ExitStatus::exited(0), lsblk, ""});
  Host host{&disk_runner, live_root.path(), [](std::chrono::milliseconds) {}};
  host.try_exclusive_open = [](const std::string&) { return 0; };
  auto layout = partition_disk(disk, host);
  EXPECT_TRUE(layout.has_value()) << layout.error();
  if (!layout) return run;
  for (const auto& call : disk_runner.calls)
    if (call.argv[0] == "sfdisk") run.script = call.input.value_or("");
  run.formatted = formatted_devices(disk_runner);

  EngineFixture f;
  if (uefi) f.live.mkdir("sys/firmware/efi");
  f.config.disk = disk.path;
  f.config.partitions = *layout;
  f.write_template("etc-fstab.conf", "{{ROOT_ENTRY}}\n{{EFI_ENTRY}}\n{{SWAP_ENTRY}}\n");
  f.run();
  run.target = f.target.path();
  for (const auto& m : f.runner.calls_of("mount")) {
    const std::string& dir = m.at(2);
    run.mounted[m.at(1)] = dir == run.target ? "/" : dir.substr(run.target.size());
  }
  for (const auto& s : f.runner.calls_of("swapon")) run.swap_on.insert(s.at(1));
  std::istringstream fstab(f.target_file("etc/fstab"));
  for (std::string line; std::getline(fstab, line);) {
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string w; std::getline(words, w, '\t');) fields.push_back(w);
    if (fields.size() == 6) run.fstab.insert({fields[1], fields[2]});
  }
  const auto grub = f.runner.calls_of("grub-install");
  EXPECT_THAT(grub, SizeIs(1));
  if (!grub.empty()) run.grub_install = grub[0];
  return run;
}

TEST(DryRunAgreement, ThePlanIsWhatARealRunDoesInBothBootModes) {
  const struct {
    BootMode mode;
    Disk disk;
  } cases[] = {
      {BootMode::LegacyBios, {.path = "/dev/sda", .model = "Unknown", .size = 8 * kGiB}},
      {BootMode::Uefi, {.path = "/dev/nvme0n1", .model = "Unknown", .size = 100 * kGiB}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(boot_mode_text(c.mode));
    clear_log();
    DryRunPlan dry;
    dry.disk = c.disk;
    dry.mode = c.mode;
    const std::string plan = dry_run_plan_text(dry);
    const RealRun real = run_for_real(c.disk, c.mode);

    // The partition table: one sfdisk line for each partition of the plan, in its order.
    const std::vector<PlanLine> planned = planned_partitions(plan);
    std::vector<std::string> script;
    std::istringstream in(real.script);
    for (std::string line; std::getline(in, line);) script.push_back(line);
    ASSERT_EQ(script.size(), planned.size() + 1) << plan << real.script;
    EXPECT_EQ(script[0], "label: gpt");
    for (std::size_t i = 0; i < planned.size(); ++i) {
      const PlanLine& p = planned[i];
      const std::string& line = script[i + 1];
      SCOPED_TRACE(line);
      EXPECT_TRUE(p.device.ends_with(std::to_string(i + 1))) << p.device;
      EXPECT_TRUE(line.ends_with(", name=" + p.name));
      const std::size_t type_at = line.find("type=") + 5;
      EXPECT_EQ(kGptTypeNames.at(line.substr(type_at, 36)), p.type);
      if (p.size.ends_with(" MiB"))
        EXPECT_TRUE(line.starts_with("size=" + p.size.substr(0, p.size.size() - 4) + "M, "));
      else
        EXPECT_TRUE(p.size.starts_with("the rest") && line.starts_with("type="));
    }

    // File systems, labels and mount points: the plan's and nothing else.
    std::map<std::string, std::string> planned_formats, planned_mounts;
    std::set<std::string> planned_swap;
    std::set<std::pair<std::string, std::string>> planned_fstab;
    for (const PlanLine& p : planned) {
      if (!p.mount_point.empty()) planned_mounts[p.device] = p.mount_point;
      if (p.filesystem.empty()) continue;
      planned_formats[p.device] = p.filesystem;
      const std::string type = p.filesystem.substr(0, p.filesystem.find(','));
      if (type == "swap") planned_swap.insert(p.device);
      planned_fstab.insert({p.mount_point.empty() ? "none" : p.mount_point, type});
    }
    EXPECT_EQ(real.formatted, planned_formats);
    EXPECT_EQ(real.mounted, planned_mounts);
    EXPECT_EQ(real.swap_on, planned_swap);
    EXPECT_EQ(real.fstab, planned_fstab);

    // The boot loader: the plan's words are grub-install's arguments, and it goes where the plan
    // says: onto the disk, or into the EFI partition where the run mounted it.
    const std::string loader = plan_line(plan, "Boot loader: ");
    const std::size_t comma = loader.find(", ");
    ASSERT_NE(comma, std::string::npos) << loader;
    std::istringstream words(loader.substr(0, comma));
    for (std::string w; words >> w;)
      EXPECT_NE(std::find(real.grub_install.begin(), real.grub_install.end(), w),
                real.grub_install.end())
          << w;
    const std::string where = loader.substr(comma + 2);
    if (c.mode == BootMode::Uefi) {
      EXPECT_EQ(where, "into the EFI partition");
      auto efi = std::find_if(planned.begin(), planned.end(),
                              [](const PlanLine& p) { return p.type == "EFI system"; });
      ASSERT_NE(efi, planned.end());
      EXPECT_THAT(real.grub_install,
                  ::testing::Contains("--efi-directory=" + real.target + efi->mount_point));
    } else {
      EXPECT_EQ(where, "onto " + c.disk.path);
      EXPECT_EQ(real.grub_install.back(), c.disk.path);
    }
  }
}

}  // namespace
}  // namespace qv::testing
