// Reading the installed kernel's version from its image, and matching it with a module tree.
#include "install/boot/kernel_version.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "sys/beneath.h"
#include "sys/text.h"

namespace qv {
namespace {

// Works out which tree in usr/lib/modules belongs to the kernel in boot. The image's setup header
// is asked first, then the name behind the vmlinuz link, then a lone tree; a version is returned
// only if its directory opens beneath the target. With no trees the answer is empty and boot is
// not looked at. Both offsets count from the start of the image.
constexpr std::size_t kMagicAt = 0x202, kVersionPointerAt = 0x20e;

// The first bytes of boot/<name>, empty when it is no readable regular file.
std::string read_head(const std::string& root, const std::string& rel) {
  auto file = open_file_for_reading_beneath(root, rel);
  if (!file) return {};
  std::string head(kBzImageHeadBytes, '\0');
  std::size_t have = 0;
  // A read may give less than asked, so it goes on until the buffer is full, the file ends or an
  // error comes; what was read by then is kept.
  while (have < head.size()) {
    const ssize_t n =
        ::pread(file->get(), head.data() + have, head.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  // Cut to the bytes really read, or the zero fill would pass for the end of a version string.
  head.resize(have);
  return head;
}

// The name boot/vmlinuz links to, without its directories; empty when it is no link.
std::string link_name(const std::string& root) {
  auto boot = open_dir_beneath(root, "boot", false);
  if (!boot) return {};
  char buf[PATH_MAX];
  const ssize_t n = ::readlinkat(boot->get(), "vmlinuz", buf, sizeof buf - 1);
  // readlinkat fails on a plain file, which ends here as "no link". It writes no terminator, so
  // the length comes from n.
  if (n <= 0) return {};
  const std::string_view text(buf, static_cast<std::size_t>(n));
  return std::string(text.substr(text.rfind('/') + 1));
}

std::string shown(const std::vector<std::string>& trees) {
  std::vector<std::string> escaped;
  for (const std::string& tree : trees) escaped.push_back(escape_controls(tree));
  return fmt::format("{}", fmt::join(escaped, ", "));
}

}  // namespace

std::optional<std::string> bzimage_version(std::string_view head) {
  if (head.size() < kVersionPointerAt + 2 || head.substr(kMagicAt, 4) != "HdrS") return {};
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
  // The pointer is stored low byte first: 0x80 0x3a means 0x3a80, so the string starts at 0x3c80.
  // The largest pointer leads to 0x101ff, which leaves 257 bytes of a full head, enough for the
  // longest accepted version and its terminator.
  const std::size_t pointer = byte(kVersionPointerAt) | (byte(kVersionPointerAt + 1) << 8);
  if (pointer == 0) return {};
  const std::size_t at = pointer + 0x200;
  if (at >= head.size()) return {};
  std::string_view text = head.substr(at);
  // A string cut short by the end of the bytes read is no version.
  const std::size_t end = text.find_first_of(std::string_view(" \0", 2));
  if (end == std::string_view::npos) return {};
  text = text.substr(0, end);
  if (!is_kernel_version(text)) return {};
  return std::string(text);
}

bool is_kernel_version(std::string_view text) {
  if (text.empty() || text.size() > 255 || text == "." || text == "..") return false;
  // Bytes above 0x7f fail whether char is signed or not. Refusing '/' matters because the version
  // is joined into paths.
  return std::ranges::all_of(text, [](char c) { return c > ' ' && c < 0x7f && c != '/'; });
}

std::expected<std::string, std::string> installed_kernel_version(const StepContext& ctx) {
  const std::string& target = ctx.env.target;
  std::vector<std::string> trees =
      list_dir_beneath(target, "usr/lib/modules").value_or(std::vector<std::string>{});
  std::ranges::sort(trees);
  if (trees.empty()) return std::string();

  const std::string linked = link_name(target);
  std::string version =
      bzimage_version(read_head(target, linked.empty() ? "boot/vmlinuz" : "boot/" + linked))
          .value_or("");
  if (version.empty() && linked.starts_with("vmlinuz-") && is_kernel_version(linked.substr(8)))
    version = linked.substr(8);
  // A single tree is taken on trust in its being the only candidate; with several, guessing could
  // pick the wrong kernel's modules.
  if (version.empty() && trees.size() == 1) version = trees.front();
  if (version.empty())
    return std::unexpected(fmt::format(
        "boot/vmlinuz names no kernel version and usr/lib/modules holds several trees ({})",
        shown(trees)));

  const std::string rel = "usr/lib/modules/" + version;
  if (open_dir_beneath(target, rel, false)) return version;
  // Tells an entry that is listed but does not open as a directory from a version that has no
  // entry.
  if (std::ranges::find(trees, version) != trees.end())
    return std::unexpected(fmt::format("{} is not a directory of its own", escape_controls(rel)));
  return std::unexpected(
      fmt::format("usr/lib/modules holds no tree for the installed kernel {} (it holds {})",
                  escape_controls(version), shown(trees)));
}

}  // namespace qv
