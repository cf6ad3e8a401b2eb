#pragma once
// Reading back the initramfs the boot chain built: a cpio archive in the newc format, checked for
// what the kernel needs to reach the root file system (init, busybox with its applet links, and the
// kernel modules the init script loads).
#include <sys/types.h>

#include <cstdint>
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

// Reads a newc archive handed to it in pieces of any size, as a program unpacks it: of each member
// only the header fields, the name and a link's target are kept, file contents pass by. An unpacked
// initramfs with its kernel modules is over 10 MB, which need not be in memory at once.
class NewcReader {
 public:
  NewcReader();
  // The archive's next bytes. Whatever follows the trailer or the first fault is ignored.
  void feed(std::string_view piece);
  // The members up to the trailer. Error: where and why the bytes stop being a newc archive
  // ("truncated header at byte 220", "no trailer").
  std::expected<std::vector<CpioMember>, std::string> finish();

 private:
  // The parts of a member in archive order; the trailer's name ends the archive.
  enum class Part { Header, Name, NamePadding, Data, DataPadding, End };
  void begin(Part part, std::uint64_t size);
  void end_of_part();

  Part part_ = Part::Header;
  std::uint64_t offset_ = 0;     // bytes of the archive taken so far
  std::uint64_t part_at_ = 0;    // where the current part began
  std::uint64_t remaining_ = 0;  // bytes the current part still lacks
  bool keep_ = false;            // whether the part's bytes are held: a header, a name, a link
  std::string held_;
  CpioMember member_;
  std::uint32_t file_size_ = 0;
  std::uint64_t data_at_ = 0;
  std::string fault_;
  std::vector<CpioMember> members_;
};

// The same for an archive held whole.
std::expected<std::vector<CpioMember>, std::string> read_newc_archive(std::string_view bytes);

// What a bootable initramfs lacks, in a fixed order: "init" (an executable regular file),
// "bin/busybox" (a regular file), "bin/A" for each applet A that is not a link to busybox, and,
// when modules are to be loaded, "etc/modules" (their list) and each module's path (regular
// files).
std::vector<std::string> missing_initramfs_members(const std::vector<CpioMember>& members,
                                                   std::span<const char* const> applets,
                                                   std::span<const std::string> modules = {});

}  // namespace qv
