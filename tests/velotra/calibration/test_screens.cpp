// Pictures of the calibration dialog under a real X display (scripts/screens
// runs this under Xvfb at 1600x900) into $VELOTRA_SCREENS: both tabs, manual
// adjustment and the line chooser, on the demo spectrum, and the dialog as
// it opens.
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include "DialogPlacement.h"
#include "EnergyCalibrationDialog.h"
#include "Prompts.h"
#include "UserRights.h"
#include "support_calibration.h"

using D = EnergyCalibrationDialog;

// Walks one dialog through its states and saves the whole screen after each, so the order of steps
// decides what a picture shows. The opening picture comes before the table is filled; the ticked
// points then feed both tabs, and manual adjustment is switched off again before the chooser is
// opened. Nothing is compared: the test fails on a missing document, an unexposed window or a
// picture that cannot be saved.
class ScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void pictures();
};

void ScreensTest::pictures() {
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") || QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  // The wait runs the event loop, so pending repaints reach the screen before the grab. A failed
  // QVERIFY returns from the lambda alone: the failure is recorded and pictures() goes on.
  auto shoot = [&](const QString& name) {
    QTest::qWait(300);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder.absoluteFilePath(name + ".png")));
  };
  UserSession::instance().applyUsersSupport(false);
  ScopedPrompts prompts;
  void* h = caltest::demoDocument();
  QVERIFY(h);
  auto* d = new D(h, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->setDocument(h, QStringLiteral("demo.spe"), 1);
  placeDialog(d);  // as the main window opens it
  d->show();
  QVERIFY(QTest::qWaitForWindowExposed(d));
  shoot(QStringLiteral("calibration_opening"));
  d->fillAction(1)->trigger();
  QTableWidget* t = d->table();
  const int n = static_cast<int>(d->calibrationPoints().size());
  for (int r = 0; r < n; ++r) {
    // Rows without a positive energy stay unticked.
    if (d->calibrationPoints()[static_cast<size_t>(r)].energy.value <= 0) continue;
    t->item(r, D::ColUse)->setCheckState(Qt::Checked);
    QTableWidgetItem* f = t->item(r, D::ColUseFwhm);
    if (f->flags() & Qt::ItemIsEnabled) f->setCheckState(Qt::Checked);
  }
  d->resize(1500, 820);
  d->move(40, 30);
  d->show();
  QVERIFY(QTest::qWaitForWindowExposed(d));
  shoot(QStringLiteral("calibration_energy"));
  auto* tabs = d->findChild<QTabWidget*>(QStringLiteral("tabgroupCal"));
  tabs->setCurrentIndex(1);
  shoot(QStringLiteral("calibration_fwhm"));
  tabs->setCurrentIndex(0);
  auto* manual = d->findChild<QCheckBox*>(QStringLiteral("checkBoxEnCalManual"));
  manual->setChecked(true);
  shoot(QStringLiteral("calibration_manual"));
  manual->setChecked(false);
  d->menuRunner = [&](QMenu* menu, const QPoint& pos) -> QAction* {
    // popup() returns at once, unlike exec(), so the menu is still open while the picture is
    // taken. Returning null then counts as choosing nothing.
    menu->popup(pos);
    shoot(QStringLiteral("calibration_chooser"));
    menu->hide();
    return nullptr;
  };
  t->setCurrentCell(1, D::ColNuclide);
  t->item(1, D::ColNuclide)->setText(QStringLiteral("Cs137"));
  // The dialog is not deleted on close, and it has to go before the document it uses.
  delete d;
  caltest::freeDocument(h);
}

QTEST_MAIN(ScreensTest)
#include "test_screens.moc"
