#pragma once
// Opens the wizard's one window and runs its message loop until the window closes.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "main/screen_size/screen_size.h"
#include "main/wizard/state.h"
#include "packages/packages.h"

#include <QSize>

class QApplication;
class QWidget;

namespace qv {

// How the window is opened: borderless, fixed at the top-left corner, covering the screen.
struct WindowSettings {
  std::string title = "Quenvora Installer";
  ScreenSize size = kDefaultScreenSize;
};

// Width and height in whole pixels; a size that is not a usable number falls back to the default.
QSize window_pixel_size(const ScreenSize& size);

// The default font, palette and style sheet of the whole toolkit.
void apply_toolkit_settings(QApplication& app);

// The window's size in Qt's logical pixels for a screen of `size` device pixels (what xrandr
// tells) when Qt draws each logical pixel as `device_pixel_ratio` device pixels (a scale factor
// the user set): rounded down, so the window never reaches past the screen.
QSize window_logical_size(const ScreenSize& size, double device_pixel_ratio);

// Title, size (the screen's, in logical pixels), position (0, 0), no decorations, not resizable.
void apply_window_settings(QWidget& window, const WindowSettings& settings);

// Runs the wizard with the production services; `settings` is asked once, when the window is
// about to open (the screen size is read then), and `fonts_ready`, which returns once
// fontconfig's configuration is loaded, once before the window's first widget. Returns when the
// window has closed, with the wizard_outcome of its run. Should the toolkit fail to start (no
// display, no platform plugin), "Error: {}\n" with its reason goes to standard error and the
// process ends with status 1 at once, whatever other threads are running, since Qt cannot carry on
// from there.
std::expected<void, std::string> start_wizard(const std::function<WindowSettings()>& settings,
                                              LoadedCatalogue catalogue, std::string templates_dir,
                                              const std::function<void()>& fonts_ready);

}  // namespace qv
