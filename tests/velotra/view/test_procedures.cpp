// Procedure, QA/QC and batch runs end to end on the demo spectrum: the
// files they load, the sample data, the acquisition they start, their
// outputs, and a failing step that fails the run.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>

#include "ReportTemplate.h"
#include "Sarvok.h"
#include "VelotraSettings.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "support_view.h"
#include "varnmca_sim.h"

using namespace viewtest;

namespace {
// Drives a view from a stored procedure record or a batch settings record to its files on disk.
// initTestCase first fills one temporary folder with calibration, model, library and template
// files, and the later cases read these as inputs. A case makes its own view, puts a spectrum or a
// simulated device behind it, stores the record with gxPROCSetData or passes settings to
// runBatchItem, then checks return values, signals, document data and output files. The folder is
// shared by all cases, so output names must differ between them or a leftover file could satisfy
// an existence check. This fixed time replaces the view's clock where a name carries a stamp.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(14, 7, 9));

// A failed QVERIFY returns from this helper alone: the test is marked failed, but the caller
// carries on. The file is flushed and closed when f goes out of scope, so the text is on disk once
// the call returns.
void writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A procedure in partial-files mode with the files of a prepared view.
stProcedureData partialProcedure(const QString& dir) {
  stProcedureData p;
  p.fullTemplate = false;
  p.energyCalibrationFile = dir + "/c.gcal";
  p.efficiencyFile = dir + "/e.geff";
  p.modelFile = dir + "/m.gmod";
  p.libraryFile = dir + "/l.grad";
  p.includeReport = true;
  p.reportTemplate = dir + "/r.grep";
  p.reportOption2 = true;
  // The extension is not kept: a run puts .html or .gxml after the base name, so this one yields
  // result.html. Cases that check other outputs set their own name.
  p.fileName = dir + "/out/result.dat";
  p.acquire = false;
  return p;
}
}  // namespace

// Qt Test runs the private slots in the order they are declared, on one object, with initTestCase
// before the rest. That is why the folder and the averaging value set there are still available to
// the later cases, and why a failure there stops them from running.
class ProceduresTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void interactiveRunWritesTheReportOnly();
  void silentRunReportsEachStep();
  void failingStepsFailTheRun();
  void sampleDensityInUnits();
  void runWithAcquisition();
  void qaRunSavesIntoItsFolder();
  void batchItems();
  void fullTemplateRunIsAHandApply();
  void stampedOutput();

 private:
  // Deletes the folder with its contents when the test object is destroyed, after the last case.
  QTemporaryDir dir_;
  QString d_;
  // Number of averaged continuum channels stored in both the model and the full template, kept to
  // compare with what a run leaves in its document.
  int averaged_ = 0;
};

void ProceduresTest::initTestCase() {
  d_ = dir_.path();
  QDir(d_).mkpath("out");
  // The files of the set-up: calibrations, model and library of the demo.
  View src = makeView();
  QVERIFY(src->openFile(demoSpectrum()));
  calibrateDemoFwhm(src->gxHandle);
  // The first coefficient is ln 0.02, about -3.912, and the others are zero. Partial-mode runs do
  // not read these values; they load e.geff, copied below.
  QCOMPARE(gxCALEffSetCoeff(src->gxHandle, std::log(0.02), 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  QCOMPARE(gxCALEffSetMethod(src->gxHandle, 2), 0);
  QCOMPARE(gxCALEffSetPolyDegree(src->gxHandle, 1), 0);
  QCOMPARE(gxCALEffSetDone(src->gxHandle, true, QString()), 0);
  src->saveCalibrationFile(d_ + "/c.gcal", true, false, false);
  // Real efficiency and library files: ones without their section are refused.
  QVERIFY(QFile::copy(projectFile("velotra/resources/demo/demo.geff"), d_ + "/e.geff"));
  // A continuum setting of the model's own, which a run must take over.
  int averaged = 0;
  QCOMPARE(gxBKGGetBackNoAveChannels(src->gxHandle, &averaged), 0);
  // Three more than the value the document came with, so a run that ignored the model's setting
  // would show the old number. It must be set before both saveModelFile and saveFullTemplate,
  // because cases check it through either file.
  QCOMPARE(gxBKGSetBackNoAveChannels(src->gxHandle, averaged + 3), 0);
  averaged_ = averaged + 3;
  src->saveModelFile(d_ + "/m.gmod");
  QVERIFY(QFile::copy(projectFile("velotra/resources/demo/demo.grad"), d_ + "/l.grad"));
  src->saveFullTemplate(d_ + "/t.gxml");
  writeText(d_ + "/r.grep", "<h1>Procedure report</h1>\n_TABPEAKSRESULTS\n");
  // No result of the save calls is tested above, so a file that was not written is caught here
  // rather than as a confusing failure in a later case.
  for (const char* f : {"c.gcal", "e.geff", "m.gmod", "l.grad", "t.gxml"}) QVERIFY(QFile::exists(d_ + "/" + f));
}

void ProceduresTest::interactiveRunWritesTheReportOnly() {
  View v = makeView();
  QVERIFY(v->openFile(demoSpectrum()));
  QCOMPARE(gxPROCSetData(v->gxHandle, partialProcedure(d_)), 0);
  QVERIFY2(v->runProcedure(false), qPrintable(v->lastMessage()));
  QVERIFY(QFile::exists(d_ + "/out/result.html"));
  QVERIFY(!QFile::exists(d_ + "/out/result.gxml"));  // no device: the document stays where it is
  QFile html(d_ + "/out/result.html");
  QVERIFY(html.open(QIODevice::ReadOnly));
  const QByteArray page = html.readAll();
  QVERIFY(page.contains("Procedure report"));
  QVERIFY(page.contains("661"));  // the peak table of the analysed spectrum
  int fitted = 0;
  QCOMPARE(gxPEAKGetNumberFitted(v->gxHandle, &fitted), 0);
  QVERIFY(fitted > 10);
  // The model's continuum settings came with it, as with a hand load.
  int averaged = 0;
  QCOMPARE(gxBKGGetBackNoAveChannels(v->gxHandle, &averaged), 0);
  QCOMPARE(averaged, averaged_);
  QFile::remove(d_ + "/out/result.html");
}

void ProceduresTest::silentRunReportsEachStep() {
  View v = makeView();
  v->bSilenceMode = true;
  QVERIFY(v->openFile(demoSpectrum()));
  stProcedureData p = partialProcedure(d_);
  p.energyCalibrationFile.clear();  // names no calibration file
  p.fileName = d_ + "/out/silent.txt";
  QCOMPARE(gxPROCSetData(v->gxHandle, p), 0);
  // The spy records only signals emitted after it is made, so it has to exist before the run
  // starts.
  QSignalSpy codes(v.get(), &TovrinSplitWidget::setSilenceModeErrorCode);
  v->runProcedure(false);
  QCOMPARE(codes.count(), 1);
  QCOMPARE(codes.at(0).at(0).toInt(), -43);
  // Silent mode saves the document even without a device, whereas the interactive run above leaves
  // no .gxml behind.
  QVERIFY(QFile::exists(d_ + "/out/silent.gxml"));  // the run went on and saved
  QVERIFY(QFile::exists(d_ + "/out/silent.html"));
}

void ProceduresTest::failingStepsFailTheRun() {
  {
    // A full template that is not there ends the run.
    View v = makeView();
    v->bSilenceMode = true;
    QVERIFY(v->openFile(demoSpectrum()));
    stProcedureData p;
    p.fullTemplate = true;
    p.fullTemplateFile = d_ + "/missing.gxml";
    p.fileName = d_ + "/out/never.gxml";
    QCOMPARE(gxPROCSetData(v->gxHandle, p), 0);
    QSignalSpy codes(v.get(), &TovrinSplitWidget::setSilenceModeErrorCode);
    QVERIFY(!v->runProcedure(false));
    QCOMPARE(codes.at(0).at(0).toInt(), -42);
    QVERIFY(!QFile::exists(d_ + "/out/never.gxml"));
  }
  {
    // An output name that would overwrite an input is refused; so is none.
    View v = makeView();
    v->bSilenceMode = true;
    QVERIFY(v->openFile(demoSpectrum()));
    stProcedureData p;
    p.fullTemplate = true;
    p.fullTemplateFile = d_ + "/t.gxml";
    // The output takes the base name with .gxml, so t.txt would become t.gxml, the very template
    // the run reads. The clash shows only after the extension is replaced, not in the names as
    // given.
    p.fileName = d_ + "/t.txt";
    // Read before the run, and closed again when the lambda returns, so the later comparison shows
    // that the refusal came before any byte of the template was changed.
    const QByteArray before = [&] {
      QFile f(d_ + "/t.gxml");
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    QCOMPARE(gxPROCSetData(v->gxHandle, p), 0);
    QVERIFY(!v->runProcedure(false));
    QVERIFY(v->lastMessage().contains("overwrite"));
    QFile f(d_ + "/t.gxml");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    p.fileName.clear();
    QCOMPARE(gxPROCSetData(v->gxHandle, p), 0);
    QVERIFY(!v->runProcedure(false));
  }
  {
    // No efficiency named: the activities are left out, and that fails
    // nothing, though lines were identified that an efficiency would have
    // quantified.
    View v = makeView();
    QVERIFY(v->openFile(demoSpectrum()));
    stProcedureData p = partialProcedure(d_);
    p.efficiencyFile.clear();
    p.includeReport = false;
    QCOMPARE(gxPROCSetData(v->gxHandle, p), 0);
    QCOMPARE(gxNUKAddNucLibRadiationRadKey(v->gxHandle, 0),
             gxNUKAddNucLibRadiationRadKey(v->gxHandle, 0));
    // The result is held back until lines are known to be identified. With none identified, a
    // successful run would say nothing about the missing efficiency.
    const bool ok = v->runProcedure(false);
    int identified = 0;
    gxPEAKGetNumberIdentified(v->gxHandle, &identified);
    QVERIFY(identified > 0);
    QVERIFY2(ok, qPrintable(v->lastMessage()));
  }
}

void ProceduresTest::sampleDensityInUnits() {
  View v = makeView();
  QVERIFY(v->openFile(demoSpectrum()));
  stProcedureData p = partialProcedure(d_);
  p.includeReport = false;
  p.sampleMass = {500, 5};
  p.massUnit = 0;  // g
  p.sampleVolume = {0.25, 0.0025};
  p.volumeUnit = 4;  // L
  QCOMPARE(gxPROCSetData(v->gxHandle, p), 0);
  v->runProcedure(false);
  double density = 0, unc = 0;
  QCOMPARE(gxSAMGetSampleDensity(v->gxHandle, &density, &unc), 0);
  QVERIFY(std::abs(density - 2.0) < 1e-12);
  // Both relative uncertainties are 1 % (5 / 500 and 0.0025 / 0.25), and they add in quadrature:
  // 2.0 * sqrt(0.01^2 + 0.01^2) = 0.0282843. The density itself is 500 g over 0.25 L, that is 250
  // cm3, which gives 2.0.
  QVERIFY(std::abs(unc - 0.028284271) < 1e-8);

  // A document with its own mass and volume keeps them, uncertainties too.
  QCOMPARE(gxSAMSetSampleMass(v->gxHandle, 2, 0.1, 0), 0);
  QCOMPARE(gxSAMSetSampleVolume(v->gxHandle, 3, 0.2, 0), 0);
  // The stored procedure still holds 500 and 0.25, so a run that wrote them over the document's
  // own 2 and 3 would fail the comparisons below.
  v->runProcedure(false);
  double m = 0, um = 0, vol = 0, uv = 0;
  int mu = -1, vu = -1;
  QCOMPARE(gxSAMGetSampleMass(v->gxHandle, &m, &um, &mu), 0);
  QCOMPARE(gxSAMGetSampleVolume(v->gxHandle, &vol, &uv, &vu), 0);
  QCOMPARE(m, 2.0);
  QCOMPARE(um, 0.1);
  QCOMPARE(vol, 3.0);
  QCOMPARE(uv, 0.2);
}

namespace {
constexpr int kIndex = 1001;
// Resets the simulator before adding the device, so an acquisition case does not depend on the one
// before it. The address and serial number must match the strings those cases pass to
// connectDevice.
void addDevice() {
  VARN_SIM_Reset(11);
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  c.serial = 5150;
  std::snprintf(c.address, sizeof c.address, "%s", "10.0.0.50");
  QCOMPARE(VARN_SIM_AddDevice(&c), 0);
}
// Simulated time moves only when it is advanced here, and updateAcq lets the view take notice of
// it. The limit of 100 steps of 0.5 gives 50 in all, well above the presets of 3 and 2. The loop
// ends quietly at that limit, so the caller has to check that the acquisition finished.
void runToTheEnd(TovrinSplitWidget* v) {
  for (int i = 0; i < 100 && !v->isAcqFinished(); ++i) {
    VARN_SIM_AdvanceTime(0.5);
    v->updateAcq();
  }
}
}  // namespace

void ProceduresTest::runWithAcquisition() {
  addDevice();
  View v = makeView();
  QCOMPARE(v->connectDevice("10.0.0.50", "5150", kIndex, QString(), QString()), 0);
  stProcedureData p = partialProcedure(d_);
  p.acquire = true;
  p.timePresetOn = true;
  p.timePresetKind = 0;
  p.timePresetValue = 3;
  p.includeReport = false;
  p.fileName = d_ + "/out/acquired.gxml";
  QCOMPARE(gxPROCSetData(v->gxHandle, p), 0);
  QSignalSpy status(v.get(), &TovrinSplitWidget::sendStatusBarMessage);
  QVERIFY(v->runProcedure(false));  // configures and starts
  QVERIFY(v->isAcquiring());
  // With acquisition, a true result means only that the run has started. The output appears later,
  // during the updateAcq calls in runToTheEnd.
  QVERIFY(!QFile::exists(d_ + "/out/acquired.gxml"));
  runToTheEnd(v.get());
  QVERIFY(v->isAcqFinished());
  double live = 0, real = 0, dead = 0, preset = 0;
  QVERIFY(v->getAcqTimes(&live, &real, &dead, &preset));
  QCOMPARE(live, 3.0);
  QVERIFY(QFile::exists(d_ + "/out/acquired.gxml"));
  bool finished = false;
  // Other status messages may come before or after this one, so the whole record is searched
  // instead of its last entry.
  for (const auto& s : status) finished = finished || s.at(0).toString() == "Procedure execution successfully finished";
  QVERIFY(finished);
  v->disconnectDevice();
}

void ProceduresTest::qaRunSavesIntoItsFolder() {
  addDevice();
  const QString qaRoot = d_ + "/QA";
  // The subfolder bears the id given to the QA record below, and the root is handed to the view
  // through the settings.
  QDir().mkpath(qaRoot + "/QA1");
  VelotraSettings().setValue("default_saving_dirs/QA", qaRoot);
  View v = makeView();
  v->clock = [] { return kWhen; };
  QCOMPARE(v->connectDevice("10.0.0.50", "5150", kIndex, QString(), QString()), 0);
  stProcedureData p = partialProcedure(d_);
  p.acquire = true;
  p.timePresetValue = 2;
  p.includeReport = false;
  QCOMPARE(gxPROCSetData(v->gxHandle, p), 0);
  stQAQC qa;
  qa.id = "QA1";
  qa.showStatistics = true;
  QCOMPARE(gxQAQCSetData(v->gxHandle, qa), 0);
  // Set before the run, because the run's end comes inside runToTheEnd. The result then goes to
  // the QA folder instead of the procedure's own file name.
  v->bQAAfterAcq = true;
  QSignalSpy review(v.get(), &TovrinSplitWidget::reviewQualityAssurance);
  QVERIFY(v->runProcedure(false));
  runToTheEnd(v.get());
  // The path is root, id, then id and stamp: 2024-03-05 14:07:09 becomes 20240305_140709.
  QVERIFY(QFile::exists(qaRoot + "/QA1/QA1_20240305_140709.gxml"));
  QCOMPARE(review.count(), 1);
  v->disconnectDevice();
}

// A procedure run and a batch item with a full template analyse as a hand
// apply of that template followed by a full analysis: the same continuum
// settings (the template's own averaging), the same peaks, the same areas.
void ProceduresTest::fullTemplateRunIsAHandApply() {
  View hand = makeView();
  QVERIFY(hand->openFile(demoSpectrum()));
  hand->applyFullTemplate(d_ + "/t.gxml");
  QVERIFY2(hand->fullAnalysis(false, false), qPrintable(hand->lastMessage()));

  View run = makeView();
  QVERIFY(run->openFile(demoSpectrum()));
  stProcedureData p;
  p.fullTemplate = true;
  p.fullTemplateFile = d_ + "/t.gxml";
  p.fileName = d_ + "/out/template.gxml";
  QCOMPARE(gxPROCSetData(run->gxHandle, p), 0);
  QVERIFY2(run->runProcedure(false), qPrintable(run->lastMessage()));

  const QString spectrum = d_ + "/templated.spe";
  // QFile::copy refuses to overwrite, so a file left at this path would make the copy fail.
  QFile::remove(spectrum);
  QVERIFY(QFile::copy(demoSpectrum(), spectrum));
  QDir(d_).mkpath("templated");
  stBatchSettings s;
  s.useFullTemplate = true;
  s.templateFile = d_ + "/t.gxml";
  s.outputFolder = d_ + "/templated";
  View batch = makeView();
  batch->bBatchMode = true;
  QVERIFY(batch->openFile(spectrum));
  QVERIFY2(batch->runBatchItem(s), qPrintable(batch->lastMessage()));

  const auto continuum = [](void* doc) {
    int averaged = 0, type = 0, singlet = 0, multiplet = 0;
    gxBKGGetBackNoAveChannels(doc, &averaged);
    gxBKGGetBackgroundType(doc, &type);
    gxBKGGetBackMethodSinglet(doc, &singlet);
    gxBKGGetBackMethodMultiplet(doc, &multiplet);
    return QVector<int>{averaged, type, singlet, multiplet};
  };
  // Anchors the reference itself: if no view took the template's averaging, all three could still
  // agree with each other. value(0) also gives 0 on an empty vector instead of asserting.
  QCOMPARE(continuum(hand->gxHandle).value(0), averaged_);
  const std::vector<PeakRow> expected = peakRows(hand->gxHandle);
  QVERIFY(expected.size() > 10);
  for (TovrinSplitWidget* v : {run.get(), batch.get()}) {
    QCOMPARE(continuum(v->gxHandle), continuum(hand->gxHandle));
    const std::vector<PeakRow> got = peakRows(v->gxHandle);
    // Comparing the sizes first keeps the index valid in both lists, since a mismatch leaves the
    // test here.
    QCOMPARE(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      QCOMPARE(got[i].centroid, expected[i].centroid);
      QCOMPARE(got[i].area, expected[i].area);
    }
  }
}

void ProceduresTest::batchItems() {
  // The extra dot checks that only the last suffix is dropped: sample.2024.spe with stamp run1
  // gives sample.2024_run1.
  const QString spectrum = d_ + "/sample.2024.spe";
  QVERIFY(QFile::copy(demoSpectrum(), spectrum));
  QDir(d_).mkpath("batch");
  stBatchSettings s;
  s.useFullTemplate = false;
  s.calibrationFile = d_ + "/c.gcal";
  s.efficiencyFile = d_ + "/e.geff";
  s.analysisModelFile = d_ + "/m.gmod";
  s.radiationLibraryFile = d_ + "/l.grad";
  s.reportIncluded = true;
  s.reportTemplateFile = d_ + "/r.grep";
  s.outputFolder = d_ + "/batch";
  s.nameStamp = "run1";
  s.sampleMass = 500;
  s.sampleMassUnc = 5;
  // No unit is set here, and 500 / 250 gives the density of 2.0 directly, where the procedure case
  // reaches it from 0.25 L.
  s.sampleVolume = 250;
  s.sampleVolumeUnc = 2.5;
  {
    View v = makeView();
    v->bBatchMode = true;
    QVERIFY(v->openFile(spectrum));
    v->runBatchItem(s);
    QVERIFY(QFile::exists(d_ + "/batch/sample.2024_run1.gxml"));
    QVERIFY(QFile::exists(d_ + "/batch/sample.2024_run1.html"));
    double density = 0, unc = 0;
    QCOMPARE(gxSAMGetSampleDensity(v->gxHandle, &density, &unc), 0);
    QCOMPARE(density, 2.0);
    QVERIFY(std::abs(unc - 0.028284271) < 1e-8);
  }
  {
    // A template that cannot be read fails the item and saves nothing.
    stBatchSettings t = s;
    t.useFullTemplate = true;
    t.templateFile = d_ + "/missing.gxml";
    // A stamp of its own, since the files of run1 already lie in the same folder and would hide
    // whether this item saved anything.
    t.nameStamp = "run2";
    View v = makeView();
    v->bBatchMode = true;
    QVERIFY(v->openFile(spectrum));
    QVERIFY(!v->runBatchItem(t));
    QVERIFY(!QFile::exists(d_ + "/batch/sample.2024_run2.gxml"));
  }
  {
    // A .gpro template: its files come into the settings.
    View w = makeView();
    stProcedureData p = partialProcedure(d_);
    QCOMPARE(gxPROCSetData(w->gxHandle, p), 0);
    QCOMPARE(gxWriteGXML(w->gxHandle, d_ + "/b.gpro", 0x40040000), 0);
    stBatchSettings t = s;
    t.useFullTemplate = true;
    t.templateFile = d_ + "/b.gpro";
    t.calibrationFile.clear();
    t.nameStamp = "run3";
    View v = makeView();
    v->bBatchMode = true;
    QVERIFY(v->openFile(spectrum));
    v->runBatchItem(t);
    // runBatchItem changes the settings it is given: the calibration path, cleared above, is
    // filled from the .gpro, and the full-template flag is turned off because the run goes on with
    // separate files. t is a copy, so s stays as it was for the blocks below.
    QCOMPARE(t.calibrationFile, d_ + "/c.gcal");
    QVERIFY(!t.useFullTemplate);
    QVERIFY(QFile::exists(d_ + "/batch/sample.2024_run3.gxml"));
  }
  // Runs only where a spectra folder is configured; elsewhere the block is passed over without
  // failing the test.
  if (!velotra_test::spectraDir().isEmpty()) {
    // A real HPGe spectrum through the same batch settings.
    stBatchSettings t = s;
    t.nameStamp = "real";
    View v = makeView();
    v->bBatchMode = true;
    QVERIFY(v->openFile(velotra_test::spectraFile("SGM102432.spe")));
    v->runBatchItem(t);
    QVERIFY(QFile::exists(d_ + "/batch/SGM102432_real.gxml"));
    QVERIFY(QFile::exists(d_ + "/batch/SGM102432_real.html"));
    int fitted = 0;
    QCOMPARE(gxPEAKGetNumberFitted(v->gxHandle, &fitted), 0);
    QVERIFY(fitted > 0);
  }
  {
    // No output folder: nothing to save into, the item fails.
    stBatchSettings t = s;
    t.outputFolder.clear();
    View v = makeView();
    v->bBatchMode = true;
    QVERIFY(v->openFile(spectrum));
    QVERIFY(!v->runBatchItem(t));
  }
}

void ProceduresTest::stampedOutput() {
  View v = makeView();
  v->clock = [] { return kWhen; };
  QVERIFY(v->openFile(demoSpectrum()));
  stProcedureData p;
  p.fileName = d_ + "/out/stamped.gxml";
  QCOMPARE(gxPROCSetData(v->gxHandle, p), 0);
  v->saveStampedProcedureOutput();
  const QString expected = d_ + "/out/stamped_20240305_140709.gxml";
  QVERIFY(QFile::exists(expected));
  QCOMPARE(v->getFileName(), expected);
  // Reads the record back into p, replacing the unstamped name, so the next check sees what the
  // document holds. The stamped name must reach three places: the disk, the view's file name and
  // the stored procedure.
  QCOMPARE(gxPROCGetData(v->gxHandle, &p), 0);
  QCOMPARE(p.fileName, expected);
}

// Supplies main with the application object that widgets need. The .moc file has to be included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(ProceduresTest)
#include "test_procedures.moc"
