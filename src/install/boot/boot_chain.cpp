// Kernel link, initramfs and grub (step 13).
#include <sys/stat.h>

#include <fmt/format.h>

#include "disk/boot_mode.h"
#include "disk/layout_table.h"
#include "disk/mount.h"
#include "install/boot/boot_chain.h"
#include "install/boot/initramfs_archive.h"
#include "install/boot/initramfs_modules.h"
#include "install/checks/template_list.h"
#include "install/checks/value_checks.h"
#include "install/steps.h"
#include "install/steps/libraries.h"
#include "log/log.h"
#include "sys/beneath.h"
#include "sys/file_ops.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/write_beneath.h"

#include <fcntl.h>
#include <stdlib.h>

namespace qv {
namespace {

// mkdtemp fills in the X's: a new directory of the installer's own, mode 0700, every run.
constexpr const char* kStagingTemplate = "/tmp/qvr-initramfs.XXXXXX";
constexpr const char* kInitramfsDirs[] = {"bin", "sbin",    "dev", "proc",
                                          "sys", "newroot", "tmp", "etc"};
// What the init script needs from busybox to load the disk drivers, find, mount and switch to the
// root.
constexpr const char* kInitramfsApplets[] = {"sh",    "mount", "umount", "switch_root",
                                             "sleep", "cat",   "echo",   "ls",
                                             "mkdir", "blkid", "findfs", "insmod"};

// boot/vmlinuz gives grub.cfg a name that does not change with the kernel version.
void link_kernel(StepContext& ctx) {
  if (!ctx.target_exists("boot/vmlinuz")) {
    if (auto entries = list_dir_beneath(ctx.env.target, "boot")) {
      for (const std::string& name : *entries) {
        if (!name.starts_with("vmlinuz-")) continue;
        make_link_beneath(ctx.env.target, "boot/vmlinuz", name);
        break;
      }
    }
  }
  if (!ctx.target_exists("boot/vmlinuz"))
    ctx.essential_failed("Linking the kernel failed: no boot/vmlinuz");
}

// The live system's busybox at the staging directory's bin/busybox; false when there is none.
bool stage_busybox(StepContext& ctx, const std::string& staging) {
  for (const char* source : {"/usr/bin/busybox", "/bin/busybox"}) {
    const std::string live = ctx.live_path(source);
    if (!exists(live)) continue;
    // A device is not even opened.
    return is_regular_file(live) && copy_file_beneath(staging, "bin/busybox", live, 0700, 0755);
  }
  return false;
}

// Whatever lands in the archive runs as root at every boot: written only through the private
// directory, never through a link. Returns the kernel modules the init script will load.
std::vector<std::string> stage_initramfs(StepContext& ctx, const std::string& staging,
                                         const std::string& root_uuid) {
  for (const char* dir : kInitramfsDirs) ::mkdirat(AT_FDCWD, (staging + "/" + dir).c_str(), 0755);
  std::vector<std::string> modules = stage_initramfs_modules(ctx, staging);

  if (stage_busybox(ctx, staging))
    for (const char* applet : kInitramfsApplets) make_link("busybox", staging + "/bin/" + applet);

  auto init = render_template(ctx.config.answers.templates_dir,
                              template_name(TemplateId::InitramfsInit), {{"ROOT_UUID", root_uuid}});
  if (!init)
    log_message("WARN", escape_controls(init.error()));
  else
    write_file_beneath(staging, "init", *init, 0700, 0755);
  return modules;
}

// A fresh private directory below the live /tmp, or nothing when none can be made.
std::optional<std::string> make_staging_dir(StepContext& ctx) {
  std::string path = ctx.live_path(kStagingTemplate);
  if (::mkdtemp(path.data()) == nullptr) return std::nullopt;
  return path;
}

// Why a captured run failed: its exit status and the first line it wrote to standard error.
std::string output_failure_text(const std::expected<CommandOutput, RunError>& result,
                                std::string_view program) {
  if (!result) return run_result_text(std::unexpected(result.error()), program);
  std::string text = exit_status_text(result->status);
  const std::string_view err = result->err;
  if (const std::string_view first = err.substr(0, err.find('\n')); !first.empty())
    text += fmt::format(": {}", first);
  return text;
}

// A failing cpio or a missing busybox still leaves a small, valid gzip file behind: the image is
// unpacked again and must hold what the kernel runs. It is read as gzip unpacks it, never held
// whole: with its kernel modules it is over 10 MB, and the step runs in the wizard's process.
void check_initramfs(StepContext& ctx, const std::string& image,
                     const std::vector<std::string>& modules) {
  NewcReader reader;
  auto unpacked = ctx.runner().run_output_to(
      {"gzip", "-dc", image}, [&reader](std::string_view piece) { reader.feed(piece); });
  if (!succeeded(unpacked)) {
    ctx.essential_failed(fmt::format("The initramfs is not a readable archive ({})",
                                     output_failure_text(unpacked, "gzip")));
    return;
  }
  auto members = reader.finish();
  if (!members) {
    ctx.essential_failed(
        fmt::format("The initramfs is not a readable archive ({})", members.error()));
    return;
  }
  const std::vector<std::string> missing =
      missing_initramfs_members(*members, kInitramfsApplets, modules);
  if (!missing.empty())
    ctx.essential_failed(fmt::format("The initramfs lacks {}", fmt::join(missing, ", ")));
}

void build_initramfs(StepContext& ctx, const std::string& root_uuid) {
  const std::string image = ctx.target_path("boot/initramfs.img");
  const std::optional<std::string> made = make_staging_dir(ctx);
  if (!made) {
    ctx.essential_failed("Building the initramfs failed: no staging directory");
    return;
  }
  const std::string& staging = *made;
  const std::vector<std::string> modules = stage_initramfs(ctx, staging, root_uuid);
  // The shell's redirection follows a link and waits on a FIFO: boot must be a real directory and
  // whatever the copy left at the image's name goes first.
  if (!ctx.create_target_dirs("boot") || (entry_beneath(ctx.env.target, "boot/initramfs.img") &&
                                          !remove_beneath(ctx.env.target, "boot/initramfs.img"))) {
    ctx.essential_failed("Building the initramfs failed: boot/initramfs.img cannot be replaced");
    remove_tree(staging);
    return;
  }

  // The one shell command line of the installer: both paths are the installer's own (the staging
  // name is the template with letters and digits), nothing comes from the user.
  auto built = ctx.runner().run_status(
      {"sh", "-c",
       fmt::format("cd {} && find . | cpio -o -H newc 2>/dev/null | gzip -9 > {}", staging,
                   image)});
  struct stat st;
  const bool present = ::stat(image.c_str(), &st) == 0;
  if (present) log_message("INFO", fmt::format("Created initramfs ({} bytes)", st.st_size));
  if (!succeeded(built))
    ctx.essential_failed(
        fmt::format("Building the initramfs failed ({})", run_result_text(built, "sh")));
  else if (!present)
    ctx.essential_failed("Building the initramfs failed: no boot/initramfs.img");
  else
    check_initramfs(ctx, image, modules);
  remove_tree(staging);
}

void write_grub_config(StepContext& ctx, const std::string& root_uuid) {
  ctx.create_target_dirs("boot/grub");
  const std::string params = fmt::format("root=UUID={} rw quiet", root_uuid);
  if (!install_template(ctx, template_name(TemplateId::GrubCfg), {{"KERNEL_PARAMS", params}},
                        "boot/grub/grub.cfg"))
    ctx.essential_failed("Writing boot/grub/grub.cfg failed");
}

void run_grub_install(StepContext& ctx) {
  const BootMode mode = boot_mode(ctx.env.host);
  const BootLoaderChain chain = boot_loader_chain(mode, ctx.env.target);
  if (mode == BootMode::Uefi)
    log_message("INFO", fmt::format("Boot chain: {}", boot_loader_chain_text(chain)));
  const std::vector<std::string> argv =
      grub_install_argv(mode, chain, ctx.env.target, ctx.config.disk);
  auto result = ctx.runner().run_status(argv);
  if (!succeeded(result))
    ctx.essential_failed(
        fmt::format("Installing GRUB failed ({})", run_result_text(result, "grub-install")));
}

}  // namespace

BootLoaderChain boot_loader_chain(BootMode mode, const std::string& root) {
  if (mode != BootMode::Uefi) return BootLoaderChain::Unsigned;
  for (const char* file : kSignedChainFiles)
    if (!is_regular_file(join_path(root, file))) return BootLoaderChain::Unsigned;
  return BootLoaderChain::Signed;
}

const char* boot_loader_chain_text(BootLoaderChain chain) {
  return chain == BootLoaderChain::Signed
             ? "signed boot chain (shim, GRUB)"
             : "unsigned GRUB: the disk starts only with Secure Boot off";
}

std::vector<std::string> grub_install_argv(BootMode mode, BootLoaderChain chain,
                                           std::string_view target, std::string_view disk) {
  const std::string boot_dir = fmt::format("--boot-directory={}/boot", target);
  if (mode == BootMode::Uefi) {
    std::vector<std::string> argv = {
        "grub-install", "--target=x86_64-efi",
        fmt::format("--efi-directory={}{}", target, kEfiPartition.mount_point), boot_dir,
        "--removable"};
    if (chain == BootLoaderChain::Signed) argv.emplace_back("--uefi-secure-boot");
    return argv;
  }
  return {"grub-install", "--target=i386-pc", boot_dir, std::string(disk)};
}

void install_bootloader(StepContext& ctx) {
  link_kernel(ctx);
  const std::string root = ctx.config.partitions.device(PartitionRole::Root).value_or("");
  std::optional<std::string> uuid = partition_uuid(ctx.runner(), root);
  // It goes into the initramfs' shell script and the kernel command line: anything but a UUID is
  // treated as no UUID at all.
  if (uuid && !is_uuid(*uuid)) uuid.reset();
  // Without it grub.cfg says root=UUID= and the initramfs can only open its rescue shell.
  if (!uuid) ctx.essential_failed(fmt::format("Reading the UUID of {} failed", root));
  const std::string root_uuid = uuid.value_or("");
  build_initramfs(ctx, root_uuid);
  write_grub_config(ctx, root_uuid);
  run_grub_install(ctx);
}

}  // namespace qv
