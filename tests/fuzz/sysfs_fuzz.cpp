// The /sys/block reader over a small tree built from the input: disk and partition names, size,
// model and removable texts, and which files exist. Every disk it reports is at least 1 MiB.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "disk/sysfs_disks.h"

namespace {

namespace fs = std::filesystem;

// One directory per fuzzing process, emptied before each input.
const fs::path& tree_root() {
  static const fs::path root = [] {
    const char* base = std::getenv("TMPDIR");
    fs::path dir =
        fs::path(base && *base ? base : "/tmp") / ("qv-fuzz-sysfs-" + std::to_string(::getpid()));
    return dir;
  }();
  // libFuzzer ends a timed run with exit(): the tree goes with the process.
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(root, ec);
    });
    return true;
  }();
  (void)cleanup;
  return root;
}

// A name usable as one directory entry: no "/", no NUL, not "." or "..", not empty.
std::string entry_name(FuzzedDataProvider& in) {
  std::string name = in.ConsumeRandomLengthString(12);
  std::erase_if(name, [](char c) { return c == '/' || c == '\0'; });
  if (name.empty() || name == "." || name == "..") name = "sda";
  return name;
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fs::path root = tree_root() / "block";
  std::error_code ec;
  fs::remove_all(tree_root(), ec);
  fs::create_directories(root);

  const int disks = in.ConsumeIntegralInRange(0, 3);
  for (int d = 0; d < disks; ++d) {
    const std::string name = entry_name(in);
    const fs::path dir = root / name;
    fs::create_directories(dir);
    if (in.ConsumeBool()) fs::create_directories(dir / "device");
    if (in.ConsumeBool()) write(dir / "size", in.ConsumeRandomLengthString(24));
    if (in.ConsumeBool() && fs::exists(dir / "device"))
      write(dir / "device/model", in.ConsumeRandomLengthString(40));
    if (in.ConsumeBool()) write(dir / "removable", in.ConsumeRandomLengthString(4));
    const int parts = in.ConsumeIntegralInRange(0, 3);
    for (int p = 0; p < parts; ++p) {
      const fs::path part = dir / (name + entry_name(in));
      fs::create_directories(part);
      if (in.ConsumeBool()) write(part / "partition", "1\n");
      if (in.ConsumeBool()) write(part / "size", in.ConsumeRandomLengthString(24));
    }
  }
  (void)qv::parse_sector_count(in.ConsumeRemainingBytesAsString());

  if (auto found = qv::read_sysfs_disks(root.string()))
    for (const auto& disk : *found)
      if (disk.size < 1048576) std::abort();
  return 0;
}
