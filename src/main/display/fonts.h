#pragma once
// fontconfig's configuration, read ahead of the toolkit's first font.

namespace qv {

// Reads fontconfig's configuration and font caches (every file under /etc/fonts), as the
// toolkit's first font would; the toolkit then finds them loaded. Safe on any thread; a failure
// is left for the toolkit to meet and report as it always does.
void load_font_configuration();

}  // namespace qv
