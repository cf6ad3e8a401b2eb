#pragma once
// The wizard's style: the toolkit's Fusion, with the containers, buttons and lists of the theme
// drawn in their looks (looks.h). It draws what the first page and the window's frame show, so
// the window opens without a style sheet; the pages with text fields, radio buttons or a progress
// bar get theme::style_sheet() when they are first shown.
#include <QProxyStyle>

namespace qv::theme {

class ThemeStyle final : public QProxyStyle {
 public:
  ThemeStyle();

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget) const override;
  using QProxyStyle::polish;
  void polish(QWidget* widget) override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override;
};

}  // namespace qv::theme
