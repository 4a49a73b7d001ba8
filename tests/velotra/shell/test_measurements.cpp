// A measurement is never replaced unseen: once an acquisition is saved, the
// next run of the device (a new start, a clear, the signal inspector's
// clearing) is a new, unsaved document of the device, and the file keeps
// what it was saved with; a save in place over a file that holds another
// measurement asks first. The real window offscreen against the simulated
// digitiser in virtual time, every box answered through the prompts seam.
#include <QAction>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include "MainWindow.h"
#include "Model.h"
#include "Oscilloscope.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_device.h"
#include "varnmca_sim.h"

namespace {

void trigger(MainWindow& w, const char* name) {
  auto* a = w.findChild<QAction*>(QLatin1String(name));
  QVERIFY2(a && a->isEnabled(), name);
  a->trigger();
}

// The device's clock moves on, then the view takes its refresh tick.
void run(TovrinSplitWidget* view, double seconds) {
  VARN_SIM_AdvanceTime(seconds);
  view->updateAcq();
}

// Answers the save dialog with a file, as a user types its name.
void saveAsAnswer(ScriptedPrompts& p, const QString& file) {
  p.pushDialog(QDialog::Accepted,
               [file](QDialog* d) { static_cast<QFileDialog*>(d)->selectFile(file); });
}

// The live time of the measurement a document file holds; -1 when it cannot
// be read.
double liveTimeIn(const QString& path) {
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0) return -1;
  double live = -1, real = 0;
  if (gxReadGXML(doc, path, GXML_MEASUREMENT | GXML_SPECTRUM) != 0 ||
      gxSPCGetAcqTimes(doc, &live, &real) != 0)
    live = -1;
  gxDelHarlin(&doc);
  return live;
}

double liveTimeOf(TovrinSplitWidget* view) {
  double live = -1, real = 0;
  return gxSPCGetAcqTimes(view->gxHandle, &live, &real) == 0 ? live : -1;
}

int roisOf(TovrinSplitWidget* view) {
  int n = -1;
  return gxROIGetNoOfRois(view->gxHandle, &n) == 0 ? n : -1;
}

const ScriptedPrompts::Asked* askedAbout(const ScriptedPrompts& p, const QString& words) {
  for (const ScriptedPrompts::Asked& a : p.asked())
    if (a.text.contains(words)) return &a;
  return nullptr;
}

}  // namespace

class MeasurementsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // A run of the connected device: started, counted for the seconds, stopped.
  static void acquire(MainWindow& w, TovrinSplitWidget* view, double seconds) {
    trigger(w, "startAct");
    QVERIFY(view->isAcquiring());
    run(view, seconds);
    trigger(w, "stopAct");
    QVERIFY(!view->isAcquiring());
  }

  static void quit(MainWindow& w, ScriptedPrompts& p) {
    for (int i = 0; i < 4; ++i) p.pushButton(QMessageBox::No);
    w.close();
  }

 private slots:
  void initTestCase() { VARN::Model::instance(); }

  void init() { simdevice::freshSettings(dir.path()); }

  // Acquired and saved; then each way the device's counts begin anew, and
  // Ctrl+S: the saved file keeps its measurement, the new run is a new
  // document of the device (its name, unsaved), saved only into a file of
  // its own. The clear keeps the ROIs, the inspector's question names the
  // document whose counts go.
  void theNextRunIsANewDocument_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("start again") << "start";
    QTest::newRow("clear") << "clear";
    QTest::newRow("signal inspector") << "inspector";
  }
  void theNextRunIsANewDocument() {
    QFETCH(QString, path);
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    QVERIFY(simdevice::connect(w));
    TovrinSplitWidget* view = w.currentView();
    const QString device = view->getFileName();
    acquire(w, view, 48.6);
    void* roi = nullptr;
    bool merged = false;
    QCOMPARE(gxROIAdd(view->gxHandle, 100, 200, 1, 0, 0, true, &roi, &merged), 0);
    const QString first = dir.filePath(QStringLiteral("acq1_%1.gxml").arg(path));
    saveAsAnswer(p.scripted, first);
    trigger(w, "saveAsAct");
    QCOMPARE(view->getFileName(), first);
    const double saved = liveTimeIn(first);
    QVERIFY2(saved > 40, qPrintable(QString::number(saved)));

    if (path == QLatin1String("start")) {
      trigger(w, "startAct");
      run(view, 10);
      trigger(w, "stopAct");
    } else if (path == QLatin1String("clear")) {
      trigger(w, "clearAct");
      QCOMPARE(roisOf(view), 1);
      trigger(w, "startAct");
      run(view, 10);
      trigger(w, "stopAct");
    } else {
      auto* inspector = w.findChild<::digitalOscilloscope*>();
      QVERIFY(inspector);
      p.scripted.clearAsked();
      p.scripted.pushButton(QMessageBox::Yes);  // clear it now
      trigger(w, "oscilloscopeAct");
      QVERIFY(inspector->isVisible());
      const ScriptedPrompts::Asked* asked = askedAbout(p.scripted, QStringLiteral("Clear it now?"));
      QVERIFY(asked);
      QVERIFY2(asked->text.contains(QStringLiteral("\"acq1_inspector.gxml\"")),
               qPrintable(asked->text));
      run(view, 10);
      trigger(w, "oscilloscopeAct");  // closes it, and the run its opening began
      QVERIFY(!inspector->isVisible());
      view->updateAcq();
    }
    // The saved file is left to what it holds; the document is the device's.
    QCOMPARE(view->getFileName(), device);
    QVERIFY(!view->isDocSaved());
    const double now = liveTimeOf(view);
    QVERIFY2(now > 0 && now < saved, qPrintable(QString::number(now)));

    p.scripted.clearAsked();
    const QString second = dir.filePath(QStringLiteral("acq2_%1.gxml").arg(path));
    saveAsAnswer(p.scripted, second);
    trigger(w, "saveAct");
    QCOMPARE(p.scripted.asked().value(0).kind, QStringLiteral("exec"));  // the Save As dialog
    QCOMPARE(liveTimeIn(first), saved);
    // The file keeps six digits of a time.
    QVERIFY2(qAbs(liveTimeIn(second) - now) < 1e-3,
             qPrintable(QString::number(liveTimeIn(second))));
    QCOMPARE(view->getFileName(), second);
    quit(w, p.scripted);
  }

  // A file that holds another measurement than the document (here another
  // document saved over it while the run was paused) is not replaced by
  // Ctrl+S unasked: Yes replaces it, No saves into a new file, Cancel
  // leaves it.
  void anotherMeasurementInTheFileIsAskedFor_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("savedAs");
    QTest::newRow("replace") << int(QMessageBox::Yes) << true << false;
    QTest::newRow("a file of its own") << int(QMessageBox::No) << false << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
  }
  void anotherMeasurementInTheFileIsAskedFor() {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QFETCH(bool, savedAs);
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    QVERIFY(simdevice::connect(w));
    TovrinSplitWidget* view = w.currentView();
    // Saved while paused, then the same measurement goes on.
    trigger(w, "startAct");
    run(view, 20);
    trigger(w, "pauseAct");
    const QString file = dir.filePath(QStringLiteral("shared_%1.gxml").arg(answer));
    saveAsAnswer(p.scripted, file);
    trigger(w, "saveAsAct");
    // Another measurement goes into the file behind the view's back.
    void* other = nullptr;
    QCOMPARE(gxAddHarlin(&other), 0);
    uint32_t counts[4] = {1, 2, 3, 4};
    QCOMPARE(gxSPCSetSpectrum(other, counts, 4), 0);
    QCOMPARE(gxSPCSetAcqTimes(other, 7.25, 8.0), 0);
    QCOMPARE(gxMESSetStart(other, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), 0);
    QCOMPARE(gxWriteGXML(other, file, GXML_DOCUMENT), 0);
    gxDelHarlin(&other);
    trigger(w, "startAct");
    run(view, 5);
    trigger(w, "stopAct");
    QCOMPARE(view->getFileName(), file);

    p.scripted.clearAsked();
    p.scripted.pushButton(QMessageBox::StandardButton(answer));
    const QString own = dir.filePath(QStringLiteral("own_%1.gxml").arg(answer));
    if (savedAs) saveAsAnswer(p.scripted, own);
    trigger(w, "saveAct");
    const ScriptedPrompts::Asked* asked =
        askedAbout(p.scripted, QStringLiteral("holds another measurement"));
    QVERIFY(asked);
    QCOMPARE(asked->icon, QMessageBox::Warning);
    QVERIFY2(
        asked->text.contains(QStringLiteral("shared_%1.gxml").arg(answer)) &&
            asked->text.contains(QStringLiteral("started 2026-01-02 03:04:05, live time 7.25 s")),
        qPrintable(asked->text));
    QCOMPARE(liveTimeIn(file) == 7.25, !replaced);
    QCOMPARE(QFileInfo::exists(own), savedAs);
    if (savedAs) QVERIFY(qAbs(liveTimeIn(own) - liveTimeOf(view)) < 1e-3);
    quit(w, p.scripted);
  }
};

QTEST_MAIN(MeasurementsTest)
#include "test_measurements.moc"
