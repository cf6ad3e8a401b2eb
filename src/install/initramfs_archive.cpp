/*
 * Parses a newc cpio archive held in memory into a flat member list, then checks such a list for
 * what booting needs. The reader walks header, name and data by offset, testing each length
 * against the bytes left before using it, and stops at the trailer or the first error. The checker
 * works only on names, modes and link targets, so file contents are never examined.
 */
#include "install/initramfs_archive.h"

#include <sys/stat.h>

#include <charconv>
#include <map>
#include <optional>

#include <fmt/format.h>

namespace qv {
namespace {

// Six magic characters and thirteen eight-digit fields: 6 + 13 * 8 = 110.
constexpr std::size_t kHeaderSize = 110;
// Offsets of the eight-digit hexadecimal fields this reader needs.
constexpr std::size_t kModeAt = 14, kFileSizeAt = 54, kNameSizeAt = 94;

// Rounds up to a multiple of four: 115 becomes 116, while 116 stays.
constexpr std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The caller guarantees eight characters from `at`. Parsing may stop early at a non-hex character,
// so the end pointer is checked too: "000001g0" is refused rather than read as 1.
std::optional<std::uint32_t> hex_field(std::string_view header, std::size_t at) {
  std::uint32_t value = 0;
  const char* first = header.data() + at;
  auto [end, ec] = std::from_chars(first, first + 8, value, 16);
  if (ec != std::errc() || end != first + 8) return std::nullopt;
  return value;
}

}  // namespace

std::expected<std::vector<CpioMember>, std::string> read_newc_archive(std::string_view bytes) {
  std::vector<CpioMember> members;
  std::size_t pos = 0;
  while (true) {
    // pos never exceeds the size here, so the unsigned subtraction cannot wrap.
    if (bytes.size() - pos < kHeaderSize)
      return std::unexpected(fmt::format("truncated header at byte {}", pos));
    const std::string_view header = bytes.substr(pos, kHeaderSize);
    if (header.substr(0, 6) != "070701" && header.substr(0, 6) != "070702")
      return std::unexpected(fmt::format("no newc header at byte {}", pos));
    const auto mode = hex_field(header, kModeAt);
    const auto file_size = hex_field(header, kFileSizeAt);
    const auto name_size = hex_field(header, kNameSizeAt);
    // The name size counts the terminating NUL, so zero is invalid and would wrap in the `- 1`
    // below.
    if (!mode || !file_size || !name_size || *name_size == 0)
      return std::unexpected(fmt::format("bad header fields at byte {}", pos));
    const std::size_t name_at = pos + kHeaderSize;
    if (bytes.size() - name_at < *name_size)
      return std::unexpected(fmt::format("truncated name at byte {}", name_at));
    std::string_view name = bytes.substr(name_at, *name_size - 1);  // without its NUL
    // Padding is counted from the archive's start: a first member "init" has its name at 110, five
    // bytes with the NUL, so its data starts at 116.
    const std::size_t data_at = align4(name_at + *name_size);
    // Alignment can step past the end, so that is tested before subtracting.
    if (data_at > bytes.size() || bytes.size() - data_at < *file_size)
      return std::unexpected(fmt::format("truncated data of {} at byte {}", name, data_at));
    // Bytes after the trailer are ignored.
    if (name == "TRAILER!!!") return members;
    if (name.starts_with("./")) name.remove_prefix(2);
    CpioMember member{std::string(name), static_cast<mode_t>(*mode), {}};
    // Only a symbolic link's data is kept, being its target text.
    if (S_ISLNK(member.mode)) member.link = std::string(bytes.substr(data_at, *file_size));
    members.push_back(std::move(member));
    pos = align4(data_at + *file_size);
    // Keeps the loop's bound on pos when the last padding is cut short.
    if (pos > bytes.size()) return std::unexpected("no trailer");
  }
}

std::vector<std::string> missing_initramfs_members(const std::vector<CpioMember>& members,
                                                   std::span<const char* const> applets,
                                                   std::span<const std::string> modules) {
  // Keys and pointers refer into `members`, which must stay unchanged while the map is used.
  std::map<std::string_view, const CpioMember*> by_name;
  // With duplicate names the last member wins.
  for (const CpioMember& m : members) by_name[m.name] = &m;
  auto find = [&](std::string_view name) -> const CpioMember* {
    auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : it->second;
  };

  std::vector<std::string> missing;
  const CpioMember* init = find("init");
  // Any one execute bit is enough.
  if (init == nullptr || !S_ISREG(init->mode) || (init->mode & 0111) == 0)
    missing.push_back("init");
  const CpioMember* busybox = find("bin/busybox");
  if (busybox == nullptr || !S_ISREG(busybox->mode)) missing.push_back("bin/busybox");
  for (const char* applet : applets) {
    const std::string name = fmt::format("bin/{}", applet);
    const CpioMember* link = find(name);
    // The link text must match exactly, so an applet linked to "/bin/busybox" counts as missing.
    if (link == nullptr || !S_ISLNK(link->mode) || link->link != "busybox") missing.push_back(name);
  }
  auto missing_file = [&](const std::string& name) {
    const CpioMember* file = find(name);
    if (file == nullptr || !S_ISREG(file->mode)) missing.push_back(name);
  };
  if (!modules.empty()) missing_file("etc/modules");
  // Paths are compared as stored, so a module given with a leading "./" would not be found.
  for (const std::string& module : modules) missing_file(module);
  return missing;
}

}  // namespace qv
