#pragma once
// Small cpio archives in the newc format, as `cpio -o -H newc` writes them, for tests that read an
// initramfs back.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <fmt/format.h>

namespace qv::testing {

struct NewcEntry {
  std::string name;
  mode_t mode = S_IFREG | 0644;
  std::string data;  // file contents, or the target of a link
};

inline std::string newc_archive(std::vector<NewcEntry> entries, bool with_trailer = true) {
  if (with_trailer) entries.push_back({"TRAILER!!!", 0, {}});
  auto pad = [](std::string& s) { s.append((4 - s.size() % 4) % 4, '\0'); };
  std::string out;
  unsigned ino = 1;
  for (const NewcEntry& e : entries) {
    out += fmt::format(
        "070701{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}"
        "{:08X}{:08X}",
        ino++, e.mode, 0, 0, 1, 0, e.data.size(), 0, 0, 0, 0, e.name.size() + 1, 0);
    out += e.name;
    out += '\0';
    pad(out);
    out += e.data;
    pad(out);
  }
  return out;
}

inline const std::vector<std::string> kInitramfsApplets = {
    "sh",   "mount", "umount", "switch_root", "sleep",  "cat",
    "echo", "ls",    "mkdir",  "blkid",       "findfs", "insmod"};

// The members of an initramfs that boots: init, busybox and every applet link.
inline std::vector<NewcEntry> bootable_initramfs_entries() {
  std::vector<NewcEntry> entries = {{".", S_IFDIR | 0755, {}},
                                    {"./init", S_IFREG | 0755, "#!/bin/sh\n"},
                                    {"./bin", S_IFDIR | 0755, {}},
                                    {"./bin/busybox", S_IFREG | 0755, "busybox"}};
  for (const auto& applet : kInitramfsApplets)
    entries.push_back({"./bin/" + applet, S_IFLNK | 0777, "busybox"});
  return entries;
}

}  // namespace qv::testing
