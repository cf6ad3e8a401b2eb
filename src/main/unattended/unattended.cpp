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
#include "install/install_defaults.h"
#include "install/keyboards.h"
#include "install/live_copy_size.h"
#include "install/pre_disk_checks.h"
#include "install/template_list.h"
#include "install/value_checks.h"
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
  if (opts.password_source != PasswordSource::File) return opts.password;
  auto file = read_password_file(opts.password_file);
  if (!file) return std::unexpected(file.error());
  if (file->readable_by_others())
    log_message("WARN", fmt::format("Password file {} can be read by other users (mode {:04o})",
                                    escape_controls(opts.password_file), file->mode));
  return std::move(file->password);
}

// The answers the options give; the disk, its partitions and the packages come later.
InstallConfig config_from_options(const UnattendedOptions& opts) {
  InstallConfig config;
  config.username = opts.username;
  config.password = opts.password;
  config.password_expired = opts.password_source == PasswordSource::BuiltIn;
  if (opts.password_source == PasswordSource::Hash) config.password_hash = opts.password_hash;
  config.hostname = opts.hostname;
  config.timezone = opts.timezone;
  config.locale = opts.locale;
  // --keyboard names either side of one row of the keyboard table and sets both; a name in
  // neither is refused by check_answers.
  if (auto keyboard = find_keyboard(opts.keyboard)) {
    config.keymap = keyboard->keymap;
    config.x_layout = keyboard->x_layout;
    config.x_variant = keyboard->x_variant;
  } else {
    config.keymap = opts.keyboard;
  }
  config.session = opts.session;
  config.templates_dir = opts.templates_dir;
  config.authorized_keys = opts.authorized_keys;
  config.run_after = opts.run_after.value_or("");
  return config;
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
  opts->password = std::move(*password);
  auto keys = authorized_keys(*opts);
  if (!keys) return std::unexpected(keys.error());
  opts->authorized_keys = std::move(*keys);
  // Read now only to refuse a wrong path before any disk is touched; the engine copies it.
  if (opts->run_after)
    if (auto script = read_small_file(*opts->run_after, kMaxScriptBytes, "script"); !script)
      return std::unexpected(script.error());
  // The same checks as the wizard's, before the catalogue or any disk is read.
  if (auto valid = check_answers(config_from_options(*opts), env.engine.host); !valid)
    return std::unexpected(valid.error());
  if (opts->password_source == PasswordSource::BuiltIn)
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
void log_summary(const std::string& disk, const std::vector<std::string>& packages,
                 const UnattendedOptions& opts) {
  log_message("INFO", fmt::format("Disk: {}", escape_controls(disk)));
  log_message("INFO", fmt::format("Packages: {}",
                                  escape_controls(fmt::format("{}", fmt::join(packages, ", ")))));
  log_message("INFO", fmt::format("User: {}, Host: {}, TZ: {}", opts.username, opts.hostname,
                                  opts.timezone));
}

// How the password was given, for the plan: never the password or the hash itself.
std::string password_form_text(PasswordSource source) {
  switch (source) {
    case PasswordSource::BuiltIn:
      return "the built-in default, to be changed at the first log-in";
    case PasswordSource::Option:
      return "given on the command line or in the answer file";
    case PasswordSource::File:
      return "from the password file";
    case PasswordSource::Hash:
      return "a SHA-512 crypt hash, written as it is";
  }
  return "";
}

// Every check above has passed; the partitioner's own last check is the one left before a real run
// would write. Its refusal reads as a real run's would.
int finish_dry_run(const Disk& chosen, const UnattendedOptions& opts,
                   const std::vector<std::string>& packages, const Host& host) {
  auto disk = recheck_disk(chosen, host);
  if (!disk) return fail(fmt::format("Partitioning failed: {}", disk.error()));
  // wipefs --no-act reads the disk as the real wipe would and writes nothing.
  auto signatures = wipe_disk_past(host.runner(), *disk, WipeMode::DryRun);
  if (!signatures) return fail(fmt::format("Partitioning failed: {}", signatures.error()));
  const BootMode mode = boot_mode(host);
  DryRunPlan plan;
  plan.disk = *disk;
  plan.signatures = std::move(*signatures);
  plan.mode = mode;
  // The installed tree is the live system's copy: its signed files are the ones it will have.
  plan.chain = boot_loader_chain(mode, host.root);
  plan.username = opts.username;
  plan.hostname = opts.hostname;
  plan.timezone = opts.timezone;
  plan.locale = opts.locale;
  plan.keymap = config_from_options(opts).keymap;
  plan.packages = packages;
  plan.templates_dir = opts.templates_dir;
  plan.text_session = opts.session == SessionKind::Text;
  plan.password_form = password_form_text(opts.password_source);
  for (std::string_view line : split_lines(opts.authorized_keys))
    if (!trim(line).empty() && !trim(line).starts_with('#')) ++plan.ssh_keys;
  plan.run_after = opts.run_after.value_or("");
  plan.after = opts.after == AfterAction::PowerOff ? "power off"
               : opts.after == AfterAction::Reboot ? "restart"
                                                   : "none";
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
int install(const UnattendedOptions& opts, const Disk& disk, PartitionLayout layout,
            std::vector<std::string> packages, const UnattendedEnv& env) {
  auto sink = std::make_shared<ProgressRecord>();
  InstallConfig config = config_from_options(opts);
  config.disk = disk.path;
  config.partitions = std::move(layout);
  config.packages = std::move(packages);
  run_installation(std::move(config), sink, env.engine);
  if (auto error = sink->snapshot().error)
    return fail(fmt::format("Installation failed: {}", *error));
  log_message("INFO", "Installation completed successfully");
  write_all(STDOUT_FILENO, "Installation completed successfully\n");
  after_installation(opts.after, env.engine.host);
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
  std::vector<std::string> packages = package_list(*opts, *catalogue, host);
  log_summary(disk->path, packages, *opts);
  if (opts->dry_run) return finish_dry_run(*disk, *opts, packages, host);
  auto layout = partitioned(*disk, env);
  if (!layout) return fail(layout.error());
  return install(*opts, *disk, std::move(*layout), std::move(packages), env);
}

}  // namespace qv
