/*
 * Grabs the whole primary screen into a PNG once the widget is exposed, and reports true only when
 * the file was written.
 */
#include "support_screens.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

bool screensWanted() { return !qEnvironmentVariableIsEmpty("VELOTRA_SCREENS"); }

bool saveScreen(QWidget* widget, const QString& name) {
  if (!screensWanted()) return false;
  const QDir dir(qEnvironmentVariable("VELOTRA_SCREENS"));
  QDir().mkpath(dir.absolutePath());
  widget->move(40, 40);
  widget->show();
  if (!QTest::qWaitForWindowExposed(widget)) return false;
  // Exposed does not mean fully painted; the pause lets drawing settle.
  QTest::qWait(200);
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  return screen.save(dir.absoluteFilePath(name + QStringLiteral(".png")));
}
