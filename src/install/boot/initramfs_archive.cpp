/*
 * Reads a newc cpio archive as a stream and checks that an initramfs has the members it needs. The
 * reader cycles through header, name, name padding, data and data padding until the trailer: begin
 * sets how many bytes a part takes, feed counts them off, and end_of_part acts once they are all
 * there, so pieces may be cut anywhere. Only headers, names and link targets are held; file
 * contents are merely counted. After the last feed, finish gives the members or the reason there
 * are none, and missing_initramfs_members compares them with what is expected.
 */
#include "install/boot/initramfs_archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include <fmt/format.h>

namespace qv {
namespace {

constexpr std::size_t kHeaderSize = 110;
// Offsets of the eight-digit hexadecimal fields this reader needs.
constexpr std::size_t kModeAt = 14, kFileSizeAt = 54, kNameSizeAt = 94;

// Rounds up to a multiple of four: 115 becomes 116, and 116 stays.
constexpr std::uint64_t align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

std::optional<std::uint32_t> hex_field(std::string_view header, std::size_t at) {
  std::uint32_t value = 0;
  const char* first = header.data() + at;
  auto [end, ec] = std::from_chars(first, first + 8, value, 16);
  // from_chars stops quietly at the first character that is no hex digit, so "0000001g" would pass
  // as 1 if the end were not compared.
  if (ec != std::errc() || end != first + 8) return std::nullopt;
  return value;
}

}  // namespace

NewcReader::NewcReader() { begin(Part::Header, kHeaderSize); }

void NewcReader::feed(std::string_view piece) {
  while (fault_.empty() && part_ != Part::End) {
    // Comes before the test for an empty piece, so that parts of zero length and a part ending
    // exactly with the piece are completed at once. Otherwise an archive whose last byte ends the
    // trailer would never reach Part::End.
    if (remaining_ == 0) {
      end_of_part();
      continue;
    }
    if (piece.empty()) return;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, piece.size()));
    if (keep_) held_.append(piece.substr(0, n));
    piece.remove_prefix(n);
    offset_ += n;
    remaining_ -= n;
  }
}

std::expected<std::vector<CpioMember>, std::string> NewcReader::finish() {
  if (!fault_.empty()) return std::unexpected(fault_);
  switch (part_) {
    case Part::End:
      // The list is moved out, so a second call would find it empty.
      return std::move(members_);
    case Part::Header:
      return std::unexpected(fmt::format("truncated header at byte {}", part_at_));
    case Part::Name:
      return std::unexpected(fmt::format("truncated name at byte {}", part_at_));
    case Part::NamePadding:
    case Part::Data:
      return std::unexpected(
          fmt::format("truncated data of {} at byte {}", member_.name, data_at_));
    // Input that stops inside the padding after a member's data lands here; if it stops just after
    // that padding, the next header has already begun and is reported as truncated.
    case Part::DataPadding:
      break;
  }
  return std::unexpected("no trailer");
}

void NewcReader::begin(Part part, std::uint64_t size) {
  part_ = part;
  part_at_ = offset_;
  remaining_ = size;
  held_.clear();
  // A link's target is stored as its data. member_.mode must therefore already come from this
  // member's header when its data begins.
  keep_ =
      part == Part::Header || part == Part::Name || (part == Part::Data && S_ISLNK(member_.mode));
}

void NewcReader::end_of_part() {
  switch (part_) {
    case Part::Header: {
      const std::string_view header = held_;
      if (header.substr(0, 6) != "070701" && header.substr(0, 6) != "070702") {
        fault_ = fmt::format("no newc header at byte {}", part_at_);
        return;
      }
      const auto mode = hex_field(header, kModeAt);
      const auto file_size = hex_field(header, kFileSizeAt);
      const auto name_size = hex_field(header, kNameSizeAt);
      // A name size counts the closing NUL, so 0 is invalid, and it would make held_.size() - 1
      // wrap when the name is taken.
      if (!mode || !file_size || !name_size || *name_size == 0) {
        fault_ = fmt::format("bad header fields at byte {}", part_at_);
        return;
      }
      member_ = CpioMember{{}, static_cast<mode_t>(*mode), {}};
      file_size_ = *file_size;
      begin(Part::Name, *name_size);
      return;
    }
    case Part::Name:
      member_.name = held_.substr(0, held_.size() - 1);  // without its NUL
      // Padding is measured from the start of the archive, not of the name: for "init" in the
      // first member, 110 + 5 bytes end at 115, so one byte of padding leads to data at 116.
      data_at_ = align4(offset_);
      begin(Part::NamePadding, data_at_ - offset_);
      return;
    case Part::NamePadding:
      begin(Part::Data, file_size_);
      return;
    case Part::Data:
      // The trailer is recognised by name alone and never joins the members; feed ignores whatever
      // follows it.
      if (member_.name == "TRAILER!!!") {
        part_ = Part::End;
        return;
      }
      // "./init" becomes "init", the form in which missing_initramfs_members looks names up.
      if (member_.name.starts_with("./")) member_.name.erase(0, 2);
      if (S_ISLNK(member_.mode)) member_.link = held_;
      members_.push_back(std::move(member_));
      begin(Part::DataPadding, align4(offset_) - offset_);
      return;
    case Part::DataPadding:
      begin(Part::Header, kHeaderSize);
      return;
    case Part::End:
      return;
  }
}

std::expected<std::vector<CpioMember>, std::string> read_newc_archive(std::string_view bytes) {
  NewcReader reader;
  reader.feed(bytes);
  return reader.finish();
}

std::vector<std::string> missing_initramfs_members(const std::vector<CpioMember>& members,
                                                   std::span<const char* const> applets,
                                                   std::span<const std::string> modules) {
  std::map<std::string_view, const CpioMember*> by_name;
  // The keys and pointers refer into members, which must stay unchanged while the map is used.
  // When a name occurs twice, the later member counts.
  for (const CpioMember& m : members) by_name[m.name] = &m;
  auto find = [&](std::string_view name) -> const CpioMember* {
    auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : it->second;
  };

  std::vector<std::string> missing;
  const CpioMember* init = find("init");
  // Any one execute bit is enough: 0700 passes, 0644 does not.
  if (init == nullptr || !S_ISREG(init->mode) || (init->mode & 0111) == 0)
    missing.push_back("init");
  const CpioMember* busybox = find("bin/busybox");
  if (busybox == nullptr || !S_ISREG(busybox->mode)) missing.push_back("bin/busybox");
  for (const char* applet : applets) {
    const std::string name = fmt::format("bin/{}", applet);
    const CpioMember* link = find(name);
    // The target is compared as text, so a link to "/bin/busybox" is reported as missing too.
    if (link == nullptr || !S_ISLNK(link->mode) || link->link != "busybox") missing.push_back(name);
  }
  auto missing_file = [&](const std::string& name) {
    const CpioMember* file = find(name);
    if (file == nullptr || !S_ISREG(file->mode)) missing.push_back(name);
  };
  // The module list is expected only when there are modules to load; without them its absence is
  // no failure.
  if (!modules.empty()) missing_file("etc/modules");
  for (const std::string& module : modules) missing_file(module);
  return missing;
}

}  // namespace qv
