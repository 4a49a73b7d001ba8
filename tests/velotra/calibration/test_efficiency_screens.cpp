// Pictures under a real X display (scripts/screens runs this under Xvfb at
// 1600x900) into $VELOTRA_SCREENS: the efficiency calibration dialog on the
// demo document as it opens, and with a group of two files fitted with two
// curves on log scales, and the certificate editor.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "DialogPlacement.h"
#include "EfficiencyCalibrationDialog.h"
#include "GxmlMask.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "dialogCertificates.h"
#include "gx.h"
#include "support_calibration.h"
#include "support_efficiency.h"

// Takes three screenshots, and is skipped unless a target folder is set and Qt runs on X11. One
// slot does the work in sequence: it stores the curve colours, writes two synthetic point tables,
// then builds a document, opens a dialog on it, shows it and grabs the whole screen for each
// picture. The wait for exposure has to come before the grab, or the picture may lack the window.
// Dialogs and documents are released by hand, a dialog before the document it was given.
class EfficiencyScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void pictures();
};

void EfficiencyScreensTest::pictures() {
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  // The wait runs the event loop, so pending repaints land before the grab. Window id 0 means the
  // whole screen, which makes window position part of the picture. A failed save marks the test as
  // failed but returns from the lambda alone.
  auto shoot = [&](const QString& name) {
    QTest::qWait(300);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder.absoluteFilePath(name + ".png")));
  };
  UserSession::instance().applyUsersSupport(false);
  {
    // Both colours have alpha 150 of 255, so overlapping areas stay visible. The braces end the
    // settings object before a dialog is made.
    VelotraSettings s;
    s.setValue(
        QStringLiteral("preferences/efficiencycalibrationdialog/colors"),
        QVariant::fromValue(QList<QColor>{QColor(30, 90, 200, 150), QColor(200, 120, 20, 150)}));
  }
  ScopedPrompts prompts;
  QTemporaryDir dir;
  // Coefficients of ln(efficiency) in powers of ln(energy in keV). At 661.66 keV they give about
  // -2.35, an efficiency near 0.095. Both tables come from this one curve, so their points join
  // up.
  const std::vector<double> curve = {-8.76, 2.4, -0.25, 0.005};
  const QString a = efftest::writeTextTable(
      dir.filePath(QStringLiteral("HPGe-2024-point.txt")),
      efftest::curvePoints(curve, {45.4, 59.54, 88.03, 121.78, 244.70, 344.28, 444.0, 661.66}, 0.02,
                           0.015));
  const QString b = efftest::writeTextTable(
      dir.filePath(QStringLiteral("HPGe-2024-point-high.txt")),
      efftest::curvePoints(curve, {778.9, 964.1, 1173.23, 1332.49, 1408.0, 1836.06}, 0.025, 0.015));

  // The demo document's efficiency as the dialog first opens it, at its
  // own size.
  {
    const QString demo = QStringLiteral(VELOTRA_PROJECT_ROOT "/velotra/resources/demo/");
    void* doc = caltest::newDocument();
    QVERIFY(gxReadGXML(doc, demo + QStringLiteral("demo.gxml"), GXML_DOCUMENT) == 0);
    // Queued before the dialog exists, so a question asked during construction or loading finds
    // its answer.
    prompts.scripted.pushButton(QMessageBox::Yes);
    auto* e = new EfficiencyCalibrationDialog(doc, nullptr);
    // The test deletes the dialog itself; deletion on close would make that a second delete.
    e->setAttribute(Qt::WA_DeleteOnClose, false);
    e->setDocument(doc);
    placeDialog(e);  // as the window opens it
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e));
    shoot(QStringLiteral("efficiency_demo"));
    delete e;
    caltest::freeDocument(doc);
  }

  void* h = caltest::calibratedDocument();
  auto* d = new EfficiencyCalibrationDialog(h, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->setDocument(h);
  d->loadSourceFile(a);
  // Tab 1 is selected between the two loads so that the second table joins the first in one group.
  d->findChild<QTabWidget*>(QStringLiteral("tabWidgetFiles"))->setCurrentIndex(1);
  d->addFileToCurrentSource(b);
  d->rebuildSources(1);
  // With its corner at (30, 20) the window reaches x = 1570 and y = 880, inside the 1600x900
  // screen.
  d->resize(1540, 860);
  d->move(30, 20);
  d->show();
  QVERIFY(QTest::qWaitForWindowExposed(d));
  d->findChild<QComboBox*>(QStringLiteral("comboBoxFitCurveModel"))->setCurrentIndex(1);
  QComboBox* crossover = d->findChild<QComboBox*>(QStringLiteral("comboBoxCrossoverPoint"));
  // findData gives -1 for a value not in the list, so 344.28 must be the energy of a point. Six
  // energies lie at or below it and eight above, more than the three parameters set for either
  // side.
  crossover->setCurrentIndex(crossover->findData(344.28, EfficiencyCalibrationDialog::kDataRole));
  d->findChild<QSpinBox*>(QStringLiteral("spinBoxNumParametersLowEn"))->setValue(3);
  d->findChild<QSpinBox*>(QStringLiteral("spinBoxNumParameters"))->setValue(3);
  d->findChild<QCheckBox*>(QStringLiteral("checkBoxLog"))->setChecked(true);
  QVERIFY(d->isCurveValid());
  shoot(QStringLiteral("efficiency_dual_log"));
  delete d;

  const caltest::Library& lib = caltest::library();
  const QDateTime start(QDate(2024, 5, 14), QTime(9, 30));
  std::vector<efftest::CertificateLine> lines;
  // Energy in keV, intensity in percent, activity in Bq and half-life in seconds; the text repeats
  // the half-life in years.
  struct Line {
    int key;
    double energy, intensity, activity, halfLife;
    const char* text;
  };
  for (const Line& x : {Line{lib.cs662, 661.657, 85.1, 3.7e4, 9.4925e8, "30.08 Y"},
                        Line{lib.co1173, 1173.228, 99.85, 1.2e4, 1.6634e8, "5.2714 Y"},
                        Line{lib.co1332, 1332.492, 99.98, 1.2e4, 1.6634e8, "5.2714 Y"},
                        Line{lib.k1460, 1460.822, 10.66, 5.0e3, 3.938e16, "1.248E9 Y"}}) {
    efftest::CertificateLine l;
    l.key = x.key;
    l.energy = x.energy;
    l.intensity = x.intensity;
    l.intensityUnc = 0.1;
    l.activity = {x.activity, 0.015 * x.activity};
    l.halfLife = {x.halfLife, 1e-4 * x.halfLife};
    l.halfLifeText = QString::fromLatin1(x.text);
    // 400 days are 3.456e7 s, about 0.21 of the 1.6634e8 s half-life, so 1.2e4 Bq would decay to
    // roughly 1.04e4 Bq by the start.
    l.reference = start.addDays(-400);
    lines.push_back(l);
  }
  void* c = efftest::certificateDocument(start, 3600, lines, {});
  auto* e = new dialogCertificates(c, nullptr);
  e->setDocument(c, QStringLiteral("/data/spectra/mixed-source-2024.gxml"));
  e->resize(1200, 760);
  e->move(60, 40);
  e->show();
  QVERIFY(QTest::qWaitForWindowExposed(e));
  e->table()->selectRow(0);
  shoot(QStringLiteral("certificate_editor"));
  delete e;
  caltest::freeDocument(c);
  caltest::freeDocument(h);
}

QTEST_MAIN(EfficiencyScreensTest)
#include "test_efficiency_screens.moc"
