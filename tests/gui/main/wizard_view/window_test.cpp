// The window's own settings and the toolkit's: size, position, decorations, font and theme.
#include <QLabel>
#include <QStyle>

#include <cmath>

#include "gui_fixture.h"

namespace qv::testing {
namespace {

TEST(WindowPixelSize, WholePixelsOrTheDefault) {
  struct Case {
    ScreenSize in;
    QSize out;
  };
  // Usable sizes are rounded to whole pixels, 1280.6 x 719.5 becoming 1281 x 720. One bad side
  // discards both: 1920 x INFINITY gives 1024 x 768, not 1920 x 768. Zero and negative sides count
  // as bad too.
  const Case cases[] = {
      {{1920, 1080}, {1920, 1080}}, {{1366, 768}, {1366, 768}},      {{1280.6, 719.5}, {1281, 720}},
      {{NAN, 768}, {1024, 768}},    {{1920, INFINITY}, {1024, 768}}, {{0, 768}, {1024, 768}},
      {{-5, -5}, {1024, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in.width << " x " << c.in.height);
    EXPECT_EQ(window_pixel_size(c.in), c.out);
  }
}

// A scale factor makes each logical pixel several device pixels: the window's logical size is the
// screen's divided by it, rounded down so it never reaches past the screen.
TEST(WindowLogicalSize, IsTheScreensSizeDividedByTheScale) {
  const struct {
    ScreenSize screen;
    double ratio;
    QSize out;
  } cases[] = {
      {{3840, 2160}, 2.0, {1920, 1080}},
      {{2560, 1600}, 1.5, {1706, 1066}},
      {{1366, 768}, 1.25, {1092, 614}},
      {{1920, 1080}, 1.0, {1920, 1080}},
      // No usable ratio: the screen's own size, as without a scale factor.
      {{1920, 1080}, 0.0, {1920, 1080}},
      {{1920, 1080}, std::nan(""), {1920, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screen.width << " / " << c.ratio);
    EXPECT_EQ(window_logical_size(c.screen, c.ratio), c.out);
  }
}

class WizardWindowSettings : public WizardGui {};

TEST_F(WizardWindowSettings, BorderlessFixedAtTheCornerWithTheScreensSize) {
  open();
  // open() has already applied a size, so this second call must replace the earlier fixed limits
  // as well.
  apply_window_settings(*window, WindowSettings{"Quenvora Installer", {1366, 768}});
  // Shown again because Qt hides a window when its flags are changed.
  window->show();
  EXPECT_EQ(window->windowTitle(), "Quenvora Installer");
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->pos(), QPoint(0, 0));
  EXPECT_EQ(window->size(), QSize(1366, 768));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(window->minimumSize(), QSize(1366, 768));
  EXPECT_EQ(window->maximumSize(), QSize(1366, 768));
}

TEST_F(WizardWindowSettings, ToolkitFontAndThemeColours) {
  open();
  const QFont font = QApplication::font();
  EXPECT_EQ(font.pixelSize(), 16);
  // Masking checks this one flag and ignores other strategy bits.
  EXPECT_EQ(font.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
  EXPECT_EQ(font.weight(), QFont::Normal);
  EXPECT_EQ(find<QLabel>("header_title")->font().pixelSize(), 15);
  EXPECT_EQ(find<QLabel>("welcome_title")->font().pixelSize(), 28);

  EXPECT_EQ(find<QWidget>("header")->height(), 48);
  EXPECT_EQ(find<QWidget>("footer")->height(), 56);
  EXPECT_EQ(pixel_of("header", QPoint(5, 5)), QColor(49, 49, 49));
  EXPECT_EQ(pixel_of("content", QPoint(2, 2)), QColor(30, 30, 30));
  const QColor tile = pixel_of("logo_tile", QPoint(48, 10));  // white 0.08 over the background
  // White at 0.08 over a background of 30 gives 30 + 0.08 * (255 - 30) = 48; the tolerance of 2
  // allows for rounding in the blending.
  EXPECT_NEAR(tile.red(), 48, 2);
  // The footer bar is at most 760 wide and centred; the content box at most 720.
  QWidget* footer = find<QWidget>("footer");
  // The window is 1024 wide, more than either limit, so the limits decide the widths. Centring
  // leaves 132 pixels on each side of the footer.
  EXPECT_EQ(footer->width(), 760);
  EXPECT_EQ(footer->mapTo(window.get(), QPoint(0, 0)).x(), (1024 - 760) / 2);
  EXPECT_EQ(find<QWidget>("content")->width(), 720);
}

// The window opens without the toolkit's style sheet machinery: the frame and the first page are
// drawn by the wizard's own style, and a page with text fields gets its style sheet when it first
// shows, without changing the frame's style.
TEST_F(WizardWindowSettings, FirstPageOpensWithoutAStyleSheet) {
  open();
  auto styled_by_sheet = [this] {
    QStringList names;
    for (const QWidget* widget : window->findChildren<QWidget*>())
      if (widget->isVisible() && widget->style()->inherits("QStyleSheetStyle"))
        names.append(widget->objectName());
    return names;
  };
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_EQ(styled_by_sheet(), QStringList());
  click("next_button");
  click("disk_row_0");
  click("next_button");
  EXPECT_TRUE(styled_by_sheet().contains(QStringLiteral("username")));
  EXPECT_FALSE(styled_by_sheet().contains(QStringLiteral("next_button")));
  EXPECT_FALSE(styled_by_sheet().contains(QStringLiteral("header")));
}

}  // namespace
}  // namespace qv::testing
