// Pictures of the procedure editor under a real X display (scripts/screens
// runs this under Xvfb at 1600x900) into $VELOTRA_SCREENS: the whole editor
// and the sample request of execute mode.
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

#include "ProceduresDialog.h"
#include "Prompts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_records.h"

// Grabs the screen twice, first with the full editor filled in and then with the execute-mode
// dialog, and saves each grab as a PNG. It checks that the windows appear and the images are
// written, not what they look like. Both parts use one document.
class ScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void pictures();
};

void ScreensTest::pictures() {
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  // The wait of 300 ms lets events and painting settle. Window 0 stands for the whole screen, so
  // the picture holds more than the dialog.
  auto shoot = [&](const QString& name) {
    QTest::qWait(300);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder.absoluteFilePath(name + ".png")));
  };
  ScopedPrompts prompts;
  rectest::Files files;
  void* doc = rectest::newDocument(files.path("soil sample.gxml"));
  {
    ProceduresDialog* d = rectest::editor(doc);
    rectest::fillValid(d, files);
    rectest::Form form(d);
    rectest::Form* f = &form;
    f->lineEditProcRefDoc->setText(files.pdf);
    // The name leads to no file, so the picture also shows a bad entry.
    f->lineEditProcModelROIs->setText(files.path("missing.groi"));
    f->groupBoxProcAcq->setChecked(true);
    f->groupBoxProcReport->setChecked(true);
    f->lineEditProcReportFile->setText(files.report);
    f->checkBoxProcReportSave->setChecked(true);
    d->move(40, 30);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    shoot(QStringLiteral("procedure_editor"));
    // The first dialog must be gone before the second is shown at the same position.
    delete d;
  }
  stProcedureData p;
  p.id = QStringLiteral("Soil 1");
  p.fullTemplate = false;
  p.efficiencyFile = files.efficiency;
  p.fileNameOption2 = true;
  gxPROCSetData(doc, p);
  // With no stored geometry the picture does not depend on an earlier run.
  VelotraSettings().remove(QStringLiteral("preferences/proceduresdialog/geometryForSample"));
  ProceduresDialog* d = rectest::editor(doc, true, true);
  rectest::Form(d).lineEditProcSampleID->setText(QStringLiteral("S-12"));
  // A mass of 0 is refused and shown in red.
  rectest::type(rectest::Form(d).lineEditSampleMass, QStringLiteral("0"));
  d->move(40, 30);
  d->show();
  QVERIFY(QTest::qWaitForWindowExposed(d));
  shoot(QStringLiteral("procedure_execute"));
  delete d;
  rectest::freeDocument(doc);
}

QTEST_MAIN(ScreensTest)
#include "test_procedure_screens.moc"
