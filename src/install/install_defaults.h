#pragma once
// The answers an installation gets when nobody gives them: the unattended mode's defaults and the
// wizard's start values, so that both faces install the same system from the same silence.
#include <string_view>

#include "install/session_kind.h"

namespace qv {

struct InstallDefaults {
  std::string_view username = "user";
  std::string_view hostname = "quenvora";
  std::string_view timezone = "UTC";
  std::string_view locale = "en_US.UTF-8";
  std::string_view keymap = "us";
  SessionKind session = SessionKind::Graphical;
};

inline constexpr InstallDefaults kInstallDefaults{};

}  // namespace qv
