// What the engine itself adds to an installation: a whole run of the fifteen steps against a
// temporary target, with a recording fake runner in place of the external programs and the
// shipped templates. One row for the whole run, then one per step: its wall time and the engine's
// own processor time in it (every thread of the process: the copy meter's too), beside the
// programs' (none here: every program is the fake; initramfs_bench runs the real archive tools).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "install/engine.h"
#include "step_cpu.h"
#include "support/fake_runner.h"
#include "support/newc_archive.h"
#include "support/sample_config.h"
#include "support/temp_dir.h"
#include "sys/file_ops.h"

namespace {

using qv::testing::FakeRunner;
using qv::testing::TempDir;

const std::string kTemplatesDir = std::filesystem::path(__FILE__).parent_path().parent_path() /
                                  "pkgbuild/packages/brevandor/artifacts/templates";

// A small live system: a few programs, a kernel, an empty module tree, a zone file, a generated
// language and /tmp.
void make_live_root(const TempDir& live) {
  for (const char* prog : {"usr/bin/bash", "usr/bin/sudo", "usr/bin/busybox", "usr/sbin/init"})
    live.write(prog, "ELF", 0755);
  live.write("etc/os-release", "NAME=Quenvora\n");
  live.write("usr/share/zoneinfo/Europe/Berlin", "TZif");
  live.write("usr/lib/locale/en_US.utf8/LC_CTYPE", "");
  live.write("boot/vmlinuz-6.1.0-quenvora", std::string(64 * 1024, 'k'));
  live.mkdir("boot/grub");
  live.mkdir("tmp");  // the initramfs is staged in a fresh directory below it
  live.mkdir("lib/modules/6.1.0-quenvora/kernel");
}

// The fake, plus what the run's checks look for: a password hash from openssl, and an initramfs
// that the archive command leaves in the target and that reads back complete.
class BenchRunner : public FakeRunner {
 public:
  explicit BenchRunner(std::string target) : target_(std::move(target)) {
    always("blkid", qv::CommandOutput{
                        qv::ExitStatus::exited(0), "0f1e2d3c-1111-4222-8333-444455556666\n", {}});
    always("gzip",
           qv::CommandOutput{qv::ExitStatus::exited(0),
                             qv::testing::newc_archive(qv::testing::bootable_initramfs_entries()),
                             {}});
  }
  std::expected<qv::ExitStatus, qv::RunError> run_status(
      const std::vector<std::string>& argv) override {
    if (!argv.empty() && argv[0] == "sh") qv::write_file(target_ + "/boot/initramfs.img", "img");
    return FakeRunner::run_status(argv);
  }
  std::expected<qv::CommandOutput, qv::RunError> run_output(
      const std::vector<std::string>& argv, const std::optional<std::string>& input) override {
    // openssl passwd -6 -salt SALT: a well-formed hash on that salt.
    if (argv.size() > 4 && argv[0] == "openssl")
      script_output("openssl", "$6$" + argv[4] + "$" + std::string(86, 'x') + "\n");
    return FakeRunner::run_output(argv, input);
  }

 private:
  std::string target_;
};

// One whole run against a fresh target; false (after skipping the benchmark) when it failed. The
// set-up and the removal of the target are never timed; the run itself is unless step_began, the
// engine's hook, times what it wants.
bool run_once(benchmark::State& state, const TempDir& live,
              const std::function<void(int)>& step_began = {}) {
  state.PauseTiming();
  auto target = std::make_unique<TempDir>();
  BenchRunner runner(target->path());
  qv::EngineEnv env{qv::Host{&runner, live.path(), [](std::chrono::milliseconds) {}},
                    target->path()};
  env.step_began = step_began;
  auto sink = std::make_shared<qv::ProgressRecord>();
  if (!step_began) state.ResumeTiming();

  qv::run_installation(qv::testing::sample_config(kTemplatesDir), sink, env);

  if (!step_began) state.PauseTiming();
  const std::optional<std::string> error = sink->fields.error;
  benchmark::DoNotOptimize(runner.calls.size());
  target.reset();
  state.ResumeTiming();
  if (error) state.SkipWithError(error->c_str());
  return !error;
}

void BM_FullRunFakeRunner(benchmark::State& state) {
  TempDir live;
  make_live_root(live);
  for (auto _ : state)
    if (!run_once(state, live)) break;
}
BENCHMARK(BM_FullRunFakeRunner)->Unit(benchmark::kMillisecond)->UseRealTime();

// Step N of a whole run (1 is the mounts): the clocks run only while that step does.
void BM_Step(benchmark::State& state) {
  TempDir live;
  make_live_root(live);
  const int wanted = static_cast<int>(state.range(0));
  qv::bench::StepCpu cpu;
  for (auto _ : state) {
    bool timing = false;
    auto step_began = [&](int step) {
      if (timing) {
        cpu.stop();
        state.PauseTiming();
        timing = false;
      }
      if (step == wanted) {
        state.ResumeTiming();
        cpu.start();
        timing = true;
      }
    };
    if (!run_once(state, live, step_began)) break;
  }
  cpu.report(state);
}
BENCHMARK(BM_Step)
    ->ArgName("step")
    ->DenseRange(1, 15)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    // Each iteration is a whole run of which one step is timed: a fixed count, or the library
    // would run thousands to fill its time with the short ones.
    ->Iterations(50);

}  // namespace
