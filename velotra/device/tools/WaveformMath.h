// The arithmetic of the signal inspector, apart from its widgets: how many
// samples a record shows, how the four trace buffers become plotted values,
// the energy-skim units, the custom pre-trigger, where a new cursor starts,
// and the bytes of the raw dump and of the text files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <string>

namespace VARN {

// Samples of a record of recordUs microseconds at a sampling period of
// periodS seconds, at most maxLen. Both are taken to whole picoseconds
// first, so 20 us at 4 ns gives 5000 (not the 4999 of a float quotient).
int32_t waveformSampleCount(double recordUs, double periodS, int32_t maxLen);

// The analog probes the device sends at twice their height.
bool a1ProbeHalved(const std::string& probe);
bool a2ProbeHalved(const std::string& probe);

// The plotted points of one record: times in microseconds and the four
// traces' values. The digital traces sit at 30 % (D1) and 20 % (D2) of the
// value range [lower, upper] and rise by 2000 when set.
struct PlotTraces {
  QVector<double> time, a1, a2, d1, d2;
};
void mapTraces(int32_t n, double periodS, const int16_t* a1, const int16_t* a2, const uint8_t* d1,
               const uint8_t* d2, bool halveA1, bool halveA2, double lower, double upper,
               PlotTraces& out);

// The shift between device energy units and spectrum channels: the board's
// energy bits less log2 of the bin count. A board that reports fewer bits
// than the spectrum has bins, or none, gives 0 rather than a wrapped shift.
uint32_t energySkimShift(int32_t energyBits, double nbins);
// Channels to device units and back; negative inputs count as 0 and
// results beyond 32 bits stop at the largest.
uint32_t toEnergyUnits(double channels, uint32_t shift);
uint32_t fromEnergyUnits(double units, uint32_t shift);

// The pre-trigger in ns for a Short, Medium or Long choice: 10, 50 or 90 %
// of the smaller of the pre-trigger's maximum and the record length. False
// for any other codename.
bool customPreTriggerNs(const std::string& codename, double maximumNs, double recordUs, double* ns);

// The lowest value the plot may show: 0 for an input trace over a trace
// that is not baseline-corrected, else -10000.
double probeScaleMinimum(const std::string& a1Probe, const std::string& a2Probe);

// Where a new cursor starts on a trace: the first point (at 100 points a
// microsecond) within [lower, upper] above 10, else the middle of the range.
double findCursorStart(const QVector<double>& values, double lower, double upper);

// The raw dump: a little-endian 32-bit sample count, then per record the
// first n samples of A1 and A2 (16 bits) and of D1 and D2 (8 bits).
QByteArray waveformDumpHeader(int32_t n);
QByteArray waveformDumpRecord(int32_t n, const int16_t* a1, const int16_t* a2, const uint8_t* d1,
                              const uint8_t* d2);

// The four text files of a chosen name (".txt" and all): name less its last
// four characters, "_AProbe1" ... "_DProbe2", ".txt".
QStringList waveformTextFileNames(const QString& chosen);
// One point a line, "time<TAB>value" as a stream writes doubles, CR LF.
QByteArray waveformText(const QVector<double>& time, const QVector<double>& values);

}  // namespace VARN
