// Pictures of the real program under a real X display (scripts/screens runs
// this under Xvfb at 1600x900): the program started on the demo spectrum, as
// the run command starts it, grabbed from the screen into $VELOTRA_SCREENS.
// Skipped without that folder or without X.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QtTest>

#include "support_process.h"

namespace {

// The screen, once something other than the empty background is on it and
// it has stopped changing.
QImage settledScreen(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  QImage last;
  while (clock.elapsed() < timeoutMs) {
    QTest::qWait(500);
    const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRgb corner = now.pixel(now.width() / 2, now.height() / 2);
    bool blank = true;
    for (int y = 0; y < now.height() && blank; y += 16)
      for (int x = 0; x < now.width() && blank; x += 16) blank = now.pixel(x, y) == corner;
    if (!blank && now == last) return now;
    last = now;
  }
  return QImage();
}

}  // namespace

class ScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void pictures() {
    if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") || QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
    const QString program =
        qEnvironmentVariableIsSet("VELOTRA_PROGRAM") ? qEnvironmentVariable("VELOTRA_PROGRAM") : proc::program();
    const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
    QVERIFY(QDir().mkpath(folder));
    // VELOTRA_SCREEN_OF names a picture of whatever already runs on the
    // display (the run command started beside this, for instance).
    if (qEnvironmentVariableIsSet("VELOTRA_SCREEN_OF")) {
      const QImage shot = settledScreen(600000);
      QVERIFY2(!shot.isNull(), "nothing appeared on the display");
      QVERIFY(
          shot.save(folder + QLatin1Char('/') + qEnvironmentVariable("VELOTRA_SCREEN_OF") + QStringLiteral(".png")));
      return;
    }
    proc::Home home;
    const QString spectrum = home.path() + QStringLiteral("/demo.spe");
    QVERIFY(QFile::copy(proc::demoSpectrum(), spectrum));
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    p.start(program, {spectrum, QStringLiteral("-geometry"),
                      QStringLiteral("%1x%2+0+0").arg(screen.width()).arg(screen.height())});
    QVERIFY(p.waitForStarted(10000));
    const QImage shot = settledScreen(60000);
    proc::stop(p);
    QVERIFY2(!shot.isNull(), "the window never appeared");
    QVERIFY(shot.save(folder + QStringLiteral("/main_window_demo.png")));
  }
};

QTEST_MAIN(ScreensTest)
#include "test_screens.moc"
