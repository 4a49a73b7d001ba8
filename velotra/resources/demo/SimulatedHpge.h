// One acquisition from our simulated digitiser in virtual time, with an HPGe
// response: the demo's generator makes its spectrum with it, and the tests
// that hold fitted areas against what went into the peaks make theirs.
#pragma once

#include <QDateTime>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cNukeLib.h"
#include "gx.h"
#include "varnmca.h"
#include "varnmca_sim.h"

namespace simhpge {

struct Run {
  uint64_t seed = 137;
  uint32_t serial = 20240514;
  int bins = 8192;  // 3000 keV over them at coarse gain 4, fine gain 1
  double liveSeconds = 3600.0;
  const char* clock = "2024-05-14T09:30:00";
  // FWHM^2 = a + b E (keV): 1.33 keV at 122 keV, 1.90 keV at 1332 keV.
  double fwhmA = 0.8, fwhmB = 0.0021;
  // The share of the interacting photons in the photopeak,
  // 1 / (1 + (E / knee)^slope).
  double peakKnee = 250.0, peakSlope = 1.1;
  double backgroundRate = 3.0;  // counts per second, flat

  double fullScaleKeV() const { return 3000.0; }
  double peakFraction(double keV) const {
    return 1.0 / (1.0 + std::pow(keV / peakKnee, peakSlope));
  }
};

struct Spectrum {
  std::vector<uint32_t> counts;
  double live = 0, real = 0;
  QDateTime start, stop;
};

// The spectrum of the lines (energies in keV, interacting photons per
// second) over the run's live time; an empty text, or what failed.
inline QString acquire(const Run& r, const std::vector<VARN_SIM_Line>& lines, Spectrum* out) {
  const auto failed = [](const char* what, long long code) {
    return QStringLiteral("%1 failed (%2)").arg(QLatin1String(what)).arg(code);
  };
  const auto param = [](VARN_MCA_HANDLE node, const char* codename, double value) {
    return VARN_MCA_SetData(VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, codename),
                            VARN_MCA_DATA_PARAMVALUE, 1, value);
  };
  VARN_SIM_Reset(r.seed);
  VARN_SIM_DeviceConfig config;
  VARN_SIM_DefaultDeviceConfig(&config);
  config.serial = r.serial;
  std::snprintf(config.address, sizeof config.address, "%s", "10.0.0.20");
  int status = VARN_SIM_AddDevice(&config);
  if (status != 0) return failed("adding the device", status);
  if ((status = VARN_SIM_SetSource(r.serial, 0, lines.data(), int32_t(lines.size()))) != 0)
    return failed("setting the source", status);
  VARN_SIM_Response response;
  VARN_SIM_DefaultResponse(&response);
  response.fwhmA = r.fwhmA;
  response.fwhmB = r.fwhmB;
  response.fwhmC = 0.0;
  response.peakKnee = r.peakKnee;
  response.peakSlope = r.peakSlope;
  response.backgroundRate = r.backgroundRate;
  if ((status = VARN_SIM_SetResponse(r.serial, 0, &response)) != 0)
    return failed("setting the response", status);

  int32_t error = 0, index = 0;
  const VARN_MCA_HANDLE board = VARN_MCA_OpenDevice("eth://10.0.0.20", &error, &index);
  if (!board) return failed("opening the device", error);
  const VARN_MCA_HANDLE channel = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 0);
  const VARN_MCA_HANDLE spectrum = VARN_MCA_GetChildHandle(channel, VARN_MCA_KIND_SPECTRUM, 0);
  if ((status = VARN_MCA_SendCommand(board, VARN_MCA_CMD_CLOCK, 1, 0, r.clock)) != 0)
    return failed("setting the clock", status);
  if ((status = param(spectrum, "PARAM_ENERGY_SPECTRUM_NBINS", r.bins)) != 0)
    return failed("bins", status);
  // The upper discriminator keeps its setting when the bins grow: at the
  // last bin, the whole range is counted.
  if ((status = param(spectrum, "PARAM_ENERGY_SPECTRUM_ULD", r.bins - 1)) != 0)
    return failed("upper discriminator", status);
  if ((status = param(channel, "PARAM_CH_STOP_MODE_LIVETIME", r.liveSeconds * 1e9)) != 0)
    return failed("live-time preset", status);
  if ((status = VARN_MCA_SendCommand(spectrum, VARN_MCA_CMD_CLEAR, 0, 0)) != 0)
    return failed("clear", status);
  if ((status = VARN_MCA_SendCommand(channel, VARN_MCA_CMD_START, 0, 0)) != 0)
    return failed("start", status);
  VARN_SIM_AdvanceTime(2 * r.liveSeconds);  // the preset stops the run on its own

  std::vector<uint32_t> counts(size_t(ENERGYSPECTRUM_MAXLEN), 0);
  uint64_t realNs = 0, liveNs = 0;
  uint32_t bins = 0, running = 1;
  status = VARN_MCA_GetData(spectrum, VARN_MCA_DATA_SPECTRUM, 0x37, counts.data(), &realNs, &liveNs,
                            &bins, &running);
  if (status != 0) return failed("reading the spectrum", status);
  if (running || bins != uint32_t(r.bins)) return failed("the run's end", bins);
  std::vector<char> start(size_t(DATETIME_MAXLEN), 0), stop(size_t(DATETIME_MAXLEN), 0);
  if ((status = VARN_MCA_GetData(spectrum, VARN_MCA_DATA_SPECTRUM, 0x3000, start.data(),
                                 stop.data())) != 0)
    return failed("reading the run's dates", status);
  VARN_MCA_CloseDevice(board);

  counts.resize(bins);
  out->counts = counts;
  out->real = double(realNs) * 1e-9;
  out->live = double(liveNs) * 1e-9;
  out->start = QDateTime::fromString(QString::fromLatin1(start.data()), Qt::ISODate);
  out->stop = QDateTime::fromString(QString::fromLatin1(stop.data()), Qt::ISODate);
  if (!out->start.isValid() || !out->stop.isValid()) return failed("reading the run's dates", 0);
  return QString();
}

// A laboratory's natural background: radon and thorium daughters, each
// emitting every line the nuclear data library gives it at its activity,
// and the annihilation radiation of cosmic rays.
struct BackgroundNuclide {
  int z, a;
  double activityBq;
};
constexpr BackgroundNuclide kBackground[] = {
    {82, 214, 50.0}, {83, 214, 50.0},                   // radon daughters
    {82, 212, 60.0}, {81, 208, 20.0}, {89, 228, 30.0},  // thorium series
};
constexpr VARN_SIM_Line kAnnihilation = {510.999, 0.8};

// The metastable state of a line's decay, from its decay key.
inline int stateOf(const stALibRadiation& l) { return (l.decayKey >> 8) & 0xF; }

// Appends every gamma and x-ray line of nuclide z, a (of its metastable
// state given, or of every state) at its interacting rate: activity times
// emission probability times the full-energy efficiency of doc (which holds
// the library and a fitted efficiency) over the share in the photopeak. An
// empty text, or what failed.
inline QString appendNuclide(void* doc, const Run& r, int z, int a, double activityBq,
                             std::vector<VARN_SIM_Line>* out, int state = -1) {
  std::vector<stALibRadiation> lines;
  int count = 0;
  if (gxNUKGetRadiationsFromZA(doc, z, a, &lines, &count) != 0 || count == 0)
    return QStringLiteral("finding a nuclide failed (%1)").arg(z);
  for (const stALibRadiation& l : lines) {
    if (l.type < 1 || l.type > 6) continue;  // gamma and x-ray lines
    if (state >= 0 && stateOf(l) != state) continue;
    double eff = 0, unc = 0;
    if (gxCALEffGetEffOfEn(doc, l.energy.value, 0, &eff, &unc) != 0 || !(eff > 0))
      return QStringLiteral("the efficiency of a line failed (%1)").arg(z);
    out->push_back({l.energy.value, activityBq * l.intensity.value / 100.0 * eff /
                                        r.peakFraction(l.energy.value)});
  }
  return QString();
}

// Appends the annihilation line and every line of the background's
// nuclides (appendNuclide). An empty text, or what failed.
inline QString appendBackground(void* doc, const Run& r, std::vector<VARN_SIM_Line>* out) {
  out->push_back(kAnnihilation);
  for (const BackgroundNuclide& n : kBackground) {
    const QString failed = appendNuclide(doc, r, n.z, n.a, n.activityBq, out);
    if (!failed.isEmpty()) return failed;
  }
  return QString();
}

}  // namespace simhpge
