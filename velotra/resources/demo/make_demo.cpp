// Makes the demo files that the run command opens: one hour of live time of
// a Cs-137, Co-60 and K-40 check source on a natural background, acquired by
// our simulated digitiser with an HPGe response, exported with our own SPE
// writer; and the procedure that analyses it with the files it names, all
// from the same source model: the energy and FWHM calibration of the
// response, the efficiency the source's certificate gives, the analysis
// model of the bundled germanium procedure, the radiation lines of the
// source and of the background, and a report template.
//
//   velotra_make_demo <folder> <nukeLib.xml>
//
// writes demo.spe, demo.gcal, demo.geff, demo.gmod, demo.grad, demo.grep and
// demo.gpro into the folder; the procedure names the others relative to
// itself. demo.gxml is the same measurement as a document that carries its
// detector (HPGe), its calibrations and its sample, as the window opens it. The simulation runs in
// virtual time from a fixed seed and a fixed device clock, so the files come out the same on every
// run.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "GxmlMask.h"
#include "LaboratoryModel.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "SimulatedHpge.h"
#include "gx.h"

namespace {

// One hour of live time from a fixed seed and device clock, with an HPGe
// response (SimulatedHpge.h).
const simhpge::Run kRun;
const int kBins = kRun.bins;
const double kFullScaleKeV = kRun.fullScaleKeV();
const double kLiveSeconds = kRun.liveSeconds;
const char* const kClock = kRun.clock;
const char* const kSampleId = "Demo check source";
constexpr int kHpge = 15;  // "High resolution HPGe"

// Interacting photons per second of the check source's lines: Cs-137, Co-60
// and K-40.
const VARN_SIM_Line kSourceLines[] = {
    {661.657, 40.0},  // Cs-137
    {1173.228, 18.0},
    {1332.492, 18.0},  // Co-60
    {1460.820, 4.0},   // K-40
};

double peakFraction(double keV) { return kRun.peakFraction(keV); }
double fwhmKeV(double keV) { return std::sqrt(kRun.fwhmA + kRun.fwhmB * keV); }

// The check source's certificate on the measurement's start (kClock): with
// the rates above and the response, these activities put the full-energy
// efficiency of the four source lines on one smooth curve (within 0.01 %).
struct SourceNuclide {
  const char* name;
  int z, a;
  double activityBq;
};
const SourceNuclide kSource[] = {
    {"Cs-137", 55, 137, 600.0}, {"Co-60", 27, 60, 240.0}, {"K-40", 19, 40, 500.0}};

bool fail(const char* what, int code) {
  std::fprintf(stderr, "velotra_make_demo: %s failed (%d)\n", what, code);
  return false;
}

// One document of the demo spectrum serves every file.
struct Document {
  void* h = nullptr;
  Document() { gxAddHarlin(&h); }
  ~Document() { gxDelHarlin(&h); }
};

bool writeSpectrum(const simhpge::Spectrum& a, void* doc, const QString& file) {
  std::vector<uint32_t> counts = a.counts;
  bool ok = gxSPCSetSpectrum(doc, counts.data(), int(counts.size())) == 0 &&
            gxSPCSetAcqTimes(doc, a.live, a.real) == 0 &&
            // Channel b holds the energies from b k to (b + 1) k: its centre is (b + 1/2) k.
            gxCALEnSetCoeff(doc, 0.5 * kFullScaleKeV / kBins, 0.0, kFullScaleKeV / kBins, 0.0, 0.0, 0.0) == 0 &&
            gxSAMSetSampleID(doc, QStringLiteral("Demo check source Cs-137 Co-60 K-40")) == 0 &&
            gxMESSetStart(doc, a.start) == 0 && gxMESSetStop(doc, a.stop) == 0;
  if (!ok) return fail("filling the document", -1);
  const int status = gxExportSPE(doc, file);
  return status == 0 || fail("writing the spectrum", status);
}

bool write(void* doc, const QString& file, GxmlMask mask) {
  const int status = gxWriteGXML(doc, file, mask);
  return status == 0 || fail(qPrintable(QStringLiteral("writing ") + file), status);
}

// a + b sqrt(x) + c x through three points (x, y).
void throughThree(const double x[3], const double y[3], double out[3]) {
  double m[3][4];
  for (int i = 0; i < 3; ++i) {
    m[i][0] = 1;
    m[i][1] = std::sqrt(x[i]);
    m[i][2] = x[i];
    m[i][3] = y[i];
  }
  for (int c = 0; c < 3; ++c)
    for (int r = c + 1; r < 3; ++r) {
      const double f = m[r][c] / m[c][c];
      for (int j = c; j < 4; ++j) m[r][j] -= f * m[c][j];
    }
  for (int r = 2; r >= 0; --r) {
    double v = m[r][3];
    for (int j = r + 1; j < 3; ++j) v -= m[r][j] * out[j];
    out[r] = v / m[r][r];
  }
}

// The FWHM of the response as offset + square-root term + linear term, in
// channels and in keV: the model holds FWHM^2 = a + b E exactly only for
// a = 0, so it is made to agree at the low, middle and high end.
bool writeCalibration(void* doc, const QString& file) {
  const double k = kFullScaleKeV / kBins;
  const double channels[3] = {1000, 3600, 7000};
  double energies[3], inChannels[3], inKeV[3];
  for (int i = 0; i < 3; ++i) {
    energies[i] = (channels[i] + 0.5) * k;
    inKeV[i] = fwhmKeV(energies[i]);
    inChannels[i] = inKeV[i] / k;
  }
  double coeff[3], keV[3];
  throughThree(channels, inChannels, coeff);
  throughThree(energies, inKeV, keV);
  // The channel form takes offset, square-root, linear; the keV form offset, linear, square-root.
  if (gxCALFwhmSetCoeff(doc, coeff[0], 0, coeff[1], 0, coeff[2], 0) != 0 ||
      gxCALFwhmEnSetCoeff(doc, keV[0], 0, keV[2], 0, keV[1], 0) != 0 ||
      gxCALFwhmSetDone(doc, true) != 0 || gxCALEnSetDone(doc, true, QString()) != 0 ||
      // Made when the spectrum was taken, so that every run writes the same file.
      gxCALSetDateTime(doc, QDateTime::fromString(QString::fromLatin1(kClock), Qt::ISODate)) != 0)
    return fail("setting the calibration", -1);
  return write(doc, file, GXML_WRITE_CALIBRATION);
}

// What the demo emits: the source's lines, the annihilation line, and every
// line of each background nuclide at its activity, through the same
// efficiency (full-energy efficiency over the share in the photopeak gives
// the share that interacts at all). The efficiency must be fitted first.
bool emittedLines(void* doc, std::vector<VARN_SIM_Line>* out) {
  out->assign(std::begin(kSourceLines), std::end(kSourceLines));
  const QString failed = simhpge::appendBackground(doc, kRun, out);
  if (failed.isEmpty()) return true;
  std::fprintf(stderr, "velotra_make_demo: %s\n", qPrintable(failed));
  return false;
}

// A line an activity may be computed from: a gamma line of 2 % or more
// with no other emitted line, nor an escape peak of one, within 2.5 FWHM
// that puts 1 % of its counts or more into its peak.
bool analytical(const stALibRadiation& r, const std::vector<VARN_SIM_Line>& emitted) {
  if (r.type != 1 || r.intensity.value < 2.0) return false;
  const double e = r.energy.value, near = 2.5 * fwhmKeV(e);
  double own = 0;
  for (const VARN_SIM_Line& l : emitted)
    if (std::abs(l.energyKeV - e) < 1e-3) own = l.rate * peakFraction(l.energyKeV);
  for (const VARN_SIM_Line& l : emitted) {
    const double peak = l.rate * peakFraction(l.energyKeV);
    // The simulator's escape share (2 % far above 1022 keV) grows as
    // ((E - 1022) / E)^2 from the pair threshold.
    const double pair = l.energyKeV > 1021.998 ? (l.energyKeV - 1021.998) / l.energyKeV : 0.0;
    const double escape = l.rate * (1.0 - peakFraction(l.energyKeV)) * 0.02 * pair * pair;
    const std::pair<double, double> parts[] = {
        {l.energyKeV, peak}, {l.energyKeV - 510.999, escape}, {l.energyKeV - 1021.998, escape / 2}};
    for (const auto& [energy, counts] : parts) {
      const double d = std::abs(energy - e);
      if (d > 1e-3 && d < near && counts >= 0.01 * own) return false;
    }
  }
  return true;
}

// Every line of the source's and of the background's nuclides, as the
// matrix identification weighs them all; the activities come from the
// analytical ones.
bool writeLibrary(void* doc, void* library, const std::vector<VARN_SIM_Line>& emitted,
                  const QString& file) {
  std::vector<std::pair<int, int>> nuclides;
  for (const SourceNuclide& n : kSource) nuclides.emplace_back(n.z, n.a);
  for (const simhpge::BackgroundNuclide& n : simhpge::kBackground) nuclides.emplace_back(n.z, n.a);
  for (const auto& za : nuclides) {
    std::vector<stALibRadiation> lines;
    int count = 0;
    if (gxNUKGetRadiationsFromZA(doc, za.first, za.second, &lines, &count) != 0 || count == 0)
      return fail("finding a nuclide", za.first);
    for (const stALibRadiation& r : lines) {
      cLibRadiation line(library, r.radKey);
      line.bSetIsAnalytical(analytical(r, emitted));
      if (gxNUKAddNucLibRadiation(doc, &line) != 0) return fail("adding a line", r.radKey);
    }
  }
  return write(doc, file, GXML_WRITE_RADLINES);
}

// The detector that measured the demo (the simulated digitiser's HPGe
// response, named so that the reports say which detector it was) and the
// sample of the procedure.
bool setUpDetectorAndSample(void* doc) {
  const QDateTime sampled = QDateTime::fromString(QString::fromLatin1(kClock), Qt::ISODate);
  int type = 0;
  QString name, crystal, serial, model, maker, comments;
  if (gxDETSetDetectorType(doc, kHpge, false) != 0 ||
      gxDETGetDetectorData(doc, &type, &name, &crystal, &serial, &model, &maker, &comments) != 0)
    return fail("setting the document's detector", -1);
  if (gxDETSetDetectorData(
          doc, kHpge, QStringLiteral("Simulated HPGe"), crystal, QString(),
          QStringLiteral("HPGe response of the simulated digitiser %1").arg(kRun.serial), QString(),
          QStringLiteral("FWHM %1 keV at 122 keV and %2 keV at 1332 keV")
              .arg(fwhmKeV(122.0), 0, 'f', 2)
              .arg(fwhmKeV(1332.0), 0, 'f', 2)) != 0 ||
      gxSAMSetSampleID(doc, QString::fromLatin1(kSampleId)) != 0 ||
      gxSAMSetSampleDateTime(doc, sampled) != 0 || gxSAMSetSampleMass(doc, 1.0, 0.0, 0) != 0 ||
      gxSAMSetSampleVolume(doc, 1.0, 0.0, 0) != 0 || gxSAMSetSampleDensity(doc, 1.0, 0.0) != 0)
    return fail("setting the document's detector and sample", -1);
  return true;
}

// The efficiency group's setup: the demo document's detector, sample and
// distance, so that the efficiency dialog finds it made for that document.
bool setupOfDocument(stEfficiency* group) {
  Document setup;
  void* doc = setup.h;
  if (!doc || !setUpDetectorAndSample(doc)) return false;
  QString model, maker, comments, id, setupName, setupComments;
  double densityUncertainty = 0;
  if (gxDETGetDetectorData(doc, &group->detectorType, &group->detectorName, &group->crystal,
                           &group->detectorSerial, &model, &maker, &comments) != 0 ||
      gxSAMGetSampleType(doc, &group->sampleType) != 0 ||
      gxSAMGetSampleDensity(doc, &group->sampleDensity, &densityUncertainty) != 0 ||
      gxEXPSetupGet(doc, &id, &setupName, &setupComments, &group->sampleDistance) != 0)
    return fail("reading the document's setup", -1);
  return true;
}

// Full-energy efficiency of each source line: its photopeak rate over the
// rate at which the source emits it (certificate activity times emission
// probability); then ln(efficiency) as a quadratic in ln(E) through them,
// stored as the document's one efficiency group, as the efficiency dialog
// stores a fit. Each point carries its nuclide, the spectrum its peak is in
// and the net count rate the source puts into that peak, with the
// uncertainty of an hour's counts.
bool writeEfficiency(void* doc, const QString& file) {
  stEfficiency group;
  group.method = 1;  // least squares in ln(E), ln(efficiency)
  group.fitCurveModel = 0;
  group.polyDegree = 2;
  group.setupLabel = QStringLiteral("Demo check source");
  if (!setupOfDocument(&group)) return false;
  for (const SourceNuclide& n : kSource) {
    std::vector<stALibRadiation> ofNuclide;
    int count = 0;
    if (gxNUKGetRadiationsFromZA(doc, n.z, n.a, &ofNuclide, &count) != 0)
      return fail("reading the lines", n.z);
    int points = 0;
    for (const stALibRadiation& r : ofNuclide) {
      if (r.type != 1) continue;
      for (const VARN_SIM_Line& emitted : kSourceLines) {
        if (std::abs(emitted.energyKeV - r.energy.value) > 0.5) continue;
        const double probability = r.intensity.value / 100.0;
        const double peakRate = emitted.rate * peakFraction(emitted.energyKeV);
        const double efficiency = peakRate / (n.activityBq * probability);
        // An efficiency file keeps no live time: its areas are those of one
        // second, which the dialog shows as the rate they are.
        const double area = peakRate;
        const double areaUncertainty = std::sqrt(area * kLiveSeconds) / kLiveSeconds;
        // The efficiency is known as well as the hour's counts in its peak.
        const double uncertainty = efficiency * areaUncertainty / area;
        if (gxCALEffAddPoint(doc, r.energy.value, 0.0, efficiency, uncertainty, 1.0) != 0)
          return fail("an efficiency point", 0);
        stEfficiencyPoint point;
        point.include = true;
        point.energy = {r.energy.value, 0.0};
        point.secondPair = {area, areaUncertainty};
        point.efficiency = {efficiency, uncertainty};
        point.weight = 1.0;
        point.label = QString::fromLatin1(n.name);
        point.fileName = QStringLiteral("demo.spe");
        group.points.push_back(point);
        ++points;
      }
    }
    if (points == 0) return fail("a source nuclide without a line of the source", n.z);
  }
  if (gxCALEffSetMethod(doc, group.method) != 0 ||
      gxCALEffSetFitCurveModel(doc, group.fitCurveModel) != 0 ||
      gxCALEffSetPolyDegree(doc, group.polyDegree) != 0)
    return fail("setting the efficiency model", -1);
  const int status = gxCALEffCalDo(doc);
  if (status != 0) return fail("fitting the efficiency", status);
  std::vector<stDataHolder>& c = group.coefficients;
  if (gxCALEffGetCoeff(doc, &c[0].value, &c[1].value, &c[2].value, &c[3].value, &c[4].value,
                       &c[0].uncertainty, &c[1].uncertainty, &c[2].uncertainty, &c[3].uncertainty,
                       &c[4].uncertainty) != 0 ||
      gxCALEffGetChi2(doc, &group.chi2) != 0 ||
      gxCALEffGetR2(doc, &group.r2.value, &group.r2.uncertainty) != 0 ||
      gxCALEffGetCovMatrix(doc, &group.covariance) != 0)
    return fail("reading the efficiency fit", -1);
  group.covarianceLowCurve = NRmatrix<double>(10, 10, 0.0);
  if (gxCALEffRemoveAllGroups(doc) != 0 || gxCALEffAddGroup(doc, group) != 0 ||
      gxCALEffSetDone(doc, true, QString()) != 0 ||
      gxCALEffSetID(doc, QStringLiteral("Demo check source")) != 0)
    return fail("storing the efficiency", -1);
  return write(doc, file, GXML_WRITE_EFFICIENCY);
}

// The model of the bundled germanium procedure. The activities are those of
// the hour measured, without a correction for decay during it: the
// background's short-lived daughters are in equilibrium with their long-lived
// parents, and the source's nuclides hardly decay in an hour.
bool writeModel(void* doc, const QString& file) {
  stActivitySettings activity;
  if (!applyLaboratoryModel(doc, kGermaniumModel) || gxPEAKGetActivitySettings(doc, &activity) != 0)
    return fail("setting the model", -1);
  activity.atMeasurementStart = false;
  activity.atSampleDate = false;
  if (gxPEAKSetActivitySettings(doc, activity) != 0) return fail("setting the activities", -1);
  return write(doc, file, GXML_WRITE_MODEL);
}

// The whole document: what the files above describe, with its detector
// and its sample.
bool writeDocument(void* doc, const QString& file) {
  // The procedure stays in its own file: names relative to it mean nothing here.
  if (gxPROCClearData(doc) != 0) return fail("clearing the procedure", -1);
  if (!setUpDetectorAndSample(doc)) return false;
  // Without the date of writing, so that every run writes the same file.
  return write(doc, file, GXML_DOCUMENT & ~GXML_DATETIME);
}

bool writeReportTemplate(const QString& file) {
  const char* const lines[] = {
      "<h1>Velotra demo: check source Cs-137, Co-60, K-40</h1>",
      "_TABDATE",
      "_TABSHORTSAMPLE",
      "_TABMEASUREMENT",
      "_TABSPECPLOT:LOG",
      "<h2>Calibrations</h2>",
      "_TABCALENFWHM",
      "_TABCALEFF",
      "<h2>Peaks</h2>",
      "_TABFIT",
      "<h2>Identified nuclides</h2>",
      "_TABNIDALL",
      "<h2>Activities</h2>",
      "_TABQUANTIFY",
      "_TABPROCEDURE",
  };
  QByteArray bytes;
  for (const char* line : lines) bytes += QByteArray(line) + '\n';
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    return fail("writing the report template", -1);
  return true;
}

// Files named relative to the procedure, so that the folder moves as one.
bool writeProcedure(void* doc, const QString& file) {
  stProcedureData p;
  p.id = QStringLiteral("Demo analysis");
  p.operatorName = QStringLiteral("Velotra demo");
  // The sample the README's command line sets: the editor runs the
  // procedure only with a mass and a volume.
  p.sampleId = QString::fromLatin1(kSampleId);
  p.sampleDate = QDateTime::fromString(QString::fromLatin1(kClock), Qt::ISODate);
  p.sampleMass = {1.0, 0.0};    // g
  p.sampleVolume = {1.0, 0.0};  // cm3
  p.fullTemplate = false;
  p.timePresetValue = kLiveSeconds;
  p.energyCalibrationFile = QStringLiteral("demo.gcal");
  p.efficiencyFile = QStringLiteral("demo.geff");
  p.modelFile = QStringLiteral("demo.gmod");
  p.libraryFile = QStringLiteral("demo.grad");
  p.includeReport = true;
  p.reportTemplate = QStringLiteral("demo.grep");
  p.reportOption2 = true;  // save the report page
  p.fileName = QStringLiteral("demo.gpro");
  if (gxPROCSetData(doc, p) != 0) return fail("setting the procedure", -1);
  return write(doc, file, GXML_WRITE_PROCEDURE);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: velotra_make_demo <folder> <nukeLib.xml>\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
    fail("making the folder", -1);
    return 1;
  }
  cNukeLib library;
  if (!library.openNukeLib(QString::fromLocal8Bit(argv[2]))) {
    fail("reading the nuclear data library", -1);
    return 1;
  }
  Document doc;
  if (!doc.h || gxNUKsetMainNukeLib(doc.h, library.getNukeLibHandler()) != 0) {
    fail("creating a document", -1);
    return 1;
  }
  const auto at = [&dir](const char* name) { return dir.absoluteFilePath(QLatin1String(name)); };
  // The efficiency first: the background is emitted through it.
  std::vector<VARN_SIM_Line> emitted;
  if (!writeEfficiency(doc.h, at("demo.geff")) || !emittedLines(doc.h, &emitted)) return 1;
  simhpge::Spectrum a;
  const QString acquired = simhpge::acquire(kRun, emitted, &a);
  if (!acquired.isEmpty()) {
    std::fprintf(stderr, "velotra_make_demo: %s\n", qPrintable(acquired));
    return 1;
  }
  if (!writeSpectrum(a, doc.h, at("demo.spe")) || !writeCalibration(doc.h, at("demo.gcal")) ||
      !writeLibrary(doc.h, library.getNukeLibHandler(), emitted, at("demo.grad")) ||
      !writeModel(doc.h, at("demo.gmod")) || !writeReportTemplate(at("demo.grep")) ||
      !writeProcedure(doc.h, at("demo.gpro")) || !writeDocument(doc.h, at("demo.gxml")))
    return 1;
  std::printf("demo.spe: %d channels, live %.1f s, real %.1f s\n", int(a.counts.size()), a.live, a.real);
  return 0;
}
