#include "main/display/env.h"

#include <cstdlib>

#include "sys/text.h"

namespace qv {

std::optional<std::string> ProcessEnvironment::get(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void ProcessEnvironment::set(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

const std::vector<EnvDefault>& display_env_defaults() {
  // The window is laid out at scale factor 1 whatever DPI the X server advertises (Xft.dpi).
  // Qt 6 reads that DPI through its xcb plugin; QT_ENABLE_HIGHDPI_SCALING=0 turns the DPI-derived
  // factor off for every screen, where QT_SCREEN_SCALE_FACTORS would only name screens by position
  // and QT_SCALE_FACTOR only multiplies the DPI factor. A user who sets QT_SCALE_FACTOR or
  // QT_SCREEN_SCALE_FACTORS still gets it, since Qt applies those on top of this switch.
  static const std::vector<EnvDefault> defaults = {
      {"LANG", "C"},
      {"XKB_CONFIG_ROOT", "/usr/share/X11/xkb"},
      {"QT_ENABLE_HIGHDPI_SCALING", "0"},
      {"XCURSOR_THEME", "Adwaita"},
      {"XCURSOR_PATH", "/usr/share/icons"},
      {"XCURSOR_SIZE", "24"},
      {"LD_LIBRARY_PATH", "/usr/lib/x86_64-linux-gnu:/usr/lib"},
  };
  return defaults;
}

void apply_display_defaults(Environment& env) {
  for (const EnvDefault& d : display_env_defaults()) {
    const std::string name(d.name);
    std::optional<std::string> current = env.get(name);
    if (!current || !is_valid_utf8(*current)) env.set(name, std::string(d.value));
  }
}

void apply_display_defaults() {
  ProcessEnvironment env;
  apply_display_defaults(env);
}

}  // namespace qv
