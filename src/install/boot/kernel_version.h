#pragma once
// Which kernel the installed system boots, and so which module tree its initramfs must carry. The
// kernel image says so itself: a bzImage's setup header points at the version string the kernel
// was built with ("6.1.0-28-amd64 (debian-kernel@lists.debian.org) #1 SMP ..."). A file name
// proves little: a copied /boot may hold "vmlinuz" as a plain file (a distribution's link copied
// as the file) or an unversioned "vmlinuz-linux".
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "install/step_context.h"

namespace qv {

// How much of the image's start holds the setup header and the version string it points at (the
// pointer is 16 bits, counted from 0x200).
inline constexpr std::size_t kBzImageHeadBytes = 0x200 + 0x10000 + 256;

// The version in a bzImage's first bytes (the "HdrS" header, its kernel_version pointer and the
// first word of the string there), or nothing when head is no bzImage or names no plain version.
std::optional<std::string> bzimage_version(std::string_view head);

// Whether text may be a directory name of usr/lib/modules: one plain component of printable
// characters, never "." or "..".
bool is_kernel_version(std::string_view text);

// The version whose module tree the initramfs carries: what boot/vmlinuz of the target carries in
// its header, else the text after "vmlinuz-" of the file name it links to, else the only tree in
// usr/lib/modules. Empty when usr/lib/modules is absent or empty (every driver built in). Error:
// why no tree fits while usr/lib/modules is not empty ("usr/lib/modules holds no tree for the
// installed kernel 6.1.0-28-amd64 (it holds 6.1.0-27-amd64)").
std::expected<std::string, std::string> installed_kernel_version(const StepContext& ctx);

}  // namespace qv
