// run_installation: the fifteen steps in order, each announced before its work. Only the mounts of
// the first step can end a run; everything after is best effort and always reaches the clean-up.
#include <exception>

#include <fmt/format.h>

#include "install/checks/value_checks.h"
#include "install/engine.h"
#include "install/steps.h"
#include "log/log.h"
#include "sys/file_ops.h"
#include "sys/interrupt.h"
#include "sys/text.h"

namespace qv {
namespace {

// The interruption's text, with whatever the clean-up could not release.
std::string interrupted_outcome(const StepContext& ctx, std::size_t failures_before, int signal) {
  std::string text = interrupted_text(signal);
  for (std::size_t i = failures_before; i < ctx.failed_essentials.size(); ++i)
    text += fmt::format("; {}", ctx.failed_essentials[i]);
  return text;
}

// An interruption during step 1: whatever may have been mounted or activated so far is released
// (a mount stopped by the signal may have mounted all the same), then the run fails.
void release_step_one(StepContext& ctx, ProgressRecord& sink, int signal, std::size_t tried) {
  const std::size_t failures_before = ctx.failed_essentials.size();
  {
    InterruptShield shield;
    ctx.mounted_filesystems.clear();
    release_layout(ctx, tried);
  }
  report_failure(sink, interrupted_outcome(ctx, failures_before, signal));
}

// Step 1. False when the run must end; the failure has then been reported.
bool mount_target(StepContext& ctx, ProgressRecord& sink) {
  const LayoutMounts mounts = mount_layout(ctx);
  if (mounts.signal != 0) {
    release_step_one(ctx, sink, mounts.signal, mounts.tried);
    return false;
  }
  if (!mounts.failed.empty()) {
    report_failure(sink, fmt::format("Failed to mount {} partition", mounts.failed));
    return false;
  }
  return true;
}

struct Step {
  int number;
  std::uint32_t percent;
  const char* message;
  void (*work)(StepContext&);
};

void step_privileged_copies(StepContext& ctx) {
  copy_shared_libraries(ctx);
  set_privileges(ctx);
}

void step_user(StepContext& ctx) {
  create_user_account(ctx);
  configure_user_desktop(ctx);
  install_authorized_keys(ctx);
}

// The site's script comes after every other write, so it sees the system as it will boot.
void step_finalise(StepContext& ctx) {
  write_machine_id(ctx);
  run_after_script(ctx);
}

constexpr Step kSteps[] = {
    {2, 10, "Creating directory structure...", create_directory_structure},
    {3, 25, "Copying system files...", copy_system_files},
    {4, 40, "Copying configuration...", copy_configuration},
    {5, 50, "Installing kernel...", install_kernel},
    {6, 60, "Configuring system...", configure_system},
    {7, 62, "Copying shared libraries...", step_privileged_copies},
    {8, 65, "Creating fstab...", write_fstab},
    {9, 68, "Setting hostname...", write_hostname},
    {10, 70, "Setting timezone...", write_timezone_and_locale},
    {11, 75, "Creating user account...", step_user},
    {12, 80, "Setting up runit services...", setup_services},
    {13, 83, "Installing bootloader...", install_bootloader},
    {14, 95, "Finalizing...", step_finalise},
    {15, 98, "Cleaning up...", clean_up},
};

constexpr bool numbered_in_order() {
  int expected = 2;
  for (const Step& step : kSteps)
    if (step.number != expected++) return false;
  return expected == 16;
}
static_assert(numbered_in_order(), "the table holds steps 2 to 15 in order");

// A step that throws (memory exhausted by a hostile tree, say) fails as a step, and the steps
// after it, the clean-up among them, still run: the target and swap must not stay in use.
void run_step(StepContext& ctx, const Step& step) {
  try {
    step.work(ctx);
  } catch (const std::exception& e) {
    ctx.essential_failed(fmt::format("Step {} ({}) stopped: {}", step.number, step.message,
                                     escape_controls(e.what())));
  } catch (...) {
    ctx.essential_failed(fmt::format("Step {} ({}) stopped", step.number, step.message));
  }
}

// After an interruption nothing more is copied or written, but what step 1 mounted and activated is
// released so the disk is left unmounted.
void clean_up_after_interrupt(StepContext& ctx, ProgressRecord& sink, int signal) {
  log_message("WARN", fmt::format("{}: skipping the remaining steps, cleaning up",
                                  interrupted_text(signal)));
  const std::size_t failures_before = ctx.failed_essentials.size();
  {
    InterruptShield shield;
    clean_up(ctx);
  }
  report_failure(sink, interrupted_outcome(ctx, failures_before, signal));
}

}  // namespace

EngineEnv production_engine_env() {
  return EngineEnv{.host = production_host(), .interrupted = interrupt_signal};
}

void run_installation(InstallConfig config, std::shared_ptr<ProgressRecord> sink,
                      const EngineEnv& env) {
  // Every value ends up in a file of the new system; its callers check them too, but the engine
  // must not write a line feed into /etc/hosts or link /etc/localtime out of the zone directory
  // whoever called it. Refused before anything is mounted.
  if (auto valid = validate_install_values(config, env.host.path("/usr/share/zoneinfo"),
                                           read_live_languages(env.host.root));
      !valid) {
    report_failure(*sink, valid.error());
    return;
  }

  StepContext ctx{config, env, {}};
  const auto began = [&env](int step) {
    if (env.step_began) env.step_began(step);
  };
  began(1);
  report_progress(*sink, 5, "Mounting target partitions...");
  if (!mount_target(ctx, *sink)) {
    began(0);
    return;
  }

  ctx.sink = sink.get();
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& step = kSteps[i];
    if (const int signal = env.interrupted(); signal != 0) {
      clean_up_after_interrupt(ctx, *sink, signal);
      began(0);
      return;
    }
    // A long copy moves the bar within its step, up to where the next step begins.
    ctx.range = {step.percent, i + 1 < std::size(kSteps) ? kSteps[i + 1].percent : 100};
    began(step.number);
    report_progress(*sink, step.percent, step.message);
    if (step.work == clean_up) {
      // Once the clean-up has begun it finishes, whatever arrives meanwhile.
      InterruptShield shield;
      run_step(ctx, step);
    } else {
      run_step(ctx, step);
    }
  }

  began(0);
  // A system whose copy or boot chain failed does not boot; it must not be reported as installed.
  if (!ctx.failed_essentials.empty()) {
    report_failure(
        *sink, fmt::format("Installation incomplete: {}", fmt::join(ctx.failed_essentials, "; ")));
    return;
  }
  report_completion(*sink);
}

}  // namespace qv
