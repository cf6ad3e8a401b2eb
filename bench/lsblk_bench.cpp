// Reading lsblk's JSON for a large machine: 1,000 disks with 8 partitions each, every column that
// list_disks asks for, laid out and indented as lsblk prints it.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "disk/lsblk.h"

namespace {

// One object in lsblk's layout: a key per line, indented by three spaces per level.
std::string object(const std::vector<std::pair<std::string, std::string>>& fields, int depth,
                   const std::string& children = {}) {
  // The opening brace is not padded, because the caller has already placed it; pad indents the
  // closing brace, and keys sit three spaces deeper. At depth 2 the keys get nine spaces and the
  // brace six.
  const std::string pad(3 * depth, ' ');
  std::string out = "{\n";
  for (size_t i = 0; i < fields.size(); ++i) {
    // Values are inserted as ready JSON text, so strings must bring their own quotes while
    // numbers, null and false go in bare.
    out += fmt::format("{}   \"{}\": {}", pad, fields[i].first, fields[i].second);
    // The last field takes a comma only when a children array follows, since JSON allows no
    // trailing comma.
    out += (i + 1 < fields.size() || !children.empty()) ? ",\n" : "\n";
  }
  if (!children.empty()) out += fmt::format("{}   \"children\": [\n{}{}   ]\n", pad, children, pad);
  return out + pad + "}";
}

std::string lsblk_document(int disks, int partitions) {
  std::string devices;
  for (int d = 0; d < disks; ++d) {
    const std::string name = fmt::format("qvd{}", d);
    // Twelve spaces are three per level at depth 4. They indent the first partition only; later
    // ones follow the previous comma directly.
    std::string children = std::string(12, ' ');
    for (int p = 1; p <= partitions; ++p) {
      // Disk 2, partition 5 becomes qvd2p5 with a UUID ending in 000002000005, so no two
      // partitions share a name or UUID.
      children += object({{"name", fmt::format("\"{}p{}\"", name, p)},
                          {"size", "62495129600"},
                          {"type", "\"part\""},
                          {"model", "null"},
                          {"serial", "null"},
                          {"rm", "false"},
                          {"fstype", "\"ext4\""},
                          {"label", fmt::format("\"data{}\"", p)},
                          {"mountpoint", p == 1 ? fmt::format("\"/srv/{}\"", name) : "null"},
                          {"uuid", fmt::format("\"0c8d7f3e-91a4-4b57-b2e6-{:06}{:06}\"", d, p)}},
                         4);
      // The newline after the last partition lets object() put the closing bracket on its own
      // line.
      children += p < partitions ? "," : "\n";
    }
    devices +=
        (d ? "," : std::string(6, ' ')) + object({{"name", fmt::format("\"{}\"", name)},
                                                  {"size", "500107862016"},
                                                  {"type", "\"disk\""},
                                                  {"model", "\"Samsung SSD 970 EVO Plus 500GB\""},
                                                  {"serial", fmt::format("\"S4EVNX0R{:07}\"", d)},
                                                  {"rm", "false"},
                                                  {"fstype", "null"},
                                                  {"label", "null"},
                                                  {"mountpoint", "null"},
                                                  {"uuid", "null"}},
                                                 2, children);
  }
  return "{\n   \"blockdevices\": [\n" + devices + "\n   ]\n}\n";
}

// Arguments: disks, partitions per disk. 1,000 x 8 is the large case; 4 x 3 a usual machine.
void BM_ParseLsblk(benchmark::State& state) {
  const auto disks_wanted = static_cast<int>(state.range(0));
  const auto parts_wanted = static_cast<int>(state.range(1));
  // Built before the loop, so generating the text is not timed.
  const std::string json = lsblk_document(disks_wanted, parts_wanted);
  for (auto _ : state) {
    auto disks = qv::parse_lsblk(json);
    // The count is compared before back() is called, so a list that came out short is reported
    // without its last disk being looked at.
    if (!disks || disks->size() != static_cast<size_t>(disks_wanted) ||
        disks->back().partitions.size() != static_cast<size_t>(parts_wanted))
      state.SkipWithError("document not read as generated");
    benchmark::DoNotOptimize(disks);
  }
  // Bytes are totalled over all iterations, which lets the library report parsing throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
  state.counters["doc_bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_ParseLsblk)->Args({1000, 8})->Args({4, 3})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
