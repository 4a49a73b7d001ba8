// The efficiency calibration dialog and the certificate editor opened from
// the main window's commands on a real document: closed by Escape and by
// the close button, and the report section and unsaved mark that follow;
// the energy calibration filled from the analysed demo's ROIs, which takes
// its photopeaks and none of the artefacts the identification named.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "EfficiencyCalibrationDialog.h"
#include "EnergyCalibrationDialog.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "VelotraSettings.h"
#include "dialogCertificates.h"
#include "gx.h"
#include "support_process.h"

class CalibrationEditorsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  TovrinSplitWidget* openDemo(MainWindow& w) {
    const QString path = dir.filePath(QStringLiteral("editors.spe"));
    QFile::remove(path);
    if (!QFile::copy(proc::demoSpectrum(), path) || w.openFile(path) != 0) return nullptr;
    return w.currentView();
  }
  static QAction* action(MainWindow& w, const char* name) {
    return w.findChild<QAction*>(QLatin1String(name));
  }

 private slots:
  void initTestCase() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    s.setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
    userSession().applyUsersSupport(false);
  }
  void efficiencyDialogFromItsCommand();
  void certificateEditorFromItsCommand();
  void energyPointsFromRoisArePhotopeaks();
  void pictures();
};

void CalibrationEditorsTest::efficiencyDialogFromItsCommand() {
  ScopedPrompts p;
  MainWindow w(false);
  TovrinSplitWidget* view = openDemo(w);
  QVERIFY(view);
  QAction* command = action(w, "efficiencyCalibrationAct");
  QVERIFY(command);
  // Escape and the close button close it; nothing changes.
  // The demo spectrum has no certificate: opening says so first.
  for (bool escape : {true, false}) {
    bool closed = false;
    p.scripted.pushButton(QMessageBox::Ok);
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* dialog) {
      QVERIFY(qobject_cast<EfficiencyCalibrationDialog*>(dialog));
      dialog->show();
      if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
      else
        dialog->close();
      closed = !dialog->isVisible();
    });
    command->trigger();
    QVERIFY(closed);
    QVERIFY(p.scripted.asked()[p.scripted.asked().size() - 2].text.startsWith(
        QStringLiteral("Loading efficiency...")));
    QVERIFY(view->isDocSaved());
  }
  // OK with a fitted table: the report shows the efficiency section and the
  // document is marked unsaved.
  const QString table = dir.filePath(QStringLiteral("eff.txt"));
  const QByteArray points(
      "122 0 0.05 0.001\n344 0 0.03 0.0006\n662 0 0.018 0.0004\n1332 0 0.01 0.0002\n");
  std::string error;
  QVERIFY(velotra::replaceFile(table.toStdString(), points.constData(), points.size(), &error));
  p.scripted.pushButton(QMessageBox::Ok);
  p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* dialog) {
    auto* d = static_cast<EfficiencyCalibrationDialog*>(dialog);
    d->loadSourceFile(table);
    d->findChild<QTabWidget*>(QStringLiteral("tabWidgetFiles"))->setCurrentIndex(1);
    d->findChild<QSpinBox*>(QStringLiteral("spinBoxNumParameters"))->setValue(2);
    d->show();
    d->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
  });
  command->trigger();
  QCOMPARE(view->lastReportCode(), 7);
  QVERIFY(!view->isDocSaved());
  bool done = false;
  gxCALEffIsDone(view->gxHandle, &done);
  QVERIFY(done);
}

void CalibrationEditorsTest::certificateEditorFromItsCommand() {
  ScopedPrompts p;
  MainWindow w(false);
  TovrinSplitWidget* view = openDemo(w);
  QVERIFY(view);
  QAction* command = action(w, "certificatesAct");
  QVERIFY(command);
  // Escape does nothing; the close button ends it Rejected: no report.
  p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* dialog) {
    QVERIFY(qobject_cast<dialogCertificates*>(dialog));
    dialog->show();
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    dialog->close();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
  });
  const int report = view->lastReportCode();
  command->trigger();
  QCOMPARE(view->lastReportCode(), report);
  QVERIFY(view->isDocSaved());
  // OK ends it Accepted: the certificate section and the unsaved mark.
  p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* dialog) {
    dialog->show();
    dialog->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
  });
  command->trigger();
  QCOMPARE(view->lastReportCode(), 37);
  QVERIFY(!view->isDocSaved());
}

void CalibrationEditorsTest::energyPointsFromRoisArePhotopeaks() {
  ScopedPrompts p;
  MainWindow w(false);
  const QString demo = dir.filePath(QStringLiteral("photopeaks.gxml"));
  QFile::remove(demo);
  QVERIFY(QFile::copy(proc::demoFile("demo.gxml"), demo));
  QCOMPARE(w.openFile(demo), 0);
  TovrinSplitWidget* view = w.currentView();
  QVERIFY2(view->fullAnalysis(true, false), qPrintable(view->lastMessage()));
  action(w, "energyCalibrationAct")->trigger();
  auto* dialog = w.findChild<EnergyCalibrationDialog*>();
  QVERIFY(dialog && dialog->isVisible());
  dialog->fillAction(1)->trigger();  // "Fill table from current available ROIs"
  // What the table shows: the name of each peak and whether it is used.
  // Artefacts are told by the words their names begin with.
  const QStringList artefacts = {QStringLiteral("Backscatter"), QStringLiteral("Compton"),
                                 QStringLiteral("SE "),         QStringLiteral("DE "),
                                 QStringLiteral("Sum"),         QStringLiteral("X-ray escape"),
                                 QStringLiteral("Annihilation")};
  QTableWidget* t = dialog->table();
  const int n = int(dialog->calibrationPoints().size());
  QVERIFY(n > 10);
  int named = 0, ticked = 0;
  QStringList seen;
  for (int r = 0; r < n; ++r) {
    const QString name = t->item(r, EnergyCalibrationDialog::ColNuclide)->text();
    const bool used = t->item(r, EnergyCalibrationDialog::ColUse)->checkState() == Qt::Checked;
    const bool artefact = std::any_of(artefacts.begin(), artefacts.end(),
                                      [&](const QString& a) { return name.startsWith(a); });
    if (artefact) {
      ++named;
      seen << name;
      QVERIFY2(!used, qPrintable(QStringLiteral("row %1 \"%2\" is used").arg(r).arg(name)));
    }
    ticked += used ? 1 : 0;
  }
  // The demo holds the backscatter bump of Cs-137 among its named artefacts,
  // and its photopeaks are used.
  QVERIFY2(seen.join(QLatin1Char('\n')).contains(QStringLiteral("Backscatter [Cs-137")),
           qPrintable(seen.join(QStringLiteral("; "))));
  QVERIFY(named > 0);
  QVERIFY(ticked >= 8);
  for (int r = 0; r < n; ++r)
    if (t->item(r, EnergyCalibrationDialog::ColNuclide)->text() == QStringLiteral("Cs-137 [661.66]"))
      QCOMPARE(t->item(r, EnergyCalibrationDialog::ColUse)->checkState(), Qt::Checked);
  // The dialog's own fit of the ticked photopeaks passes within a keV of
  // every one of them, Cs-137's 661.66 keV within a third of one: a bump
  // at 184 keV taken for the line it scatters would pull it far off.
  QVERIFY(dialog->isEnergyFitValid());
  bool caesium = false;
  for (int r = 0; r < n; ++r) {
    if (t->item(r, EnergyCalibrationDialog::ColUse)->checkState() != Qt::Checked) continue;
    const stCalibrationPoint& pt = dialog->calibrationPoints()[size_t(r)];
    const double off = dialog->energyAtChannel(pt.channel.value) - pt.energy.value;
    QVERIFY2(std::abs(off) < 1.0, qPrintable(QStringLiteral("row %1: %2 keV off").arg(r).arg(off)));
    if (t->item(r, EnergyCalibrationDialog::ColNuclide)->text() == QStringLiteral("Cs-137 [661.66]")) {
      caesium = true;
      QVERIFY2(std::abs(off) < 0.33, qPrintable(QString::number(off)));
    }
  }
  QVERIFY(caesium);
  dialog->close();
}

// The energy calibration filled from the analysed demo's ROIs, as the
// window opens it, under a real X display (scripts/screens).
void CalibrationEditorsTest::pictures() {
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") || QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  ScopedPrompts p;
  MainWindow w(false);
  w.resize(1600, 860);
  w.show();
  const QString demo = dir.filePath(QStringLiteral("pictured.gxml"));
  QFile::remove(demo);
  QVERIFY(QFile::copy(proc::demoFile("demo.gxml"), demo));
  QCOMPARE(w.openFile(demo), 0);
  QVERIFY(w.currentView()->fullAnalysis(true, false));
  action(w, "energyCalibrationAct")->trigger();
  auto* dialog = w.findChild<EnergyCalibrationDialog*>();
  QVERIFY(dialog);
  dialog->fillAction(1)->trigger();
  dialog->resize(1500, 820);
  dialog->move(40, 30);
  QVERIFY(QTest::qWaitForWindowExposed(dialog));
  QTest::qWait(300);
  QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
      folder.absoluteFilePath(QStringLiteral("calibration_from_rois_demo.png"))));
  dialog->close();
}

QTEST_MAIN(CalibrationEditorsTest)
#include "test_calibration_editors.moc"
