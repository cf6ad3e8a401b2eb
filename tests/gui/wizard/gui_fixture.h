#pragma once
// The wizard's window on Qt's offscreen platform, wired to stand-ins: disks from a list the test
// sets, partitioning that answers what the test scripts, a worker start that only keeps the
// config and the progress record, and a fake command runner for the restart programs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "main/wizard_app.h"
#include "main/wizard_view.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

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

inline Disk gui_disk(std::string path, std::string model, std::uint64_t size,
                     bool removable = false) {
  Disk disk;
  disk.path = std::move(path);
  disk.model = std::move(model);
  disk.size = size;
  disk.removable = removable;
  return disk;
}

class WizardGui : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_app();
    services.host = Host{&runner, root.path(), [](std::chrono::milliseconds) {}};
    services.list_disks = [this] {
      ++scans;
      return next_disks;
    };
    services.partition_disk =
        [this](const std::string& path) -> std::expected<PartitionLayout, std::string> {
      partitioned.push_back(path);
      if (!partition_errors.empty()) {
        std::string error = partition_errors.front();
        partition_errors.pop_front();
        return std::unexpected(error);
      }
      return PartitionLayout{path + "3", path + "1", path + "2"};
    };
    services.start_worker =
        [this](InstallConfig config,
               std::shared_ptr<ProgressSink> sink) -> std::expected<void, std::string> {
      configs.push_back(std::move(config));
      sinks.push_back(std::move(sink));
      return {};
    };
    services.is_uefi = [this] { return uefi; };
  }

  void TearDown() override { window.reset(); }

  // Opens the window at the size the wizard would use on a 1024 x 768 screen.
  void open() {
    window = std::make_unique<WizardView>(
        new_wizard_state({}, "/usr/share/brevandor/templates", services.host), services);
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

  TempDir root;
  FakeRunner runner;
  WizardServices services;
  std::vector<Disk> next_disks = {gui_disk("/dev/sda", "QEMU HARDDISK", 21474836480),
                                  gui_disk("/dev/sdb", "USB Stick", 8004829184, true)};
  int scans = 0;
  std::vector<std::string> partitioned;
  std::deque<std::string> partition_errors;
  std::vector<InstallConfig> configs;
  std::vector<std::shared_ptr<ProgressSink>> sinks;
  bool uefi = false;
  std::unique_ptr<WizardView> window;
};

}  // namespace qv::testing
