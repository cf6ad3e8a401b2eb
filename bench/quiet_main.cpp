// main() of the benchmarks whose code under test logs: the installer log goes to a temporary
// file instead of the machine's /var/log, and standard error (where every log line is echoed) to
// /dev/null while they run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "log/log.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  qv::testing::TempDir log_dir;
  qv::redirect_log_file(log_dir / "installer.log");
  int saved_stderr = ::dup(STDERR_FILENO);
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null_fd, STDERR_FILENO);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  ::dup2(saved_stderr, STDERR_FILENO);
  return 0;
}
