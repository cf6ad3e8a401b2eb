#include "main/unattended/unattended.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "disk/disk.h"
#include "disk/partition.h"
#include "install/username.h"
#include "log/log.h"
#include "main/data_dir.h"
#include "main/unattended/options.h"
#include "packages/packages.h"
#include "sys/file_ops.h"
#include "sys/interrupt.h"

namespace qv {
namespace {

// The ERROR log line and the plain "Error: " line; the caller returns 1.
int fail(const std::string& logged, const std::string& shown) {
  log_message("ERROR", logged);
  write_all(STDERR_FILENO, fmt::format("Error: {}\n", shown));
  return 1;
}

// The first fixed disk, or the first disk when every one is removable.
const Disk* choose_disk(const std::vector<Disk>& disks) {
  auto fixed = std::find_if(disks.begin(), disks.end(), [](const Disk& d) { return !d.removable; });
  if (fixed != disks.end()) return &*fixed;
  return disks.empty() ? nullptr : &disks.front();
}

}  // namespace

UnattendedEnv production_unattended_env() {
  return {production_engine_env(), [] { return static_cast<unsigned>(::geteuid()); },
          QV_DEFAULT_PASSWORD, kDataDir, catch_interrupts};
}

int run_unattended(const std::vector<std::string>& args, const UnattendedEnv& env) {
  const Host& host = env.engine.host;
  log_message("INFO", "Starting unattended installation");
  if (env.effective_uid() != 0)
    return fail("Unattended mode requires root", "Unattended mode requires root");

  UnattendedOptions opts = read_options(args, env.default_password, env.data_dir);
  // A name with "/" or ":" would misplace the home directory or break the account files: refuse it
  // before anything is read or any disk is touched.
  if (auto valid = validate_username(opts.username); !valid)
    return fail(valid.error(), valid.error());

  auto catalogue = load_packages(opts.packages_file);
  if (!catalogue) {
    return fail(fmt::format("Failed to load packages: {}", catalogue.error()), catalogue.error());
  }
  log_message("INFO", fmt::format("Loaded {} package groups from {}", catalogue->size(),
                                  opts.packages_file));

  std::string disk;
  if (opts.disk) {
    disk = *opts.disk;
  } else {
    std::vector<Disk> disks = list_disks(host);
    const Disk* chosen = choose_disk(disks);
    if (chosen == nullptr) return fail("No disks found", "No disks found");
    log_message("INFO", fmt::format("Auto-selected disk: {} ({}, {:.1f} GB)", chosen->path,
                                    chosen->model, size_in_gb(chosen->size)));
    disk = chosen->path;
  }

  std::vector<std::string> packages =
      opts.packages ? split_package_list(*opts.packages)
                    : selection_list(default_selection(*catalogue, host.root));

  log_message("INFO", fmt::format("Disk: {}", disk));
  log_message("INFO", fmt::format("Packages: {}", fmt::join(packages, ", ")));
  log_message("INFO", fmt::format("User: {}, Host: {}, TZ: {}", opts.username, opts.hostname,
                                  opts.timezone));

  log_message("INFO", fmt::format("Partitioning {}...", disk));
  env.arm_interrupts();
  auto layout = partition_disk(disk, host);
  // Nothing is mounted yet: an interrupted partitioning ends here, whatever it left behind.
  if (const int signal = env.engine.interrupted(); signal != 0) {
    const std::string text = interrupted_text(signal);
    return fail(text, text);
  }
  if (!layout) {
    std::string text = fmt::format("Partitioning failed: {}", layout.error());
    return fail(text, text);
  }

  auto sink = std::make_shared<ProgressSink>();
  InstallConfig config{
      .disk = disk,
      .partitions = *layout,
      .username = opts.username,
      .password = std::move(opts.password),
      .hostname = opts.hostname,
      .timezone = opts.timezone,
      .locale = opts.locale,
      .keymap = opts.keyboard,
      .session = "graphical",
      .packages = std::move(packages),
      .templates_dir = opts.templates_dir,
  };
  run_installation(std::move(config), sink, env.engine);

  if (auto error = snapshot(*sink).error) {
    std::string text = fmt::format("Installation failed: {}", *error);
    return fail(text, text);
  }
  log_message("INFO", "Installation completed successfully");
  write_all(STDOUT_FILENO, "Installation completed successfully\n");
  return 0;
}

}  // namespace qv
