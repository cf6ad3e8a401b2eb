/*
 * Turns the theme's constant colours into what Qt takes in: a palette, a font and style sheet
 * text. The sheet fragments that carry colours format them through rgba(), which leaves the
 * conversion from a 0..1 alpha to with_alpha(), and style_sheet() joins the four fragments into
 * one text. set_style_property() is the part that acts on a live widget: it stores a property that
 * a look depends on and has the widget drawn again. No state is kept here between calls.
 */
#include "main/wizard_view/theme.h"

#include <QStyle>
#include <QWidget>

#include <cmath>

namespace qv::theme {
namespace {

// "rgba(r, g, b, A)" with the alpha in 0..255, the form every Qt style sheet parser accepts.
QString rgba(const QColor& colour, double alpha = 1.0) {
  // White at 0.08 comes out as "rgba(255, 255, 255, 20)", since 0.08 * 255 = 20.4.
  const QColor c = with_alpha(colour, alpha);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

// Rules of equal weight are settled by their order, the later one winning, so focus beats hover
// and disabled beats both. Border plus padding is 11 px in each state: 1 + 10, or 2 + 9 with the
// focus.
QString fields() {
  // The focused border is 2 px; one pixel less padding keeps the text where it was.
  return QStringLiteral(
             "QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 10px;"
             " color: %3; selection-background-color: %4; selection-color: %3; }\n"
             "QLineEdit:hover { background: %5; border: 1px solid %4; }\n"
             "QLineEdit:focus { background: %2; border: 2px solid %6; padding: 9px; }\n"
             "QLineEdit:disabled { background: %7; border: 1px solid %2; color: %8; }\n")
      .arg(rgba(kWhite, 0.08), rgba(kWhite, 0.12), rgba(kBright), rgba(kAccent, 0.6),
           rgba(kWhite, 0.1), rgba(kAccent), rgba(kWhite, 0.04), rgba(kMuted));
}

// The accent is solid up to 42% of the gradient's radius and gone at 46%; the narrow gap between
// the two stops gives the dot a soft edge.
QString radios() {
  // The chosen button shows an accent dot inside its circle.
  const QString dot = QStringLiteral(
                          "qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, "
                          "stop:0 %1, stop:0.42 %1, stop:0.46 transparent, stop:1 transparent)")
                          .arg(rgba(kAccent));
  // The indicator is 14 px plus a 2 px border on both sides, 18 px across, so a radius of 9 px
  // makes it a circle. A change to one of these needs the others changed too.
  return QStringLiteral(
             "QRadioButton { background: transparent; spacing: 10px; color: %1; }\n"
             "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px;"
             " background: transparent; border: 2px solid %2; }\n"
             "QRadioButton::indicator:unchecked:hover { border: 2px solid %3; }\n"
             "QRadioButton::indicator:checked { border: 2px solid %4; background: %5; }\n"
             // The keyboard focus shows in the label's colour.
             "QRadioButton:focus { color: %4; }\n")
      .arg(rgba(kBright), rgba(kMuted), rgba(kAccent, 0.6), rgba(kAccent), dot);
}

QString progress_bar() {
  return QStringLiteral(
             "QProgressBar { background: %1; border: none; border-radius: 3px; }\n"
             "QProgressBar::chunk { background: %2; border-radius: 3px; }\n")
      .arg(rgba(kWhite, 0.08), rgba(kAccent, 0.85));
}

// The list's body is matched by its object name, so these rules reach it only while that widget is
// called disk_list_body.
QString scroll_area() {
  return QStringLiteral(
      "QScrollArea, QScrollArea > QWidget > QWidget#disk_list_body { background: transparent;"
      " border: none; }\n");
}

}  // namespace

// Works on its own copy of the colour, and replaces an alpha the colour already had instead of
// multiplying it. Rounding matters: 0.12 * 255 = 30.6 gives 31, where a plain cast would give 30.
QColor with_alpha(QColor colour, double alpha) {
  colour.setAlpha(static_cast<int>(std::lround(alpha * 255)));
  return colour;
}

QPalette window_palette() {
  QPalette p;
  p.setColor(QPalette::Window, kBackground);
  p.setColor(QPalette::WindowText, kBright);
  p.setColor(QPalette::Base, kPanel);
  p.setColor(QPalette::AlternateBase, kBackground);
  p.setColor(QPalette::Text, kBright);
  p.setColor(QPalette::Button, kPanel);
  p.setColor(QPalette::ButtonText, kBright);
  p.setColor(QPalette::Highlight, kAccent);
  p.setColor(QPalette::HighlightedText, kBackground);
  p.setColor(QPalette::Link, kAccent);
  p.setColor(QPalette::PlaceholderText, kPlaceholder);
  p.setColor(QPalette::ToolTipBase, kPanel);
  p.setColor(QPalette::ToolTipText, kBright);
  // setColor() without a group fills every group, so the disabled tones must follow the general
  // ones or they would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::Text, kMuted);
  p.setColor(QPalette::Disabled, QPalette::WindowText, kMuted);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, kMuted);
  p.setColor(QPalette::Disabled, QPalette::PlaceholderText, kMuted);
  return p;
}

QString style_sheet() { return fields() + radios() + progress_bar() + scroll_area(); }

// A selected row keeps the bright text because its background is the accent at alpha 89 (0.35 *
// 255 = 89.25), unlike the palette's solid Highlight, which is paired with dark text.
QString list_popup_style_sheet() {
  return QStringLiteral(
             "QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
             " selection-background-color: %4; selection-color: %2; outline: none; }\n")
      .arg(rgba(kPanel), rgba(kBright), rgba(kWhite, 0.12), rgba(kAccent, 0.35));
}

QFont default_font() {
  QFont font(QStringLiteral("sans-serif"));
  // The hint steers font matching when no family of that name is found.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(16);
  font.setWeight(QFont::Normal);
  font.setStretch(QFont::Unstretched);
  font.setStyle(QFont::StyleNormal);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void set_style_property(QWidget* widget, const char* name, const QString& value) {
  // An unset property reads as an empty string, so giving it an empty value also ends here.
  if (widget->property(name).toString() == value) return;
  widget->setProperty(name, value);
  // A style sheet reads the properties when it polishes a widget; the wizard's style at each draw.
  if (widget->style()->inherits("QStyleSheetStyle")) {
    // The new value must already be stored at this point, because polish() matches the sheet's
    // rules against it.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
  }
  widget->update();
}

}  // namespace qv::theme
