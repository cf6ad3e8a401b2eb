#pragma once
// The work of each numbered step after the mounts, in pipeline order. Every step is best effort:
// failures leave one effect missing, essential ones are recorded in the context. Each group names
// the file that holds it, below src/install.
#include <cstddef>
#include <span>
#include <string>

#include "install/step_context.h"

namespace qv {

// The layout's partitions below the target (step 1, its failure path, step 15):
// steps/target_mounts.cpp. How far mount_layout came: how many partitions of the use order it
// tried, the word of the one whose mount failed ("root", "EFI"), or the signal that stopped it.
struct LayoutMounts {
  std::size_t tried = 0;
  std::string failed;
  int signal = 0;
};
// Mounts the layout's file systems below the target and activates its swap, in the use order of
// disk/partition_layout.h (the root at the target itself, then the rest by mount-point depth);
// stops at the first mount that fails or once a signal has come. A swapon that fails is no
// failure.
LayoutMounts mount_layout(StepContext& ctx);
// Releases the first `tried` of that order in reverse: swap off, the file systems innermost first,
// then `inner` (paths below the target that other steps may have mounted), then the root, given
// back its own mode first.
void release_layout(StepContext& ctx, std::size_t tried, std::span<const char* const> inner = {});

// Target tree, system copy (step 2 to 6): steps/target_copy.cpp.
void create_directory_structure(StepContext& ctx);  // 2
void copy_system_files(StepContext& ctx);           // 3
void copy_configuration(StepContext& ctx);          // 4
void install_kernel(StepContext& ctx);              // 5
void configure_system(StepContext& ctx);            // 6
void flush_page_cache(StepContext& ctx);

// Shared libraries and busybox links (steps/libraries.cpp), then sudo/sudoers/Xorg privileges
// (steps/privileges.cpp) (step 7).
void copy_shared_libraries(StepContext& ctx);
void set_privileges(StepContext& ctx);

// Identity files (steps 8 to 10): steps/identity.cpp.
void write_fstab(StepContext& ctx);                // 8
void write_hostname(StepContext& ctx);             // 9
void write_timezone_and_locale(StepContext& ctx);  // 10

// Account databases (steps/account.cpp), then the user's home and desktop (steps/desktop.cpp) and
// the SSH keys (steps/after_install.cpp) (step 11).
void create_user_account(StepContext& ctx);
// The shadow text with the last-change field of `user`'s line set to 0, so that the first log-in
// must choose a new password; every other line unchanged.
std::string expire_password(std::string_view shadow, std::string_view user);
void configure_user_desktop(StepContext& ctx);
// The configuration's keys as the user's ~/.ssh/authorized_keys (0600 in a 0700 .ssh, the user's
// own); nothing without keys.
void install_authorized_keys(StepContext& ctx);

// runit stages, gettys, display manager (step 12): steps/services.cpp.
void setup_services(StepContext& ctx);

// Kernel link, initramfs, grub (step 13): boot/boot_chain.cpp.
void install_bootloader(StepContext& ctx);

// machine-id (step 14); the kept log, swapoff and unmounts (step 15): steps/finalise.cpp, but for
// the run-after script (steps/after_install.cpp).
void write_machine_id(StepContext& ctx);
// The configuration's run-after script: copied into the new root, run there as root by chroot with
// the live /dev, /proc and /sys bound, its output logged a line at a time; a failure (or a bind
// that cannot be made) is an essential one. The binds are released and the copy removed afterwards.
void run_after_script(StepContext& ctx);
// Writes out everything the target's file systems hold in memory; a write the disk lost since
// they were mounted is an essential failure.
void flush_target(StepContext& ctx);
// The run's log lines so far into var/log/installer.log of the target, mode 0600.
void keep_installation_log(StepContext& ctx);
// Unmounts path. A mount that is still listed after a failed umount is tried again, then detached
// lazily (umount -l); both leave an essential failure naming the path. True once it is unmounted
// (or was not mounted at all).
bool release_mount(StepContext& ctx, const std::string& path);
void clean_up(StepContext& ctx);

}  // namespace qv
