// Hypermet search: a zero-area filter (-2 over one block, +1 over the block
// on each side) whose block follows the expected peak width, then a pass
// that takes local minima of the response and one that validates them.
#include <algorithm>
#include <cmath>
#include <memory>

#include "CAnalyze.h"
#include "CSpectrum.h"

namespace {
constexpr int kErrNullLink = -102;

// Blocks wider than this could not fit any spectrum; the cap keeps the
// rounding below inside int for absurd calibrations.
constexpr double kMaxFwhm = 1.0e6;

struct HypermetWidth {
  CAnalyze& a;
  double fixed;

  double fwhmAt(double ch) const {
    if (fixed != 0.0) return fixed;
    double f = 0.0;
    if (a.GetFwhmFromX(ch, &f) != 0) return 0.0;
    return f;
  }
  int evenAt(double ch) const { return evenOf(fwhmAt(ch)); }
  // E(X): the even number nearest to X (halves up), at least 2, so that a
  // FWHM of 3 channels gives E = 4 and a block of 5.
  static int evenOf(double x) {
    if (!(x > 0.0)) x = 0.0;
    if (x > kMaxFwhm) x = kMaxFwhm;
    const int e = 2 * static_cast<int>(x / 2.0 + 0.5);
    return std::max(e, 2);
  }
  // The filter block: E + 1 channels, but a single channel below a FWHM of
  // 1.5 channels. Three channels there span nearly three FWHM, and the +1
  // blocks of a peak's filter then take in a neighbour 3 FWHM away, whose
  // counts cancel the peak's response (a 60,000-count line missed beside
  // one 3.4 channels off in a 4096-channel germanium spectrum).
  static int blockOf(double x) { return x > 0.0 && x < 1.5 ? 1 : evenOf(x) + 1; }
  int blockAt(double ch) const { return blockOf(fwhmAt(ch)); }
};

}  // namespace

int CAnalyze::PS_Hypermet(int begin, int end, double s, double fixShape) {
  if (!spectrum || !energyCal) return kErrNullLink;
  const int n = std::clamp(spectrum->channelCount, 0, kWorkLength);
  const uint32_t* c = spectrum->counts;
  const HypermetWidth width{*this, fixShape};
  const bool perChannel = fixShape == 0.0;

  // Channels outside the filtered stretch read as 0, never as what an
  // earlier step left in the work arrays.
  clearWork({diff2, diff1}, n);
  double* D = diff2;
  double* V = diff1;
  auto Dat = [&](long long j) { return j >= 0 && j < kWorkLength ? D[j] : 0.0; };
  auto Vat = [&](long long j) { return j >= 0 && j < kWorkLength ? V[j] : 0.0; };
  // The response holds whole numbers only (cleared, then block sums of
  // counts), so it is its own integer part.
  auto Dint = [&](long long j) { return Dat(j); };
  auto countAt = [&](long long j) -> double { return j >= 0 && j < n ? c[j] : 0.0; };

  // The range stays inside the spectrum, as for the other searches: the
  // width at the range's end sets the margin, and a range given as the whole
  // capacity (the default) would otherwise take it from a width far beyond
  // the last channel and leave the upper part of a short spectrum unsearched.
  begin = std::max(begin, 0);
  end = std::min(end, n);
  if (end <= begin) {
    foundCount = 0;
    return 0;
  }
  const int eEnd = width.evenAt(static_cast<double>(end) - 1.0);
  const long long endP = std::min<long long>(end, static_cast<long long>(n) - (3LL * eEnd + 2));
  const int mB = width.blockAt(begin);
  const long long start = std::max<long long>(2LL * mB - 1, begin);

  // Phase 1: filter. The block sums come from running sums of the counts:
  // whole numbers far below 2^53, so they are exact in any order.
  // Both arrays are written whole before they are read, so they are not
  // cleared first: a 16k spectrum's two were a quarter megabyte of zeros.
  const std::unique_ptr<long long[]> below(new long long[size_t(n) + 1]);  // counts of channels < j
  below[0] = 0;
  for (int j = 0; j < n; ++j) below[size_t(j) + 1] = below[size_t(j)] + c[j];
  // The widths of the filtered channels from one call, each as fwhmAt gives it.
  std::unique_ptr<double[]> fwhms;
  if (perChannel && endP > start) {
    const int count = static_cast<int>(endP - start);
    fwhms.reset(new double[size_t(count)]);
    if (GetFwhmsAtChannels(static_cast<int>(start), count, fwhms.get()) != 0)
      std::fill(fwhms.get(), fwhms.get() + count, 0.0);
  }
  for (long long k = start; k < endP; ++k) {
    long long m = perChannel ? HypermetWidth::blockOf(fwhms[size_t(k - start)]) : mB;
    // A block that grows past the margin reserved at the range ends is
    // narrowed so the window k - m .. k + 2m - 1 stays in the spectrum.
    m = std::min({m, k, (n - k) / 2});
    if (m < 1) continue;
    const long long left = below[size_t(k)] - below[size_t(k - m)];
    const long long middle = below[size_t(k + m)] - below[size_t(k)];
    const long long right = below[size_t(k + 2 * m)] - below[size_t(k + m)];
    D[k] = static_cast<double>(left - 2 * middle + right);
    V[k] = static_cast<double>(left + 4 * middle + right);
  }

  // Phase 2: detection of local minima of the response.
  foundCount = 0;
  // Each candidate's middle block, where its counts lie: its first channel.
  std::vector<long long> blockFrom(size_t(kListCapacity), 0), blockTo(size_t(kListCapacity), 0);
  const int eS = width.evenAt(static_cast<double>(start));
  int eLast = eS;
  double lastUnc = 0.0, lastSig = 0.0;
  for (long long ch = start + eS + 1; ch < endP - eLast && foundCount < kListCapacity; ++ch) {
    const double v = Dint(ch);
    const double var = Vat(ch);
    // No count anywhere in the window: nothing to find, and such a
    // candidate could never pass validation; it would only take a slot.
    if (var <= 0.0) continue;
    if (var * s * s > v * v) continue;
    const int e = perChannel ? width.evenAt(static_cast<double>(ch)) : eS;
    eLast = e;
    const int mC = perChannel ? width.blockAt(static_cast<double>(ch)) : mB;

    double A = std::min({Dint(ch + 1), Dint(ch + 2), 0.0});
    double B = std::min({Dint(ch - 1), Dint(ch - 2), 0.0});
    for (int j = 1; j <= e; ++j) {
      A = std::min(A, Dint(ch - j));
      B = std::min(B, Dint(ch + j));
    }
    if (v > std::max(A, B)) continue;

    long long pos = ch;
    double best = 0.0, sum = 0.0;
    for (long long j = ch; j < ch + mC; ++j) {
      if (countAt(j) > best) {
        best = countAt(j);
        pos = j;
      }
      if (Vat(j) > 0.0) sum += Dat(j) / std::sqrt(Vat(j));
    }
    if (foundCount > 0 && static_cast<double>(pos) == foundCentroid[foundCount - 1]) continue;
    if (sum != 0.0) lastUnc = 1.0 / std::sqrt(std::fabs(sum));
    lastSig = std::sqrt(Dat(ch) * Dat(ch) / var);
    blockFrom[size_t(foundCount)] = ch;
    blockTo[size_t(foundCount)] = ch + mC - 1;
    foundCentroid[foundCount] = static_cast<double>(pos);
    foundCentroidUnc[foundCount] = lastUnc;
    foundSignificance[foundCount] = lastSig;
    foundType[foundCount] = 0;
    ++foundCount;
  }

  // Phase 3: validation; removed peaks close up the list.
  int i = 0;
  while (i < foundCount) {
    const long long p = static_cast<long long>(foundCentroid[i]);
    const double X = width.fwhmAt(static_cast<double>(p));
    long long a = p - 1;
    while (a > start && Dat(a) <= 0.0) --a;
    while (a > start && Dat(a - 1) >= Dat(a)) --a;
    long long b = p + 1;
    while (b < endP - 1 && Dat(b) <= 0.0) ++b;
    while (b < endP - 1 && Dat(b + 1) >= Dat(b)) ++b;
    const double num = Dat(a) + Dat(b) - Dat(p);
    const double den = Vat(a) + Vat(b) + Vat(p);
    // Without counts in any of the three windows there is no peak.
    const double Q = den > 0.0 ? num * num / den : 0.0;
    bool keep = Q >= 5.0;
    if (keep) {
      if (Q < 70.0) foundType[i] = 2;
      // Half a FWHM away, but at least the next channel: below 2 channels
      // of FWHM the right-hand point would truncate to the peak channel
      // itself, and every peak of a narrow spectrum would fail the test.
      const double half = std::clamp(X, 0.0, kMaxFwhm) / 2.0;
      // Whether a side holds as much as the top, of the counts taken as
      // means over 2 spread + 1 channels, the top where those means are
      // highest in the filter's middle block (where its counts are).
      const auto sideAsHigh = [&](long long spread) {
        const auto levelAt = [&](long long j) {
          const long long from = std::max<long long>(j - spread, 0), to = std::min<long long>(j + spread, n - 1);
          double sum = 0.0;
          for (long long k = from; k <= to; ++k) sum += countAt(k);
          return sum / static_cast<double>(to - from + 1);
        };
        long long top = p;
        double cp = levelAt(top);
        if (spread > 0)
          for (long long j = std::max<long long>(blockFrom[size_t(i)], 0);
               j <= std::min<long long>(blockTo[size_t(i)], n - 1); ++j) {
            const double level = levelAt(j);
            if (level > cp) {
              top = j;
              cp = level;
            }
          }
        // Channels of the same count beside the peak's are one flat top (26
        // and 26 counts at a weak line's maximum): half a FWHM is measured
        // from its ends, else a tie at the top removes a clear peak. A step's
        // flat top runs on, and its ends are still as high.
        long long low = top, high = top;
        while (low > 0 && levelAt(low - 1) == cp) --low;
        while (high < n - 1 && levelAt(high + 1) == cp) ++high;
        const long long L =
            std::clamp<long long>(std::min(static_cast<long long>(low - half), low - 1), 0, n - 1);
        const long long R =
            std::clamp<long long>(std::max(static_cast<long long>(high + half), high + 1), 0, n - 1);
        return levelAt(L) >= cp || levelAt(R) >= cp;
      };
      // Of single channels, and where a FWHM spans 8 channels or more
      // also of means over about a quarter of it: a peak goes when both
      // hold a side as high as its top. A scintillator's peak spans tens
      // of channels, and at few counts one channel's noise reaches half its
      // height (a 17-sigma line removed because the channel half a FWHM
      // beside its highest one held as many counts, which wanders over
      // the block); the means of a weak peak on a steep continuum may hold
      // its lower side above its top where its channels do not.
      const long long spread = static_cast<long long>(std::clamp(X, 0.0, kMaxFwhm) / 8.0);
      if (sideAsHigh(0) && (spread == 0 || sideAsHigh(spread))) keep = false;
    }
    if (keep) {
      ++i;
      continue;
    }
    for (int j = i + 1; j < foundCount; ++j) {
      blockFrom[size_t(j - 1)] = blockFrom[size_t(j)];
      blockTo[size_t(j - 1)] = blockTo[size_t(j)];
      foundCentroid[j - 1] = foundCentroid[j];
      foundCentroidUnc[j - 1] = foundCentroidUnc[j];
      foundSignificance[j - 1] = foundSignificance[j];
      foundType[j - 1] = foundType[j];
    }
    --foundCount;
  }
  std::fill(foundEnabled, foundEnabled + foundCount, true);
  return 0;
}
