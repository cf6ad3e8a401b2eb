#pragma once
// The wizard's dark theme: the palette the toolkit derives its own widget colours from, and the
// style sheet that gives containers, buttons, text fields, radio buttons and the progress bar
// their looks per status. Widgets pick a look through two dynamic properties:
//   "qvstyle" on containers and buttons (panel, dot-reached, primary-button, ...),
//   "tone" on texts (bright, soft, muted, accent, warning, alarm, ink, success).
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

QPalette window_palette();
QString style_sheet();

// The toolkit's default sans-serif at normal weight, 16 px, drawn without antialiasing.
QFont default_font();

// Sets a dynamic style property and has the style sheet applied again when the value changed.
void set_style_property(QWidget* widget, const char* name, const QString& value);

}  // namespace qv::theme
