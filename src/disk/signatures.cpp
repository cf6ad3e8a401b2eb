/*
 * Clears what an earlier layout left on a disk by running wipefs and dd, and turns wipefs's
 * printed report into a list of devices, offsets and types. wipe_disk_past runs wipe_signatures on
 * the old partitions and then on the disk; each run is parsed and logged before its exit status is
 * judged. The partitioner calls clear_disk_ends after that and before sfdisk, then wipe_signatures
 * again on each new partition before formatting it. Errors come back as text, and the first one
 * ends the work.
 */
#include "disk/signatures.h"

#include <charconv>

#include <fmt/format.h>

#include "log/log.h"
#include "sys/text.h"

namespace qv {
namespace {

// "{device}: {n} byte(s) was/were erased at offset 0x{hex} ({type}): {bytes}"; the device may
// hold ": " itself, so the line is read from its fixed middle outwards.
std::optional<Signature> parse_report_line(std::string_view line) {
  constexpr std::string_view kAt = " erased at offset 0x";
  const std::size_t at = line.find(kAt);
  if (at == std::string_view::npos) return std::nullopt;
  // Searching backwards from the fixed text finds the ": " nearest to it, so an earlier one stays
  // part of the device. In "/dev/sda: 8 bytes were erased at offset 0x00000200 (gpt): ..." colon
  // is 8 and the device is "/dev/sda".
  const std::size_t colon = line.rfind(": ", at);
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view rest = line.substr(at + kAt.size());
  Signature sig{std::string(line.substr(0, colon)), 0, {}};
  // kAt has already consumed the "0x", which from_chars would not accept in base 16. Parsing stops
  // at the first character that is no hex digit, so "00000200 (gpt)" gives 512; an offset too
  // large for the field is an error and drops the line.
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), sig.offset, 16);
  if (ec != std::errc{}) return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  if (!rest.starts_with(" (")) return std::nullopt;
  const std::size_t close = rest.find(')');
  // The type starts at index 2, after " (", so a closing parenthesis there means an empty type.
  // For " (gpt)" close is 5 and three characters are taken.
  if (close == std::string_view::npos || close == 2) return std::nullopt;
  sig.type = std::string(rest.substr(2, close - 2));
  return sig;
}

std::string lossy_trimmed(std::string_view bytes) { return std::string(trim(utf8_lossy(bytes))); }

}  // namespace

std::vector<Signature> parse_wipefs_report(std::string_view out) {
  std::vector<Signature> found;
  // A line of any other shape is passed over without an error, so an empty result can also mean
  // that nothing in the output was recognised.
  for (std::string_view line : split_lines(out))
    if (auto sig = parse_report_line(line)) found.push_back(std::move(*sig));
  return found;
}

std::string wiped_text(const Signature& s) {
  // The "#" in the format adds the prefix, so offset 512 reads 0x200. Type and device go in as
  // they came; the caller escapes control characters before logging.
  return fmt::format("Wiped {} signature at offset {:#x} on {}", s.type, s.offset, s.device);
}

std::string would_wipe_text(const Signature& s) {
  return fmt::format("Would wipe {} signature at offset {:#x} on {}", s.type, s.offset, s.device);
}

std::expected<std::vector<Signature>, std::string> wipe_signatures(CommandRunner& runner,
                                                                   const std::string& device,
                                                                   WipeMode mode) {
  // No --force: wipefs opens the device exclusively as well, a second guard against a disk that
  // something claimed after the installer's own check.
  std::vector<std::string> argv = {"wipefs", "--all"};
  // With --no-act wipefs reports the same lines but erases nothing, so parsing is shared and just
  // the log wording depends on the mode.
  if (mode == WipeMode::DryRun) argv.push_back("--no-act");
  argv.push_back(device);
  auto result = runner.run_output(argv);
  // An error here means the program could not be started or waited for; a wipefs that ran and
  // failed shows up in the exit status further down.
  if (!result) {
    if (result.error().kind == RunError::Kind::Start)
      return std::unexpected(fmt::format("Failed to execute wipefs: {}", result.error().message));
    return std::unexpected(fmt::format("wipefs wait failed: {}", result.error().message));
  }
  // What was erased before a failure is reported too: the log must say what the disk lost.
  std::vector<Signature> found = parse_wipefs_report(utf8_lossy(result->out));
  for (const Signature& s : found)
    log_message("INFO",
                escape_controls(mode == WipeMode::Wipe ? wiped_text(s) : would_wipe_text(s)));
  if (!result->status.success())
    return std::unexpected(fmt::format("wipefs failed on {} (exit {}): {}", device,
                                       exit_status_text(result->status),
                                       lossy_trimmed(result->err)));
  const std::string err = utf8_lossy(result->err);
  for (std::string_view line : split_lines(err))
    if (!trim(line).empty())
      log_message("WARN", escape_controls(fmt::format("wipefs: {}", trim(line))));
  return found;
}

std::expected<std::vector<Signature>, std::string> wipe_disk_past(CommandRunner& runner,
                                                                  const Disk& disk, WipeMode mode) {
  std::vector<Signature> all;
  std::vector<std::string> devices;
  // The partitions go first, while the old table that defines them still exists; wiping the disk
  // erases that table. A disk with sda1 and sda2 is handled as sda1, sda2, sda.
  for (const DiskPartition& p : disk.partitions) devices.push_back(p.path);
  devices.push_back(disk.path);
  for (const std::string& device : devices) {
    auto found = wipe_signatures(runner, device, mode);
    // The signatures collected so far are dropped here, but the devices before this one are
    // already wiped in Wipe mode; their log lines remain.
    if (!found) return std::unexpected(found.error());
    all.insert(all.end(), found->begin(), found->end());
  }
  return all;
}

std::expected<void, std::string> clear_disk_ends(CommandRunner& runner, const Disk& disk) {
  constexpr std::uint64_t kMiB = 1048576;
  // conv=fsync: the zeros are on the disk before sfdisk reads it; notrunc for a disk image.
  std::vector<std::vector<std::string>> writes = {{"dd", "if=/dev/zero", "of=" + disk.path, "bs=1M",
                                                   "count=1", "conv=notrunc,fsync", "status=none"}};
  // Below 2 MiB the two writes would overlap, and a size of 0, which stands for an unreported
  // size, would wrap around in the subtraction. With seek_bytes the seek counts bytes rather than
  // 1 MiB blocks, so the write ends exactly at the disk's end even when the size is no whole
  // number of MiB: 10485760 bytes gives seek=9437184.
  if (disk.size >= 2 * kMiB)
    writes.push_back({"dd", "if=/dev/zero", "of=" + disk.path, "bs=1M", "count=1",
                      fmt::format("seek={}", disk.size - kMiB), "oflag=seek_bytes",
                      "conv=notrunc,fsync", "status=none"});
  // The start is zeroed before the end, and a failure returns at once, so an error can leave the
  // start already cleared.
  for (const auto& argv : writes) {
    auto result = runner.run_output(argv);
    if (!result) {
      if (result.error().kind == RunError::Kind::Start)
        return std::unexpected(fmt::format("Failed to execute dd: {}", result.error().message));
      return std::unexpected(fmt::format("dd wait failed: {}", result.error().message));
    }
    if (!result->status.success())
      return std::unexpected(fmt::format("dd failed on {} (exit {}): {}", disk.path,
                                         exit_status_text(result->status),
                                         lossy_trimmed(result->err)));
  }
  log_message("INFO", escape_controls(fmt::format(
                          "Cleared the first and last MiB of {} (old labels outside the new "
                          "partitions)",
                          disk.path)));
  return {};
}

}  // namespace qv
