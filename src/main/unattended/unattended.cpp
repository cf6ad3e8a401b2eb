#include "main/unattended/unattended.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "disk/boot_mode.h"
#include "disk/disk.h"
#include "disk/disk_path.h"
#include "disk/eligibility.h"
#include "disk/partition.h"
#include "disk/signatures.h"
#include "install/checks/live_copy_size.h"
#include "install/checks/pre_disk_checks.h"
#include "install/checks/template_list.h"
#include "install/checks/value_checks.h"
#include "install/install_defaults.h"
#include "install/keyboards.h"
#include "log/log.h"
#include "main/data_dir.h"
#include "main/unattended/answer_checks.h"
#include "main/unattended/answer_file.h"
#include "main/unattended/dry_run.h"
#include "main/unattended/options.h"
#include "main/unattended/password_file.h"
#include "main/unattended/small_file.h"
#include "packages/packages.h"
#include "sys/file_ops.h"
#include "sys/interrupt.h"
#include "sys/text.h"

namespace qv {
namespace {

// The ERROR log line and the plain "Error: " line; the caller returns 1. Control characters are
// escaped: a value quoted in the text (or a tool's several lines of errors) stays on one line.
int fail(const std::string& logged, const std::string& shown) {
  log_message("ERROR", escape_controls(logged));
  write_all(STDERR_FILENO, fmt::format("Error: {}\n", escape_controls(shown)));
  return 1;
}

// The same text in the log and on the "Error: " line.
int fail(const std::string& text) { return fail(text, text); }

// More than any script or key list needs; a longer file is a wrong path.
constexpr std::size_t kMaxScriptBytes = 1 << 20;
constexpr std::size_t kMaxKeysFileBytes = 65536;

// The password from --password-file (its first line, without the line feed), or the one the
// options already hold.
std::expected<std::string, std::string> chosen_password(const UnattendedOptions& opts) {
  if (opts.answers.password_source != PasswordSource::File) return opts.answers.password;
  auto file = read_password_file(opts.password_file);
  if (!file) return std::unexpected(file.error());
  if (file->readable_by_others())
    log_message("WARN", fmt::format("Password file {} can be read by other users (mode {:04o})",
                                    escape_controls(opts.password_file), file->mode));
  return std::move(file->password);
}

// The answers of --answers FILE under those of the command line, every value of both checked.
std::expected<CommandLine, std::string> answered_line(const CommandLine& line, const Host& host) {
  const std::string zoneinfo = host.path("/usr/share/zoneinfo");
  const std::optional<std::string> path = option_value(line, "--answers");
  if (!path) {
    if (auto valid = check_given_answers(line, nullptr, zoneinfo); !valid)
      return std::unexpected(valid.error());
    return line;
  }
  auto file = read_answer_file(*path);
  if (!file) return std::unexpected(file.error());
  if (auto valid = check_given_answers(line, &*file, zoneinfo); !valid)
    return std::unexpected(valid.error());
  const bool secret =
      !answer_place(*file, "--password").empty() || !answer_place(*file, "--password-hash").empty();
  if (secret && (file->mode & 044) != 0)
    log_message("WARN", fmt::format("Answer file {} holds a password and can be read by other "
                                    "users (mode {:04o})",
                                    escape_controls(*path), file->mode));
  log_message("INFO",
              fmt::format("Read {} answers from {}", file->answers.size(), escape_controls(*path)));
  return with_answers(line, *file);
}

// The keys of --ssh-authorized-key and of --ssh-authorized-keys-file, as one text.
std::expected<std::string, std::string> authorized_keys(const UnattendedOptions& opts) {
  std::string keys;
  if (opts.authorized_key) keys = *opts.authorized_key + "\n";
  if (opts.authorized_keys_file) {
    auto file = read_small_file(*opts.authorized_keys_file, kMaxKeysFileBytes, "key file");
    if (!file) return std::unexpected(file.error());
    if (auto valid = validate_authorized_keys(file->text); !valid)
      return std::unexpected(
          fmt::format("{}: {}", escape_controls(*opts.authorized_keys_file), valid.error()));
    keys += file->text;
  }
  return keys;
}

// Nobody confirms a run the medium started at boot: the disk must be named, and by a name that
// means the same disk on every boot of every machine of the fleet, not by the order the kernel
// found the disks in.
std::expected<void, std::string> check_boot_disk(const UnattendedOptions& opts) {
  const std::string need =
      "a run started at boot needs the disk named by a stable name "
      "(/dev/disk/by-id/... or /dev/disk/by-path/...)";
  if (!opts.disk) return std::unexpected(fmt::format("No disk given: {}", need));
  const std::string& disk = *opts.disk;
  const bool stable =
      (disk.starts_with("/dev/disk/by-id/") || disk.starts_with("/dev/disk/by-path/")) &&
      disk.find("/..") == std::string::npos && !disk.ends_with('/');
  if (!stable)
    return std::unexpected(
        fmt::format("Disk {} is not a stable name: {}", escape_controls(disk), need));
  return {};
}

// The command line read, defaulted and checked, with the password in place. A line feed in the
// host name adds a line to /etc/hosts, a zone name can point /etc/localtime anywhere, a user name
// can collide with root, a mistyped templates directory leaves the new system without its
// configuration: refused before anything is read or any disk is touched.
std::expected<UnattendedOptions, std::string> checked_options(
    const std::expected<CommandLine, std::string>& line, const UnattendedEnv& env) {
  if (!line) return std::unexpected(line.error());
  auto answered = answered_line(*line, env.engine.host);
  if (!answered) return std::unexpected(answered.error());
  auto opts = read_options(*answered, env.default_password, env.data_dir);
  if (!opts) return opts;
  if (opts->at_boot)
    if (auto stable = check_boot_disk(*opts); !stable) return std::unexpected(stable.error());
  auto password = chosen_password(*opts);
  if (!password) return std::unexpected(password.error());
  opts->answers.password = std::move(*password);
  auto keys = authorized_keys(*opts);
  if (!keys) return std::unexpected(keys.error());
  opts->answers.authorized_keys = std::move(*keys);
  // Read now only to refuse a wrong path before any disk is touched; the engine copies it.
  if (const auto& run_after = opts->answers.run_after)
    if (auto script = read_small_file(*run_after, kMaxScriptBytes, "script"); !script)
      return std::unexpected(script.error());
  // The same checks as the wizard's, before the catalogue or any disk is read.
  InstallConfig checked;
  checked.answers = opts->answers;
  if (auto valid = check_answers(checked, env.engine.host); !valid)
    return std::unexpected(valid.error());
  if (opts->answers.password_source == PasswordSource::BuiltIn)
    log_message("WARN",
                "No password given: the account gets the default password, which must be changed "
                "at the first log-in");
  return opts;
}

// Among the eligible disks: the first fixed one, or the first one when every one is removable.
const CandidateDisk* choose_disk(const std::vector<CandidateDisk>& disks) {
  auto fixed = std::find_if(disks.begin(), disks.end(), [](const CandidateDisk& d) {
    return d.eligible() && !d.disk.removable;
  });
  if (fixed != disks.end()) return &*fixed;
  auto any =
      std::find_if(disks.begin(), disks.end(), [](const CandidateDisk& d) { return d.eligible(); });
  return any == disks.end() ? nullptr : &*any;
}

// "No eligible disk: /dev/zram0 is a RAM-backed or virtual device; /dev/sda holds ..."
std::string no_eligible_disk_text(const std::vector<CandidateDisk>& disks) {
  std::vector<std::string> reasons;
  for (const CandidateDisk& d : disks) reasons.push_back(refusal_sentence(d));
  return fmt::format("No eligible disk: {}", fmt::join(reasons, "; "));
}

// The disk --disk names, as listed. A path that is not listed is passed on as it is: the
// partitioner lists disks again and refuses it with "Disk not found" before writing anything.
std::expected<Disk, std::string> given_disk(const std::vector<CandidateDisk>& disks,
                                            const std::string& path) {
  auto it = std::find_if(disks.begin(), disks.end(),
                         [&](const CandidateDisk& d) { return d.disk.path == path; });
  if (it == disks.end()) {
    Disk unlisted;
    unlisted.path = path;
    return unlisted;
  }
  if (auto eligible = check_disk_choice(*it); !eligible) return std::unexpected(eligible.error());
  return it->disk;
}

// The disk the installer picks itself; the log says which disks it passed over and why, so it
// shows what the choice was made from.
std::expected<Disk, std::string> auto_selected_disk(const std::vector<CandidateDisk>& disks) {
  if (disks.empty()) return std::unexpected("No disks found");
  for (const CandidateDisk& d : disks)
    if (!d.eligible())
      log_message("INFO",
                  fmt::format("Passed over disk: {}", escape_controls(refusal_sentence(d))));
  const CandidateDisk* pick = choose_disk(disks);
  if (pick == nullptr) return std::unexpected(no_eligible_disk_text(disks));
  log_message("INFO", fmt::format("Auto-selected disk: {} ({}, {:.1f} GB)",
                                  escape_controls(pick->disk.path),
                                  escape_controls(pick->disk.model), size_in_gib(pick->disk.size)));
  return pick->disk;
}

// A stable name (/dev/disk/by-id/...) names the disk its link leads to; the log says which.
std::string resolved_disk_path(const std::string& given, const Host& host) {
  std::string path = resolve_disk_path(given, host);
  if (path != given)
    log_message("INFO",
                fmt::format("Disk {} is {}", escape_controls(given), escape_controls(path)));
  return path;
}

// The disk to install on: the one --disk names, or the one the installer picks.
std::expected<Disk, std::string> target_disk(const UnattendedOptions& opts, const Host& host) {
  const std::vector<CandidateDisk> candidates = list_candidate_disks(measure_live_copy(host), host);
  if (opts.disk) return given_disk(candidates, resolved_disk_path(*opts.disk, host));
  return auto_selected_disk(candidates);
}

std::vector<std::string> package_list(const UnattendedOptions& opts,
                                      const std::vector<PackageGroup>& catalogue,
                                      const Host& host) {
  if (opts.packages) return split_package_list(*opts.packages);
  return selection_list(default_selection(catalogue, host.root));
}

// Values from the command line and from lsblk are shown with their control characters escaped,
// so that none of them can forge a log line.
void log_summary(const std::string& disk, const InstallAnswers& answers) {
  log_message("INFO", fmt::format("Disk: {}", escape_controls(disk)));
  log_message("INFO", fmt::format("Packages: {}", escape_controls(fmt::format(
                                                      "{}", fmt::join(answers.packages, ", ")))));
  log_message("INFO", fmt::format("User: {}, Host: {}, TZ: {}", answers.username, answers.hostname,
                                  answers.timezone));
}

// Every check above has passed; the partitioner's own last check is the one left before a real run
// would write. Its refusal reads as a real run's would.
int finish_dry_run(const Disk& chosen, const InstallAnswers& answers, const Host& host) {
  auto disk = recheck_disk(chosen, host);
  if (!disk) return fail(fmt::format("Partitioning failed: {}", disk.error()));
  // wipefs --no-act reads the disk as the real wipe would and writes nothing.
  auto signatures = wipe_disk_past(host.runner(), *disk, WipeMode::DryRun);
  if (!signatures) return fail(fmt::format("Partitioning failed: {}", signatures.error()));
  const BootMode mode = boot_mode(host);
  // The installed tree is the live system's copy: its signed files are the ones it will have.
  const DryRunPlan plan{.disk = *disk,
                        .signatures = std::move(*signatures),
                        .mode = mode,
                        .chain = boot_loader_chain(mode, host.root),
                        .answers = answers};
  write_all(STDOUT_FILENO, dry_run_plan_text(plan));
  log_message("INFO", "Dry run complete: nothing was written");
  return 0;
}

// From here on a signal ends the run through the engine's clean-up.
std::expected<PartitionLayout, std::string> partitioned(const Disk& disk,
                                                        const UnattendedEnv& env) {
  log_message("INFO", fmt::format("Partitioning {}...", escape_controls(disk.path)));
  env.arm_interrupts();
  auto layout = partition_disk(disk, env.engine.host);
  // Nothing is mounted yet: an interrupted partitioning ends here, whatever it left behind.
  if (const int signal = env.engine.interrupted(); signal != 0)
    return std::unexpected(interrupted_text(signal));
  if (!layout) return std::unexpected(fmt::format("Partitioning failed: {}", layout.error()));
  return layout;
}

// --after: init ends the live system, this process with it. The installation has succeeded and
// its disk is unmounted whatever happens here, so a refusal is a warning.
void after_installation(AfterAction after, const Host& host) {
  if (after == AfterAction::None) return;
  const char* program = after == AfterAction::PowerOff ? "poweroff" : "reboot";
  log_message("INFO", after == AfterAction::PowerOff ? "Powering off" : "Restarting");
  auto result = host.runner().run_output({program});
  if (!succeeded(result))
    log_message("WARN", fmt::format("{} failed: {}", program,
                                    result ? escape_controls(trim(result->err + result->out))
                                           : escape_controls(result.error().message)));
}

// The whole engine on this thread, then its outcome as the exit status.
int install(UnattendedOptions opts, const Disk& disk, PartitionLayout layout,
            const UnattendedEnv& env) {
  auto sink = std::make_shared<ProgressRecord>();
  const AfterAction after = opts.answers.after;
  InstallConfig config{
      .disk = disk.path, .partitions = std::move(layout), .answers = std::move(opts.answers)};
  run_installation(std::move(config), sink, env.engine);
  if (auto error = sink->snapshot().error)
    return fail(fmt::format("Installation failed: {}", *error));
  log_message("INFO", "Installation completed successfully");
  write_all(STDOUT_FILENO, "Installation completed successfully\n");
  after_installation(after, env.engine.host);
  return 0;
}

}  // namespace

UnattendedEnv production_unattended_env() {
  return {production_engine_env(), [] { return static_cast<unsigned>(::geteuid()); },
          QV_DEFAULT_PASSWORD, kDataDir, catch_interrupts};
}

int run_unattended(const std::expected<CommandLine, std::string>& line, const UnattendedEnv& env) {
  const Host& host = env.engine.host;
  // The installed system keeps this run's lines, from the first on.
  start_run_record();
  log_message("INFO", "Starting unattended installation");
  if (env.effective_uid() != 0) return fail("Unattended mode requires root");
  auto opts = checked_options(line, env);
  if (!opts) return fail(opts.error());
  auto catalogue = load_packages(opts->packages_file);
  if (!catalogue)
    return fail(fmt::format("Failed to load packages: {}", catalogue.error()), catalogue.error());
  log_message("INFO", fmt::format("Loaded {} package groups from {}", catalogue->size(),
                                  escape_controls(opts->packages_file)));
  auto disk = target_disk(*opts, host);
  if (!disk) return fail(disk.error());
  opts->answers.packages = package_list(*opts, *catalogue, host);
  log_summary(disk->path, opts->answers);
  if (opts->dry_run) return finish_dry_run(*disk, opts->answers, host);
  auto layout = partitioned(*disk, env);
  if (!layout) return fail(layout.error());
  return install(std::move(*opts), *disk, std::move(*layout), env);
}

}  // namespace qv
