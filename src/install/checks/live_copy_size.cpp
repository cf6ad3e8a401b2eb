/*
 * Sums the room that the live trees need on the target. /usr, /etc and the regular files directly
 * in /boot are counted first, and the modules tree is added only if it resolves outside /usr.
 */
#include "install/checks/live_copy_size.h"

#include <chrono>

#include <fmt/format.h>

#include "install/checks/tree_size.h"
#include "log/log.h"
#include "sys/file_ops.h"

namespace qv {

std::uint64_t live_copy_bytes(const Host& host) {
  const std::string usr = host.path(kLiveUsr);
  std::uint64_t total = tree_bytes(usr) + tree_bytes(host.path(kLiveEtc));
  const std::string boot = host.path(kLiveBoot);
  if (auto entries = list_dir(boot))
    for (const std::string& name : *entries) total += file_bytes(boot + "/" + name);
  // With a merged /usr, /lib is a link into it and the modules were counted with /usr.
  const auto modules = canonical_path(host.path(kLiveModules));
  const auto usr_real = canonical_path(usr);
  // The slash after the resolved /usr keeps a sibling such as /usr2/lib/modules from passing as
  // part of it. If /usr itself cannot be resolved, the modules are counted.
  if (modules && !(usr_real && modules->starts_with(*usr_real + "/")))
    total += tree_bytes(*modules);
  return total;
}

std::uint64_t measure_live_copy(const Host& host) {
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t bytes = live_copy_bytes(host);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  log_message("INFO", fmt::format("Live system to copy: {} MB (measured in {:.1f} s)",
                                  bytes / 1048576, took.count()));
  return bytes;
}

}  // namespace qv
