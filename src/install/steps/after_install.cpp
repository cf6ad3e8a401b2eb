// What a site adds to the new system: the user's SSH keys (step 11) and its own script, run inside
// the new system once everything else is written (step 14, before the clean-up).
#include <memory>

#include <fmt/format.h>

#include "install/steps.h"
#include "install/steps/account_ids.h"
#include "log/log.h"
#include "sys/file_ops.h"
#include "sys/text.h"

namespace qv {
namespace {

// Root's private home: nobody but root reaches the script while it waits there.
constexpr std::string_view kScriptRel = "root/.quenvora-run-after";
// Bound from the live system for the script's tools (a package manager, ssh-keygen, update-*).
constexpr std::string_view kBoundDirs[] = {"dev", "proc", "sys"};

void log_line(std::string_view line) {
  log_message("INFO", fmt::format("run-after: {}", escape_controls(line)));
}

// Standard output's lines as they come, so a long script shows what it is doing; the last line
// may lack its line feed.
class LineLogger {
 public:
  void operator()(std::string_view piece) {
    pending_ += piece;
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      log_line(std::string_view(pending_).substr(0, end));
      pending_.erase(0, end + 1);
    }
  }
  void finish() {
    if (!pending_.empty()) log_line(pending_);
    pending_.clear();
  }

 private:
  std::string pending_;
};

// The binds made so far, released innermost first; a bind that stays is the clean-up's to report.
void release_binds(StepContext& ctx, std::size_t bound) {
  while (bound > 0) release_mount(ctx, ctx.target_path(kBoundDirs[--bound]));
}

}  // namespace

void install_authorized_keys(StepContext& ctx) {
  if (ctx.config.answers.authorized_keys.empty()) return;
  const std::string ssh_rel = "home/" + ctx.config.answers.username + "/.ssh";
  const std::string keys_rel = ssh_rel + "/authorized_keys";
  std::string text = ctx.config.answers.authorized_keys;
  if (!text.ends_with('\n')) text += '\n';
  // sshd ignores a file that others can write, or below a directory they can.
  const bool written = ctx.create_target_dirs(ssh_rel) &&
                       set_mode(ctx.target_path(ssh_rel), 0700) &&
                       ctx.write_target(keys_rel, text, 0600, 0600);
  const std::string owner = fmt::format("{}:{}", kUserId, kGroupId);
  if (!written || !succeeded(ctx.runner().run_status(
                      {"chown", "-h", owner, ctx.target_path(ssh_rel), ctx.target_path(keys_rel)})))
    ctx.essential_failed(fmt::format("Writing {} failed", keys_rel));
  else
    log_message("INFO", fmt::format("Wrote {}", keys_rel));
}

void run_after_script(StepContext& ctx) {
  const std::string script = ctx.config.answers.run_after.value_or("");
  if (script.empty()) return;
  const std::string shown = escape_controls(script);
  log_message("INFO", fmt::format("Running {} in the installed system", shown));
  auto text = read_file(script);
  if (!text || !ctx.write_target(kScriptRel, *text, 0700, 0700)) {
    ctx.essential_failed(fmt::format("The script {} could not be put into the new system", shown));
    return;
  }
  std::size_t bound = 0;
  for (std::string_view dir : kBoundDirs) {
    const std::string live = ctx.live_path(fmt::format("/{}", dir));
    if (!ctx.create_target_dirs(dir) ||
        !succeeded(ctx.runner().run_status({"mount", "--bind", live, ctx.target_path(dir)}))) {
      ctx.essential_failed(fmt::format("Binding /{} for the script {} failed", dir, shown));
      release_binds(ctx, bound);
      (void)remove_file(ctx.target_path(kScriptRel));
      return;
    }
    ++bound;
  }
  // Its path inside the new root; the script's own first line says what runs it.
  auto lines = std::make_shared<LineLogger>();
  auto result =
      ctx.runner().run_output_to({"chroot", ctx.env.target, "/" + std::string(kScriptRel)},
                                 [lines](std::string_view piece) { (*lines)(piece); });
  lines->finish();
  // Standard error comes whole, after the script has ended.
  if (result)
    for (std::string_view line : split_lines(result->err)) log_line(line);
  const std::expected<ExitStatus, RunError> status =
      result ? std::expected<ExitStatus, RunError>(result->status)
             : std::unexpected(result.error());
  if (!succeeded(status))
    ctx.essential_failed(
        fmt::format("The script {} failed ({})", shown, run_result_text(status, "chroot")));
  else
    log_message("INFO", fmt::format("The script {} succeeded", shown));
  release_binds(ctx, bound);
  (void)remove_file(ctx.target_path(kScriptRel));
}

}  // namespace qv
