#pragma once
// What each of the wizard's styles looks like in each status: a background, an optional border
// and a corner radius, drawn by ThemeStyle (theme_style.h). Widgets name their style through two
// dynamic properties: "qvstyle" on containers and buttons (panel, dot-reached, primary-button,
// ...), "pad" on buttons with a padding class ("10-24": 10 px above and below, 24 at the sides).
#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;
class QPainterPath;
class QWidget;

namespace qv::theme {

struct Look {
  QColor background;
  QColor border;  // unused when border_width is 0
  int border_width = 0;
  int radius = 0;
};

enum class Status { Active, Hovered, Pressed, Disabled };

// The look of a container by its "qvstyle" ("qvfocus" set to "true" strengthens a disk row's
// edge while its row has the keyboard focus); nothing for a widget without a container style.
std::optional<Look> container_look(const QWidget& box);

// The look of a button by its "qvstyle" in `status`, with the accent ring of the keyboard focus
// when `focused` and the button has a padding class; nothing for a button without a style.
std::optional<Look> button_look(const QWidget& button, Status status, bool focused);

// The space between a button's edge and its label: its padding class, less what the focus ring
// takes, so the label stays where it is.
QMargins button_padding(const QWidget& button);

// The Welcome page's lists look like the text fields: background and border by status.
Look list_look(Status status, bool focused);
inline constexpr int kListPaddingX = 10;
inline constexpr int kListPaddingY = 9;

// The outline `look`'s background fills over `rect`.
QPainterPath look_outline(const QRect& rect, const Look& look);

// Draws `look` over `rect`: the background antialiased inside a rounded outline half a border in
// from the edge, then the border's straight sides and rounded corners.
void paint_look(QPainter& painter, const QRect& rect, const Look& look);

// The colour of a text tone ("bright", "soft", "muted", ...); bright for a name it does not know.
QColor tone_colour(QLatin1StringView tone);

// Gives a text (a label's words, or a button's label) the colour of `tone` in every status: the
// wizard's texts keep their colours when disabled.
void set_tone(QWidget* widget, const char* tone);

}  // namespace qv::theme
