// Top-hat searches: a central block weighted 2 inside a wider block weighted
// -1, slid along the spectrum with running sums.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"

namespace {
constexpr int kErrNullLink = -102;
constexpr int kErrRange = -14;

int channelCountOf(const CSpectrum* s) {
  return std::clamp(s->channelCount, 0, CAnalyze::kWorkLength);
}

// Inner block k - h .. k + h, outer block k - outLo .. k + outHi; the first
// filter position is begin + outLo + 1, the last end - outHi.
struct TopHatShape {
  int h;
  int outLo;
  int outHi;
};

// Signed copy of the spectrum, zero beyond the last channel. The range check
// lets the last filter positions reach a little past the spectrum, so the
// copy carries that margin instead of reading past its end.
std::vector<int32_t> paddedCopy(const CSpectrum* s, int n, int margin) {
  std::vector<int32_t> L(static_cast<size_t>(n) + margin, 0);
  for (int k = 0; k < n; ++k) L[k] = static_cast<int32_t>(s->counts[k]);
  return L;
}

// The centre of a peak inside the inner block around channel k: the mean
// channel of the counts above the outer block's level, rounded. A peak
// narrower than the block leaves the filter's top flat, so the filter
// maximum alone says little about where in the block it lies.
int blockCentre(const std::vector<int32_t>& L, long long k, int h, double level) {
  double sum = 0.0, moment = 0.0;
  for (long long j = k - h; j <= k + h; ++j) {
    const double net = L[j] - level;
    if (net <= 0.0) continue;
    sum += net;
    moment += net * static_cast<double>(j);
  }
  return sum > 0.0 ? static_cast<int>(std::lround(moment / sum)) : static_cast<int>(k);
}

// Shared body of both methods; `noise` is 0 for the plain top hat, whose
// wide block (19 channels and more) places each peak by blockCentre.
int topHatSearch(CAnalyze& a, int begin, int end, double s, const TopHatShape& t, double noise,
                 bool trim, bool centre) {
  const int n = channelCountOf(a.spectrum);
  // A negative begin would put the filter below channel 0.
  begin = std::max(begin, 0);
  const long long k0 = static_cast<long long>(begin) + t.outLo + 1;
  const long long kEnd = static_cast<long long>(end) - t.outHi;
  if (k0 < 0 || k0 > n + 1 || kEnd < 0 || kEnd > n + 1) return kErrRange;

  if (kEnd < k0 + 1) {
    a.foundCount = 0;
    return 0;
  }
  // Reads reach channel kEnd + outHi at most.
  const std::vector<int32_t> L = paddedCopy(a.spectrum, n, t.outHi + 3);

  const int h = t.h;
  double sIn = 0.0, sOut = 0.0;
  for (long long j = k0 - h; j <= k0 + h; ++j) sIn += L[j];
  for (long long j = k0 - t.outLo; j <= k0 + t.outHi; ++j) sOut += L[j];

  double f1 = 0.0, f2 = 0.0;  // F(k-1), F(k-2)
  double sOutPrev = 0.0;      // S_out(k-1)
  double sInPrev = sIn;       // S_in(k-1)
  const int outerOnly = t.outLo + t.outHi + 1 - (2 * h + 1);
  double lastSig = 0.0, lastUnc = 0.0;
  long long lastPeak = 0;
  int count = 0;
  for (long long k = k0 + 1; k <= kEnd; ++k) {
    const double inAdd = L[k + h], inDrop = L[k - h - 1];
    const double outAdd = L[k + t.outHi], outDrop = L[k - t.outLo - 1];
    const double dIn = inAdd - inDrop;
    const double dOut = outAdd - outDrop;
    const double V = outAdd + outDrop + 4.0 * (inAdd + inDrop);
    const double R = V > 0.0 ? (2.0 * dIn - dOut) / std::sqrt(V) : 0.0;
    sIn += dIn;
    sOut += dOut;
    const double F = 2.0 * sIn - sOut;

    // A maximum may be two equal outputs (counts are whole numbers); the
    // later of the two still counts as the top, so such a peak is kept.
    const double thr = s + noise;
    if (f1 > 0.0 && f1 * f1 > thr * thr * sOutPrev && f1 >= f2 && f1 > F && f2 > 0.0 && F > 0.0 &&
        k - 2 > lastPeak + 2) {
      if (sOutPrev > 0.0) lastSig = std::sqrt(f1 * f1 / sOutPrev) - noise;
      if (R != 0.0) lastUnc = 1.0 / std::sqrt(std::fabs(R));
      // The filter's maximum is F(k - 1), centred on channel k - 1.
      const long long top = k - 1;
      int ch = static_cast<int>(top);
      if (centre)
        ch = blockCentre(L, top, h, outerOnly > 0 ? (sOutPrev - sInPrev) / outerOnly : 0.0);
      if (trim) ch = CAnalyze::PS_TrimPeak(n, L.data(), ch);
      lastPeak = k - 2;
      // Two tops on one flat filter output are one peak.
      const bool same = centre && count > 0 && std::abs(ch - a.foundCentroid[count - 1]) <= h;
      if (!same) {
        a.foundCentroid[count] = ch;
        a.foundCentroidUnc[count] = lastUnc;
        a.foundSignificance[count] = lastSig;
        ++count;
        if (count >= CAnalyze::kListCapacity) break;
      }
    }
    f2 = f1;
    f1 = F;
    sOutPrev = sOut;
    sInPrev = sIn;
  }
  a.foundCount = count;
  std::fill(a.foundEnabled, a.foundEnabled + count, true);
  return 0;
}
}  // namespace

int CAnalyze::PS_TopHat(int begin, int end, double s, int width) {
  if (!spectrum) return kErrNullLink;
  // Even widths from 20 up; anything smaller becomes 19, whose 21-channel
  // inner block leaves a flat response of 2b.
  int W = width - width % 2;
  if (W < 19) W = 19;
  const int h = (W + 1) / 2;
  return topHatSearch(*this, begin, end, s, TopHatShape{h, W, W + 1}, 0.0, false, true);
}

int CAnalyze::PS_ModTopHat(int begin, int end, double s, int width, bool trim) {
  if (!spectrum) return kErrNullLink;
  const int n = channelCountOf(spectrum);
  double noise = 0.0;
  if (n > 1) {
    const uint32_t* c = spectrum->counts;
    double sum = 0.0;
    for (int k = 0; k + 1 < n; ++k) sum += std::fabs(static_cast<double>(c[k]) - c[k + 1]);
    noise = sum / n;
  }
  int W = std::max(width, 0) | 1;
  if (W < 3) W = 3;
  const int h = (W - 1) / 2;
  return topHatSearch(*this, begin, end, s, TopHatShape{h, W - 1, W}, noise, trim, false);
}

int CAnalyze::PS_TrimPeak(int n, const int32_t* counts, int ch) {
  if (!counts || n <= 0 || ch < 0 || ch >= n) return ch;
  const int lo = std::max(ch - 4, 0);
  const int hi = ch + 4 < n ? ch + 4 : n - 1;
  int m = ch;
  for (int k = lo; k <= hi; ++k) {
    if (counts[k] > counts[m]) m = k;
  }
  return (m == lo || m == hi) ? ch : m;
}
