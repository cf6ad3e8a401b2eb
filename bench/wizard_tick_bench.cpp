// What one 100 ms tick of the Installing page costs while a copy moves: each iteration moves the
// copy's bytes on by what a 12 MB/s copy adds between two ticks, sends the tick and lets the window
// paint. Run it under X (xvfb-run -s '-screen 0 1024x768x24') so the drawing goes to a server as on
// the live system; QT_QPA_PLATFORM=offscreen leaves the server out.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <cstdint>
#include <memory>

#include "install/progress_record.h"
#include "main/wizard_view/app.h"
#include "main/wizard_view/view.h"
#include "support/wizard_stand_ins.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kCopySize = 868 * kMiB;  // the stand-in's /usr
constexpr std::uint64_t kPerTick = 12 * kMiB / 10;

struct InstallingWindow : qv::testing::WizardStandIns {
  InstallingWindow() {
    qv::WizardState state =
        qv::new_wizard_state_for({}, "/usr/share/brevandor/templates", services.host);
    state.page = qv::Page::Installing;
    state.installing = true;
    state.progress = record;
    window = std::make_unique<qv::WizardView>(std::move(state), services);
    qv::apply_window_settings(*window, qv::WindowSettings{});
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    qv::report_progress(*record, 10, "Copying system files...");
  }

  // The copy moves on, the window takes the tick and paints before the next one.
  void tick() {
    copied = (copied + kPerTick) % kCopySize;
    qv::report_copy_progress(*record, 10 + static_cast<std::uint32_t>(70 * copied / kCopySize),
                             copied, kCopySize);
    window->send(qv::msg::Tick{});
    QApplication::processEvents();
  }

  std::shared_ptr<qv::ProgressRecord> record = std::make_shared<qv::ProgressRecord>();
  std::unique_ptr<qv::WizardView> window;
  std::uint64_t copied = 0;
};

void BM_InstallingTick(benchmark::State& bench) {
  InstallingWindow installing;
  for (auto _ : bench) installing.tick();
}
BENCHMARK(BM_InstallingTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qv::apply_toolkit_settings(app);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
