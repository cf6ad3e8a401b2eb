#include "main/wizard_view/app.h"

#include <unistd.h>

#include <QApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "main/display/x_keyboard.h"
#include "main/display/xcb_error_filter.h"
#include "main/wizard_view/theme.h"
#include "main/wizard_view/theme_style.h"
#include "main/wizard_view/view.h"
#include "sys/file_ops.h"
#include "sys/text.h"

namespace qv {
namespace {

QtMessageHandler g_previous_handler = nullptr;
bool g_toolkit_started = false;
std::string g_startup_reason;  // the first thing Qt complained about while starting

void write_error_and_exit(const std::string& reason) {
  // The reason quotes the toolkit, which may quote anything: kept to one line.
  write_all(STDERR_FILENO, fmt::format("Error: {}\n", escape_controls(reason)));
  std::_Exit(1);
}

std::string first_line(const QString& text) {
  return text.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
}

// Qt reports a failed start with a few warnings and then a fatal message that would abort the
// process. The installer turns that into its own one-line error and status 1 instead; the
// warnings carry the actual reason ("could not connect to display :0").
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    write_error_and_exit(!g_toolkit_started && !g_startup_reason.empty() ? g_startup_reason
                                                                         : first_line(text));
  }
  if (!g_toolkit_started) {
    if (g_startup_reason.empty() && type != QtDebugMsg && type != QtInfoMsg)
      g_startup_reason = first_line(text);
    return;
  }
  if (g_previous_handler != nullptr) g_previous_handler(type, context, text);
}

}  // namespace

QSize window_pixel_size(const ScreenSize& size) {
  auto usable = [](double v) { return std::isfinite(v) && v >= 1 && v <= 1e6; };
  const ScreenSize s = usable(size.width) && usable(size.height) ? size : kDefaultScreenSize;
  return {static_cast<int>(std::lround(s.width)), static_cast<int>(std::lround(s.height))};
}

QSize window_logical_size(const ScreenSize& size, double device_pixel_ratio) {
  const QSize device = window_pixel_size(size);
  if (!std::isfinite(device_pixel_ratio) || device_pixel_ratio <= 0) return device;
  return {static_cast<int>(std::floor(device.width() / device_pixel_ratio + 1e-9)),
          static_cast<int>(std::floor(device.height() / device_pixel_ratio + 1e-9))};
}

void apply_toolkit_settings(QApplication& app) {
  app.setStyle(new theme::ThemeStyle);
  QApplication::setFont(theme::default_font());
  QApplication::setPalette(theme::window_palette());
}

void apply_window_settings(QWidget& window, const WindowSettings& settings) {
  window.setWindowTitle(QString::fromStdString(settings.title));
  window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  const QScreen* screen = QGuiApplication::primaryScreen();
  window.setFixedSize(
      window_logical_size(settings.size, screen ? screen->devicePixelRatio() : 1.0));
  window.move(0, 0);
}

std::expected<void, std::string> start_wizard(const std::function<WindowSettings()>& settings,
                                              LoadedCatalogue catalogue, std::string templates_dir,
                                              const std::function<void()>& fonts_ready) {
  g_previous_handler = qInstallMessageHandler(on_qt_message);
  // Wizard mode takes no options: Qt sees the program name only, so no argument can pick another
  // platform or display.
  static int argc = 1;
  static char program[] = "quenvora-installer";
  static char* argv[] = {program, nullptr};
  QApplication app(argc, argv);
  g_toolkit_started = true;

  apply_toolkit_settings(app);
  install_x_error_filter(app);

  WizardServices services = production_wizard_services();
  WizardState state =
      new_wizard_state_for(std::move(catalogue), std::move(templates_dir), services.host);
  adopt_live_choices(state, live_x_keyboard());
  // The first page lays out its words: the first font is looked up here.
  fonts_ready();
  WizardView window(std::move(state), std::move(services));
  apply_window_settings(window, settings());
  window.show();
  const int status = app.exec();
  if (status != 0)
    return std::unexpected(fmt::format("the event loop ended with status {}", status));
  return wizard_outcome(window.state());
}

}  // namespace qv
