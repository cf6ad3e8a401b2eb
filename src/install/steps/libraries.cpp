// Shared libraries of the key programs and the busybox applet links (first half of step 7).
#include "install/steps/libraries.h"

#include <set>

#include <fmt/format.h>

#include "install/steps.h"
#include "log/log.h"
#include "sys/beneath.h"
#include "sys/file_ops.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::string_view kLibraryDir = "usr/lib/x86_64-linux-gnu";
constexpr const char* kAppletDirs[] = {"usr/bin", "usr/sbin", "usr/local/sbin", "usr/local/bin"};

// Copies the libraries one program needs, each file name at most once per run.
void copy_libraries_of(StepContext& ctx, const std::string& program,
                       std::set<std::string>& copied) {
  auto ldd = ctx.runner().run_output({"ldd", program});
  if (!ldd) return;  // the exit status does not matter: static programs make ldd fail
  for (const std::string& lib : ldd_library_paths(utf8_lossy(ldd->out))) {
    if (!lib.starts_with("/")) continue;
    const std::string live = ctx.live_path(lib);
    if (!exists(live)) continue;
    auto name = final_component(lib);
    if (!name || copied.contains(*name)) continue;
    // A library the copy of /usr already brought is left as it is, its real file too.
    if (ctx.target_exists(fmt::format("{}/{}", kLibraryDir, *name))) continue;
    ctx.copy_to_target(live, fmt::format("{}/{}", kLibraryDir, *name));
    copied.insert(*name);

    // A versioned name is usually a link to the real file, which the loader cache needs too.
    auto canonical = canonical_path(live);
    if (!canonical) continue;
    auto real_name = final_component(*canonical);
    if (!real_name || *real_name == *name || copied.contains(*real_name)) continue;
    ctx.copy_to_target(*canonical, fmt::format("{}/{}", kLibraryDir, *real_name));
    copied.insert(*real_name);
  }
}

// Puts the live system's busybox into the target when the copy did not bring one.
void provide_busybox(StepContext& ctx) {
  if (ctx.target_exists("usr/bin/busybox")) return;
  ctx.create_target_dirs("usr/bin");
  copy_live_busybox(ctx, "usr/bin/busybox");
}

bool has_program(StepContext& ctx, const std::string& applet) {
  for (const char* dir : kAppletDirs)
    if (ctx.target_exists(fmt::format("{}/{}", dir, applet))) return true;
  return false;
}

void link_busybox_applets(StepContext& ctx) {
  const std::string busybox = ctx.target_path("usr/bin/busybox");
  provide_busybox(ctx);
  if (!ctx.target_exists("usr/bin/busybox")) return;
  auto list = ctx.runner().run_output({busybox, "--list"});
  if (!list) return;
  int links = 0;
  const std::string applets = utf8_lossy(list->out);
  for (std::string_view line : split_lines(applets)) {
    const std::string applet(trim(line));
    if (applet.empty() || has_program(ctx, applet)) continue;
    make_link_beneath(ctx.env.target, "usr/bin/" + applet, "busybox");
    ++links;  // counts the links attempted
  }
  log_message("INFO", fmt::format("Created {} busybox symlinks", links));
}

}  // namespace

std::vector<std::string> ldd_library_paths(std::string_view ldd_output) {
  std::vector<std::string> paths;
  for (std::string_view line : split_lines(ldd_output)) {
    auto words = split_words(line);
    if (words.size() < 3) continue;
    bool has_arrow = false;
    for (auto w : words) has_arrow = has_arrow || w == "=>";
    if (has_arrow) paths.emplace_back(words[2]);
  }
  return paths;
}

std::optional<std::string> final_component(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  while (path.ends_with("/.")) {
    path.remove_suffix(2);
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  }
  size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == ".." || last == ".") return std::nullopt;
  return std::string(last);
}

void copy_shared_libraries(StepContext& ctx) {
  ctx.create_target_dirs(kLibraryDir);
  std::set<std::string> copied;
  for (const char* program : kLibraryPrograms)
    if (ctx.target_exists(program)) copy_libraries_of(ctx, ctx.target_path(program), copied);
  const std::string ldconfig = ctx.target_path("usr/sbin/ldconfig");
  if (ctx.target_exists("usr/sbin/ldconfig"))
    (void)ctx.runner().run_status({ldconfig, "-r", ctx.env.target});
  log_message("INFO", fmt::format("Copied {} shared libraries", copied.size()));

  link_busybox_applets(ctx);
}

}  // namespace qv
