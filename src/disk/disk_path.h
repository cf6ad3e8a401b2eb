#pragma once
// The disk a path given by a person or a script names. Scripts use the stable names udev makes
// (/dev/disk/by-id/..., by-path, by-uuid), which are links to the kernel's device nodes; the disk
// list knows the nodes ("/dev/sda").
#include <string>

#include "sys/host.h"

namespace qv {

// Follows path below host.root while it is a link (relative link texts from the link's folder,
// absolute ones from host.root), so /dev/disk/by-id/ata-X gives /dev/sda even when the node itself
// is missing. A path that is not a link, or that leads out of host.root or round in a loop, comes
// back unchanged.
std::string resolve_disk_path(const std::string& path, const Host& host);

}  // namespace qv
