/*
 * Loads fontconfig early through FcInit, whose result is dropped.
 */
#include "main/display/fonts.h"

#include <fontconfig/fontconfig.h>

namespace qv {

void load_font_configuration() { FcInit(); }

}  // namespace qv
