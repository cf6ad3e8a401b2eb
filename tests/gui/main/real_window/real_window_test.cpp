// The installer itself on a real X server: Xvfb with Openbox, both started here. The window must
// come up borderless at the top-left corner with the screen's size and hold the keyboard focus;
// without any display the wizard must fail with one "Error: " line and status 1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <memory>
#include <utility>

#include "support/temp_dir.h"
#include "x_probe.h"

namespace qv::testing {
namespace {

QCoreApplication& core_app() {
  static QCoreApplication* app = [] {
    static int argc = 1;
    static char name[] = "real_window_test";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
  }();
  return *app;
}

// The environment of this test without any display or platform choice of its own.
QProcessEnvironment clean_environment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
    env.remove(QLatin1String(name));
  env.insert(QStringLiteral("HOME"), home);
  return env;
}

bool wait_until(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

// The window maps before the toolkit paints it, black on Xvfb: the wizard is drawn once every
// quarter of the screen shows more than one colour.
bool painted(const QImage& image) {
  if (image.isNull()) return false;
  const int w = image.width() / 2, h = image.height() / 2;
  for (const auto& [left, top] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}}) {
    const QRgb first = image.pixel(left, top);
    bool varied = false;
    for (int y = top; y < top + h && !varied; y += h / 36 + 1)
      for (int x = left; x < left + w && !varied; x += w / 64 + 1)
        varied = image.pixel(x, y) != first;
    if (!varied) return false;
  }
  return true;
}

void stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(3000);
  }
}

TEST(WizardWithoutDisplay, FailsWithOneErrorLineAndStatusOne) {
  core_app();
  TempDir home;
  QProcess installer;
  installer.setProcessEnvironment(clean_environment(QString::fromStdString(home.path())));
  installer.start(QStringLiteral(QV_INSTALLER), {});
  ASSERT_TRUE(installer.waitForFinished(30000));
  EXPECT_EQ(installer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(installer.exitCode(), 1);
  const QString err = QString::fromUtf8(installer.readAllStandardError());
  EXPECT_TRUE(err.startsWith(QStringLiteral("Error: "))) << err.toStdString();
  EXPECT_TRUE(err.endsWith(QLatin1Char('\n'))) << err.toStdString();
  EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
  EXPECT_GT(err.size(), 8);
  EXPECT_TRUE(installer.readAllStandardOutput().isEmpty());
}

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override { start_display(QStringLiteral("1280x800x24")); }

  // Xvfb with one screen of `screen` ("WxHxDEPTH") and Openbox on it.
  void start_display(const QString& screen) {
    core_app();
    for (const char* tool : {"Xvfb", "openbox", "xrandr"})
      if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
        GTEST_SKIP() << tool << " is not installed";
    env_ = clean_environment(QString::fromStdString(home_.path()));

    // Xvfb picks a free display itself and names it on the descriptor given.
    xvfb_.setProcessEnvironment(env_);
    xvfb_.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                 // The resources a test sets with xrdb stay when their client has gone.
                 QStringLiteral("-noreset")});
    ASSERT_TRUE(xvfb_.waitForStarted(10000));
    ASSERT_TRUE(
        wait_until([&] { return xvfb_.canReadLine() || xvfb_.waitForReadyRead(100); }, 15000));
    display_ = QStringLiteral(":") + QString::fromLatin1(xvfb_.readLine()).trimmed();
    env_.insert(QStringLiteral("DISPLAY"), display_);
    probe_ = std::make_unique<XProbe>(display_);
    ASSERT_TRUE(probe_->connected()) << display_.toStdString();

    openbox_.setProcessEnvironment(env_);
    openbox_.start(QStringLiteral("openbox"), {});
    ASSERT_TRUE(openbox_.waitForStarted(10000));
    // Openbox is in charge once it names itself on the root window.
    ASSERT_TRUE(wait_until([&] { return probe_->window_manager_running(); }, 15000));
  }

  // Waits until the installer's window is mapped.
  void wait_for_window(std::optional<unsigned long>& window) {
    ASSERT_TRUE(wait_until(
        [&] {
          window = probe_->find_client(QStringLiteral("Quenvora Installer"));
          return window && probe_->geometry(*window).viewable;
        },
        20000))
        << installer_.readAllStandardError().toStdString();
  }

  void TearDown() override {
    stop(installer_);
    probe_.reset();
    stop(openbox_);
    stop(xvfb_);
  }

  TempDir home_;
  QProcessEnvironment env_;
  QString display_;
  QProcess xvfb_, openbox_, installer_;
  std::unique_ptr<XProbe> probe_;
};

TEST_F(RealWindow, BorderlessAtTheCornerScreenSizedAndFocused) {
  installer_.setProcessEnvironment(env_);
  QElapsedTimer clock;
  clock.start();
  installer_.start(QStringLiteral(QV_INSTALLER), {});
  ASSERT_TRUE(installer_.waitForStarted(10000));

  std::optional<unsigned long> window;
  ASSERT_NO_FATAL_FAILURE(wait_for_window(window));

  const ProbedWindow geometry = probe_->geometry(*window);
  EXPECT_EQ(geometry.x, 0);
  EXPECT_EQ(geometry.y, 0);
  EXPECT_EQ(geometry.width, probe_->screen_width());
  EXPECT_EQ(geometry.height, probe_->screen_height());
  EXPECT_EQ(geometry.width, 1280);
  EXPECT_EQ(probe_->frame_extents(*window), (std::vector<long>{0, 0, 0, 0}));
  EXPECT_EQ(probe_->motif_decorations(*window), 0);

  // The focus task's last attempt falls about 2.5 s after the start; the focus must still be on
  // the wizard after it.
  while (clock.elapsed() < 3500) QThread::msleep(50);
  EXPECT_EQ(probe_->focus(), *window);

  QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
  EXPECT_TRUE(probe_->screenshot().save(QStringLiteral(QV_SCREENSHOT_DIR "/0_xvfb_window.png")));

  // A close request from the window system ends the wizard normally.
  probe_->request_close(*window);
  ASSERT_TRUE(installer_.waitForFinished(10000));
  EXPECT_EQ(installer_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(installer_.exitCode(), 0);
  EXPECT_TRUE(installer_.readAllStandardError().isEmpty());
  EXPECT_TRUE(installer_.readAllStandardOutput().isEmpty());
}

// A HiDPI laptop's screen, 3840x2160, with the scale factor set in each of the ways a user sets
// it: the window must cover the screen exactly, neither twice its size nor half of it.
struct ScaleCase {
  const char* name;
  const char* variable;
  const char* value;
  bool xft_dpi_192;  // Xft.dpi set on the X server, as a desktop's settings tool does
};

class ScaledWindow : public RealWindow, public ::testing::WithParamInterface<ScaleCase> {
 protected:
  void SetUp() override { start_display(QStringLiteral("3840x2160x24")); }
};

TEST_P(ScaledWindow, CoversTheScreenExactly) {
  const ScaleCase& c = GetParam();
  if (c.xft_dpi_192) {
    if (QStandardPaths::findExecutable(QStringLiteral("xrdb")).isEmpty())
      GTEST_SKIP() << "xrdb is not installed";
    QProcess xrdb;
    xrdb.setProcessEnvironment(env_);
    xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-merge")});
    ASSERT_TRUE(xrdb.waitForStarted(10000));
    xrdb.write("Xft.dpi: 192\n");
    xrdb.closeWriteChannel();
    ASSERT_TRUE(xrdb.waitForFinished(10000));
    ASSERT_EQ(xrdb.exitCode(), 0);
  }
  QProcessEnvironment env = env_;
  env.insert(QLatin1String(c.variable), QLatin1String(c.value));
  installer_.setProcessEnvironment(env);
  installer_.start(QStringLiteral(QV_INSTALLER), {});
  ASSERT_TRUE(installer_.waitForStarted(10000));

  std::optional<unsigned long> window;
  ASSERT_NO_FATAL_FAILURE(wait_for_window(window));
  const ProbedWindow geometry = probe_->geometry(*window);
  EXPECT_EQ(probe_->screen_width(), 3840);
  EXPECT_EQ(geometry.x, 0);
  EXPECT_EQ(geometry.y, 0);
  EXPECT_EQ(geometry.width, 3840);
  EXPECT_EQ(geometry.height, 2160);

  // What the person sees: the wizard drawn over the whole screen, not a black frame.
  QImage shot;
  EXPECT_TRUE(wait_until([&] { return painted(shot = probe_->screenshot()); }, 20000));
  QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
  EXPECT_TRUE(shot.save(QStringLiteral(QV_SCREENSHOT_DIR "/0_xvfb_3840x2160_") +
                        QLatin1String(c.name) + QStringLiteral(".png")));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ScaledWindow,
    ::testing::Values(ScaleCase{"scale_factor", "QT_SCALE_FACTOR", "2", false},
                      ScaleCase{"screen_scale_factors", "QT_SCREEN_SCALE_FACTORS", "2", false},
                      ScaleCase{"xft_dpi", "QT_ENABLE_HIGHDPI_SCALING", "1", true}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::testing
