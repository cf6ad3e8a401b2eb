#include "main/unattended/dry_run.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "disk/layout_table.h"
#include "disk/partition_plan.h"
#include "install/boot/boot_chain.h"
#include "install/engine.h"
#include "install/steps/etc_copy.h"
#include "main/command_line/option_table.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::uint64_t kMiB = 1048576;

// Whole MiB for a sized partition; for the last one, what the others leave of the disk.
std::string size_text(const PlannedPartition& p, const Disk& disk, BootMode mode) {
  const std::uint64_t swap_mib = swap_size_mib(disk.size);
  if (auto mib = partition_size_mib(p, swap_mib)) return fmt::format("{} MiB", *mib);
  const std::uint64_t used = sized_partitions_mib(mode, swap_mib) * kMiB;
  const double rest_gb = disk.size > used ? size_in_gib(disk.size - used) : 0.0;
  return fmt::format("the rest, about {:.1f} GB", rest_gb);
}

std::string contents_text(const PlannedPartition& p) {
  if (p.fstype.empty()) return fmt::format("no file system ({})", p.unformatted_use);
  std::string text = fmt::format("{}, label {}", p.fstype, p.label);
  if (!p.mount_point.empty()) text += fmt::format(", at {}", p.mount_point);
  return text;
}

// The command the boot chain will run, told without its directories (paths below the installer's
// own mount point, which mean nothing to the reader) and with where the boot code goes instead.
std::string grub_text(const Disk& disk, BootMode mode, BootLoaderChain chain) {
  const std::vector<std::string> argv =
      grub_install_argv(mode, chain, production_engine_env().target, disk.path);
  std::string words = argv.at(0);
  std::string where;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg.starts_with("--efi-directory="))
      where = ", into the EFI partition";
    else if (arg.starts_with("--boot-directory="))
      continue;
    else if (arg.starts_with("--"))
      words += " " + arg;
    else
      where = fmt::format(", onto {}", escape_controls(arg));
  }
  return words + where;
}

// How the password was given, in the order of PasswordSource: never the password or the hash.
constexpr std::array<std::string_view, 4> kPasswordForms = {
    "the built-in default, to be changed at the first log-in",
    "given on the command line or in the answer file",
    "from the password file",
    "a SHA-512 crypt hash, written as it is",
};

static_assert(kPasswordForms.size() == static_cast<std::size_t>(PasswordSource::Hash) + 1);

std::string_view password_form_text(PasswordSource source) {
  return kPasswordForms.at(static_cast<std::size_t>(source));
}

// The keys among the lines: neither blank nor a comment.
std::size_t key_count(std::string_view keys) {
  std::size_t count = 0;
  for (std::string_view line : split_lines(keys))
    if (!trim(line).empty() && !trim(line).starts_with('#')) ++count;
  return count;
}

std::string after_text(AfterAction after) {
  return after == AfterAction::PowerOff ? "power off"
         : after == AfterAction::Reboot ? "restart"
                                        : "none";
}

}  // namespace

std::string dry_run_plan_text(const DryRunPlan& plan) {
  const Disk& disk = plan.disk;
  std::string text = "Dry run: nothing was written. A real run would do this:\n";
  // The disk's words come from lsblk and the package names from the command line: escaped, so a
  // control character cannot forge a line of the plan.
  text += fmt::format("Disk: {} ({}, {:.1f} GB), erased completely\n", escape_controls(disk.path),
                      escape_controls(disk.model), size_in_gib(disk.size));
  // Told as the real run logs them, so that a person sees what the disk held before it goes.
  if (plan.signatures.empty()) text += "Old signatures: none found\n";
  for (const Signature& s : plan.signatures) text += escape_controls(would_wipe_text(s)) + "\n";
  text += fmt::format("Boot mode: {}\n", boot_mode_text(plan.mode));
  text += "Partition table: GPT\n";
  for (const LaidOutPartition& laid : plan_layout(disk.path, plan.mode).partitions) {
    const PlannedPartition& p = laid.row;
    text += fmt::format("  {}  {}: {}, {}; {}\n", escape_controls(laid.device), p.name,
                        size_text(p, disk, plan.mode), p.type_name, contents_text(p));
  }
  text += fmt::format("Boot loader: {}\n", grub_text(disk, plan.mode, plan.chain));
  // Legacy BIOS firmware checks no signatures: only UEFI's chain matters to Secure Boot.
  if (plan.mode == BootMode::Uefi)
    text += fmt::format("Boot chain: {}\n", boot_loader_chain_text(plan.chain));
  const InstallAnswers& answers = plan.answers;
  for (const OptionSpec& spec : option_table())
    if (!spec.plan_label.empty())
      text += fmt::format("{}: {}\n", spec.plan_label, escape_controls(answers.*spec.answer));
  text += fmt::format("Keymap: {}\n", answers.keymap);
  text += fmt::format("Session: {}\n", answers.session == SessionKind::Text ? "text" : "graphical");
  text += fmt::format("Password: {}\n", password_form_text(answers.password_source));
  if (const std::size_t keys = key_count(answers.authorized_keys); keys > 0)
    text += fmt::format("SSH keys: {} in ~/.ssh/authorized_keys\n", keys);
  text += fmt::format("Packages: {}\n",
                      escape_controls(fmt::format("{}", fmt::join(answers.packages, ", "))));
  text += fmt::format("Templates: {}\n", escape_controls(answers.templates_dir));
  if (answers.run_after)
    text += fmt::format("Run after: {}, as root inside the new system\n",
                        escape_controls(*answers.run_after));
  text += fmt::format("Afterwards: {}\n", after_text(answers.after));
  text += "Left out of the copy of /etc:\n" + etc_left_out_text();
  return text;
}

}  // namespace qv
