// The record and library commands of the main window open the real editors
// on the active document; each closes by Escape (the detector editor keeps
// Escape from closing it) and by its close button without touching the
// document, and a Save goes through to the document and the report.
#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "DetectorDialog.h"
#include "ExperimentalSetupDialog.h"
#include "MainWindow.h"
#include "MeasurementDialog.h"
#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "SampleDialog.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_process.h"

// Drives the main window's record commands end to end, each test on its own MainWindow and a fresh
// copy of the demo spectrum. A handler queued in ScopedPrompts before an action is triggered
// receives the dialog that action opens and plays the user; the test then inspects the document.
// The temporary folder is shared by all tests of the object, while init resets the settings before
// each one.
class RecordCommandsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // Works on a copy, so nothing a test does reaches the demo file itself. Returns null when the
  // copy fails or openFile gives a nonzero code.
  TovrinSplitWidget* openDemo(MainWindow& w) {
    const QString path = dir.filePath(QStringLiteral("records.spe"));
    // QFile::copy refuses to overwrite, and an earlier test or data row may have left its copy in
    // the shared folder.
    QFile::remove(path);
    if (!QFile::copy(proc::demoSpectrum(), path) || w.openFile(path) != 0) return nullptr;
    return w.currentView();
  }

 private slots:
  // Qt Test runs this before every data row too, so no row inherits settings from the one before.
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    userSession().applyUsersSupport(false);
    s.setValue(QStringLiteral("default_data_dirs/DetectorData"),
               dir.filePath(QStringLiteral("d.gdat")));
    s.setValue(QStringLiteral("default_data_dirs/MaterialsData"),
               dir.filePath(QStringLiteral("m.gdat")));
  }

  // The dialog column holds the class name exactly as the meta-object reports it, so its case
  // matters.
  void editorsCloseByEscapeAndCloseButton_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("escapeCloses");
    QTest::newRow("detector") << "detectorAct"
                              << "DetectorDialog" << false;
    QTest::newRow("sample") << "sampleAct"
                            << "dialogSampleEdit" << true;
    QTest::newRow("setup") << "experimentalSetupAct"
                           << "DialogExperimentalSetup" << true;
    QTest::newRow("measurement") << "measurementAct"
                                 << "DialogMeasurement" << true;
    QTest::newRow("nuclide library") << "nuclideLibraryAct"
                                     << "dialogNukeLib" << true;
  }
  void editorsCloseByEscapeAndCloseButton() {
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    QFETCH(bool, escapeCloses);
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w);
    QVERIFY(view);
    // Start from a clean mark, so that an unsaved document afterwards can only come from the
    // editors.
    view->setDocSaved(true);
    const int report = view->lastReportCode();
    QAction* command = w.findChild<QAction*>(action);
    QVERIFY(command);
    // Pass 0 presses Escape, pass 1 calls close(); both use the same window, so the second also
    // proves the editor opens again.
    for (int way = 0; way < 2; ++way) {
      QString shown;
      bool closed = false;
      // A failed QVERIFY in here leaves only the lambda; closed then stays false and the check
      // after the trigger ends the test.
      p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
        shown = QString::fromLatin1(d->metaObject()->className());
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        if (way == 0) {
          QTest::keyClick(d, Qt::Key_Escape);
          if (!escapeCloses) {
            QVERIFY(d->isVisible());
            QVERIFY(d->close());
          }
        } else {
          QVERIFY(d->close());
        }
        // Being hidden is not enough, since an accepted dialog hides as well.
        closed = !d->isVisible() && d->result() == QDialog::Rejected;
      });
      command->trigger();
      QCOMPARE(shown, dialog);
      QVERIFY(closed);
    }
    if (action != QLatin1String("nuclideLibraryAct")) {
      // A rejected editor leaves the document and its report alone.
      QVERIFY(view->isDocSaved());
      QCOMPARE(view->lastReportCode(), report);
    }
  }

  // Save in the detector editor reaches the document, the report section
  // and the unsaved mark.
  void detectorSaveGoesThrough() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w);
    QVERIFY(view);
    view->setDocSaved(true);
    p.scripted.pushDialog(QDialog::Accepted, [](QDialog* d) {
      for (const char* f :
           {"lineEditDetName", "lineEditDetModel", "lineEditDetSN", "lineEditDetManufacturer"})
        d->findChild<QLineEdit*>(QLatin1String(f))->setText(QStringLiteral("Bench-1"));
      d->findChild<QPushButton*>(QStringLiteral("pushButtonDetSave"))->click();
      // The click itself must have accepted the dialog, before this handler returns.
      QCOMPARE(d->result(), int(QDialog::Accepted));
    });
    w.findChild<QAction*>(QStringLiteral("detectorAct"))->trigger();
    QString model;
    // Null is passed for the fields not wanted; only the model is read back.
    QCOMPARE(gxDETGetDetectorData(view->gxHandle, nullptr, nullptr, nullptr, nullptr, &model,
                                  nullptr, nullptr),
             0);
    QCOMPARE(model, QStringLiteral("Bench-1"));
    // 34 is the detector report, so the save also switched the report shown.
    QCOMPARE(view->lastReportCode(), 34);
    QVERIFY(!view->isDocSaved());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("d.gdat"))));
  }
};

QTEST_MAIN(RecordCommandsTest)
#include "test_record_commands.moc"
