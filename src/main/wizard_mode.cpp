#include "main/wizard_mode.h"

#include <unistd.h>

#include <cstdlib>
#include <future>

#include <fmt/format.h>

#include "main/data_dir.h"
#include "main/display/fonts.h"
#include "main/display/prepare.h"
#include "main/wizard_view/app.h"
#include "sys/file_ops.h"
#include "sys/instance_lock.h"
#include "sys/paths.h"
#include "sys/process_runner.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr const char* kDevArtifacts = "pkgbuild/packages/brevandor/artifacts";

// One wizard per display: a second start from the desktop menu while the first one runs (perhaps
// installing) must not open a second window onto the same disks.
std::string instance_lock_path() {
  std::string display = "none";
  if (const char* d = std::getenv("DISPLAY"); d != nullptr && *d != '\0') display = d;
  for (char& c : display)
    if (c == '/') c = '_';
  return fmt::format("/run/quenvora-installer-{}.lock", display);
}

}  // namespace

LoadedCatalogue resolve_catalogue(const std::string& data_dir, const std::string& dev_root) {
  const std::string installed = join_path(data_dir, "packages.yaml");
  const std::string developer = join_path(join_path(dev_root, kDevArtifacts), "packages.yaml");
  // Neither exists: the error names the installed file, which is the one a live medium lacks.
  return load_packages(!exists(installed) && exists(developer) ? developer : installed);
}

std::string resolve_templates_dir(const std::string& data_dir, const std::string& dev_root) {
  std::string path = join_path(data_dir, "templates");
  if (exists(path)) return path;
  return join_path(join_path(dev_root, kDevArtifacts), "templates");
}

int run_wizard_mode(const std::vector<std::string>&) {
  const InstanceLock lock = take_instance_lock(instance_lock_path());
  if (lock.held_elsewhere) {
    write_all(STDERR_FILENO, "Error: The installer is already running\n");
    return 1;
  }
  LoadedCatalogue catalogue = resolve_catalogue(kDataDir, QV_DEV_ROOT);
  std::string templates_dir = resolve_templates_dir(kDataDir, QV_DEV_ROOT);
  ProcessRunner runner;
  PendingScreenSize screen_size = prepare_display(runner);
  // fontconfig reads every file of its configuration when the window lays out its first words;
  // read here, on a thread of its own, it goes on while the toolkit starts. Not before the display
  // is prepared: its environment defaults (LANG, which fontconfig reads) are set with setenv, which
  // must not race another thread's getenv. std::async falls back to reading it when waited for if
  // no thread can be had, and waits for its thread when the future goes (should the toolkit fail
  // to start, the process ends at once instead).
  std::future<void> fonts = std::async(load_font_configuration);
  auto settings = [&screen_size] {
    WindowSettings settings;
    settings.size = screen_size();
    return settings;
  };
  auto result = start_wizard(settings, std::move(catalogue), std::move(templates_dir),
                             [&fonts] { fonts.wait(); });
  if (!result) {
    write_all(STDERR_FILENO, fmt::format("Error: {}\n", escape_controls(result.error())));
    return 1;
  }
  return 0;
}

}  // namespace qv
