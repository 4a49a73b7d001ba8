// The efficiency calibration dialog and the certificate editor opened from
// the main window's commands on a real document: closed by Escape and by
// the close button, and the report section and unsaved mark that follow.
#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "EfficiencyCalibrationDialog.h"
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

QTEST_MAIN(CalibrationEditorsTest)
#include "test_calibration_editors.moc"
