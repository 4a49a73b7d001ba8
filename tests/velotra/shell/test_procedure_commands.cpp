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
#include <QTemporaryDir>
#include <QtTest>

#include "MainWindow.h"
#include "ProceduresDialog.h"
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

  TovrinSplitWidget* openDemo(MainWindow& w) {
    const QString path = dir.filePath("demo.spe");
    QFile::remove(path);
    if (!QFile::copy(proc::demoSpectrum(), path)) return nullptr;
    if (w.openFile(path) != 0) return nullptr;
    return w.currentView();
  }

 private slots:
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    userSession().applyUsersSupport(false);
    s.setValue("default_saving_dirs/root", dir.path());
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
