// The wizard's side of an installation: its start on Install, the polling of the worker's record
// and the restart at the end.
#include <fmt/format.h>

#include <utility>

#include "disk/disk_usage.h"
#include "install/checks/pre_disk_checks.h"
#include "log/log.h"
#include "main/wizard/state.h"
#include "sys/file_ops.h"
#include "sys/interrupt.h"

namespace qv {

namespace {

InstallConfig make_config(const WizardState& state, const Disk& disk, PartitionLayout layout) {
  InstallConfig config{
      .disk = disk.path, .partitions = std::move(layout), .answers = state.answers};
  config.answers.packages = selection_list(state.package_selection);
  return config;
}

}  // namespace

void start_installation(WizardState& state, const WizardServices& services) {
  if (!state.selected_disk || *state.selected_disk >= state.disks.size()) {
    state.dialog = ErrorDialog{"No disk selected"};
    return;
  }
  const CandidateDisk& chosen = state.disks[*state.selected_disk];
  const Disk disk = chosen.disk;
  // The unattended mode's checks, made here because the next step wipes the disk: the Account
  // page already refuses bad values, but nothing else sees a template missing from the directory.
  if (auto ready = check_before_disk(make_config(state, disk, {}), chosen, services.host); !ready) {
    state.dialog = ErrorDialog{ready.error()};
    return;
  }

  // The installed system keeps the lines of this attempt, from partitioning on.
  start_run_record();
  // From here on a signal must not end the program with the disk half done.
  services.arm_interrupts();
  // Runs on this thread: the window waits until the disk is partitioned and formatted.
  auto layout = services.partition_disk(disk);
  if (const int signal = services.interrupted(); signal != 0) {
    note_interrupt(state, signal);
    return;
  }
  if (!layout) {
    services.release_interrupts();
    state.dialog = ErrorDialog{fmt::format("Partitioning failed: {}", layout.error())};
    return;
  }

  InstallConfig config = make_config(state, disk, std::move(*layout));
  state.installing = true;
  state.page = Page::Installing;
  if (auto started = services.start_worker(std::move(config), state.progress); !started) {
    // Reported through the record like any engine failure, so the next poll shows the failure
    // page instead of a progress bar that never moves.
    report_failure(*state.progress,
                   fmt::format("Failed to start the installation: {}", started.error()));
  }
}

std::string copy_progress_text(std::uint64_t copied, std::uint64_t size) {
  if (size == 0) return {};
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return fmt::format("{} of {} MB", copied / kMiB, size / kMiB);
}

void poll_progress(WizardState& state) {
  if (!state.installing) return;
  // snapshot holds the record's lock only while the fields are copied.
  const ProgressSnapshot now = state.progress->snapshot();
  state.progress_value = static_cast<float>(now.percent);
  state.status_text = state.closing ? *state.closing : now.status;
  state.copy_text = copy_progress_text(now.copied_bytes, now.copy_size);
  if (!now.finished) return;
  if (now.error) state.install_error = now.error;
  state.installing = false;
  state.page = Page::Finished;
}

void note_interrupt(WizardState& state, int signal) {
  if (state.closing) return;
  const std::string why = interrupted_text(signal);
  state.closing =
      state.installing ? fmt::format("{}: cleaning up, then this window closes", why) : why;
  if (state.installing) state.status_text = *state.closing;
}

std::optional<std::string> mounted_cd_drive(const Host& host) {
  auto table = read_mount_table(host);
  if (!table) return std::nullopt;
  for (const MountEntry& entry : *table)
    if (entry.source.starts_with("/dev/sr")) return entry.source;
  return std::nullopt;
}

void restart_machine(const Host& host) {
  // Each way is tried in turn and its outcome ignored: the first that works never returns.
  log_message("INFO", "Initiating reboot");
  // The installer never writes to a CD, so a mounted one is the live medium: its tray opens, or
  // the firmware would start the live system again instead of the installed one. -m: the medium
  // stays mounted (the running system reads from it), the drive is told to open all the same. A
  // drive that is empty or will not open does not stop the restart.
  if (auto drive = mounted_cd_drive(host)) (void)host.runner().run_status({"eject", "-m", *drive});
  (void)host.runner().run_status({"reboot", "-f"});
  (void)host.runner().run_status({"reboot"});
  (void)write_file(host.path("/proc/sysrq-trigger"), "b");
}

}  // namespace qv
