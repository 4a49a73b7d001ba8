// Search dispatcher and the correlation-filter searches (Mariscotti,
// Phillips-Marlow, Robertson, Sterlinski). Each filter fills the response D
// (diff2) and its standard deviation S (filterSigma); one shared scan then
// turns runs of positive response into peaks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"

namespace {
constexpr int kErrNullLink = -102;
constexpr int kErrBadMethod = -14;

// A width at or above the capacity leaves no channel to filter; capping it
// keeps the window arithmetic inside int.
int capWidth(int w) { return std::min(w, CAnalyze::kWorkLength); }

int channelCountOf(const CSpectrum* s) {
  return std::clamp(s->channelCount, 0, CAnalyze::kWorkLength);
}
}  // namespace

int CAnalyze::PS() {
  int status = kErrBadMethod;
  switch (psMethod) {
    case 1:
      status = PS_Hypermet(psBegin, psEnd, psSensitivity, psFixShape);
      break;
    case 2:
      status = PS_TopHat(psBegin, psEnd, psSensitivity, psFilterWidth);
      break;
    case 3:
      status = PS_ModTopHat(psBegin, psEnd, psSensitivity, psFilterWidth, psTrim);
      break;
    case 4:
      status = PS_Mariscotti(psBegin, psEnd, psSensitivity, psFilterWidth);
      break;
    case 5:
      status = PS_PhillipsMarlow(psBegin, psEnd, psSensitivity, psFilterWidth);
      break;
    case 6:
      status = PS_Robertson(psBegin, psEnd, psSensitivity, psFilterWidth);
      break;
    case 7:
      if (!spectrum) return kErrNullLink;
      status = PS_Sterlinski(psBegin, psEnd, psSensitivity, psFilterWidth);
      break;
    default:
      return kErrBadMethod;
  }
  if (status == 0) PS_MergeClose();
  return status;
}

void CAnalyze::PS_MergeClose() {
  // Two candidates closer than half a FWHM, with no dip between them that
  // their counts' noise does not explain, are one peak that noise split (a
  // scintillator's broad peak found twice, 9 channels apart in a FWHM of
  // 21): fitted as two, they share its counts and their fit fails. They
  // become one at their position weighed by significance, with the
  // stronger one's significance, uncertainty and type. The dip keeps apart
  // two peaks that a FWHM too wide (a document's default detector) would
  // join.
  const int n = spectrum ? channelCountOf(spectrum) : 0;
  const auto level = [&](double x) {
    const int c = static_cast<int>(std::lround(x));
    double sum = 0;
    int used = 0;
    for (int k = c - 1; k <= c + 1; ++k)
      if (k >= 0 && k < n) {
        sum += spectrum->counts[k];
        ++used;
      }
    return used > 0 ? sum / used : 0.0;
  };
  const auto oneHump = [&](double a, double b) {
    if (n <= 0) return false;
    const double top = std::min(level(a), level(b));
    double valley = top;
    for (int c = static_cast<int>(std::lround(a)) + 1; c < static_cast<int>(std::lround(b)); ++c)
      valley = std::min(valley, level(c));
    // Of means of three channels: a third of the counts' variance.
    return top - valley <= 2.0 * std::sqrt((std::max(top, 1.0) + std::max(valley, 1.0)) / 3.0);
  };
  int kept = 0;
  for (int i = 0; i < foundCount; ++i) {
    if (kept > 0) {
      const int last = kept - 1;
      double fwhm = 0.0;
      if (GetFwhmFromX(foundCentroid[last], &fwhm) != 0 || !(fwhm > 0.0)) fwhm = psFixShape;
      const double d = foundCentroid[i] - foundCentroid[last];
      if (fwhm > 0.0 && d >= 0.0 && d < 0.5 * fwhm && oneHump(foundCentroid[last], foundCentroid[i])) {
        const double a = std::max(foundSignificance[last], 0.0);
        const double b = std::max(foundSignificance[i], 0.0);
        if (a + b > 0.0)
          foundCentroid[last] = (a * foundCentroid[last] + b * foundCentroid[i]) / (a + b);
        if (b > a) {
          foundSignificance[last] = foundSignificance[i];
          foundCentroidUnc[last] = foundCentroidUnc[i];
          foundType[last] = foundType[i];
        }
        continue;
      }
    }
    foundCentroid[kept] = foundCentroid[i];
    foundCentroidUnc[kept] = foundCentroidUnc[i];
    foundSignificance[kept] = foundSignificance[i];
    foundType[kept] = foundType[i];
    foundEnabled[kept] = foundEnabled[i];
    ++kept;
  }
  foundCount = kept;
}

namespace {

// Clears the work arrays the filters write and clamps the range to the
// spectrum. Returns false when the range is empty (the list is then empty).
bool prepareFilter(CAnalyze& a, int& begin, int& end, bool clearDiff1) {
  const int n = channelCountOf(a.spectrum);
  if (clearDiff1)
    a.clearWork({a.diff1, a.diff2, a.filterSigma}, n);
  else
    a.clearWork({a.diff2, a.filterSigma}, n);
  begin = std::max(begin, 0);
  end = std::min(end, n);
  if (end <= begin) {
    a.foundCount = 0;
    return false;
  }
  return true;
}

// Turns runs of positive response into peaks: one peak per closed run, at
// the channel of largest response, when the ratio there beats s.
void scanResponse(CAnalyze& a, int begin, int end, double s) {
  const double* D = a.diff2;
  const double* S = a.filterSigma;
  std::vector<double> R(static_cast<size_t>(end), 0.0);
  for (int k = begin; k < end; ++k) R[k] = S[k] > 0.0 ? D[k] / S[k] : 0.0;

  int count = 0;
  int runStart = 0, lastEnd = 0;
  double sum = 0.0, maxD = 0.0, u = 0.0;
  int maxPos = 0;
  bool hasMax = false;
  for (int k = begin; k < end && count < CAnalyze::kListCapacity; ++k) {
    const bool open = runStart > lastEnd;
    if (D[k] > 0.0) {
      if (open) {
        sum += R[k];
        if (D[k] > maxD) {
          maxD = D[k];
          maxPos = k;
          hasMax = true;
        }
      } else {
        runStart = k;
        sum = 0.0;
        maxD = 0.0;
        maxPos = 0;
        hasMax = false;
      }
    } else if (open) {
      if (sum != 0.0) u = 1.0 / std::sqrt(std::fabs(sum));
      // A run of one channel (a peak narrower than two channels under a
      // narrow filter) has that channel as its maximum; it is never tested
      // at channel 0.
      const int at = hasMax ? maxPos : runStart;
      const double sigma = std::fabs(R[at]);
      if (sigma > s) {
        a.foundCentroid[count] = at;
        a.foundCentroidUnc[count] = u;
        a.foundSignificance[count] = sigma;
        ++count;
      }
      lastEnd = k;
    }
  }
  a.foundCount = count;
  std::fill(a.foundEnabled, a.foundEnabled + count, true);
}

// Correlation with a symmetric kernel a(j), j = -M..M, over the channels
// whose whole window lies inside begin..end-1.
template <class Weight>
void correlate(CAnalyze& a, int begin, int end, int M, Weight weight) {
  if (M < 0 || begin + M >= end - M) return;
  const uint32_t* c = a.spectrum->counts;
  std::vector<double> wt(2 * M + 1), wt2(2 * M + 1);
  for (int j = -M; j <= M; ++j) {
    wt[j + M] = weight(j);
    wt2[j + M] = wt[j + M] * wt[j + M];
  }
  for (int k = begin + M; k <= end - M - 1; ++k) {
    double d = 0.0, v = 0.0;
    const uint32_t* ck = c + k - M;
    for (int j = 0; j <= 2 * M; ++j) {
      d += wt[j] * ck[j];
      v += wt2[j] * ck[j];
    }
    a.diff2[k] = d;
    a.filterSigma[k] = std::sqrt(v);
  }
}

}  // namespace

int CAnalyze::PS_Mariscotti(int begin, int end, double s, int width) {
  if (!spectrum) return kErrNullLink;
  if (!prepareFilter(*this, begin, end, true)) return 0;
  const int w = capWidth(width);
  const uint32_t* c = spectrum->counts;
  std::vector<double> A(static_cast<size_t>(end), 0.0), B(static_cast<size_t>(end), 0.0);
  for (int k = begin + 1; k <= end - 2; ++k) {
    const double ck = c[k], cl = c[k - 1], cr = c[k + 1];
    A[k] = 2.0 * ck - cl - cr;
    B[k] = 4.0 * ck + cl + cr;
  }
  double* D = diff2;
  double* S = filterSigma;
  // A negative width has no window; the response then stays 0.
  if (w >= 0 && begin + w <= end - w - 1) {
    for (int pass = 0; pass < 5; ++pass) {
      for (int k = begin + w; k <= end - w - 1; ++k) {
        double sa = 0.0, sb = 0.0;
        for (int j = -w; j <= w; ++j) {
          sa += A[k + j];
          sb += std::fabs(B[k + j]);
        }
        D[k] += sa;
        S[k] = sb;
      }
      for (int k = begin + w; k <= end - w - 1; ++k) {
        A[k] = D[k];
        B[k] = S[k];
      }
    }
  }
  for (int k = begin; k < end; ++k) S[k] = std::sqrt(S[k]);
  scanResponse(*this, begin, end, s);
  return 0;
}

int CAnalyze::PS_PhillipsMarlow(int begin, int end, double s, int width) {
  if (!spectrum) return kErrNullLink;
  if (!prepareFilter(*this, begin, end, true)) return 0;
  const int w = capWidth(width);
  if (w >= 0) {
    correlate(*this, begin, end, 2 * w + 1, [w](int j) { return std::abs(j) < w ? 2.0 : -1.0; });
  }
  scanResponse(*this, begin, end, s);
  return 0;
}

int CAnalyze::PS_Robertson(int begin, int end, double s, int width) {
  if (!spectrum) return kErrNullLink;
  if (!prepareFilter(*this, begin, end, true)) return 0;
  const int w = capWidth(width);
  if (w >= 0) {
    correlate(*this, begin, end, 5 * w + 1, [w](int j) { return std::abs(j) <= w ? 4.0 : -1.0; });
  }
  scanResponse(*this, begin, end, s);
  return 0;
}

int CAnalyze::PS_Sterlinski(int begin, int end, double s, int width) {
  if (!spectrum) return kErrNullLink;
  if (!prepareFilter(*this, begin, end, false)) return 0;
  const int w = capWidth(width);
  const uint32_t* c = spectrum->counts;
  // A negative width would put the centre weight alone on a channel outside
  // the window rule; it has no filter.
  if (w >= 0 && begin + w < end - w) {
    std::vector<double> g(w + 1), g2(w + 1);
    for (int i = 1; i <= w; ++i) {
      g[i] = w - 2.0 * i + 0.5;
      g2[i] = g[i] * g[i];
    }
    const double w1 = w, w2 = static_cast<double>(w) * w;
    for (int k = begin + w; k <= end - w - 1; ++k) {
      double d = w1 * c[k], v = w2 * c[k];
      for (int i = 1; i <= w; ++i) {
        const double pair = static_cast<double>(c[k - i]) + c[k + i];
        d += g[i] * pair;
        v += g2[i] * pair;
      }
      diff2[k] = d;
      filterSigma[k] = std::sqrt(std::fabs(v));
    }
  }
  scanResponse(*this, begin, end, s);
  return 0;
}
