#pragma once
// The locales and console keymaps the live system has. The installed system is a copy of the live
// one, so these are the only ones it will have too: a locale that was never generated here leaves
// every program of the new system without its language, and a keymap loadkeys cannot find here
// leaves its console on the kernel's layout.
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct LiveLanguages {
  // As `locale -a` names them: "C", "POSIX", and the generated ones with their normalised codeset
  // ("en_US.utf8"), sorted and without duplicates.
  std::vector<std::string> locales;
  // The names loadkeys takes ("us", "de-latin1", "fr"), sorted and without duplicates.
  std::vector<std::string> keymaps;
};

// Read below root: the names in usr/lib/locale/locale-archive and the compiled locale directories
// beside it (each with an LC_CTYPE file); the keymap files (NAME.map or NAME.kmap, possibly
// compressed) anywhere below usr/share/keymaps, usr/share/kbd/keymaps and usr/lib/kbd/keymaps.
// "C" and "POSIX" are always there (built into the C library), and so is "us", the layout the
// kernel itself starts with. What cannot be read is left out; nothing is run.
LiveLanguages read_live_languages(const std::string& root);

// The locale names of a glibc locale archive (its name table), in table order; empty for a file
// that is not one.
std::vector<std::string> locale_archive_names(std::string_view archive);

// A locale name as the C library looks it up: the codeset between "." and "@" lower-cased, with
// everything but letters and digits dropped ("en_US.UTF-8" and "en_US.utf8" are one locale).
std::string normalise_locale_name(std::string_view name);

}  // namespace qv
