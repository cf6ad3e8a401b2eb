#pragma once
// The Welcome page's keyboard and language lists: what the live system can type with and the
// UTF-8 locales it has generated, and which of them the wizard starts with.
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct WizardState;

// The UTF-8 locales among `locales` (as read_live_languages lists them: "de_DE.utf8"), written as
// people write them ("de_DE.UTF-8"), sorted. "C.utf8" is no language and is left out.
std::vector<std::string> utf8_locale_names(const std::vector<std::string>& locales);

// Fills the state's lists from the live system below root; the choice stays the US layout and
// en_US.UTF-8 (added to a list that lacks them, so that something is always chosen).
void fill_language_lists(WizardState& state, const std::string& root);

// Starts with what the live system runs with: its X layout as setxkbmap names it ("de",
// "de(nodeadkeys)") and its LANG, when the lists hold them; otherwise the choice is unchanged.
void adopt_live_language(WizardState& state, std::string_view x_keyboard, std::string_view lang);

}  // namespace qv
