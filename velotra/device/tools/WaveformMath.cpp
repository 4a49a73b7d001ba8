/*
 * Stateless arithmetic turns raw record buffers and user settings into plot points, energy units,
 * cursor positions and export bytes. A count from waveformSampleCount can be passed with the four
 * device buffers to mapTraces for plotting or to waveformDumpRecord for the raw dump, and the
 * plotted vectors can go on to waveformText. Neither function can see how long its buffers are, so
 * each buffer must hold at least n samples.
 */
#include "WaveformMath.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Codenames.h"

namespace VARN {

int32_t waveformSampleCount(double recordUs, double periodS, int32_t maxLen) {
  // Written as negated tests so that NaN, which fails every comparison, also gives 0 samples.
  if (!(recordUs > 0) || !(periodS > 0) || maxLen <= 0) return 0;
  const double recordPs = std::llround(recordUs * 1e6);
  const double periodPs = std::llround(periodS * 1e12);
  // A period below half a picosecond rounds to 0 and would be a zero divisor.
  if (!(periodPs > 0)) return 0;
  const double n = std::floor(recordPs / periodPs);
  // The cap is applied while the value is still a double, because a quotient beyond 32 bits must
  // not reach the cast.
  return n >= double(maxLen) ? maxLen : int32_t(n);
}

bool a1ProbeHalved(const std::string& probe) { return probe == VPROBE_TRAPEZOID; }

bool a2ProbeHalved(const std::string& probe) {
  return probe == VPROBE_TRAPCORRECTED || probe == VPROBE_BASELINE;
}

void mapTraces(int32_t n, double periodS, const int16_t* a1, const int16_t* a2, const uint8_t* d1,
               const uint8_t* d2, bool halveA1, bool halveA2, double lower, double upper,
               PlotTraces& out) {
  n = std::max(n, 0);
  for (QVector<double>* v : {&out.time, &out.a1, &out.a2, &out.d1, &out.d2}) v->resize(n);
  // For a range of -10000 to 10000 the D1 base line is -4000 and the D2 base line -6000, so a set
  // bit draws at -2000 and -4000.
  const double d1Level = lower + 0.3 * (upper - lower);
  const double d2Level = lower + 0.2 * (upper - lower);
  const double step = periodS * 1e6;
  for (int32_t i = 0; i < n; ++i) {
    out.time[i] = i * step;
    out.a1[i] = halveA1 ? a1[i] / 2.0 : a1[i];
    out.a2[i] = halveA2 ? a2[i] / 2.0 : a2[i];
    out.d1[i] = d1Level + 2000.0 * d1[i];
    out.d2[i] = d2Level + 2000.0 * d2[i];
  }
}

uint32_t energySkimShift(int32_t energyBits, double nbins) {
  if (energyBits <= 0 || !(nbins >= 1)) return 0;
  // 16 energy bits and 4096 bins give k = 12 and a shift of 4, so one channel spans 16 units.
  const int32_t k = int32_t(std::log2(nbins));
  const int32_t shift = energyBits - k;
  return shift <= 0 ? 0 : uint32_t(std::min(shift, 31));
}

namespace {
uint64_t wholeUnsigned(double x) {
  if (!(x > 0)) return 0;
  if (x >= double(std::numeric_limits<uint32_t>::max()))
    return std::numeric_limits<uint32_t>::max();
  return uint64_t(x);
}
}  // namespace

uint32_t toEnergyUnits(double channels, uint32_t shift) {
  // A 32-bit value shifted by at most 31 fits in 64 bits, so an overflow is still visible to the
  // comparison below.
  const uint64_t v = wholeUnsigned(channels) << std::min<uint32_t>(shift, 31);
  return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                  : uint32_t(v);
}

uint32_t fromEnergyUnits(double units, uint32_t shift) {
  return uint32_t(wholeUnsigned(units) >> std::min<uint32_t>(shift, 31));
}

bool customPreTriggerNs(const std::string& codename, double maximumNs, double recordUs,
                        double* ns) {
  double fraction = 0;
  if (codename == MODEL_VALUE_PRETRG_SHORT)
    fraction = 0.1;
  else if (codename == MODEL_VALUE_PRETRG_MEDIUM)
    fraction = 0.5;
  else if (codename == MODEL_VALUE_PRETRG_LONG)
    fraction = 0.9;
  else
    return false;
  *ns = fraction * std::min(maximumNs, 1000.0 * recordUs);
  return true;
}

double probeScaleMinimum(const std::string& a1Probe, const std::string& a2Probe) {
  return a1Probe == VPROBE_INPUT && a2Probe != VPROBE_TRAPCORRECTED ? 0.0 : -10000.0;
}

double findCursorStart(const QVector<double>& values, double lower, double upper) {
  // The index is the time times 100: a lower bound of 1.5 starts at point 150, and a hit at point
  // 230 returns 2.3.
  for (long i = std::max(0L, long(lower * 100)); i < upper * 100 && i < values.size(); ++i)
    if (values[int(i)] > 10) return i / 100.0;
  return lower + (upper - lower) / 2;
}

QByteArray waveformDumpHeader(int32_t n) {
  QByteArray out(4, '\0');
  qToLittleEndian<qint32>(n, reinterpret_cast<uchar*>(out.data()));
  return out;
}

QByteArray waveformDumpRecord(int32_t n, const int16_t* a1, const int16_t* a2, const uint8_t* d1,
                              const uint8_t* d2) {
  n = std::max(n, 0);
  // Six bytes a sample, one block per trace: with n = 1000 A1 starts at 0, A2 at 2000, D1 at 4000
  // and D2 at 5000.
  QByteArray out(6 * n, '\0');
  uchar* p = reinterpret_cast<uchar*>(out.data());
  for (int32_t i = 0; i < n; ++i) qToLittleEndian<qint16>(a1[i], p + 2 * i);
  for (int32_t i = 0; i < n; ++i) qToLittleEndian<qint16>(a2[i], p + 2 * n + 2 * i);
  std::copy(d1, d1 + n, p + 4 * n);
  std::copy(d2, d2 + n, p + 5 * n);
  return out;
}

QStringList waveformTextFileNames(const QString& chosen) {
  const QString stem = chosen.left(std::max(0, chosen.size() - 4));
  QStringList out;
  for (const char* s : {"_AProbe1", "_AProbe2", "_DProbe1", "_DProbe2"})
    out << stem + QLatin1String(s) + QStringLiteral(".txt");
  return out;
}

QByteArray waveformText(const QVector<double>& time, const QVector<double>& values) {
  QByteArray out;
  // The shorter vector sets the number of lines, so a surplus time or value is dropped.
  const int n = std::min(time.size(), values.size());
  for (int i = 0; i < n; ++i) {
    out += QByteArray::number(time[i], 'g', 6);
    out += '\t';
    out += QByteArray::number(values[i], 'g', 6);
    out += "\r\n";
  }
  return out;
}

}  // namespace VARN
