#include "main/wizard_view/looks.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "main/wizard_view/theme.h"

namespace qv::theme {
namespace {

QString style_of(const QWidget& widget) { return widget.property("qvstyle").toString(); }

struct ButtonStyle {
  const char* name;
  QColor active, hovered, pressed, disabled;
  int radius;
};

const ButtonStyle* button_style(const QString& name) {
  static const ButtonStyle styles[] = {
      {"primary-button", with_alpha(kAccent, 0.25), with_alpha(kAccent, 0.35),
       with_alpha(kAccent, 0.45), with_alpha(kAccent, 0.1), 8},
      {"secondary-button", with_alpha(kWhite, 0.08), with_alpha(kWhite, 0.12),
       with_alpha(kWhite, 0.16), with_alpha(kWhite, 0.04), 8},
      {"row-button", Qt::transparent, with_alpha(kWhite, 0.12), Qt::transparent, Qt::transparent,
       4},
  };
  for (const ButtonStyle& style : styles)
    if (name == QLatin1String(style.name)) return &style;
  return nullptr;
}

// The padding classes: above and below, then at the sides.
std::optional<QSize> padding_class(const QWidget& button) {
  const QString pad = button.property("pad").toString();
  if (pad == QLatin1String("10-24")) return QSize(24, 10);
  if (pad == QLatin1String("8-24")) return QSize(24, 8);
  if (pad == QLatin1String("8-16")) return QSize(16, 8);
  return std::nullopt;
}

constexpr int kFocusRing = 2;

// The outline the background fills: the box's edge, or half a border in from it, with the
// corners rounded so that the border's arcs cover the background's edge.
QPainterPath background_outline(const QRectF& box, double radius, double border) {
  const double half = border / 2;
  const double arc = 2 * radius - border;  // the corners' arcs, as boxes of this side
  const double left = box.x() + half, top = box.y() + half;
  const double right = box.x() + box.width() - half, bottom = box.y() + box.height() - half;
  QPainterPath path;
  path.moveTo(box.x() + radius, top);
  path.lineTo(box.x() + box.width() - radius, top);
  path.arcTo(right - arc, top, arc, arc, 90, -90);
  path.lineTo(right, box.y() + box.height() - radius);
  path.arcTo(right - arc, bottom - arc, arc, arc, 0, -90);
  path.lineTo(box.x() + radius, bottom);
  path.arcTo(left, bottom - arc, arc, arc, 270, -90);
  path.lineTo(left, box.y() + radius);
  path.arcTo(left, top, arc, arc, 180, -90);
  path.closeSubpath();
  return path;
}

// One eighth of a rounded corner, stroked along the middle of the border.
void corner_arc(QPainter& painter, const QRectF& circle, int start, int span) {
  painter.drawArc(circle, start * 16, span * 16);
}

// The border: each side straight between its corners, then the two halves of the corners that
// meet it, bottom, right, left and top in turn, so that the corners' halves overlap where they
// meet as the sides do.
void paint_border(QPainter& painter, const QRectF& box, const Look& look) {
  const double w = look.border_width, r = look.radius, half = w / 2, arc = 2 * r - w;
  const double left = box.x(), top = box.y();
  const double right = box.x() + box.width(), bottom = box.y() + box.height();
  const QRectF top_left(left + half, top + half, arc, arc);
  const QRectF top_right(right - 2 * r + half, top + half, arc, arc);
  const QRectF bottom_left(left + half, bottom - 2 * r + half, arc, arc);
  const QRectF bottom_right(right - 2 * r + half, bottom - 2 * r + half, arc, arc);
  const QPen ring(look.border, w, Qt::SolidLine, Qt::SquareCap);
  auto side = [&](const QRectF& rect) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.border);
    painter.drawRect(rect);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
  };
  side(QRectF(left + r, bottom - w, box.width() - 2 * r, w));
  if (r > 0) {
    corner_arc(painter, bottom_left, -90, -45);
    corner_arc(painter, bottom_right, -90, 45);
  }
  side(QRectF(right - w, top + r, w, box.height() - 2 * r));
  if (r > 0) {
    corner_arc(painter, top_right, 45, -45);
    corner_arc(painter, bottom_right, 315, 45);
  }
  side(QRectF(left, top + r, w, box.height() - 2 * r));
  if (r > 0) {
    corner_arc(painter, top_left, 135, 45);
    corner_arc(painter, bottom_left, 180, 45);
  }
  side(QRectF(left + r, top, box.width() - 2 * r, w));
  if (r > 0) {
    corner_arc(painter, top_left, 135, -45);
    corner_arc(painter, top_right, 45, 45);
  }
}

// Fills `path` (inside `rect`) a few rows at a time. The toolkit hands an antialiased fill of
// more than about a hundred spans to helper threads, which it starts for the purpose and keeps;
// bands of rows stay under that, and each pixel's coverage is the whole outline's either way.
void fill_in_bands(QPainter& painter, const QRect& rect, const QPainterPath& path,
                   const QColor& colour) {
  constexpr int kBandRows = 16;
  for (int top = rect.top(); top <= rect.bottom(); top += kBandRows) {
    painter.save();
    painter.setClipRect(QRect(rect.left(), top, rect.width(), kBandRows), Qt::IntersectClip);
    painter.fillPath(path, colour);
    painter.restore();
  }
}

}  // namespace

std::optional<Look> container_look(const QWidget& box) {
  const QString style = style_of(box);
  const bool focused = box.property("qvfocus").toString() == QLatin1String("true");
  if (style == QLatin1String("panel")) return Look{kPanel, {}, 0, 0};
  if (style == QLatin1String("dot-reached")) return Look{kAccent, {}, 0, 4};
  if (style == QLatin1String("dot-ahead")) return Look{kMuted, {}, 0, 4};
  if (style == QLatin1String("logo-box")) return Look{with_alpha(kWhite, 0.08), {}, 0, 12};
  if (style == QLatin1String("disk-chosen"))
    return focused ? Look{with_alpha(kAccent, 0.2), kAccent, 1, 4}
                   : Look{with_alpha(kAccent, 0.12), with_alpha(kAccent, 0.6), 1, 4};
  // The same 1 px border, transparent, so a row keeps its size when it is chosen.
  if (style == QLatin1String("disk-other"))
    return Look{with_alpha(kWhite, 0.04), focused ? kBright : QColor(Qt::transparent), 1, 4};
  if (style == QLatin1String("summary-row")) return Look{with_alpha(kWhite, 0.04), {}, 0, 4};
  if (style == QLatin1String("success-disc")) return Look{kSuccess, {}, 0, 32};
  if (style == QLatin1String("backdrop")) return Look{with_alpha(kBlack, 0.6), {}, 0, 0};
  if (style == QLatin1String("dialog-box")) return Look{kPanel, with_alpha(kWhite, 0.12), 1, 8};
  return std::nullopt;
}

std::optional<Look> button_look(const QWidget& button, Status status, bool focused) {
  const ButtonStyle* style = button_style(style_of(button));
  if (style == nullptr) return std::nullopt;
  Look look;
  look.radius = style->radius;
  switch (status) {
    case Status::Active:
      look.background = style->active;
      break;
    case Status::Hovered:
      look.background = style->hovered;
      break;
    case Status::Pressed:
      look.background = style->pressed;
      break;
    case Status::Disabled:
      look.background = style->disabled;
      break;
  }
  if (focused && status != Status::Disabled && padding_class(button)) {
    look.border = kAccent;
    look.border_width = kFocusRing;
  }
  return look;
}

QMargins button_padding(const QWidget& button) {
  const std::optional<QSize> pad = padding_class(button);
  if (!pad) return {};
  return {pad->width(), pad->height(), pad->width(), pad->height()};
}

Look list_look(Status status, bool focused) {
  if (focused) return Look{with_alpha(kWhite, 0.12), kAccent, 2, 8};
  if (status == Status::Hovered)
    return Look{with_alpha(kWhite, 0.1), with_alpha(kAccent, 0.6), 1, 8};
  return Look{with_alpha(kWhite, 0.08), with_alpha(kWhite, 0.12), 1, 8};
}

QPainterPath look_outline(const QRect& rect, const Look& look) {
  if (look.radius > 0) return background_outline(QRectF(rect), look.radius, look.border_width);
  QPainterPath path;
  path.addRect(QRectF(rect));
  return path;
}

void paint_look(QPainter& painter, const QRect& rect, const Look& look) {
  painter.save();
  const QRectF box(rect);
  if (look.radius == 0) {
    // Whole pixels: the same without antialiasing, which would fill a wide bar on helper threads.
    painter.fillRect(rect, look.background);
  } else {
    painter.setRenderHint(QPainter::Antialiasing);
    fill_in_bands(painter, rect, background_outline(box, look.radius, look.border_width),
                  look.background);
  }
  painter.setRenderHint(QPainter::Antialiasing);
  if (look.border_width > 0 && look.border.alpha() > 0) paint_border(painter, box, look);
  painter.restore();
}

QColor tone_colour(QLatin1StringView tone) {
  const std::pair<const char*, QColor> tones[] = {
      {"bright", kBright},   {"soft", kSoft},   {"muted", kMuted}, {"accent", kAccent},
      {"warning", kWarning}, {"alarm", kAlarm}, {"ink", kInk},     {"success", kSuccess}};
  for (const auto& [name, colour] : tones)
    if (tone == QLatin1String(name)) return colour;
  return kBright;
}

void set_tone(QWidget* widget, const char* tone) {
  widget->setProperty("tone", QLatin1String(tone));
  QPalette palette = widget->palette();
  const QColor colour = tone_colour(QLatin1String(tone));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, role, colour);
  widget->setPalette(palette);
}

}  // namespace qv::theme
