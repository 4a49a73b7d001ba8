// Makes the demo files that the run command opens: one hour of live time of
// a Cs-137, Co-60 and K-40 source on a natural background, acquired by our
// simulated digitiser with an HPGe response, exported with our own SPE
// writer; and a small procedure file for the silent run.
//
//   velotra_make_demo <folder>   writes <folder>/demo.spe and <folder>/demo.gpro
//
// The simulation runs in virtual time from a fixed seed and a fixed device
// clock, so the files come out the same on every run.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QString>
#include <cstdio>
#include <vector>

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
  response.fwhmA = 0.8;
  response.fwhmB = 0.0021;
  response.fwhmC = 0.0;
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

bool writeSpectrum(const Acquired& a, const QString& file) {
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0 || !doc) return fail("creating a document", -1);
  std::vector<uint32_t> counts = a.counts;
  bool ok = gxSPCSetSpectrum(doc, counts.data(), int(counts.size())) == 0 &&
            gxSPCSetAcqTimes(doc, a.live, a.real) == 0 &&
            // Channel b holds the energies from b k to (b + 1) k: its centre is (b + 1/2) k.
            gxCALEnSetCoeff(doc, 0.5 * kFullScaleKeV / kBins, 0.0, kFullScaleKeV / kBins, 0.0, 0.0, 0.0) == 0 &&
            gxSAMSetSampleID(doc, QStringLiteral("Demo check source Cs-137 Co-60 K-40")) == 0 &&
            gxMESSetStart(doc, a.start) == 0 && gxMESSetStop(doc, a.stop) == 0;
  if (ok) {
    const int status = gxExportSPE(doc, file);
    ok = status == 0 || fail("writing the spectrum", status);
  } else {
    fail("filling the document", -1);
  }
  gxDelHarlin(&doc);
  return ok;
}

bool writeProcedure(const QString& file) {
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0 || !doc) return fail("creating a document", -1);
  stProcedureData p;
  p.id = QStringLiteral("Demo analysis");
  p.operatorName = QStringLiteral("Velotra demo");
  p.sampleDate = QDateTime::fromString(QString::fromLatin1(kClock), Qt::ISODate);
  p.fullTemplate = false;
  p.timePresetValue = kLiveSeconds;
  bool ok = gxPROCSetData(doc, p) == 0;
  if (ok) {
    const int status = gxWriteGXML(doc, file, 0x40000 | 0x40000000);
    ok = status == 0 || fail("writing the procedure", status);
  }
  gxDelHarlin(&doc);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velotra_make_demo <folder>\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
    fail("making the folder", -1);
    return 1;
  }
  Acquired a;
  if (!acquire(&a)) return 1;
  if (!writeSpectrum(a, dir.absoluteFilePath(QStringLiteral("demo.spe")))) return 1;
  if (!writeProcedure(dir.absoluteFilePath(QStringLiteral("demo.gpro")))) return 1;
  std::printf("demo.spe: %d channels, live %.1f s, real %.1f s\n", int(a.counts.size()), a.live, a.real);
  return 0;
}
