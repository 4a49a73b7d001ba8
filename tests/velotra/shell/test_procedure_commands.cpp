// The main window's procedure commands open the real procedure editor on
// the active view's document, with its rights and mode, and run the
// procedure it stored.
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
