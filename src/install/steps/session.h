#pragma once
// How the installed system starts its desktop, decided the same way by the services and the
// user's home: the display manager when it was copied along, else startx from the login shell.
#include "install/step_context.h"

namespace qv {

inline bool is_graphical(const InstallConfig& config) {
  return config.answers.session == SessionKind::Graphical;
}

inline bool display_manager_in_use(const StepContext& ctx) {
  return is_graphical(ctx.config) && ctx.target_exists("usr/bin/qvrdm");
}

inline bool starts_x_from_login_shell(const StepContext& ctx) {
  return is_graphical(ctx.config) && !display_manager_in_use(ctx);
}

}  // namespace qv
