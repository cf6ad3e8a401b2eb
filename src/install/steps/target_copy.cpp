// Steps 2 to 6: the directory tree of the new root, the copies of the live system's /usr, /etc,
// kernel files and modules, and runit as init.
#include <sys/types.h>

#include <fmt/format.h>

#include "install/checks/live_copy_size.h"
#include "install/checks/template_list.h"
#include "install/steps.h"
#include "install/steps/etc_copy.h"
#include "sys/beneath.h"
#include "sys/file_ops.h"

namespace qv {
namespace {

constexpr const char* kDirectories[] = {
    "boot",
    "dev",
    "etc",
    "home",
    "media",
    "mnt",
    "opt",
    "proc",
    "root",
    "run",
    "srv",
    "sys",
    "tmp",
    "usr",
    "usr/bin",
    "usr/sbin",
    "usr/lib",
    "usr/lib64",
    "usr/local/sbin",
    "usr/share",
    "var",
    "var/log",
    "var/tmp",
    "var/cache",
    "etc/runit",
    "etc/sv",
};

struct Link {
  const char* name;
  const char* text;
};
// Merged-usr: the top-level program and library directories are links into usr.
constexpr Link kUsrLinks[] = {
    {"bin", "usr/bin"}, {"sbin", "usr/sbin"}, {"lib", "usr/lib"}, {"lib64", "usr/lib64"}};

struct Mode {
  const char* path;
  mode_t mode;
};
// Set explicitly because create_dirs honours the umask and never sets the sticky bit.
constexpr Mode kModes[] = {{"tmp", 01777}, {"var/tmp", 01777}, {"root", 0700}};

// rsync's 24 only means that source files vanished while it copied: the copy itself is whole.
bool rsync_copied(const std::expected<ExitStatus, RunError>& result) {
  return result && result->kind == ExitStatus::Kind::Exited &&
         (result->value == 0 || result->value == 24);
}

// Archive mode plus hard links, ACLs and extended attributes: file capabilities (ping's
// cap_net_raw) live in an attribute, and -a alone would drop them. -xx keeps the copy on the live
// root's own file system and leaves mount points out: live-boot mounts the medium and every
// squashfs layer again below /usr/lib/live/mount, which would otherwise be copied whole.
constexpr const char* kFaithfulCopy[] = {"-a", "-H", "-A", "-X", "-xx"};

std::vector<std::string> rsync_argv(std::initializer_list<std::string> rest) {
  std::vector<std::string> argv{"rsync"};
  argv.insert(argv.end(), std::begin(kFaithfulCopy), std::end(kFaithfulCopy));
  argv.insert(argv.end(), rest);
  return argv;
}

void copy_essential(StepContext& ctx, const char* what, const std::vector<std::string>& argv) {
  auto result = ctx.runner().run_status(argv);
  if (!rsync_copied(result))
    ctx.essential_failed(
        fmt::format("Copying {} failed ({})", what, run_result_text(result, "rsync")));
}

}  // namespace

void flush_page_cache(StepContext& ctx) {
  (void)ctx.runner().run_status({"sync"});
  // 3: drop the clean page cache and the dentry and inode caches the copy filled.
  write_file(ctx.live_path("/proc/sys/vm/drop_caches"), "3");
}

void create_directory_structure(StepContext& ctx) {
  const std::string& target = ctx.env.target;
  for (const char* dir : kDirectories) ctx.create_target_dirs(dir);
  for (const Link& link : kUsrLinks) {
    // Whatever is already there, even a dangling link, is the target's own choice.
    if (entry_beneath(target, link.name)) continue;
    make_link_beneath(target, link.name, link.text);
  }
  for (const Mode& m : kModes) set_mode_beneath(target, m.path, m.mode);
}

void copy_system_files(StepContext& ctx) {
  {
    const CopyMeter meter = ctx.measure_copy(ctx.live_path(kLiveUsr));
    copy_essential(ctx, "/usr",
                   rsync_argv({ctx.live_path(kLiveUsr) + "/", ctx.target_path("usr/")}));
  }
  flush_page_cache(ctx);
}

void copy_configuration(StepContext& ctx) {
  {
    const CopyMeter meter = ctx.measure_copy(ctx.live_path(kLiveEtc));
    std::vector<std::string> argv = rsync_argv({});
    for (std::string& exclude : etc_copy_excludes()) argv.push_back(std::move(exclude));
    argv.push_back(ctx.live_path(kLiveEtc) + "/");
    argv.push_back(ctx.target_path("etc/"));
    copy_essential(ctx, "/etc", argv);
  }
  flush_page_cache(ctx);
}

void install_kernel(StepContext& ctx) {
  const std::string live_boot = ctx.live_path(kLiveBoot);
  if (auto entries = list_dir(live_boot)) {
    for (const std::string& name : *entries) {
      // Links to files are copied as the files; boot loader directories stay behind.
      const std::string from = live_boot + "/" + name;
      if (is_regular_file(from)) ctx.copy_to_target(from, "boot/" + name);
    }
  }
  const std::string live_modules = ctx.live_path(kLiveModules);
  if (exists(live_modules)) {
    const std::string modules = ctx.target_path("usr/lib/modules");
    ctx.create_target_dirs("usr/lib/modules");
    (void)ctx.runner().run_status(
        {"rsync", "-a", "--exclude=build", "--exclude=source", live_modules + "/", modules + "/"});
  }
  flush_page_cache(ctx);
}

void configure_system(StepContext& ctx) {
  const std::string& target = ctx.env.target;
  if (entry_beneath(target, "usr/sbin/init")) remove_beneath(target, "usr/sbin/init");
  // Relative, so it resolves inside the new root.
  make_link_beneath(target, "usr/sbin/init", "runit-init");
  install_template(ctx, template_name(TemplateId::EtcProfile), {}, "etc/profile");
}

}  // namespace qv
