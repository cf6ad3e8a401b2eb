// The alias files of a kernel's module tree: modules.alias, modules.softdep, modules.builtin and
// modules.builtin.alias, then requests (modaliases, names), the five parts separated by NUL bytes.
// Every request ends loaded, built in or missing, and no module is loaded twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "install/boot/kernel_modules.h"
#include "sys/text.h"

namespace {

// A module tree for the aliases to name.
constexpr std::string_view kDep =
    "kernel/drivers/ata/libata.ko:\n"
    "kernel/drivers/ata/ahci.ko: kernel/drivers/ata/libata.ko\n"
    "kernel/drivers/nvme/host/nvme.ko.xz:\n"
    "kernel/drivers/usb/storage/usb-storage.ko.zst:\n"
    "kernel/fs/ext4/ext4.ko: kernel/fs/jbd2/jbd2.ko\n"
    "kernel/fs/jbd2/jbd2.ko:\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (int i = 0; i < 4; ++i) {
    const std::size_t nul = rest.find('\0');
    parts.push_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  const qv::ModuleIndex index =
      qv::parse_module_index(kDep, parts[0], parts[1], parts[2], parts[3]);
  std::vector<std::string> requests;
  for (std::string_view line : qv::split_lines(rest))
    if (requests.size() < 16) requests.emplace_back(line);
  const qv::ModuleSelection chosen = qv::select_modules(index, requests);
  std::set<std::string> seen;
  for (const std::string& name : chosen.load_order)
    if (!index.path.contains(name) || !seen.insert(name).second) std::abort();
  if (chosen.builtin.size() + chosen.missing.size() > requests.size()) std::abort();
  return 0;
}
