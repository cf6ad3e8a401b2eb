#pragma once
// The kernel modules an initramfs needs to reach the root file system, chosen from the kernel's
// own description of its module tree (the files depmod writes beside the modules): names and
// paths from modules.dep, aliases from modules.alias, soft dependencies from modules.softdep,
// built-in drivers from modules.builtin. Nothing here knows where a module file lives: paths
// change between kernel versions, names and aliases do not.
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

struct ModuleIndex {
  std::map<std::string, std::string> path;  // module name -> path relative to the modules dir
  std::map<std::string, std::vector<std::string>> deps;       // name -> names, as modules.dep lists
  std::vector<std::pair<std::string, std::string>> aliases;   // glob pattern, module name
  std::map<std::string, std::vector<std::string>> soft_pre;   // name -> names or aliases
  std::map<std::string, std::vector<std::string>> soft_post;  // name -> names or aliases
  std::set<std::string> builtin;                              // names of built-in modules
  std::vector<std::pair<std::string, std::string>> builtin_aliases;
};

// The compressions a module file may carry, as the suffix after ".ko" and the program that
// unpacks it ("xz -dc").
struct ModuleCompression {
  std::string_view suffix;
  const char* program;
};
inline constexpr ModuleCompression kModuleCompressions[] = {
    {".xz", "xz"}, {".zst", "zstd"}, {".gz", "gzip"}};

// "kernel/fs/ext4/ext4.ko.xz" -> "ext4", "kernel/drivers/usb/storage/usb-storage.ko" ->
// "usb_storage": the kernel treats '-' and '_' in module names alike.
std::string module_name(std::string_view path);

// Reads the index of a modules directory (usr/lib/modules/<version>) through read, which gives a
// file's text by its name in that directory. modules.dep must be readable; the other files are
// optional (older kernels lack modules.builtin.alias).
using IndexFileReader =
    std::function<std::expected<std::string, std::string>(std::string_view name)>;
std::expected<ModuleIndex, std::string> read_module_index(const IndexFileReader& read);

// The same from the files' texts (empty text for a missing file).
ModuleIndex parse_module_index(std::string_view dep, std::string_view alias,
                               std::string_view softdep, std::string_view builtin,
                               std::string_view builtin_alias);

struct ModuleSelection {
  // Every module to load, each after the modules it needs: dependencies from modules.dep and
  // "pre:" soft dependencies before it, "post:" ones after.
  std::vector<std::string> load_order;
  std::vector<std::string> builtin;  // requests the kernel already has built in
  std::vector<std::string> missing;  // requests that name no module of this kernel
};

// Resolves each request, a module name or an alias (a device's modalias, "fs-ext4"), as modprobe
// would: a module of that name, else every module whose alias pattern matches. Requests whose
// dependencies are missing from the tree still load what is there.
ModuleSelection select_modules(const ModuleIndex& index, const std::vector<std::string>& requests);

}  // namespace qv
