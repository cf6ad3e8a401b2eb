#pragma once
// The wizard's dark theme: the colours, the palette the toolkit derives its own widget colours
// from, the default font, and the style sheet that gives text fields, radio buttons, the progress
// bar and the disk list's scroll area their looks per status. Containers, buttons, lists and the
// texts' tones are drawn by ThemeStyle (theme_style.h) from looks.h, without a style sheet.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace qv::theme {

// Text colours.
inline const QColor kBright{228, 228, 228};
inline const QColor kSoft{201, 201, 201};
inline const QColor kMuted{147, 147, 147};
inline const QColor kAccent{148, 235, 235};
inline const QColor kWarning{255, 241, 158};
inline const QColor kAlarm{255, 181, 181};
inline const QColor kInk{30, 30, 30};
inline const QColor kSuccess{172, 247, 210};

// Window palette roles.
inline const QColor kBackground{30, 30, 30};
inline const QColor kPanel{49, 49, 49};
inline const QColor kPlaceholder{174, 174, 174};

// The styles' overlays are white or black at some alpha.
inline const QColor kWhite{255, 255, 255};
inline const QColor kBlack{0, 0, 0};

// `colour` at `alpha` (0..1), rounded to the nearest of 255 steps.
QColor with_alpha(QColor colour, double alpha);

QPalette window_palette();
// Set on each page but the first when it is first shown: the first page has none of these.
QString style_sheet();

// A list's open list of choices, set on it when it is first opened.
QString list_popup_style_sheet();

// The toolkit's default sans-serif at normal weight, 16 px, drawn without antialiasing.
QFont default_font();

// Sets a dynamic style property and has the widget drawn again (and its style sheet's rules
// applied again, under one) when the value changed.
void set_style_property(QWidget* widget, const char* name, const QString& value);

}  // namespace qv::theme
