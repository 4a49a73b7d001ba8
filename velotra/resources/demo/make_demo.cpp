// Makes the demo files that the run command opens: one hour of live time of
// a Cs-137, Co-60 and K-40 check source on a natural background, acquired by
// our simulated digitiser with an HPGe response, exported with our own SPE
// writer; and the procedure that analyses it with the files it names, all
// from the same source model: the energy and FWHM calibration of the
// response, the efficiency the source's certificate gives, an analysis
// model, the source's radiation lines and a report template.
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
#include <vector>

#include "GxmlMask.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "gx.h"
#include "varnmca.h"
#include "varnmca_sim.h"

namespace {

constexpr uint32_t kSerial = 20240514;
constexpr uint64_t kSeed = 137;
constexpr int kBins = 8192;
constexpr double kFullScaleKeV = 3000.0;  // coarse gain 4 x fine gain 1
constexpr double kLiveSeconds = 3600.0;
const char* const kClock = "2024-05-14T09:30:00";
const char* const kSampleId = "Demo check source";
constexpr int kHpge = 15;  // "High resolution HPGe"

// Interacting photons per second. The source: Cs-137, Co-60 and K-40 of a
// check source; the rest is the laboratory's natural background (radon
// daughters, thorium series, annihilation).
const VARN_SIM_Line kLines[] = {
    {661.657, 40.0},                                                       // Cs-137
    {1173.228, 18.0}, {1332.492, 18.0},                                    // Co-60
    {1460.820, 4.0},                                                       // K-40
    {238.632, 1.2},                                                        // Pb-212
    {295.224, 0.9},   {351.932, 1.6},                                      // Pb-214
    {511.0, 0.8},                                                          // annihilation
    {583.187, 0.9},   {2614.511, 1.0},                                     // Tl-208
    {609.320, 1.8},   {1120.294, 0.6},  {1764.491, 0.7}, {2204.21, 0.25},  // Bi-214
    {911.204, 0.7},   {968.971, 0.4},                                      // Ac-228
};

// The detector's response: FWHM^2 = a + b E (keV), and the share of the
// interacting photons that lands in the photopeak, 1 / (1 + (E / knee)^slope).
constexpr double kFwhmA = 0.8, kFwhmB = 0.0021;
constexpr double kPeakKnee = 250.0, kPeakSlope = 1.1;

double peakFraction(double keV) { return 1.0 / (1.0 + std::pow(keV / kPeakKnee, kPeakSlope)); }

// The check source's certificate on the measurement's start (kClock): with
// the rates above and the response, these activities put the full-energy
// efficiency of the four source lines on one smooth curve (within 0.01 %).
struct SourceNuclide {
  int z, a;
  double activityBq;
};
const SourceNuclide kSource[] = {{55, 137, 600.0}, {27, 60, 240.0}, {19, 40, 500.0}};

bool fail(const char* what, int code) {
  std::fprintf(stderr, "velotra_make_demo: %s failed (%d)\n", what, code);
  return false;
}

VARN_MCA_HANDLE param(VARN_MCA_HANDLE node, const char* codename) {
  return VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, codename);
}

int setParam(VARN_MCA_HANDLE node, const char* codename, double value) {
  return VARN_MCA_SetData(param(node, codename), VARN_MCA_DATA_PARAMVALUE, 1, value);
}

struct Acquired {
  std::vector<uint32_t> counts;
  double live = 0, real = 0;
  QDateTime start, stop;
};

bool acquire(Acquired* out) {
  VARN_SIM_Reset(kSeed);
  VARN_SIM_DeviceConfig config;
  VARN_SIM_DefaultDeviceConfig(&config);
  config.serial = kSerial;
  std::snprintf(config.address, sizeof config.address, "%s", "10.0.0.20");
  int status = VARN_SIM_AddDevice(&config);
  if (status != 0) return fail("adding the device", status);
  if ((status = VARN_SIM_SetSource(kSerial, 0, kLines, int32_t(sizeof kLines / sizeof kLines[0]))) != 0)
    return fail("setting the source", status);
  VARN_SIM_Response response;
  VARN_SIM_DefaultResponse(&response);
  // HPGe: FWHM 1.33 keV at 122 keV, 1.90 keV at 1332 keV.
  response.fwhmA = kFwhmA;
  response.fwhmB = kFwhmB;
  response.fwhmC = 0.0;
  response.peakKnee = kPeakKnee;
  response.peakSlope = kPeakSlope;
  response.backgroundRate = 3.0;
  if ((status = VARN_SIM_SetResponse(kSerial, 0, &response)) != 0) return fail("setting the response", status);

  int32_t error = 0, index = 0;
  const VARN_MCA_HANDLE board = VARN_MCA_OpenDevice("eth://10.0.0.20", &error, &index);
  if (!board) return fail("opening the device", error);
  const VARN_MCA_HANDLE channel = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 0);
  const VARN_MCA_HANDLE spectrum = VARN_MCA_GetChildHandle(channel, VARN_MCA_KIND_SPECTRUM, 0);
  if ((status = VARN_MCA_SendCommand(board, VARN_MCA_CMD_CLOCK, 1, 0, kClock)) != 0)
    return fail("setting the clock", status);
  if ((status = setParam(spectrum, "PARAM_ENERGY_SPECTRUM_NBINS", kBins)) != 0) return fail("bins", status);
  if ((status = setParam(channel, "PARAM_CH_STOP_MODE_LIVETIME", kLiveSeconds * 1e9)) != 0)
    return fail("live-time preset", status);
  if ((status = VARN_MCA_SendCommand(spectrum, VARN_MCA_CMD_CLEAR, 0, 0)) != 0) return fail("clear", status);
  if ((status = VARN_MCA_SendCommand(channel, VARN_MCA_CMD_START, 0, 0)) != 0) return fail("start", status);
  VARN_SIM_AdvanceTime(2 * kLiveSeconds);  // the preset stops the run on its own

  std::vector<uint32_t> counts(size_t(ENERGYSPECTRUM_MAXLEN), 0);
  uint64_t realNs = 0, liveNs = 0;
  uint32_t bins = 0, running = 1;
  status = VARN_MCA_GetData(spectrum, VARN_MCA_DATA_SPECTRUM, 0x37, counts.data(), &realNs, &liveNs, &bins, &running);
  if (status != 0) return fail("reading the spectrum", status);
  if (running || bins != uint32_t(kBins)) return fail("the run's end", int(bins));
  std::vector<char> start(size_t(DATETIME_MAXLEN), 0), stop(size_t(DATETIME_MAXLEN), 0);
  if ((status = VARN_MCA_GetData(spectrum, VARN_MCA_DATA_SPECTRUM, 0x3000, start.data(), stop.data())) != 0)
    return fail("reading the run's dates", status);
  VARN_MCA_CloseDevice(board);

  counts.resize(bins);
  out->counts = counts;
  out->real = double(realNs) * 1e-9;
  out->live = double(liveNs) * 1e-9;
  out->start = QDateTime::fromString(QString::fromLatin1(start.data()), Qt::ISODate);
  out->stop = QDateTime::fromString(QString::fromLatin1(stop.data()), Qt::ISODate);
  return out->start.isValid() && out->stop.isValid();
}

// One document of the demo spectrum serves every file.
struct Document {
  void* h = nullptr;
  Document() { gxAddHarlin(&h); }
  ~Document() { gxDelHarlin(&h); }
};

bool writeSpectrum(const Acquired& a, void* doc, const QString& file) {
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
    inKeV[i] = std::sqrt(kFwhmA + kFwhmB * energies[i]);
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

// The source's gamma lines from the nuclear data library, each one the
// activity is computed from.
bool writeLibrary(void* doc, void* library, const QString& file) {
  if (gxNUKsetMainNukeLib(doc, library) != 0) return fail("borrowing the library", -1);
  for (const SourceNuclide& n : kSource) {
    std::vector<stALibRadiation> lines;
    int count = 0;
    if (gxNUKGetRadiationsFromZA(doc, n.z, n.a, &lines, &count) != 0 || count == 0)
      return fail("finding a source nuclide", n.z);
    for (const stALibRadiation& r : lines) {
      if (r.type != 1) continue;
      cLibRadiation line(library, r.radKey);
      line.bSetIsAnalytical(true);
      if (gxNUKAddNucLibRadiation(doc, &line) != 0) return fail("adding a line", r.radKey);
    }
  }
  return write(doc, file, GXML_WRITE_RADLINES);
}

// Full-energy efficiency of each source line: its photopeak rate over the
// rate at which the source emits it (certificate activity times emission
// probability); then ln(efficiency) as a quadratic in ln(E) through them,
// stored as the document's one efficiency group, as the efficiency dialog
// stores a fit.
bool writeEfficiency(void* doc, const QString& file) {
  stEfficiency group;
  group.method = 1;  // least squares in ln(E), ln(efficiency)
  group.fitCurveModel = 0;
  group.polyDegree = 2;
  group.setupLabel = QStringLiteral("Demo check source");
  for (const SourceNuclide& n : kSource) {
    std::vector<stALibRadiation> ofNuclide;
    int count = 0;
    if (gxNUKGetRadiationsFromZA(doc, n.z, n.a, &ofNuclide, &count) != 0)
      return fail("reading the lines", n.z);
    int points = 0;
    for (const stALibRadiation& r : ofNuclide) {
      if (r.type != 1) continue;
      for (const VARN_SIM_Line& emitted : kLines) {
        if (std::abs(emitted.energyKeV - r.energy.value) > 0.5) continue;
        const double probability = r.intensity.value / 100.0;
        const double efficiency =
            emitted.rate * peakFraction(emitted.energyKeV) / (n.activityBq * probability);
        if (gxCALEffAddPoint(doc, r.energy.value, 0.0, efficiency, 0.0, 1.0) != 0)
          return fail("an efficiency point", 0);
        stEfficiencyPoint point;
        point.include = true;
        point.energy = {r.energy.value, 0.0};
        point.efficiency = {efficiency, 0.0};
        point.weight = 1.0;
        point.label = QStringLiteral("%1-%2").arg(n.z).arg(n.a);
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

// The document's default model; identification searches the document's
// library, one FWHM around each peak.
bool writeModel(void* doc, const QString& file) {
  int method = 0, windowMethod = 0;
  double window = 0, confidence = 0;
  unsigned flags = 0, corrections = 0;
  if (gxNIDgetNIDsettings(doc, &method, &windowMethod, &window, &confidence, &flags,
                          &corrections) != 0 ||
      gxNIDsetNIDsettings(doc, GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_FWHM, 1.0, confidence,
                          GX_NID_SEARCH_LIBRARY, corrections) != 0)
    return fail("setting the identification", -1);
  return write(doc, file, GXML_WRITE_MODEL);
}

// The whole document: what the files above describe, with the detector
// type that gives its default widths and the sample of the procedure.
bool writeDocument(void* doc, const QString& file) {
  const QDateTime sampled = QDateTime::fromString(QString::fromLatin1(kClock), Qt::ISODate);
  // The procedure stays in its own file: names relative to it mean nothing here.
  if (gxPROCClearData(doc) != 0) return fail("clearing the procedure", -1);
  if (gxDETSetDetectorType(doc, kHpge, false) != 0 ||
      gxSAMSetSampleID(doc, QString::fromLatin1(kSampleId)) != 0 ||
      gxSAMSetSampleDateTime(doc, sampled) != 0 || gxSAMSetSampleMass(doc, 1.0, 0.0, 0) != 0 ||
      gxSAMSetSampleVolume(doc, 1.0, 0.0, 0) != 0 || gxSAMSetSampleDensity(doc, 1.0, 0.0) != 0)
    return fail("setting the document's detector and sample", -1);
  // Without the date of writing, so that every run writes the same file.
  return write(doc, file, GXML_DOCUMENT & ~GXML_DATETIME);
}

bool writeReportTemplate(const QString& file) {
  const char* const lines[] = {
      "<h1>Velotra demo: check source Cs-137, Co-60, K-40</h1>",
      "_TABDATE",
      "_TABSHORTSAMPLE",
      "_TABMEASUREMENT",
      "_TABSPECPLOT",
      "<h2>Calibrations</h2>",
      "_TABCALENFWHM",
      "_TABCALEFF",
      "<h2>Peaks</h2>",
      "_TABPEAKSRESULTS",
      "<h2>Identified nuclides</h2>",
      "_TABNIDYESID",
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
  Acquired a;
  if (!acquire(&a)) return 1;
  Document doc;
  if (!doc.h) {
    fail("creating a document", -1);
    return 1;
  }
  const auto at = [&dir](const char* name) { return dir.absoluteFilePath(QLatin1String(name)); };
  if (!writeSpectrum(a, doc.h, at("demo.spe")) || !writeCalibration(doc.h, at("demo.gcal")) ||
      !writeLibrary(doc.h, library.getNukeLibHandler(), at("demo.grad")) ||
      !writeEfficiency(doc.h, at("demo.geff")) || !writeModel(doc.h, at("demo.gmod")) ||
      !writeReportTemplate(at("demo.grep")) || !writeProcedure(doc.h, at("demo.gpro")) ||
      !writeDocument(doc.h, at("demo.gxml")))
    return 1;
  std::printf("demo.spe: %d channels, live %.1f s, real %.1f s\n", int(a.counts.size()), a.live, a.real);
  return 0;
}
