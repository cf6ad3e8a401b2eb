/*
 * Gives the install steps their paths, file writes and templates for the target. StepContext's
 * writers pass the target root and the relative path on separately, so that the lookup can be
 * confined to the target; render_template_to instead takes a complete path and writes there
 * directly. Failures come back as false, and a step that deems one essential must pass it to
 * essential_failed itself.
 */
#include "install/step_context.h"
#include "sys/text.h"

#include <fmt/format.h>

#include "log/log.h"
#include "sys/beneath.h"
#include "sys/file_ops.h"
#include "sys/paths.h"
#include "sys/write_beneath.h"

#include <sys/stat.h>

namespace qv {

std::string StepContext::target_path(std::string_view rel) const {
  return join_path(env.target, rel);
}

void StepContext::essential_failed(std::string what) {
  // Logged first, because the next line moves the text away.
  log_message("WARN", what);
  failed_essentials.push_back(std::move(what));
}

CopyMeter StepContext::measure_copy(const std::string& source) const {
  return CopyMeter(sink, range, source, env.target, env.used_bytes, env.copy_sample_interval);
}

bool StepContext::write_target(std::string_view rel, std::string_view text, mode_t create_mode,
                               std::optional<mode_t> mode) const {
  return write_file_beneath(env.target, rel, text, create_mode, mode);
}

bool StepContext::copy_to_target(const std::string& from, std::string_view rel) const {
  struct stat st;
  // stat follows links, so a link to a regular file is accepted; directories, devices and pipes
  // are refused before anything is copied.
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Created private, then given the source's bits: a st_mode of 0100755 masked with 07777 leaves
  // 0755, without the file type.
  return copy_file_beneath(env.target, rel, from, 0600, st.st_mode & 07777);
}

bool StepContext::create_target_dirs(std::string_view rel) const {
  return create_dirs_beneath(env.target, rel);
}

bool StepContext::target_exists(std::string_view rel) const {
  return exists_in_root(env.target, rel);
}

std::string run_result_text(const std::expected<ExitStatus, RunError>& result,
                            std::string_view program) {
  // A result means the program ran, even if it exited with an error; only a failed start takes the
  // line below.
  if (result) return exit_status_text(*result);
  return fmt::format("{} could not be started: {}", program, result.error().message);
}

bool copy_live_busybox(StepContext& ctx, std::string_view rel) {
  for (const char* source : {"/usr/bin/busybox", "/bin/busybox"}) {
    const std::string live = ctx.live_path(source);
    // The first path that exists decides: if it is not a regular file, the answer is false and the
    // second path is not tried.
    if (!exists(live)) continue;
    // Copied a piece at a time; a device is not even opened.
    return is_regular_file(live) && copy_file_beneath(ctx.env.target, rel, live, 0700, 0755);
  }
  return false;
}

bool render_template_to(StepContext& ctx, const std::string& name, const TemplateValues& values,
                        const std::string& path, std::optional<mode_t> mode, mode_t create_mode) {
  auto text = render_template(ctx.config.answers.templates_dir, name, values);
  // Rendering comes before the file is touched, so a template that cannot be read leaves an
  // existing file as it was.
  if (!text) {
    log_message("WARN", escape_controls(text.error()));
    return false;
  }
  const bool written = write_file(path, *text, create_mode);
  if (written && mode) set_mode(path, *mode);
  return written;
}

bool install_template(StepContext& ctx, const std::string& name, const TemplateValues& values,
                      std::string_view rel, std::optional<mode_t> mode, mode_t create_mode) {
  auto text = render_template(ctx.config.answers.templates_dir, name, values);
  if (!text) {
    log_message("WARN", escape_controls(text.error()));
    return false;
  }
  // The mode travels with the text instead of being set by path afterwards, as render_template_to
  // does.
  return ctx.write_target(rel, *text, create_mode, mode);
}

}  // namespace qv
