// modules.dep from a kernel's module tree: any text gives an index whose dependency walk ends,
// without a crash or a deep recursion, and names each module once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "install/boot/kernel_modules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view dep(reinterpret_cast<const char*>(data), size);
  const qv::ModuleIndex index = qv::parse_module_index(dep, "", "", "", "");
  std::vector<std::string> requests;
  for (const auto& [name, path] : index.path) {
    if (name.find('-') != std::string::npos) std::abort();  // names are normalised
    if (requests.size() < 8) requests.push_back(name);
  }
  const qv::ModuleSelection chosen = qv::select_modules(index, requests);
  std::set<std::string> seen;
  for (const std::string& name : chosen.load_order)
    if (!index.path.contains(name) || !seen.insert(name).second) std::abort();
  return 0;
}
