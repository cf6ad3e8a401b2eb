// The floor of the wizard's start-up: a bare Qt Widgets window with one line of text in it (so
// the fonts are found, as in every window that shows words), opened as the wizard opens its own
// (borderless, at the corner, as big as the screen) by a program linked to the same libraries.
// scripts/measure-wizard.sh runs it beside the wizard.
#include <QApplication>
#include <QLabel>
#include <QScreen>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel window(QStringLiteral("Quenvora Installer"));
  window.setAlignment(Qt::AlignCenter);
  window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  window.setFixedSize(QGuiApplication::primaryScreen()->size());
  window.move(0, 0);
  window.show();
  return app.exec();
}
