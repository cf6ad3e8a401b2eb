#include "install/live_languages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>

#include "sys/file_ops.h"
#include "sys/paths.h"

namespace qv {
namespace {

// Far more than any live medium carries; a tree that loops or is huge cannot stall the check.
constexpr std::size_t kMaxKeymapEntries = 20000;

constexpr std::uint32_t kArchiveMagic = 0xde020109;
// The archive's header is fourteen 32-bit words in the machine's byte order; the name table is at
// word 2 (offset), 3 (entries used) and 4 (entries in all). Each entry is three words: the hash,
// the offset of the name and the offset of its record (0 for a free slot).
constexpr std::size_t kHeaderWords = 14;
constexpr std::size_t kNameEntryWords = 3;
// The tables of an archive with every locale there is take well under a megabyte.
constexpr std::uint64_t kMaxArchiveHead = 16 << 20;

std::uint32_t word_at(std::string_view data, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

std::string_view name_at(std::string_view data, std::uint32_t offset) {
  if (offset >= data.size()) return {};
  std::string_view rest = data.substr(offset);
  const std::size_t end = rest.find('\0');
  return end == std::string_view::npos ? std::string_view{} : rest.substr(0, end);
}

// Only the start of the archive is read: its header, name table and string table come before the
// locales' data, which is most of the file.
void add_archive_locales(const std::string& path, std::set<std::string>& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  std::string head(kHeaderWords * 4, '\0');
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size())) {
    const std::uint64_t names_end =
        word_at(head, 8) + std::uint64_t{word_at(head, 16)} * kNameEntryWords * 4;
    const std::uint64_t strings_end = std::uint64_t{word_at(head, 20)} + word_at(head, 28);
    const std::size_t extent = static_cast<std::size_t>(
        std::min<std::uint64_t>({std::max(names_end, strings_end), kMaxArchiveHead,
                                 static_cast<std::uint64_t>(st.st_size)}));
    std::string start(extent, '\0');
    const ssize_t got = ::pread(fd, start.data(), start.size(), 0);
    if (got > 0) {
      start.resize(static_cast<std::size_t>(got));
      for (std::string& name : locale_archive_names(start)) out.insert(std::move(name));
    }
  }
  ::close(fd);
}

void add_locale_dirs(const std::string& dir, std::set<std::string>& out) {
  auto entries = list_dir(dir);
  if (!entries) return;
  for (const std::string& name : *entries)
    if (is_regular_file(join_path(join_path(dir, name), "LC_CTYPE"))) out.insert(name);
}

// "us.kmap.gz" -> "us"; empty for a file that is not a keymap.
std::string keymap_name(std::string name) {
  for (std::string_view packed : {".gz", ".bz2", ".xz", ".zst"}) {
    if (name.ends_with(packed)) {
      name.resize(name.size() - packed.size());
      break;
    }
  }
  for (std::string_view kind : {".kmap", ".map"}) {
    if (name.ends_with(kind) && name.size() > kind.size())
      return name.substr(0, name.size() - kind.size());
  }
  return {};
}

void add_keymaps(const std::string& dir, std::set<std::string>& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  std::size_t seen = 0;
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (++seen > kMaxKeymapEntries) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    if (std::string name = keymap_name(it->path().filename().string()); !name.empty())
      out.insert(std::move(name));
  }
}

}  // namespace

std::vector<std::string> locale_archive_names(std::string_view archive) {
  std::vector<std::string> names;
  if (archive.size() < kHeaderWords * 4 || word_at(archive, 0) != kArchiveMagic) return names;
  const std::uint64_t table = word_at(archive, 8);
  const std::uint64_t slots = word_at(archive, 16);
  if (table > archive.size() || slots > (archive.size() - table) / (kNameEntryWords * 4))
    return names;
  for (std::uint64_t i = 0; i < slots; ++i) {
    const std::size_t entry = table + i * kNameEntryWords * 4;
    if (word_at(archive, entry + 8) == 0) continue;
    std::string_view name = name_at(archive, word_at(archive, entry + 4));
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

std::string normalise_locale_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::string(name);
  const std::size_t at = name.find('@', dot);
  std::string_view codeset = name.substr(dot + 1, at == std::string_view::npos ? at : at - dot - 1);
  std::string out(name.substr(0, dot + 1));
  for (char c : codeset) {
    if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out += c;
  }
  if (at != std::string_view::npos) out += name.substr(at);
  return out;
}

LiveLanguages read_live_languages(const std::string& root) {
  const std::string locale_dir = join_path(root, "usr/lib/locale");
  std::set<std::string> locales = {"C", "POSIX"};
  add_archive_locales(join_path(locale_dir, "locale-archive"), locales);
  add_locale_dirs(locale_dir, locales);

  std::set<std::string> keymaps = {"us"};
  for (const char* dir : {"usr/share/keymaps", "usr/share/kbd/keymaps", "usr/lib/kbd/keymaps"})
    add_keymaps(join_path(root, dir), keymaps);

  return {{locales.begin(), locales.end()}, {keymaps.begin(), keymaps.end()}};
}

}  // namespace qv
