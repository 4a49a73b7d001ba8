// The main window's procedure commands open the real procedure editor on
// the active view's document, with its rights and mode, and run the
// procedure it stored.
#include <QAction>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "BatchItems.h"
#include "LogBook.h"
#include "MainWindow.h"
#include "ProceduresDialog.h"
#include "SingleInstance.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_process.h"

namespace {
QAction* action(MainWindow& w, const char* name) {
  auto* a = w.findChild<QAction*>(QLatin1String(name));
  if (!a) qFatal("no action %s", name);
  return a;
}
}  // namespace

class ProcedureCommandsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  proc::Lab lab;

  TovrinSplitWidget* openDemo(MainWindow& w) {
    const QString path = dir.filePath("demo.spe");
    QFile::remove(path);
    if (!QFile::copy(proc::demoSpectrum(), path)) return nullptr;
    if (w.openFile(path) != 0) return nullptr;
    return w.currentView();
  }

 private slots:
  void initTestCase() { QVERIFY(lab.make()); }
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    userSession().applyUsersSupport(false);
    s.setValue("default_saving_dirs/root", dir.path());
  }
  void cleanup() { userSession().applyUsersSupport(false); }

  // The steps of a procedure run from the window check the right their own
  // commands check: through the procedure command, the toolbar's procedure
  // button and the batch, a user lacking only one step's right is refused
  // before the document changes or anything is written, and the log book
  // says so. Only a batch saves the document of a file view.
  void stepsCheckTheirRightsInTheWindow_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("right");
    const QList<int> steps{11, 12, 33, 17, 19, 18, 15, 16, 22, 21};
    for (const QString path : {"command", "toolbar", "batch"})
      for (int right : path == QLatin1String("batch") ? steps + QList<int>{4} : steps)
        QTest::newRow(qPrintable(QStringLiteral("%1 without %2").arg(path).arg(right)))
            << path << right;
  }
  void stepsCheckTheirRightsInTheWindow() {
    QFETCH(QString, path);
    QFETCH(int, right);
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w);
    QVERIFY(view);
    const QString folder = dir.filePath("procedures"), out = dir.filePath("out");
    QDir(out).removeRecursively();
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(out));
    const QString procedure = folder + "/steps.gpro";
    QVERIFY(proc::writeProcedureVariant(proc::demoProcedure(), procedure, [&](stProcedureData& d) {
      d.energyCalibrationFile = lab.path("demo.gcal");
      d.efficiencyFile = lab.path("demo.geff");
      d.modelFile = lab.path("demo.gmod");
      d.libraryFile = lab.path("demo.grad");
      d.reportTemplate = lab.path("demo.grep");
      d.roiFile = lab.path("demo.groi");
      d.fileName = out + "/run.gxml";
      d.includeReport = true;
      d.reportOption2 = true;
    }));
    const QString logBook = dir.filePath("window.glog");
    QFile::remove(logBook);
    VelotraSettings().setValue("default_saving_dirs/Procedures", folder);
    VelotraSettings().setValue("default_data_dirs/LogBook", logBook);
    userSession().applyUsersSupport(true);
    UserRights rights = UserRights::allButSignedIn();
    rights.set(right, false);
    stUserData user;
    user.id = 40 + right;
    user.username = QStringLiteral("no%1").arg(right);
    user.credentials = rights.toCredentials();
    userSession().signIn(user);
    w.updateMenus();

    if (path == "command") {
      w.runProcedureFile(procedure, false, QString());
      QVERIFY2(w.statusText().contains("was refused"), qPrintable(w.statusText()));
    } else if (path == "toolbar") {
      // The toolbar's button opens the procedure menu; its entry runs the file.
      auto* button = w.findChild<QToolButton*>("proceduresButton");
      QVERIFY(button && button->menu());
      emit button->menu()->aboutToShow();
      QAction* entry = nullptr;
      for (QAction* a : button->menu()->actions())
        if (a->toolTip() == procedure) entry = a;
      QVERIFY(entry);
      entry->trigger();
      QVERIFY2(w.statusText().contains("was refused"), qPrintable(w.statusText()));
    } else {
      stBatchSettings batch;
      batch.useFullTemplate = false;
      batch.sampleId = "S1";
      batch.sampleMass = 1;
      batch.calibrationFile = lab.path("demo.gcal");
      batch.efficiencyFile = lab.path("demo.geff");
      batch.analysisModelFile = lab.path("demo.gmod");
      batch.roisFile = lab.path("demo.groi");
      batch.radiationLibraryFile = lab.path("demo.grad");
      batch.reportTemplateFile = lab.path("demo.grep");
      batch.outputFolder = out;
      batch.reportIncluded = true;
      stBatchOutcome outcome;
      w.runBatchFile(dir.filePath("demo.spe"), batch, &outcome);
      QVERIFY(!outcome.analysed);
      QVERIFY2(outcome.reason.contains("was refused"), qPrintable(outcome.reason));
    }
    int peaks = -1;
    gxPEAKGetNumber(view->gxHandle, &peaks);
    QCOMPARE(peaks, 0);
    QVERIFY(view->isDocSaved());
    QVERIFY(QDir(out).isEmpty());

    QVector<LogBookEntry> entries;
    QVERIFY(readLogBook(logBook, &entries));
    QStringList refused;
    for (const LogBookEntry& e : entries)
      if (e.comments.startsWith("Refused:"))
        refused << QStringLiteral("%1:%2").arg(e.userName).arg(e.actionId);
    QCOMPARE(refused, QStringList{QStringLiteral("no%1:%1").arg(right)});
  }

  // Users support is read when the window starts: editing the user's store
  // during the session, then opening a file or taking one handed over,
  // changes no right, and a save by the shortcut writes nothing.
  void usersSupportIsNotReadAgain() {
    ScopedPrompts p;
    VelotraSettings().setValue("preferences/program/usersSupport", true);
    MainWindow w(false);
    QVERIFY(userSession().usersSupport());
    stUserData user;
    user.id = 9;
    user.username = "guest";
    user.credentials = QString(70, '0');
    userSession().signIn(user);
    const QList<int> before = userSession().rights().codes();
    QCOMPARE(before, QList<int>{0});
    VelotraSettings().setValue("preferences/program/usersSupport", false);

    const QString spectrum = dir.filePath("switch.spe"), handed = dir.filePath("handed.spe");
    QVERIFY(QFile::copy(proc::demoSpectrum(), spectrum) &&
            QFile::copy(proc::demoSpectrum(), handed));
    w.openFile(spectrum);
    SingleInstance first(QStringLiteral("velotra-test-switch"), dir.path()),
        second(QStringLiteral("velotra-test-switch"), dir.path());
    QCOMPARE(first.start(), SingleInstance::Role::First);
    w.setSingleInstance(&first);
    QCOMPARE(second.start(), SingleInstance::Role::Second);
    QVERIFY(second.handOver(handed));
    w.pollSingleInstance();
    w.setSingleInstance(nullptr);
    QCOMPARE(userSession().rights().codes(), before);
    QVERIFY(userSession().usersSupport());

    if (w.currentView()) {
      w.currentView()->setDocSaved(false);
      QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
      w.save();
    }
    QVERIFY(!QFileInfo::exists(dir.filePath("switch.gxml")) &&
            !QFileInfo::exists(dir.filePath("handed.gxml")));
    QVERIFY(!w.findChild<QAction*>("saveAct") || !w.findChild<QAction*>("saveAct")->isEnabled());
  }

  // Edit procedure: the editor gets the view's document; what Execute
  // stores is what the view then runs, and the view is marked unsaved.
  void editStoresAndRuns() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w);
    QVERIFY(view);
    const QString templateFile = dir.filePath("template.gxml");
    QCOMPARE(gxWriteGXML(view->gxHandle, templateFile, 0xFFFFFFFFu), 0);
    view->setDocSaved(true);
    bool wasEditor = false;
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
      auto* editor = qobject_cast<ProceduresDialog*>(d);
      QVERIFY(editor);
      wasEditor = !editor->isExecuteMode();
      d->findChild<QLineEdit*>("lineEditProcName")->setText("Demo run");
      d->findChild<QGroupBox*>("groupBoxProcFullTemplate")->setChecked(true);
      d->findChild<QLineEdit*>("lineEditProcFullTemplateFile")->setText(templateFile);
      QTest::mouseClick(editor->executeButton(), Qt::LeftButton);
    });
    w.editProcedure(false);
    QVERIFY(wasEditor);
    stProcedureData stored;
    QCOMPARE(gxPROCGetData(view->gxHandle, &stored), 0);
    QCOMPARE(stored.id, QString("Demo run"));
    QCOMPARE(stored.fullTemplateFile, templateFile);
    QVERIFY(!view->isDocSaved());
    QVERIFY(w.statusText().contains("Procedure execution"));
  }

  // The bundled demo procedure, loaded in the editor and executed from a
  // program started in another folder: its files are found beside it, its
  // sample (with its date) is shown as it stands, and the run succeeds.
  void theDemoProcedureRunsFromTheEditor() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w);
    QVERIFY(view);
    QTemporaryDir elsewhere;
    const QString started = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    struct Back {
      QString folder;
      ~Back() { QDir::setCurrent(folder); }
    } back{started};
    QDateTime shownDate;
    QString shownMass, shownId;
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
      auto* editor = qobject_cast<ProceduresDialog*>(d);
      QVERIFY(editor);
      p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* f) {
        static_cast<QFileDialog*>(f)->selectFile(proc::demoProcedure());
      });
      QTest::mouseClick(editor->loadButton(), Qt::LeftButton);
      shownDate = d->findChild<QDateTimeEdit*>("dateTimeEditProcSampleDateTime")->dateTime();
      shownMass = d->findChild<QLineEdit*>("lineEditSampleMass")->text();
      shownId = d->findChild<QLineEdit*>("lineEditProcSampleID")->text();
      QTest::mouseClick(editor->executeButton(), Qt::LeftButton);
    });
    action(w, "editProcedureAct")->trigger();
    QCOMPARE(shownDate, QDateTime(QDate(2024, 5, 14), QTime(9, 30)));
    QCOMPARE(shownId, QString("Demo check source"));
    QCOMPARE(QLocale::c().toDouble(shownMass), 1.0);
    QVERIFY2(w.statusText().contains("Procedure execution successfully finished"),
             qPrintable(w.statusText()));
    for (const auto& a : p.scripted.asked()) QVERIFY2(a.kind != "message", qPrintable(a.text));
    // The files beside the procedure were read into the document.
    bool efficiency = false, fwhm = false;
    QCOMPARE(gxCALEffIsDone(view->gxHandle, &efficiency), 0);
    QCOMPARE(gxCALFwhmIsDone(view->gxHandle, &fwhm, nullptr), 0);
    QVERIFY(efficiency && fwhm);
    QDateTime sampled;
    QCOMPARE(gxSAMGetSampleDateTime(view->gxHandle, &sampled), 0);
    QCOMPARE(sampled, QDateTime(QDate(2024, 5, 14), QTime(9, 30)));
    // Nothing was read from or written into the start folder.
    const QStringList written =
        QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QVERIFY2(written.isEmpty(), qPrintable(written.join(", ")));
  }

  // A procedure without a sample keeps its own sample date when loaded,
  // not the document's default of the day it was opened.
  void aLoadedProcedureKeepsItsSampleDate() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w);
    QVERIFY(view);
    void* doc = nullptr;
    QCOMPARE(gxAddHarlin(&doc), 0);
    stProcedureData procedure;
    procedure.id = "Dated";
    procedure.sampleDate = QDateTime(QDate(2021, 2, 3), QTime(4, 5, 6));
    QCOMPARE(gxPROCSetData(doc, procedure), 0);
    const QString file = dir.filePath("dated.gpro");
    QCOMPARE(gxWriteGXML(doc, file, 0x40040000u), 0);
    gxDelHarlin(&doc);
    QDateTime shown;
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      auto* editor = qobject_cast<ProceduresDialog*>(d);
      p.scripted.pushDialog(QDialog::Accepted,
                            [&](QDialog* f) { static_cast<QFileDialog*>(f)->selectFile(file); });
      QTest::mouseClick(editor->loadButton(), Qt::LeftButton);
      shown = d->findChild<QDateTimeEdit*>("dateTimeEditProcSampleDateTime")->dateTime();
    });
    action(w, "editProcedureAct")->trigger();
    QCOMPARE(shown, procedure.sampleDate);
    QVERIFY(view);
  }

  // Without the right the editor is not opened; in execute mode without an
  // efficiency file it is not shown.
  void refusals() {
    ScopedPrompts p;
    MainWindow w(false);
    QVERIFY(openDemo(w));
    VelotraSettings().setValue("preferences/program/usersSupport", true);
    UserRights rights = UserRights::allButSignedIn();
    rights.set(61, false);
    stUserData user;
    user.id = 3;
    user.username = "analyst";
    user.credentials = rights.toCredentials();
    userSession().signIn(user);
    p.scripted.clearAsked();
    w.editProcedure(false);
    for (const auto& a : p.scripted.asked()) QVERIFY(a.kind != "exec");
    userSession().applyUsersSupport(false);
    VelotraSettings().setValue("preferences/program/usersSupport", false);
    p.scripted.clearAsked();
    w.editProcedure(true);
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.startsWith("Procedure is missing a valid efficiency calibration file..."));
  }
};

QTEST_MAIN(ProcedureCommandsTest)
#include "test_procedure_commands.moc"
