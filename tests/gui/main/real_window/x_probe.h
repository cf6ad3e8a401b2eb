#pragma once
// A test's own view of an X server: which windows exist, where they are, what the window manager
// says about them, who holds the focus, and what the screen shows.
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace qv::testing {

struct ProbedWindow {
  unsigned long id = 0;
  int x = 0, y = 0;  // relative to the root
  int width = 0, height = 0;
  bool viewable = false;
};

class XProbe {
 public:
  explicit XProbe(const QString& display);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Whether an EWMH window manager has announced itself on the root window.
  bool window_manager_running() const;
  int screen_width() const;
  int screen_height() const;
  // The managed client named `title` (from the window manager's client list, else the tree).
  std::optional<unsigned long> find_client(const QString& title) const;
  ProbedWindow geometry(unsigned long window) const;
  // _NET_FRAME_EXTENTS as left, right, top, bottom; empty when the property is missing.
  std::vector<long> frame_extents(unsigned long window) const;
  // The decorations field of _MOTIF_WM_HINTS, when the hints set it.
  std::optional<long> motif_decorations(unsigned long window) const;
  unsigned long focus() const;
  // Asks the client to close, as a window manager's close button does (WM_DELETE_WINDOW).
  void request_close(unsigned long window) const;
  QImage screenshot() const;

 private:
  ::_XDisplay* display_ = nullptr;
};

}  // namespace qv::testing
