#pragma once
// What every step of the engine works with: the run's configuration, where the live system and
// the target are, the runner, and the list of essential actions that failed.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "install/copy_meter.h"
#include "install/engine_env.h"
#include "install/install_config.h"
#include "install/progress_record.h"
#include "install/templates.h"
#include "sys/fd.h"

namespace qv {

struct StepContext {
  const InstallConfig& config;
  const EngineEnv& env;
  // Essential actions that failed ("Copying /usr failed (exit status: 23)"); a non-empty list turns
  // the end of the run into a failure after the clean-up.
  std::vector<std::string> failed_essentials;
  // The run's record and the current step's range of percents, for progress within a step; no
  // record when a step is run on its own.
  ProgressRecord* sink = nullptr;
  CopyRange range{};
  // The target's file systems, opened as soon as each was mounted: syncfs on them reports every
  // write the disk lost since then, which the copies themselves never see.
  std::vector<Fd> mounted_filesystems{};
  // The mode the target's root directory had when it was mounted; while the run writes, it is
  // 0700, so that no other user of the live system reaches the new system's files.
  mode_t target_root_mode = 0755;

  CommandRunner& runner() const { return env.host.runner(); }
  // The target's path for a path relative to the new root: target_path("etc/fstab").
  std::string target_path(std::string_view rel) const;
  // The live system's path for an absolute path: live_path("/usr/").
  std::string live_path(std::string_view absolute) const { return env.host.path(absolute); }
  // Logs the failure at WARN and records it for the run's outcome.
  void essential_failed(std::string what);
  // Moves the bar while source is copied into the target, for as long as the meter lives.
  CopyMeter measure_copy(const std::string& source) const;
  // Writes a file of the target without following any link: see write_file_beneath. Every file
  // the engine writes into the target goes through here, as the copied /etc may hold links whose
  // texts name the live system's own files.
  bool write_target(std::string_view rel, std::string_view text, mode_t create_mode = 0666,
                    std::optional<mode_t> mode = std::nullopt) const;
  // Copies a live file (links followed at the source) to the target's rel, with its permission
  // bits, the same way.
  bool copy_to_target(const std::string& from, std::string_view rel) const;
  // The target's directory rel and its missing parents, never through a link: see beneath.h.
  bool create_target_dirs(std::string_view rel) const;
  // Whether rel exists in the target as the installed system will see it (links resolved inside
  // the target).
  bool target_exists(std::string_view rel) const;
};

// How a run of `program` went, for a failure message: "exit status: 23", "signal: 9 (SIGKILL)" or
// "rsync could not be started: No such file or directory".
std::string run_result_text(const std::expected<ExitStatus, RunError>& result,
                            std::string_view program);

// Copies the live system's busybox (/usr/bin/busybox, else /bin/busybox) to the target's rel with
// mode 0755; false when the live system has none or the copy fails.
bool copy_live_busybox(StepContext& ctx, std::string_view rel);

// Renders a template into path. On a read error logs it at WARN and writes nothing; after a
// successful read writes the text (a new file is created with create_mode less the umask) and then,
// once it is written, sets mode when one is given. Returns whether the file was written.
bool render_template_to(StepContext& ctx, const std::string& name, const TemplateValues& values,
                        const std::string& path, std::optional<mode_t> mode = std::nullopt,
                        mode_t create_mode = 0666);

// Renders a template into the target's rel through write_target, as render_template_to does.
bool install_template(StepContext& ctx, const std::string& name, const TemplateValues& values,
                      std::string_view rel, std::optional<mode_t> mode = std::nullopt,
                      mode_t create_mode = 0666);

}  // namespace qv
