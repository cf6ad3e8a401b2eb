// Steps 8 to 10: the filesystem table, host name, time zone, locale and console keymap.
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "disk/layout_table.h"
#include "disk/mount.h"
#include "disk/partition_layout.h"
#include "install/checks/template_list.h"
#include "install/steps.h"
#include "sys/beneath.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

// One fstab line without its line end: by UUID when blkid knows it, else by device path.
std::string fstab_entry(StepContext& ctx, const std::string& device, std::string_view rest) {
  auto uuid = partition_uuid(ctx.runner(), device);
  return uuid ? fmt::format("UUID={}\t{}", *uuid, rest) : fmt::format("{}\t{}", device, rest);
}

// What follows the device: the mount point ("none" for swap), the type, the options, no dump, and
// the check order: the root first, the other file systems after it, swap never.
std::string fstab_fields(const PlannedPartition& partition) {
  const std::string_view mount_point = partition.mount_point;
  const int pass = mount_point == "/" ? 1 : mount_point.empty() ? 0 : 2;
  return fmt::format("{}\t{}\tdefaults\t0\t{}", mount_point.empty() ? "none" : mount_point,
                     partition.fstype, pass);
}

// The link text of a path, or nothing when it is not a link.
std::optional<std::string> link_text(const std::string& path) {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// Whether the target's etc/localtime resolves as the running system sees it: the copy of /etc
// brought the live system's absolute link, whose text names a file of the live root.
bool live_localtime_exists(StepContext& ctx, const std::string& path) {
  auto text = link_text(path);
  if (text && !text->empty() && text->front() == '/') return exists(ctx.live_path(*text));
  return ctx.target_exists("etc/localtime");
}

// X warns about an empty variant: the plain layout has no variant line at all.
std::string variant_option(const std::string& variant) {
  if (variant.empty()) return {};
  return fmt::format("  Option \"XkbVariant\" \"{}\"\n", variant);
}

}  // namespace

void write_fstab(StepContext& ctx) {
  TemplateValues values;
  // Queried in the order they are mounted: root, EFI, swap.
  for (const LaidOutPartition& p : use_order(ctx.config.partitions))
    values.emplace_back(p.row.fstab_placeholder, fstab_entry(ctx, p.device, fstab_fields(p.row)));
  // A row of the other boot mode (the EFI partition under BIOS) leaves its line empty.
  for (BootMode mode : {BootMode::Uefi, BootMode::LegacyBios})
    for (const PlannedPartition& row : planned_partitions(mode))
      if (!row.fstab_placeholder.empty() &&
          std::none_of(values.begin(), values.end(),
                       [&](const auto& value) { return value.first == row.fstab_placeholder; }))
        values.emplace_back(row.fstab_placeholder, "");
  install_template(ctx, template_name(TemplateId::EtcFstab), values, "etc/fstab");
}

void write_hostname(StepContext& ctx) {
  const TemplateValues values{{"HOSTNAME", ctx.config.answers.hostname}};
  install_template(ctx, template_name(TemplateId::EtcHostname), values, "etc/hostname");
  install_template(ctx, template_name(TemplateId::EtcHosts), values, "etc/hosts");
}

void write_timezone_and_locale(StepContext& ctx) {
  const std::string localtime = ctx.target_path("etc/localtime");
  // Only a system that had a time zone gets the chosen one; the link is absolute, as the booted
  // system sees its own files.
  // /etc/timezone, which programs read instead of the link, names the same zone; the live
  // system's copy would name the live zone.
  if (live_localtime_exists(ctx, localtime)) {
    remove_beneath(ctx.env.target, "etc/localtime");
    make_link_beneath(ctx.env.target, "etc/localtime",
                      "/usr/share/zoneinfo/" + ctx.config.answers.timezone);
    (void)ctx.write_target("etc/timezone", ctx.config.answers.timezone + "\n", 0644, 0644);
  } else {
    remove_beneath(ctx.env.target, "etc/timezone");
  }
  install_template(ctx, template_name(TemplateId::EtcLocale),
                   {{"LOCALE", ctx.config.answers.locale}}, "etc/locale.conf");
  install_template(ctx, template_name(TemplateId::EtcVconsole),
                   {{"KEYMAP", ctx.config.answers.keymap}}, "etc/vconsole.conf");
  // The desktop's layout lives in the installed system's own X configuration, beside what
  // generate-xorg-conf writes at every start of X.
  ctx.create_target_dirs("etc/X11/xorg.conf.d");
  install_template(ctx, template_name(TemplateId::XorgKeyboard),
                   {{"XKB_LAYOUT", ctx.config.answers.x_layout},
                    {"XKB_VARIANT_OPTION", variant_option(ctx.config.answers.x_variant)}},
                   "etc/X11/xorg.conf.d/00-keyboard.conf");
}

}  // namespace qv
