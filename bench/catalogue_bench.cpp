// Loading the largest catalogues load_packages accepts (just under 1 MiB): nests of ignored flow
// collections as deep as the parser allows, and a flat catalogue of many packages. The figures
// show that no accepted file costs the wizard or the unattended run a noticeable start.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "packages/catalogue_parser.h"

namespace {

constexpr std::size_t kBytes = 1024 * 1024 - 64;

// "groups: []" and then an ignored key holding nest after nest of the given depth.
std::string nested(int depth, char open, const char* inner, char close) {
  const std::string line =
      fmt::format("  - {}{}{}\n", std::string(depth, open), inner, std::string(depth, close));
  std::string text = "groups: []\nextra:\n";
  while (text.size() + line.size() < kBytes) text += line;
  return text;
}

std::string flat() {
  std::string text = "groups:\n  - name: all\n    packages:\n";
  for (int i = 0; text.size() < kBytes - 200; ++i)
    text += fmt::format("      - {{name: pkg{}, description: package {}, tags: [a, b]}}\n", i, i);
  return text;
}

void run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::parse_packages(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_DeepSequences(benchmark::State& state) { run(state, nested(63, '[', "", ']')); }
void BM_DeepMappings(benchmark::State& state) { run(state, nested(63, '{', "a: 1", '}')); }
void BM_FlatPackages(benchmark::State& state) { run(state, flat()); }

BENCHMARK(BM_DeepSequences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepMappings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatPackages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
