#pragma once
// The wizard's window on Qt's offscreen platform, wired to the stand-ins of wizard_stand_ins.h.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <memory>

#include "main/wizard_view/app.h"
#include "main/wizard_view/view.h"
#include "support/wizard_stand_ins.h"

#include <ostream>

// Failure messages show Qt's texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace qv::testing {

// One application for the whole test program, created on first use with the offscreen platform
// and the wizard's own font, palette and style sheet.
inline QApplication& gui_app() {
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "wizard_gui_test";
    static char* argv[] = {name, nullptr};
    auto* created = new QApplication(argc, argv);
    apply_toolkit_settings(*created);
    return created;
  }();
  return *app;
}

class WizardGui : public ::testing::Test, public WizardStandIns {
 protected:
  void SetUp() override {
    gui_app();
    next_disks = {make_disk("/dev/sda", "QEMU HARDDISK", 21474836480),
                  make_disk("/dev/sdb", "USB Stick", 8004829184, true)};
  }

  void TearDown() override { window.reset(); }

  // Opens the window at the size the wizard would use on a 1024 x 768 screen.
  void open(LoadedCatalogue catalogue = {}) {
    window = std::make_unique<WizardView>(
        new_wizard_state_for(std::move(catalogue), kShippedTemplates, services.host), services);
    apply_window_settings(*window, WindowSettings{});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  const WizardState& state() const { return window->state(); }

  template <class T>
  T* find(const QString& name) const {
    T* widget = window->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << "no widget named " << name.toStdString();
    return widget;
  }

  void click(const QString& name) {
    QWidget* widget = find<QWidget>(name);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << name.toStdString() << " is not visible";
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }

  // Lets queued layout requests and deferred deletions happen, as the event loop would.
  static void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }

  void type(const QString& field, const QString& text) {
    QWidget* widget = find<QWidget>(field);
    ASSERT_NE(widget, nullptr);
    QTest::keyClicks(widget, text);
  }

  void press_enter(const QString& field) {
    QWidget* widget = find<QWidget>(field);
    ASSERT_NE(widget, nullptr);
    QTest::keyClick(widget, Qt::Key_Return);
  }

  // From Welcome to the Summary page by clicks and typing, the first disk chosen.
  void walk_to_summary() {
    click("next_button");
    click("disk_row_0");
    click("next_button");
    type("password", "pw");
    type("password_confirm", "pw");
    click("next_button");
    click("next_button");
    ASSERT_EQ(state().page, Page::Summary);
  }

  // Keeps a picture of the whole window for people to look at.
  void screenshot(const QString& name) {
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    QApplication::processEvents();
    const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }

  // The colour on screen at a point of a widget.
  QColor pixel_of(const QString& name, QPoint at) {
    QWidget* widget = find<QWidget>(name);
    if (widget == nullptr) return {};
    return window->grab().toImage().pixelColor(widget->mapTo(window.get(), at));
  }

  bool next_enabled() { return find<QWidget>(QStringLiteral("next_button"))->isEnabled(); }

  std::unique_ptr<WizardView> window;
};

}  // namespace qv::testing
