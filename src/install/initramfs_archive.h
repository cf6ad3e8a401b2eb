#pragma once
// Reading back the initramfs the boot chain built: a cpio archive in the newc format, checked for
// what the kernel needs to reach the root file system (init, busybox with its applet links, and the
// kernel modules the init script loads).
#include <sys/types.h>

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct CpioMember {
  std::string name;  // without a leading "./"
  mode_t mode = 0;   // file type and permission bits
  std::string link;  // the target text of a symbolic link, empty otherwise
};

// The members up to the trailer. Error: where and why the bytes stop being a newc archive
// ("truncated header at byte 220", "no trailer").
std::expected<std::vector<CpioMember>, std::string> read_newc_archive(std::string_view bytes);

// What a bootable initramfs lacks, in a fixed order: "init" (an executable regular file),
// "bin/busybox" (a regular file), "bin/A" for each applet A that is not a link to busybox, and,
// when modules are to be loaded, "etc/modules" (their list) and each module's path (regular
// files).
std::vector<std::string> missing_initramfs_members(const std::vector<CpioMember>& members,
                                                   std::span<const char* const> applets,
                                                   std::span<const std::string> modules = {});

}  // namespace qv
