#pragma once
// The processor time of a stretch of the benchmarks' code, split as an installation's is: the
// engine's own (every thread of this process) and the programs' it ran and waited for (the
// children it reaped), summed over the stretches between start and stop.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace qv::bench {

class StepCpu {
 public:
  void start() {
    self_at_ = seconds(RUSAGE_SELF);
    children_at_ = seconds(RUSAGE_CHILDREN);
  }
  void stop() {
    self_ += seconds(RUSAGE_SELF) - self_at_;
    children_ += seconds(RUSAGE_CHILDREN) - children_at_;
  }
  // engine_cpu_ms and programs_cpu_ms per iteration.
  void report(benchmark::State& state) const {
    state.counters["engine_cpu_ms"] =
        benchmark::Counter(self_ * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["programs_cpu_ms"] =
        benchmark::Counter(children_ * 1e3, benchmark::Counter::kAvgIterations);
  }

 private:
  static double seconds(int who) {
    struct rusage u {};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  double self_at_ = 0, children_at_ = 0, self_ = 0, children_ = 0;
};

}  // namespace qv::bench
