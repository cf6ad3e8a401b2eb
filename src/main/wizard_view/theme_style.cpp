/*
 * Draws and measures containers, push buttons and non-editable lists from their Look, and hands
 * everything else to Fusion through QProxyStyle. For a widget with a look, the draw methods turn
 * the option's state into a Status and a focus flag, fetch the Look and paint it, then put text or
 * arrow on top. Measuring and drawing must agree: sizeFromContents() adds the same paddings that
 * drawControl() later takes away, and subElementRect() keeps a container's contents off the border
 * painted for it. The style object itself holds no state of its own.
 */
#include "main/wizard_view/theme_style.h"

#include <QComboBox>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include "main/wizard_view/looks.h"

namespace qv::theme {
namespace {

// The order sets the priority: a disabled widget under the mouse is still Disabled, and a pressed
// one, which is normally hovered as well, is Pressed.
Status status_of(const QStyleOption& option) {
  if (!(option.state & QStyle::State_Enabled)) return Status::Disabled;
  if (option.state & QStyle::State_Sunken) return Status::Pressed;
  if (option.state & QStyle::State_MouseOver) return Status::Hovered;
  return Status::Active;
}

bool focused(const QStyleOption& option) { return option.state & QStyle::State_HasFocus; }

QRect inside(const QRect& rect, const QMargins& margins) { return rect.marginsRemoved(margins); }

QMargins all(int width) { return {width, width, width, width}; }

// A list's text sits inside its border and padding, left of the arrow's strip.
constexpr int kListArrowWidth = 16;

// The arrow's strip: at the right inside the border, as high as the space inside it.
QRect list_arrow_rect(const QRect& rect, int border) {
  // QRect::right() is the last pixel inside, hence the + 1. For a 200 x 40 rect at the origin with
  // a border of 1, the room spans x 1..198 and the strip x 183..198.
  const QRect room = inside(rect, all(border));
  return {room.right() - kListArrowWidth + 1, room.top(), kListArrowWidth, room.height()};
}

// Only the look's border width is used here, so the status passed in is a fixed one. The right
// padding is dropped in the end: the text may run up to the pixel before the arrow's strip,
// wherever the margins had put its right edge.
QRect list_text_rect(const QRect& rect, bool has_focus) {
  const Look look = list_look(Status::Active, has_focus);
  const int less = has_focus ? 1 : 0;  // the wider focus border takes a pixel of padding
  QRect text =
      inside(rect, all(look.border_width) + QMargins(kListPaddingX - less, kListPaddingY - less,
                                                     kListPaddingX - less, kListPaddingY - less));
  text.setRight(list_arrow_rect(rect, look.border_width).left() - 1);
  return text;
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style created here.
ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  if (widget != nullptr && element == CE_ShapedFrame) {
    if (const std::optional<Look> look = container_look(*widget)) {
      paint_look(*painter, option->rect, *look);
      return;
    }
  }
  // A button for which button_look() yields nothing falls through to Fusion at the end, as does an
  // option of another type, for which the cast gives null.
  if (widget != nullptr && element == CE_PushButton) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const std::optional<Look> look =
        button ? button_look(*widget, status_of(*option), focused(*option)) : std::nullopt;
    if (look) {
      paint_look(*painter, option->rect, *look);
      // The focus ring takes what it adds from the padding: the label stays put.
      const QRect label = inside(option->rect, button_padding(*widget));
      // TextShowMnemonic makes an ampersand mark the shortcut letter. Adding TextHideMnemonic
      // still removes the ampersand from the text but leaves out the underline, for when the style
      // hint says not to show it.
      int flags = Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextShowMnemonic;
      if (!styleHint(SH_UnderlineShortcut, option, widget)) flags |= Qt::TextHideMnemonic;
      drawItemText(painter, label, flags, option->palette, option->state & State_Enabled,
                   button->text, QPalette::ButtonText);
      // Fusion's mark around the label, shown while the keyboard moves the focus.
      if (option->state & State_HasFocus) {
        // Copies only the common part of the button's option. The state must come along, as Fusion
        // looks in it for the keyboard focus flag before it draws the mark.
        QStyleOptionFocusRect mark;
        mark.QStyleOption::operator=(*option);
        mark.rect = label;
        proxy()->drawPrimitive(PE_FrameFocusRect, &mark, painter, widget);
      }
      return;
    }
  }
  if (element == CE_ComboBoxLabel && qobject_cast<const QComboBox*>(widget)) {
    const auto* list = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (list != nullptr && !list->editable) {
      // QComboBox has its label drawn separately, after the frame and arrow, so the text area is
      // worked out again from the same full rect that drawComplexControl() uses.
      const QRect text = list_text_rect(option->rect, focused(*option));
      painter->save();
      // drawItemText() does not shorten a long entry, so the clip keeps it off the arrow; save()
      // and restore() keep the clip from affecting later drawing. Without a mnemonic flag, an
      // ampersand in an entry is shown as it is.
      painter->setClipRect(text);
      drawItemText(painter, text, Qt::AlignLeft | Qt::AlignVCenter, option->palette,
                   option->state & State_Enabled, list->currentText, QPalette::Text);
      painter->restore();
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
  const auto* list = qstyleoption_cast<const QStyleOptionComboBox*>(option);
  // Editable lists are left to Fusion here and in the label branch of drawControl(); the two
  // conditions have to match, or frame and text would come from different layouts.
  if (control == CC_ComboBox && list != nullptr && !list->editable &&
      qobject_cast<const QComboBox*>(widget)) {
    const Look look = list_look(status_of(*option), focused(*option));
    paint_look(*painter, option->rect, look);
    // The arrow on a strip of the list's background laid over once more, inside its corners.
    const QRect strip = list_arrow_rect(option->rect, look.border_width);
    QPainterPath shape;
    shape.addRect(QRectF(strip));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Intersecting with the look's outline cuts the strip at the rounded corners, where a plain
    // rectangle would stick out.
    painter->fillPath(shape.intersected(look_outline(option->rect, look)), look.background);
    painter->restore();
    // The arrow is drawn in the ButtonText colour, so that role is given the list's Text colour,
    // in a copy that leaves the caller's option as it was.
    QStyleOption arrow(*option);
    arrow.rect = strip;
    arrow.palette.setColor(QPalette::ButtonText, option->palette.color(QPalette::Text));
    baseStyle()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
    return;
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// A container's border is part of its frame: what it holds is laid out inside it.
QRect ThemeStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
  // Only the border is taken off here, by the same look that drawControl() paints for the frame.
  if (widget != nullptr && (element == SE_ShapedFrameContents || element == SE_FrameContents)) {
    if (const std::optional<Look> look = container_look(*widget))
      return inside(option->rect, all(look->border_width));
  }
  return QProxyStyle::subElementRect(element, option, widget);
}

// Setting the frame style to the value it already has is not idle: it makes QFrame ask
// subElementRect() for its contents again and so take up the look's border width.
void ThemeStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // A frame measures its border when its frame style is set: again, now that its look is known.
  if (auto* frame = qobject_cast<QFrame*>(widget); frame != nullptr && container_look(*frame))
    frame->setFrameStyle(frame->frameStyle());
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                   const QSize& contents, const QWidget* widget) const {
  // The look is asked for only to learn whether the button has one, so status and focus do not
  // matter. The padding must be the one drawControl() removes, or the label would not fit its
  // rect.
  if (widget != nullptr && type == CT_PushButton && button_look(*widget, Status::Active, false))
    return contents.grownBy(button_padding(*widget));
  if (type == CT_ComboBox && qobject_cast<const QComboBox*>(widget)) {
    // Measured without the focus, so a list keeps its size when the focus comes: the wider border
    // is made up for in list_text_rect(). The arrow's strip is added on the right only.
    const int border = list_look(Status::Active, false).border_width;
    return contents.grownBy(all(border) + QMargins(kListPaddingX, kListPaddingY,
                                                   kListPaddingX + kListArrowWidth, kListPaddingY));
  }
  return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

}  // namespace qv::theme
