/*
 * Builds spectrum documents with known contents, so that report text can be tested against fixed
 * numbers. One shared nuclide library supplies the radiation keys, and each test document attaches
 * to it, then receives a synthetic spectrum, regions, peaks, fits, assignments and library lines
 * through the gx calls. The steps depend on order: a region handle comes before its peaks, a peak
 * before its fit and assignment, and quantification comes last. Peaks are named by their channel
 * throughout, so the same value has to be passed at each step. Further helpers supply ready-made
 * quantification results without a calculation, and list the report sections together with the
 * calls that build them.
 */
#include "support_documents.h"

#include <QDateTime>
#include <QtTest>
#include <cmath>
#include <stdexcept>
#include <string>

#include "JNUC.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "gx.h"
#include "nrutil.h"

namespace {

// Turns a nonzero status into an exception, so a fixture stops at the first failed step instead of
// giving a test a half-built document. The text carries the step name and the status, for example
// "report fixture: roi -90".
void check(int status, const std::string& what) {
  if (status != 0)
    throw std::runtime_error("report fixture: " + what + " " + std::to_string(status));
}

// Used both for the width of the synthetic peaks and for the FWHM calibration, so the two agree.
// At 0.5 keV per channel it equals 1.3 keV.
constexpr double kFwhmChannels = 2.6;
// Local time, since no time zone is passed. The stop time is derived from it.
const QDateTime kStart(QDate(2026, 3, 1), QTime(12, 0, 0));

}  // namespace

// Markup used as a label in many places; a report that writes it unescaped would contain a real
// script element.
const QString kScript = QStringLiteral("<script>alert(1)</script>");

// Fills the library from the top down: elements, then nuclides, decay modes and radiations. Each
// later row refers to an earlier one by its z, a and mode numbers, so a new radiation needs a
// matching row in the tables above it.
FixtureLibrary::FixtureLibrary() {
  check(JNUCAddNUC(&nuc), "library");
  struct El {
    int z;
    const char* symbol;
    const char* name;
  };
  for (const El& e : {El{19, "K", "Potassium"}, El{27, "Co", "Cobalt"}, El{55, "Cs", "Caesium"},
                      El{95, "Am", "Americium"}})
    check(JNUCAddElement(nuc, e.z, e.symbol, e.name, nullptr), e.symbol);
  struct Dec {
    int z, a, mode;
    double hl, hlu;
    const char* text;
  };
  // The half-life is given twice, as seconds and as text in years, and both must be changed
  // together. For cobalt, 5.2714 years times about 3.156e7 seconds gives roughly 1.663e8.
  for (const Dec& d : {Dec{19, 40, 1, 3.938e16, 3.0e13, "1.248E9 Y 3"},
                       Dec{27, 60, 1, 1.6634e8, 3.0e4, "5.2714 Y 5"},
                       Dec{55, 137, 1, 9.4925e8, 2.0e6, "30.08 Y 9"},
                       Dec{95, 241, 5, 1.3652e10, 2.0e7, "432.6 Y 6"}}) {
    JNUCAddNuclide(nuc, d.z, d.a, 0, 0.0, 0.0, 0.0, 0.0, nullptr);
    check(JNUCAddDecayMode(nuc, d.z, d.a, d.mode, 0, 100.0, 0, 0, d.hl, d.hlu, d.text, "", nullptr),
          "decay");
  }
  struct Rad {
    // Points at the member that receives the key assigned by the library. Tests use these members
    // rather than fixed key numbers.
    int* key;
    int z, a, mode, type;
    double e, eu, i, iu;
    int keyLine;
  };
  for (const Rad& r : {Rad{&k1460, 19, 40, 1, 1, 1460.822, 0.006, 10.66, 0.13, 1},
                       Rad{&co1173, 27, 60, 1, 1, 1173.228, 0.003, 99.85, 0.03, 0},
                       Rad{&co1332, 27, 60, 1, 1, 1332.492, 0.004, 99.9826, 0.0006, 1},
                       Rad{&cs662, 55, 137, 1, 1, 661.657, 0.003, 85.1, 0.2, 1},
                       Rad{&csKa1, 55, 137, 1, 2, 32.194, 0.001, 3.64, 0.07, 0},
                       Rad{&am60, 95, 241, 5, 1, 59.5409, 0.0001, 35.92, 0.17, 1}})
    check(JNUCAddRadiation(nuc, r.z, r.a, r.mode, 0, r.type, r.e, r.eu, r.i, r.iu, 0.0, 0.0,
                           r.keyLine, r.key),
          "radiation");
}

FixtureLibrary::~FixtureLibrary() { JNUCDelNUC(&nuc); }

// The library is built on the first call and shared by the documents. Because the TestDocument
// constructor calls this function, the library is complete before any document is, so even a
// document with static lifetime is destroyed before the library it refers to.
FixtureLibrary& fixtureLibrary() {
  static FixtureLibrary library;
  return library;
}

// Leaves a document with a spectrum free of lines, both calibrations marked done and the
// measurement times set. Tests can therefore add peaks straight away; efficiency is still to be
// set through setEfficiency.
TestDocument::TestDocument() {
  check(gxAddHarlin(&h), "document");
  check(gxNUKsetMainNukeLib(h, fixtureLibrary().nuc), "main library");
  setSpectrum({});
  // The 0.5 is the energy per channel that addFit also uses, so channel 2000 lies at 1000 keV.
  // Change both places together.
  check(gxCALEnSetCoeff(h, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0), "energy");
  check(gxCALEnSetDone(h, true, QString()), "energy done");
  check(gxCALFwhmSetCoeff(h, kFwhmChannels, 0.0, 0.0, 0.0, 0.0, 0.0), "fwhm");
  check(gxCALFwhmSetDone(h, true), "fwhm done");
  check(gxMESSetStart(h, kStart), "start");
  // The 1000 seconds match the longer of the two acquisition times set in setSpectrum.
  check(gxMESSetStop(h, kStart.addSecs(1000)), "stop");
}

TestDocument::~TestDocument() { gxDelHarlin(&h); }

// The context borrows the document handle, so it must not be used once this object is destroyed.
// The ampersand in the path shows whether a report escapes it.
reports::ReportContext TestDocument::context(double k) const {
  reports::ReportContext c;
  c.document = h;
  c.k = k;
  c.documentPath = QStringLiteral("/data/spectra/sample&1.gxml");
  return c;
}

// Replaces the whole spectrum, since the counts are built from zero on each call. A line close to
// either end of the 4096 channels loses the part of its area that falls outside.
void TestDocument::setSpectrum(const std::vector<Line>& lines, double continuum) {
  // A Gaussian's FWHM is 2.3548 times its sigma, which gives about 1.104 channels here.
  const double sigma = kFwhmChannels / 2.35482004503;
  std::vector<uint32_t> counts(4096);
  for (int ch = 0; ch < 4096; ++ch) {
    double mu = continuum;
    for (const Line& l : lines) {
      // Integrates the Gaussian over the channel, from half a channel below its number to half
      // above, instead of sampling the centre. For a line at 1323.4 with area 10000, channel 1323
      // receives about 3290 counts.
      const double a = (ch - 0.5 - l.channel) / (sigma * std::sqrt(2.0));
      const double b = (ch + 0.5 - l.channel) / (sigma * std::sqrt(2.0));
      mu += l.area * 0.5 * (std::erf(b) - std::erf(a));
    }
    // Rounding happens per channel, so the summed counts can differ slightly from the requested
    // area.
    counts[static_cast<size_t>(ch)] = static_cast<uint32_t>(std::lround(mu));
  }
  check(gxSPCSetSpectrum(h, counts.data(), 4096), "spectrum");
  check(gxSPCSetAcqTimes(h, 900.0, 1000.0), "times");
}

// Returns the region handle that addPeak needs; the handle belongs to the document.
void* TestDocument::addRoi(int first, int last, bool manual) {
  void* roi = nullptr;
  check(gxROIAdd(h, first, last, 3, 1, 1, manual, &roi, nullptr), "roi");
  return roi;
}

// Hands back the channel because it is the key under which later calls find the peak.
double TestDocument::addPeak(void* roi, double channel, double uncertainty, peakType type) {
  check(gxPEAKAdd(h, {channel, uncertainty}, type, roi), "peak");
  return channel;
}

// Stores invented fit results for an existing peak without running a fit. The values need not
// follow from the spectrum, so a test can choose them freely.
void TestDocument::addFit(double channel, double area, double areaU, double fwhm,
                          double continuum) {
  stFitResults r;
  r.centroid = {channel, 0.02};
  // Repeats the energy calibration of the constructor by hand: channel 1323.4 gives 661.70 keV.
  r.energy = {0.5 * channel, 0.01};
  r.area = {area, areaU};
  r.fwhm = {fwhm, 0.02};
  r.continuum = {continuum, std::sqrt(continuum)};
  // The cast drops the fraction, so a peak at 1323.4 gets the eleven curve channels 1318 to 1328.
  // The values assigned below must have the same length.
  for (int ch = static_cast<int>(channel) - 5; ch <= static_cast<int>(channel) + 5; ++ch)
    r.curveChannels.push_back(ch);
  r.curveValues.assign(r.curveChannels.size(), 1.0);
  check(gxPEAKAddFitResults(h, channel, r), "fit");
}

// Attaches a library radiation to a peak directly, with no identification run. Energy, intensity
// and half-life are read from the shared library, so the key must be one of the FixtureLibrary
// members.
void TestDocument::identify(double channel, int radiationKey, const QString& label,
                            bool analytical) {
  stNucLib lib;
  lib.radiationKey = radiationKey;
  lib.radiationType = 1;
  int type = 1;
  double e = 0, eu = 0, i = 0, iu = 0, hl = 0, hlu = 0;
  JNUCGetRadiation(fixtureLibrary().nuc, radiationKey, nullptr, nullptr, nullptr, nullptr, &type,
                   &e, &eu, &i, &iu, nullptr, nullptr, nullptr);
  JNUCGetDecayMode(fixtureLibrary().nuc, radiationKey, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, &hl, &hlu, nullptr, nullptr);
  // Replaces the initial 1 with the library's own type, which matters for csKa1, the one radiation
  // stored with type 2.
  lib.radiationType = type;
  lib.energy = {e, eu};
  lib.intensity = {i, iu};
  lib.halfLife = {hl, hlu};
  lib.label = label;
  lib.analytical = analytical;
  lib.nuclideConfidence = 87.5;
  check(gxPEAKAddNucLibData(h, channel, lib), "assignment");
}

// Adds a line by its key, then swaps it for an edited copy, because the label, correction factors
// and analytical flag are set on the copy and not in the document. The copy has to be taken before
// the deletion.
void TestDocument::addLibraryLine(int radiationKey, const QString& label, double selfAbsorption,
                                  double tcs, bool analytical) {
  check(gxNUKAddNucLibRadiationRadKey(h, radiationKey), "library line");
  cLibRadiation r;
  check(gxNUKGetNucLibRadiationRadKey(h, radiationKey, &r), "library line copy");
  // Only a null QString keeps the label from the library; an empty but non-null one would
  // overwrite it.
  if (!label.isNull()) r.bSetLabel(label);
  r.bSetCorrFactors(selfAbsorption, tcs);
  r.bSetIsAnalytical(analytical);
  check(gxNUKDeleteNucLibRadiationRadKey(h, radiationKey), "library line removal");
  check(gxNUKAddNucLibRadiation(h, &r), "library line again");
}

// Gives a constant efficiency by passing its natural logarithm as the first coefficient and zero
// for the others; 0.02 becomes about -3.912. The argument must be above zero, or the logarithm is
// not finite.
void TestDocument::setEfficiency(double efficiency) {
  check(gxCALEffSetCoeff(h, std::log(efficiency), 0, 0, 0, 0, 0.0, 0, 0, 0, 0), "efficiency");
  // A zero covariance matrix, so the coefficients carry no uncertainty of their own.
  check(gxCALEffSetCovMatrix(h, NRmatrix<double>(5, 5, 0.0)), "covariance");
  check(gxCALEffSetMethod(h, 2), "efficiency method");
  check(gxCALEffSetFitCurveModel(h, 0), "efficiency model");
  check(gxCALEffSetPolyDegree(h, 1), "efficiency degree");
  check(gxCALEffSetDone(h, true, QString()), "efficiency done");
}

// Fills nearly every part of a document, with varied labels, flags and magnitudes, so that the
// report sections have something to print. Tests may depend on the exact numbers, so a change here
// can alter expected text in several sections.
void buildRichDocument(TestDocument* d) {
  void* h = d->h;
  const FixtureLibrary& lib = fixtureLibrary();
  // Cs-137 at 661.70 keV, the Co-60 pair, a triplet no library line
  // explains and a peak marked by hand.
  d->setSpectrum({{1323.4, 10000},
                  {2346.456, 8000},
                  {2664.984, 7000},
                  {1800, 3000},
                  {1812, 3000},
                  {1824, 3000},
                  {3000, 500}});
  // Marks the calibration done again, this time with a file name containing an ampersand; the
  // constructor passed none.
  check(gxCALEnSetDone(h, true, QStringLiteral("energy&fwhm.gcal")), "energy file");
  check(gxCALSetDateTime(h, QDateTime(QDate(2026, 2, 20), QTime(9, 30))), "calibration date");
  check(gxCALFwhmEnSetCoeff(h, 1.05, 0.02, 0.0004, 0.00002, 0.012, 0.001), "fwhm keV");
  struct Point {
    double channel, energy;
    int key;
    QString label;
  };
  int id = 1;
  for (const Point& p : {Point{1323.4, 661.657, lib.cs662, QStringLiteral("Cs-137")},
                         Point{2346.456, 1173.228, 0, kScript},
                         Point{2664.984, 1332.492, lib.co1332, QStringLiteral("Co-60")}}) {
    stCalibrationPoint cp;
    cp.peakId = id++;
    cp.energyUse = cp.fwhmUse = true;
    cp.channel = {p.channel, 0.02};
    cp.energy = {p.energy, 0.003};
    cp.fwhmChannels = {2.6, 0.03};
    cp.fwhmEnergy = {1.3, 0.015};
    // Key 0 marks a point without a library assignment. Assigned points carry different texts in
    // their own label and in the library label, so the output reveals which one a report chose.
    cp.libraryAssigned = p.key != 0;
    cp.label = p.key != 0 ? QStringLiteral("own label") : p.label;
    cp.library.label = p.label;
    check(gxCALPointsAddPoint(h, cp), "calibration point");
  }

  d->setEfficiency(0.02);
  stEfficiency group;
  group.fileName = QStringLiteral("eff&set.geff");
  for (double e : {661.657, 1173.228, 1332.492}) {
    stEfficiencyPoint p;
    p.include = true;
    // Only the 661.657 keV point takes the markup label; the two cobalt points keep a plain one.
    p.label = e < 700 ? kScript : QStringLiteral("Co-60");
    p.energy = {e, 0.003};
    p.efficiency = {0.0201, 0.0004};
    p.fittedEfficiency = {0.02, 0.0002};
    // Equals the measured minus the fitted efficiency, 0.0201 - 0.02.
    p.residual = 0.0001;
    group.points.push_back(p);
  }
  check(gxCALEffAddGroup(h, group), "efficiency group");
  check(gxCALEffSetR2(h, 0.9991, 0.9987), "efficiency R2");
  check(gxCALEffSetChi2(h, 1.234), "efficiency chi2");

  check(gxBKGSetBackgroundType(h, 0), "background scope");
  check(gxBKGSetBackMethodSinglet(h, 1), "singlet background");
  check(gxBKGSetBackMethodMultiplet(h, 2), "multiplet background");
  check(gxBKGSetBackNoAveChannels(h, 3), "background channels");
  check(gxPSSetMethod(h, 4), "search method");
  check(gxPSSetSensitivity(h, 3.5), "search sensitivity");
  check(gxPSSetFiterWidth(h, 4), "search filter");
  check(gxPMSetMethod(h, 1), "marking");
  check(gxPMSetSigmaCoeff(h, 2.5), "sigma factor");
  check(gxPFSetMethod(h, 0), "fit method");

  void* cs = d->addRoi(1310, 1337);
  void* co1 = d->addRoi(2333, 2360);
  void* co2 = d->addRoi(2651, 2678);
  // One region holds all three peaks. They lie 12 channels apart, about 4.6 times the FWHM, so
  // they are separate peaks in a shared region.
  void* triplet = d->addRoi(1785, 1840);
  void* manual = d->addRoi(2990, 3010, true);
  d->addPeak(cs, 1323.4, 0.2);
  d->addPeak(co1, 2346.456);
  d->addPeak(co2, 2664.984);
  for (double c : {1800.0, 1812.0, 1824.0}) d->addPeak(triplet, c);
  d->addPeak(manual, 3000.0, 0.05, peakInRoiReplace);
  check(gxPEAKSetLabel(h, 3000.0, kScript), "peak label");
  check(gxROISetFileName(h, QStringLiteral("rois&set.groi")), "roi file");

  d->addFit(1323.4, 10000, 110);
  d->addFit(2346.456, 8000, 95);
  d->addFit(2664.984, 7000, 90);
  for (double c : {1800.0, 1812.0, 1824.0}) d->addFit(c, 3000, 60);
  d->addFit(3000.0, 500, 30);
  double significance = 40.0;
  // The value is divided before each use, so the peaks get distinct, falling significances: 26.7,
  // 17.8, 11.9, 7.9, 5.3, 3.5 and 2.3. Reordering the channels changes which peak gets which.
  for (double c : {1323.4, 2346.456, 2664.984, 1800.0, 1812.0, 1824.0, 3000.0})
    check(gxPEAKSetSignificance(h, c, significance /= 1.5), "significance");
  check(gxROISetFittedChi2(h, cs, 1.2), "chi2");
  // This value and the next lie just below and exactly at ten, and the last one exceeds a hundred,
  // so they cover different digit counts.
  check(gxROISetFittedChi2(h, co1, 9.99), "chi2");
  check(gxROISetFittedChi2(h, co2, 10.0), "chi2");
  check(gxROISetFittedChi2(h, triplet, 15.5), "chi2");
  check(gxROISetFittedChi2(h, manual, 150.0), "chi2");

  check(gxNIDsetNIDsettings(h, 1, 1, 0.05, 50.0, 0x10, 0x06), "nid settings");
  d->identify(1323.4, lib.cs662, QStringLiteral("Cs-137 [661.66]"));
  d->identify(2346.456, lib.co1173, QStringLiteral("Co-60 [1173.23]"), false);
  d->identify(2664.984, lib.co1332, QStringLiteral("Co-60 [1332.49]"));
  d->identify(3000.0, lib.k1460, kScript, false);

  d->addLibraryLine(lib.cs662, QStringLiteral("Cs-137 & Ba-137m"), 0.98, 1.0);
  d->addLibraryLine(lib.co1173, QStringLiteral("Co-60"), 1.0, 1.02);
  d->addLibraryLine(lib.co1332, QStringLiteral("Co-60"), 0.97, 1.03);
  // No line was placed near 59.54 keV, which is about channel 119, so this library entry has no
  // peak. The same holds for csKa1 below.
  d->addLibraryLine(lib.am60, kScript, 0.9, 1.0, false);
  d->addLibraryLine(lib.k1460, QStringLiteral("K-40"), 0.99, 1.0, false);
  // The null label leaves the library's own label in place.
  d->addLibraryLine(lib.csKa1, QString(), 0.8, 1.0, false);

  check(gxSAMSetSampleID(h, kScript), "sample id");
  check(gxMESSetID(h, QStringLiteral("M&1")), "measurement id");
  check(gxSAMSetSampleMass(h, 250.0, 0.1, 0), "sample mass");
  // The sample date is 28 hours before the measurement start.
  check(gxSAMSetSampleDateTime(h, QDateTime(QDate(2026, 2, 28), QTime(8, 0))), "sample date");
  stActivitySettings act;
  act.method = 2;
  act.weightingMethod = 0;
  act.report = 1;
  act.unit = 0;
  act.normalisation = 0;
  act.decimals = 3;
  act.atMeasurementStart = true;
  check(gxPEAKSetActivitySettings(h, act), "activity settings");
  check(gxPEAKSetMassCalcSettings(h, true, 1, 0, 2), "mass settings");
  // A writable array, because a string literal does not convert to a plain char pointer in C++.
  char none[] = "";
  check(gxMDASetCalcSettings(h, true, true, 2, 5.0, 5.0, 5.0, true, false, none, 1, 0, 0, 3),
        "mda settings");
  // Has to stay last, since it works on the peaks, efficiency, library lines and settings entered
  // above.
  check(gxDOCQuantify(h), "quantification");
}

// The short counterpart of buildRichDocument: one caesium peak taken through the same order of
// steps up to quantification. It expects a freshly constructed document, whose calibrations it
// relies on.
void makeQuantified(TestDocument* d) {
  d->setSpectrum({{1323.4, 10000}});
  d->setEfficiency(0.02);
  void* roi = d->addRoi(1310, 1337);
  d->addPeak(roi, 1323.4);
  d->addFit(1323.4, 10000, 110);
  d->identify(1323.4, fixtureLibrary().cs662, QStringLiteral("Cs-137"));
  d->addLibraryLine(fixtureLibrary().cs662);
  check(gxDOCQuantify(d->h), "quantification");
}

// Replaces the quantification calls of a context with ones that read this object's list. The
// callbacks keep a pointer to the list, not a copy, so later changes to it show up in reports, and
// this object must outlive every use of the context.
void ResultsSeam::install(reports::ReportContext* c) const {
  const std::vector<CNuclideResults>* list = &results;
  c->quantifyCount = [list](void*, int* n) {
    *n = static_cast<int>(list->size());
    return 0;
  };
  c->quantifyResult = [list](void*, int i, CNuclideResults* out) {
    // Valid indices run from 0 to size - 1; anything else, or a null output pointer, yields -90
    // and leaves the output untouched.
    if (i < 0 || i >= static_cast<int>(list->size()) || !out) return -90;
    *out = (*list)[static_cast<size_t>(i)];
    return 0;
  };
}

// Builds one line result for a test to put into a nuclide result. The MDA uncertainty is a fixed
// 1.23 percent of the MDA, so an MDA of 2.0 gets 0.0246.
stNuclideLineResults lineResult(int radiationKey, double energy, double intensity, double activity,
                                double activityU, double mda, int peakId) {
  stNuclideLineResults l;
  l.peakId = peakId;
  l.radiationKey = radiationKey;
  l.radiationType = 1;
  l.analytical = true;
  l.energy = {energy, 0.003};
  l.intensity = {intensity, 0.2};
  l.activity = {activity, activityU};
  l.mda = {mda, mda * 0.0123};
  return l;
}

CNuclideResults nuclideResult(const QString& label, bool identified, double activity,
                              double activityU, double mda) {
  CNuclideResults r(label, identified, false);
  r.analytical = true;
  r.activity = {activity, activityU};
  r.mda = {mda, mda * 0.0123};
  return r;
}

// Each entry pairs a display name with a function taking just a context; the lambdas fix the
// remaining arguments. The last field decides whether allSectionsText includes the entry. It is
// false for combined sections such as energy and FWHM, whose parts are listed separately. The list
// is built once, and its order is the order of the output.
const std::vector<NamedSection>& allSections() {
  using reports::ReportContext;
  static const std::vector<NamedSection> list = {
      {"background model", reports::reportBackgroundModel, true},
      {"radiation lines", reports::reportRadiationLines, true},
      {"energy calibration", reports::reportEnergyCalibration, true},
      {"FWHM calibration", reports::reportFwhmCalibration, true},
      {"energy and FWHM", reports::reportEnergyFwhmCalibration, false},
      {"efficiency calibration", reports::reportEfficiencyCalibration, true},
      {"all calibrations", reports::reportAllCalibrations, false},
      {"ROIs", reports::reportRoisAll, true},
      {"automatic ROIs", reports::reportRoisAuto, true},
      {"manual ROIs", reports::reportRoisManual, true},
      {"peaks and ROIs", reports::reportPeakSearchMarking, true},
      {"ROI centroids", reports::reportRoiCentroids, true},
      {"manual peaks", reports::reportManualPeaks, true},
      {"peak results", [](const ReportContext& c) { return reports::reportPeakResults(c, true); },
       true},
      {"peak search", reports::reportPeakSearch, true},
      {"peak fit", [](const ReportContext& c) { return reports::reportPeakFit(c, true, false); },
       true},
      {"peak fit, reference",
       [](const ReportContext& c) { return reports::reportPeakFit(c, true, true); }, false},
      {"NID", [](const ReportContext& c) { return reports::reportNuclideIdentification(c, 0); },
       true},
      {"NID not identified",
       [](const ReportContext& c) { return reports::reportNuclideIdentification(c, -1); }, false},
      {"NID identified",
       [](const ReportContext& c) { return reports::reportNuclideIdentification(c, 1); }, false},
      {"NID extended",
       [](const ReportContext& c) { return reports::reportNuclideIdentification(c, 2); }, true},
      {"quantification", [](const ReportContext& c) { return reports::reportQuantification(c, 0); },
       true},
      {"external MDA", [](const ReportContext& c) { return reports::reportQuantification(c, 1); },
       false},
      {"ISO 11929", [](const ReportContext& c) { return reports::reportIso11929(c, 1, 0); }, true},
      {"short report", [](const ReportContext& c) { return reports::reportActivityShort(c, 0, 0); },
       true},
      {"compact short report",
       [](const ReportContext& c) { return reports::reportActivityShort(c, 0, 1); }, true},
      {"purity",
       [](const ReportContext& c) { return reports::reportPurity(c, QStringLiteral("Cs-137")); },
       true},
  };
  return list;
}

// Builds the flagged sections in list order and joins them with newlines. The text of an unflagged
// section has to be requested through its own entry.
QString allSectionsText(const reports::ReportContext& c) {
  QStringList parts;
  for (const NamedSection& s : allSections())
    if (s.inWholeReport) parts << s.build(c);
  return parts.join(QLatin1Char('\n'));
}

// Prepares a document for a real peak search and identification. A failing QVERIFY records the
// failure and returns from this function only, so the calling test carries on unless it checks for
// that itself. The marking region ends at 8191, which fits a spectrum of 8192 channels rather than
// the 4096 made by setSpectrum.
void setUpAnalysis(void* h) {
  QVERIFY(gxCALFwhmSetCoeff(h, 5.0, 0, 0, 0, 0, 0) == 0);
  QVERIFY(gxPSSetMethod(h, 4) == 0);
  QVERIFY(gxPSSetRegion(h, 40, 8150) == 0);
  QVERIFY(gxPSSetSensitivity(h, 4.0) == 0);
  QVERIFY(gxPSSetFiterWidth(h, 4) == 0);
  QVERIFY(gxPMSetMethod(h, 1) == 0);
  QVERIFY(gxPMSetRegion(h, 0, 8191) == 0);
  QVERIFY(gxPMSetSigmaCoeff(h, 3.0) == 0);
  gxPFSetMethod(h, 0);
  // Cs-137, Co-60, K-40 and the natural series' strongest lines.
  for (double e :
       {661.657, 1173.228, 1332.492, 1460.82, 351.93, 609.31, 583.19, 911.2, 1764.49, 2614.51}) {
    std::vector<stALibRadiation> found;
    int count = 0;
    // The document reads the two numbers as the low and high end.
    if (gxNUKGetRadiationsFromEnergy(h, e - 0.5, e + 0.5, &found, &count) != 0) continue;
    const stALibRadiation* best = nullptr;
    for (const stALibRadiation& r : found)
      if (r.type <= 1 && (!best || r.intensity.value > best->intensity.value)) best = &r;
    if (best) gxNUKAddNucLibRadiationRadKey(h, best->radKey);
  }
  gxNIDsetNIDsettings(h, GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 50.0,
                      GX_NID_SEARCH_LIBRARY, 0);
}
