// Canberra CNF: a block directory and the few fields of the acquisition
// parameter, sample and spectral data blocks the document uses. Every field
// is checked against the file's size before it is read.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "HarlinNow.h"
#include "SpectrumFiles.h"
#include "VelotraImportPath.h"

namespace harlin {
namespace {

class Bytes {
 public:
  explicit Bytes(const QByteArray& b) : p_(b.constData()), n_(static_cast<uint64_t>(b.size())) {}
  uint64_t size() const { return n_; }
  bool has(uint64_t offset, uint64_t width) const { return offset <= n_ && width <= n_ - offset; }
  uint8_t u8(uint64_t o) const { return static_cast<uint8_t>(p_[o]); }
  uint16_t u16(uint64_t o) const { return static_cast<uint16_t>(u8(o) | (u8(o + 1) << 8)); }
  uint32_t u32(uint64_t o) const { return static_cast<uint32_t>(u16(o)) | (static_cast<uint32_t>(u16(o + 2)) << 16); }
  uint64_t u64(uint64_t o) const { return static_cast<uint64_t>(u32(o)) | (static_cast<uint64_t>(u32(o + 4)) << 32); }
  // PDP-11 single precision: the words swapped against IEEE, the value four
  // times too large.
  double pdp11(uint64_t o) const {
    const uint32_t bits = (static_cast<uint32_t>(u16(o)) << 16) | u16(o + 2);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return static_cast<double>(f) * 0.25;
  }
  const char* at(uint64_t o) const { return p_ + o; }

 private:
  const char* p_;
  uint64_t n_;
};

constexpr uint32_t kParameters = 0x12000;
constexpr uint32_t kSample = 0x12001;
constexpr uint32_t kData = 0x12005;
// Seconds from 17 November 1858 to 1 January 1970.
constexpr int64_t kEpochShift = 3506716800LL;

ParseResult beyond(const char* what) {
  return ParseResult::fail(-301, QStringLiteral("CNF: the %1 lies beyond the end of the file").arg(QLatin1String(what)));
}

// Durations are stored as the complement of a count of 100 ns; a field of
// zeros holds no time.
double duration(uint64_t raw) { return raw == 0 ? 0.0 : static_cast<double>(~raw) * 1e-7; }

}  // namespace

VELOTRA_IMPORT_PATH ParseResult parseCnf(const QByteArray& raw, SpectrumFileData* out) {
  const Bytes f(raw);
  // A text saved as UTF-16 where the binary file should be.
  if (hasUtf16Mark(raw.constData(), static_cast<size_t>(raw.size())))
    return ParseResult::fail(
        -301, QStringLiteral("CNF: the file begins as UTF-16 text: UTF-16 is not supported, "
                             "and a CNF file is binary"));
  if (!f.has(112, 4)) return ParseResult::fail(-301, QStringLiteral("CNF: the file is shorter than its directory"));
  SpectrumFileData d;
  if (f.u32(112) == 0) return ParseResult::fail(-301, QStringLiteral("CNF: the file lists no blocks"));

  bool haveP = false, haveS = false, haveD = false;
  uint64_t P = 0, S = 0, D = 0;
  for (uint64_t k = 0;; ++k) {
    const uint64_t e = 112 + 48 * k;
    if (!f.has(e, 4)) return beyond("block directory");
    const uint32_t type = f.u32(e);
    if (type == 0) break;
    if (!f.has(e + 10, 4)) return beyond("block directory");
    const uint64_t offset = f.u32(e + 10);
    if (type == kParameters) { haveP = true; P = offset; }
    else if (type == kSample) { haveS = true; S = offset; }
    else if (type == kData) { haveD = true; D = offset; }
  }

  if (haveS) {
    if (!f.has(S + 112, 0)) return beyond("sample title");
    uint64_t end = S + 112;
    while (end < f.size() && f.u8(end) != 0) ++end;
    d.hasSampleId = true;
    // Bounded, so that the compiler sees no length of -1 (which would mean "up to a NUL").
    const int length = static_cast<int>(std::min<uint64_t>(end - (S + 112), INT_MAX));
    d.sampleId = QString::fromUtf8(f.at(S + 112), length);
  }

  // Without the parameters the channels are not known: no spectrum.
  if (!haveP) return ParseResult::fail(-301, QStringLiteral("CNF: the file holds no acquisition parameter block"));
  if (!f.has(P, 187)) return beyond("acquisition parameter block");
  const uint64_t A = P + f.u16(P + 34);
  const uint64_t T = P + f.u16(P + 36);
  if (!f.has(A + 116, 12)) return beyond("energy calibration");
  if (!f.has(T + 49, 24)) return beyond("time record");

  const double c[3] = {f.pdp11(A + 116), f.pdp11(A + 120), f.pdp11(A + 124)};
  if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && (c[0] != 0 || c[1] != 0 || c[2] != 0)) {
    d.hasEnergyCalibration = true;
    for (int i = 0; i < 3; ++i) d.energy[i] = c[i];
  }

  d.hasTimes = true;
  d.realTime = duration(f.u64(T + 57));
  d.liveTime = duration(f.u64(T + 65));
  // Counts of 100 ns: the live time is at most the real time exactly.
  const ParseResult times = checkTimes("CNF", {"live time", d.liveTime}, {"real time", d.realTime}, 0.0);
  if (times.code != 0) return times;

  // Start in 100 ns units since 17 November 1858, kept in 64 bits; a field of
  // zeros holds no start.
  const uint64_t startRaw = f.u64(T + 49);
  if (startRaw != 0) {
    // To the millisecond: 10,000 units of 100 ns each.
    const int64_t ms = static_cast<int64_t>(startRaw / 10000ULL) - kEpochShift * 1000;
    const QDateTime start = localTimeAt(ms);
    if (start.isValid()) {
      d.hasStart = d.hasStop = true;
      d.start = start;
      d.stop = secondsLater(start, wholeSeconds(d.realTime));
    }
  }
  if (!d.hasStart) {
    addNote(&d.notes, QStringLiteral("CNF: the file holds no start: the start is unknown"));
    d.notesChangeResults = true;
  }

  if (!haveD) return ParseResult::fail(-301, QStringLiteral("CNF: the file holds no spectral data block"));
  const int n = 256 * f.u8(P + 186);
  if (n == 0) return ParseResult::fail(-301, QStringLiteral("CNF: the file holds no channels"));
  if (n > kMaxFileChannels)
    return ParseResult::fail(-301, QStringLiteral("CNF: %1 channels, more than %2").arg(n).arg(kMaxFileChannels));
  if (!f.has(D + 512, 4 * static_cast<uint64_t>(n)))
    return ParseResult::fail(6, QStringLiteral("CNF: the spectral data block ends beyond the end of the file"));
  uint32_t* const counts = d.counts.appendWritten(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) counts[i] = f.u32(D + 512 + 4 * static_cast<uint64_t>(i));
  d.hasCounts = d.hasWindow = true;
  d.firstChannel = 0;
  d.lastChannel = n - 1;
  d.hasDeviceChannels = true;
  d.deviceChannels = n;
  const ParseResult meaning = checkSpectrumMeaning("CNF", d);
  if (meaning.code != 0) return meaning;
  *out = std::move(d);
  return ParseResult::ok();
}

}  // namespace harlin
