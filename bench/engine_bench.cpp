// What the engine itself adds to an installation: a whole run of the fifteen steps against a
// temporary target, with a recording fake runner in place of the external programs and the
// shipped templates.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "install/engine.h"
#include "support/fake_runner.h"
#include "support/sample_config.h"
#include "support/temp_dir.h"

namespace {

using qv::testing::FakeRunner;
using qv::testing::TempDir;

const std::string kTemplatesDir = std::filesystem::path(__FILE__).parent_path().parent_path() /
                                  "pkgbuild/packages/brevandor/artifacts/templates";

// A small live system: a few programs, a kernel, an empty module tree, a zone file and /tmp.
void make_live_root(const TempDir& live) {
  for (const char* prog : {"usr/bin/bash", "usr/bin/sudo", "usr/bin/busybox", "usr/sbin/init"})
    live.write(prog, "ELF", 0755);
  live.write("etc/os-release", "NAME=Quenvora\n");
  live.write("usr/share/zoneinfo/Europe/Berlin", "TZif");
  live.write("boot/vmlinuz-6.1.0-quenvora", std::string(64 * 1024, 'k'));
  live.mkdir("boot/grub");
  live.mkdir("tmp");  // the initramfs is staged in a fresh directory below it
  live.mkdir("lib/modules/6.1.0-quenvora/kernel");
}

void BM_FullRunFakeRunner(benchmark::State& state) {
  TempDir live;
  make_live_root(live);
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<TempDir>();
    FakeRunner runner;
    runner.always(
        "blkid",
        qv::CommandOutput{qv::ExitStatus::exited(0), "0f1e2d3c-1111-4222-8333-444455556666\n", {}});
    qv::EngineEnv env{qv::Host{&runner, live.path(), [](std::chrono::milliseconds) {}},
                      target->path()};
    auto sink = std::make_shared<qv::ProgressRecord>();
    state.ResumeTiming();

    qv::run_installation(qv::testing::sample_config(kTemplatesDir), sink, env);

    state.PauseTiming();
    if (!sink->fields.finished) state.SkipWithError("run did not finish");
    benchmark::DoNotOptimize(runner.calls.size());
    target.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullRunFakeRunner)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
