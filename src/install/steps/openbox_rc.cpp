/*
 * Turns the text of an Openbox rc.xml into the distribution's version by plain string replacement.
 * The key table is rendered into one XML block, and the edit puts that block in front of the
 * closing keyboard tag. Table and block are function-local statics, built on first use and then
 * only read.
 */
#include "install/steps/openbox_rc.h"

#include <string_view>
#include <vector>

#include "sys/text.h"

namespace qv {
namespace {

// Holds views, not copies: the table's string literals live as long as the program, while text
// built at run time would dangle here.
struct Keybind {
  std::string_view key;
  std::vector<std::string_view> actions;
};

// Left and right halves, maximise and a centred half-size window on the arrow keys.
const std::vector<Keybind>& keybinds() {
  // Actions are stored as finished XML, one element per string. Their order counts: W-Right first
  // leaves the maximised state, then takes x 50% and width 50%, the right half.
  static const std::vector<Keybind> table = {
      {"W-Return", {R"(<action name="Execute"><command>xterm</command></action>)"}},
      {"W-space", {R"(<action name="ShowMenu"><menu>root-menu</menu></action>)"}},
      {"W-c", {R"(<action name="Close"/>)"}},
      {"W-f", {R"(<action name="ToggleMaximize"/>)"}},
      {"W-z", {R"(<action name="Iconify"/>)"}},
      {"W-t", {R"(<action name="ToggleDecorations"/>)"}},
      {"W-1", {R"(<action name="GoToDesktop"><to>1</to></action>)"}},
      {"W-2", {R"(<action name="GoToDesktop"><to>2</to></action>)"}},
      {"W-3", {R"(<action name="GoToDesktop"><to>3</to></action>)"}},
      {"W-4", {R"(<action name="GoToDesktop"><to>4</to></action>)"}},
      {"W-S-1", {R"(<action name="SendToDesktop"><to>1</to><follow>no</follow></action>)"}},
      {"W-S-2", {R"(<action name="SendToDesktop"><to>2</to><follow>no</follow></action>)"}},
      {"W-S-3", {R"(<action name="SendToDesktop"><to>3</to><follow>no</follow></action>)"}},
      {"W-S-4", {R"(<action name="SendToDesktop"><to>4</to><follow>no</follow></action>)"}},
      {"W-Right",
       {R"(<action name="UnmaximizeFull"/>)",
        R"(<action name="MoveResizeTo"><x>50%</x><y>0</y><width>50%</width><height>100%</height></action>)"}},
      {"W-Left",
       {R"(<action name="UnmaximizeFull"/>)",
        R"(<action name="MoveResizeTo"><x>0</x><y>0</y><width>50%</width><height>100%</height></action>)"}},
      {"W-Up", {R"(<action name="ToggleMaximize"/>)"}},
      {"W-Down",
       {R"(<action name="UnmaximizeFull"/>)",
        R"(<action name="MoveResizeTo"><x>center</x><y>center</y><width>50%</width><height>50%</height></action>)"}},
      {"W-S-BackSpace", {R"(<action name="Reconfigure"/>)"}},
  };
  return table;
}

std::string build_keybindings() {
  std::string block = "\n  <!-- Quenvora keybindings -->\n";
  // Nothing is escaped here, so a key or action with a bare ampersand would break the whole
  // rc.xml. W-c with one action gives three lines, W-Left with two gives four.
  for (const Keybind& bind : keybinds()) {
    block += "  <keybind key=\"";
    block += bind.key;
    block += "\">\n";
    for (std::string_view action : bind.actions) {
      block += "    ";
      block += action;
      block += "\n";
    }
    block += "  </keybind>\n";
  }
  return block;
}

}  // namespace

const std::string& quenvora_keybindings() {
  static const std::string block = build_keybindings();
  return block;
}

std::string edit_openbox_rc(std::string text) {
  text = replace_all(text, "<name>Clearlooks</name>", "<name>qvrTheme</name>");
  text = replace_all(text, "<titleLayout>NLIMC</titleLayout>", "<titleLayout>CLM</titleLayout>");
  text = replace_all(text, "<name>sans</name>", "<name>Noto Sans</name>");
  // The replacement consumes the closing tag, so it is added again after the block; without it the
  // keyboard element would stay open.
  return replace_all(text, "</keyboard>", quenvora_keybindings() + "</keyboard>");
}

}  // namespace qv
