#include "main/wizard_view/theme.h"

#include <QStyle>
#include <QWidget>

#include <cmath>

namespace qv::theme {
namespace {

// "rgba(r, g, b, A)" with the alpha in 0..255, the form every Qt style sheet parser accepts.
QString rgba(const QColor& c, double alpha = 1.0) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(static_cast<int>(std::lround(alpha * 255)));
}

const QColor kWhite{255, 255, 255};
const QColor kBlack{0, 0, 0};

QString focus_rings();

QString containers() {
  auto box = [](const char* style, const QString& background, int radius,
                const QString& border = QStringLiteral("none")) {
    return QStringLiteral(
               "QFrame[qvstyle=\"%1\"] { background: %2; border: %3; border-radius: %4px; }\n")
        .arg(QLatin1String(style), background, border)
        .arg(radius);
  };
  return box("panel", rgba(kPanel), 0) + box("dot-reached", rgba(kAccent), 4) +
         box("dot-ahead", rgba(kMuted), 4) + box("logo-box", rgba(kWhite, 0.08), 12) +
         box("disk-chosen", rgba(kAccent, 0.12), 4,
             QStringLiteral("1px solid %1").arg(rgba(kAccent, 0.6))) +
         // The same 1 px border, transparent, so a row keeps its size when it is chosen.
         box("disk-other", rgba(kWhite, 0.04), 4, QStringLiteral("1px solid transparent")) +
         box("summary-row", rgba(kWhite, 0.04), 4) + box("success-disc", rgba(kSuccess), 32) +
         box("backdrop", rgba(kBlack, 0.6), 0) +
         box("dialog-box", rgba(kPanel), 8, QStringLiteral("1px solid %1").arg(rgba(kWhite, 0.12)));
}

QString buttons() {
  auto button = [](const char* style, const QString& active, const QString& hovered,
                   const QString& pressed, const QString& disabled, const QString& label,
                   const QString& disabled_label, int radius) {
    const QString sel = QStringLiteral("QPushButton[qvstyle=\"%1\"]").arg(QLatin1String(style));
    return QStringLiteral(
               "%1 { background: %2; color: %6; border: none; border-radius: %8px; }\n"
               "%1:hover { background: %3; }\n"
               "%1:pressed { background: %4; }\n"
               "%1:disabled { background: %5; color: %7; }\n")
        .arg(sel, active, hovered, pressed, disabled, label, disabled_label)
        .arg(radius);
  };
  const QString transparent = QStringLiteral("transparent");
  return button("primary-button", rgba(kAccent, 0.25), rgba(kAccent, 0.35), rgba(kAccent, 0.45),
                rgba(kAccent, 0.1), rgba(kAccent), rgba(kMuted), 8) +
         button("secondary-button", rgba(kWhite, 0.08), rgba(kWhite, 0.12), rgba(kWhite, 0.16),
                rgba(kWhite, 0.04), rgba(kBright), rgba(kBright), 8) +
         button("row-button", transparent, rgba(kWhite, 0.12), transparent, transparent,
                rgba(kBright), rgba(kBright), 4) +
         QStringLiteral(
             "QPushButton[qvstyle=\"row-button\"] { padding: 0px; }\n"
             "QPushButton[pad=\"10-24\"] { padding: 10px 24px; }\n"
             "QPushButton[pad=\"8-24\"] { padding: 8px 24px; }\n"
             "QPushButton[pad=\"8-16\"] { padding: 8px 16px; }\n") +
         focus_rings();
}

// The keyboard focus, visible on every control: a 2 px accent ring on buttons (with 2 px less
// padding, so nothing moves), a bright edge on the focused disk row's box (a full accent one on
// the chosen row), and an accent label on the focused radio button.
QString focus_rings() {
  QString css;
  const std::pair<const char*, const char*> pads[] = {
      {"10-24", "8px 22px"}, {"8-24", "6px 22px"}, {"8-16", "6px 14px"}};
  for (const auto& [pad, less] : pads)
    css += QStringLiteral("QPushButton[pad=\"%1\"]:focus { border: 2px solid %2; padding: %3; }\n")
               .arg(QLatin1String(pad), rgba(kAccent), QLatin1String(less));
  // The chosen row keeps its accent edge when it has the focus too, only stronger.
  css += QStringLiteral(
             "QFrame[qvstyle=\"disk-other\"][qvfocus=\"true\"] { border: 1px solid %1; }\n"
             "QFrame[qvstyle=\"disk-chosen\"][qvfocus=\"true\"] { border: 1px solid %2;"
             " background: %3; }\n"
             "QRadioButton:focus { color: %2; }\n")
             .arg(rgba(kBright), rgba(kAccent), rgba(kAccent, 0.2));
  return css;
}

QString tones() {
  const std::pair<const char*, QColor> tones[] = {
      {"bright", kBright},   {"soft", kSoft},   {"muted", kMuted}, {"accent", kAccent},
      {"warning", kWarning}, {"alarm", kAlarm}, {"ink", kInk},     {"success", kSuccess}};
  QString css;
  // Labels inside buttons carry their own colour whatever the button's status.
  for (const auto& [name, colour] : tones)
    css += QStringLiteral(
               "QLabel[tone=\"%1\"], QLabel[tone=\"%1\"]:disabled, "
               "QPushButton[tone=\"%1\"], QPushButton[tone=\"%1\"]:disabled "
               "{ color: %2; }\n")
               .arg(QLatin1String(name), rgba(colour));
  return css;
}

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

// The Welcome page's lists look like the text fields, and their open list like the dialog box.
QString lists() {
  return QStringLiteral(
             "QComboBox { background: %1; border: 1px solid %2; border-radius: 8px;"
             " padding: 9px 10px; color: %3; font-size: 15px; }\n"
             "QComboBox:hover { background: %5; border: 1px solid %4; }\n"
             "QComboBox:focus { background: %2; border: 2px solid %6; padding: 8px 9px; }\n"
             "QComboBox QAbstractItemView { background: %7; color: %3; border: 1px solid %2;"
             " selection-background-color: %8; selection-color: %3; outline: none; }\n")
      .arg(rgba(kWhite, 0.08), rgba(kWhite, 0.12), rgba(kBright), rgba(kAccent, 0.6),
           rgba(kWhite, 0.1), rgba(kAccent), rgba(kPanel), rgba(kAccent, 0.35));
}

QString radios() {
  // The chosen button shows an accent dot inside its circle.
  const QString dot = QStringLiteral(
                          "qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, "
                          "stop:0 %1, stop:0.42 %1, stop:0.46 transparent, stop:1 transparent)")
                          .arg(rgba(kAccent));
  return QStringLiteral(
             "QRadioButton { background: transparent; spacing: 10px; color: %1; }\n"
             "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px;"
             " background: transparent; border: 2px solid %2; }\n"
             "QRadioButton::indicator:unchecked:hover { border: 2px solid %3; }\n"
             "QRadioButton::indicator:checked { border: 2px solid %4; background: %5; }\n")
      .arg(rgba(kBright), rgba(kMuted), rgba(kAccent, 0.6), rgba(kAccent), dot);
}

QString progress_bar() {
  return QStringLiteral(
             "QProgressBar { background: %1; border: none; border-radius: 3px; }\n"
             "QProgressBar::chunk { background: %2; border-radius: 3px; }\n")
      .arg(rgba(kWhite, 0.08), rgba(kAccent, 0.85));
}

QString scroll_area() {
  return QStringLiteral(
      "QScrollArea, QScrollArea > QWidget > QWidget#disk_list_body { background: transparent;"
      " border: none; }\n");
}

}  // namespace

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
  p.setColor(QPalette::Disabled, QPalette::Text, kMuted);
  p.setColor(QPalette::Disabled, QPalette::WindowText, kMuted);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, kMuted);
  p.setColor(QPalette::Disabled, QPalette::PlaceholderText, kMuted);
  return p;
}

QString style_sheet() {
  return containers() + buttons() + tones() + fields() + lists() + radios() + progress_bar() +
         scroll_area();
}

QFont default_font() {
  QFont font(QStringLiteral("sans-serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(16);
  font.setWeight(QFont::Normal);
  font.setStretch(QFont::Unstretched);
  font.setStyle(QFont::StyleNormal);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void set_style_property(QWidget* widget, const char* name, const QString& value) {
  if (widget->property(name).toString() == value) return;
  widget->setProperty(name, value);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace qv::theme
