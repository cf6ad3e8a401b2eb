#include "main/display/prepare.h"

#include <X11/Xlib.h>

#include "main/display/env.h"
#include "main/display/x_error_filter.h"
#include "main/display/x_session.h"

namespace qv {

PendingScreenSize prepare_display(CommandRunner& runner) {
  // The focus task talks to the server from a second thread; Xlib wants to know before its first
  // connection opens.
  XInitThreads();
  apply_display_defaults();
  set_root_cursor();
  PendingScreenSize size = start_screen_size_query(runner);
  install_x_error_filter();
  start_focus_task();
  return size;
}

}  // namespace qv
