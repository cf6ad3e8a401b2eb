/*
 * Builds the keyboard and locale lists in WizardState and sets the starting choice in its answers.
 * Filling comes first and resets both choices to the defaults; adopting then searches only those
 * lists, so run earlier it would find nothing or be overwritten. Neither step switches the live X
 * layout.
 */
#include "main/wizard/languages.h"

#include <algorithm>

#include "install/install_defaults.h"
#include "install/keyboards.h"
#include "install/live_languages.h"
#include "main/wizard/state.h"

namespace qv {

std::vector<std::string> utf8_locale_names(const std::vector<std::string>& locales) {
  std::vector<std::string> out;
  for (const std::string& name : locales) {
    const std::string normal = normalise_locale_name(name);
    const std::size_t dot = normal.find('.');
    if (dot == std::string::npos || dot == 0 || normal.substr(0, dot) == "C") continue;
    const std::size_t at = normal.find('@', dot);
    // For "sr_RS.utf8@latin" dot is 5 and at is 10, so the four characters "utf8" are compared;
    // without a modifier, npos takes the rest.
    if (normal.substr(dot + 1, at == std::string::npos ? at : at - dot - 1) != "utf8") continue;
    std::string shown = normal.substr(0, dot) + ".UTF-8";
    if (at != std::string::npos) shown += normal.substr(at);
    out.push_back(std::move(shown));
  }
  std::sort(out.begin(), out.end());
  // unique drops only adjacent equals, hence the sort first; spellings that normalise alike end up
  // as one entry.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void fill_language_lists(WizardState& state, const std::string& root) {
  state.keyboards = read_live_keyboards(root);
  const KeyboardLayout us = keyboard_for_keymap(kInstallDefaults.keymap);
  if (std::none_of(state.keyboards.begin(), state.keyboards.end(),
                   [&](const LiveKeyboard& k) { return k.layout == us; }))
    state.keyboards.insert(state.keyboards.begin(), LiveKeyboard{us, "English (US)"});
  state.answers.set_keyboard(us);

  state.locales = utf8_locale_names(read_live_languages(root).locales);
  const std::string fallback(kInstallDefaults.locale);
  if (std::find(state.locales.begin(), state.locales.end(), fallback) == state.locales.end())
    state.locales.insert(state.locales.begin(), fallback);
  state.answers.locale = fallback;
}

void adopt_live_language(WizardState& state, std::string_view x_keyboard, std::string_view lang) {
  for (const LiveKeyboard& k : state.keyboards)
    if (x_keyboard_name(k.layout) == x_keyboard) state.answers.set_keyboard(k.layout);
  // An empty LANG keeps the locale, but the keyboard above is already adopted.
  if (lang.empty()) return;
  // Both sides are normalised, so the listed ".UTF-8" spelling need not match LANG's letter for
  // letter.
  const std::string wanted = normalise_locale_name(lang);
  for (const std::string& name : state.locales)
    if (normalise_locale_name(name) == wanted) state.answers.locale = name;
}

}  // namespace qv
