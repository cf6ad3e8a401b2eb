// What running one external program costs the installer: the fixed overhead of a spawn and wait,
// and the throughput of draining both output pipes together.
#include <benchmark/benchmark.h>

#include "sys/process_runner.h"

namespace {

void BM_RunOutputTrue(benchmark::State& state) {
  qv::ProcessRunner runner;
  for (auto _ : state) {
    auto r = runner.run_output({"true"});
    if (!r || !r->status.success()) state.SkipWithError("true did not succeed");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RunOutputTrue)->Unit(benchmark::kMicrosecond);

void BM_RunStatusTrue(benchmark::State& state) {
  qv::ProcessRunner runner;
  for (auto _ : state) {
    auto r = runner.run_status({"true"});
    if (!r || !r->success()) state.SkipWithError("true did not succeed");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RunStatusTrue)->Unit(benchmark::kMicrosecond);

// 64 MiB on standard output, then 64 MiB on standard error; bytes processed counts both.
void BM_RunOutputBothStreams64MiB(benchmark::State& state) {
  qv::ProcessRunner runner;
  const std::vector<std::string> argv = {
      "sh", "-c", "head -c 67108864 /dev/zero; head -c 67108864 /dev/zero >&2"};
  for (auto _ : state) {
    auto r = runner.run_output(argv);
    if (!r || r->out.size() != 67108864u || r->err.size() != 67108864u) {
      state.SkipWithError("output incomplete");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * 67108864);
}
BENCHMARK(BM_RunOutputBothStreams64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 128 MiB delivered as input and echoed back by cat.
void BM_RunOutputInputEcho64MiB(benchmark::State& state) {
  qv::ProcessRunner runner;
  const std::string input(64u << 20, 'x');
  for (auto _ : state) {
    auto r = runner.run_output({"cat"}, input);
    if (!r || r->out.size() != input.size()) {
      state.SkipWithError("echo incomplete");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * (64 << 20));
}
BENCHMARK(BM_RunOutputInputEcho64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
