// The memory the boot loader step takes while it builds and reads back an initramfs of realistic
// size: the step runs inside the wizard's process, so its peak is the wizard's peak. The real sh,
// find, cpio, gzip and xz build and unpack the archive; every other program is the recording fake.
//
// The module tree is a distribution kernel's when QV_BENCH_MODULES names one (a directory
// usr/lib/modules/<version> of a live system: its index files and the modules the initramfs takes
// are copied into the target), else a made-up tree with one 400 KiB module per generic driver.
//
// Reported per run: engine_cpu_ms, the step's own processor time, beside programs_cpu_ms, that of
// the programs it ran (the archive's sh, find, cpio and gzip, and gzip reading it back);
// peak_heap, the most bytes allocated through operator new at once while the step ran, above what
// was allocated when it began; peak_rss, the growth of the resident set (VmHWM, reset through
// /proc/self/clear_refs before the step) over the resident set at its start.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>

#include "install/boot/initramfs_modules.h"
#include "install/boot/kernel_modules.h"
#include "install/steps.h"
#include "step_cpu.h"
#include "support/fake_runner.h"
#include "support/sample_config.h"
#include "support/temp_dir.h"
#include "sys/file_ops.h"
#include "sys/process_runner.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = g_live += malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void uncounted(void* p) {
  if (p == nullptr) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

namespace fs = std::filesystem;
using qv::testing::FakeRunner;
using qv::testing::TempDir;

const std::string kTemplatesDir = fs::path(__FILE__).parent_path().parent_path() /
                                  "pkgbuild/packages/brevandor/artifacts/templates";

// The archive's programs are real; grub-install, blkid and the rest are not.
class ArchiveRunner : public FakeRunner {
 public:
  ArchiveRunner() {
    always("blkid", qv::CommandOutput{
                        qv::ExitStatus::exited(0), "0f1e2d3c-1111-4222-8333-444455556666\n", {}});
  }
  std::expected<qv::ExitStatus, qv::RunError> run_status(
      const std::vector<std::string>& argv) override {
    if (real_program(argv)) return real_.run_status(argv);
    return FakeRunner::run_status(argv);
  }
  std::expected<qv::CommandOutput, qv::RunError> run_output(
      const std::vector<std::string>& argv, const std::optional<std::string>& input) override {
    if (real_program(argv)) return real_.run_output(argv, input);
    return FakeRunner::run_output(argv, input);
  }
  std::expected<qv::CommandOutput, qv::RunError> run_output_to(
      const std::vector<std::string>& argv, const qv::OutputSink& sink,
      const std::optional<std::string>& input) override {
    if (real_program(argv)) return real_.run_output_to(argv, sink, input);
    return FakeRunner::run_output_to(argv, sink, input);
  }

 private:
  static bool real_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    for (const char* p : {"sh", "gzip", "xz", "zstd"})
      if (argv[0] == p) return true;
    return false;
  }
  qv::ProcessRunner real_;
};

// Bytes that gzip shrinks about as much as it shrinks kernel modules (to roughly a half).
std::string module_like_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() % 24);
  return out;
}

// target/usr/lib/modules/<version> with the index and the modules the initramfs takes; returns
// the version.
std::string make_module_tree(const TempDir& live, const TempDir& target) {
  if (const char* given = std::getenv("QV_BENCH_MODULES")) {
    const fs::path from(given);
    const std::string version = from.filename();
    const fs::path to = fs::path(target.path()) / "usr/lib/modules" / version;
    fs::create_directories(to);
    for (const char* index : {"modules.dep", "modules.alias", "modules.softdep", "modules.builtin",
                              "modules.builtin.alias"})
      if (fs::exists(from / index)) fs::copy_file(from / index, to / index);
    auto parsed = qv::read_module_index(
        [&](std::string_view name) { return qv::read_file(from / std::string(name)); });
    if (!parsed) return {};
    const auto chosen =
        qv::select_modules(*parsed, qv::initramfs_module_requests(live / "sys", "/dev/sda"));
    for (const std::string& name : chosen.load_order) {
      const fs::path rel = parsed->path.at(name);
      fs::create_directories((to / rel).parent_path());
      fs::copy_file(from / rel, to / rel);
    }
    return version;
  }
  const std::string version = "6.1.0-bench";
  const std::string dir = "usr/lib/modules/" + version + "/";
  std::string dep;
  unsigned seed = 1;
  for (const std::string& name : qv::initramfs_module_requests(live / "sys", "/dev/sda")) {
    const std::string rel = "kernel/drivers/" + name + ".ko";
    dep += rel + ":\n";
    target.write(dir + rel, module_like_bytes(400 * 1024, seed++));
  }
  target.write(dir + "modules.dep", dep);
  return version;
}

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

void BM_InstallBootloader(benchmark::State& state) {
  TempDir live;
  live.mkdir("tmp");
  live.mkdir("usr/bin");
  for (const char* busybox : {"/usr/bin/busybox", "/bin/busybox"})
    if (qv::is_regular_file(busybox) && qv::copy_file(busybox, live / "usr/bin/busybox")) break;
  qv::bench::StepCpu cpu;
  for (auto _ : state) {
    state.PauseTiming();
    TempDir target;
    const std::string version = make_module_tree(live, target);
    if (version.empty()) {
      state.SkipWithError("QV_BENCH_MODULES holds no readable modules.dep");
      return;
    }
    target.write("boot/vmlinuz-" + version, "kernel");
    ::symlink(("vmlinuz-" + version).c_str(), (target / "boot/vmlinuz").c_str());
    ArchiveRunner runner;
    const qv::EngineEnv env{qv::Host{&runner, live.path(), [](std::chrono::milliseconds) {}},
                            target.path()};
    const qv::InstallConfig config = qv::testing::sample_config(kTemplatesDir);
    qv::StepContext ctx{config, env, {}};
    // Freed memory of the set-up goes back to the system, so that the step's growth shows.
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rss_before = status_kib("VmRSS:");
    const std::size_t heap_before = g_live.load();
    g_peak = heap_before;
    state.ResumeTiming();
    cpu.start();

    qv::install_bootloader(ctx);

    cpu.stop();
    state.PauseTiming();
    state.counters["peak_heap_MB"] = static_cast<double>(g_peak.load() - heap_before) / 1e6;
    state.counters["peak_rss_MB"] =
        static_cast<double>(status_kib("VmHWM:") - rss_before) * 1024 / 1e6;
    struct stat st {};
    ::stat((target / "boot/initramfs.img").c_str(), &st);
    state.counters["image_MB"] = static_cast<double>(st.st_size) / 1e6;
    qv::ProcessRunner real;
    auto size =
        real.run_output({"sh", "-c", "gzip -dc \"$0\" | wc -c", target / "boot/initramfs.img"});
    if (size) state.counters["unpacked_MB"] = std::atof(size->out.c_str()) / 1e6;
    if (!ctx.failed_essentials.empty()) state.SkipWithError(ctx.failed_essentials[0].c_str());
    state.ResumeTiming();
  }
  cpu.report(state);
}
BENCHMARK(BM_InstallBootloader)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
