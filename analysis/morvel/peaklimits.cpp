// Peak limits by four methods, and the FWHM lookup, smoothing and
// differentials they share with the searches and fits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "calen.h"
#include "calfwhm.h"
#include "peaklimits_detail.h"

namespace {
constexpr int kErrNullLink = -102;
constexpr int kErrBadMethod = -14;
constexpr int kErrAtCentroid = -16;
constexpr int kErrNegative = -25;

constexpr double kFwhmToSigma = 2.35482004503;

// Callers test the pointer first. The upper cap keeps loops bounded by this count inside the work
// arrays, however large the stored channelCount is.
int channelCountOf(const CSpectrum* s) {
  return std::clamp(s->channelCount, 0, CAnalyze::kWorkLength);
}

// x truncated toward zero, after pulling it into [lo, hi] so that absurd
// widths cannot overflow the conversion; lo and hi lie just outside the
// range the result is later clamped to, so the outcome is the same.
long long truncInto(double x, long long lo, long long hi) {
  // NaN fails both comparisons in std::clamp and would reach an undefined conversion. When limits
  // are computed, lo lies below b, so clampLimits then raises it to b.
  if (std::isnan(x)) return lo;
  return static_cast<long long>(std::clamp(x, static_cast<double>(lo), static_cast<double>(hi)));
}

// The clamping every method ends with: left above e becomes e - 1, right at
// most e, both at least b.
void clampLimits(long long left, long long right, long long b, long long e, int* outLeft,
                 int* outRight) {
  // The order matters: raising to b comes last and wins when the range is inverted. With b = 10
  // and e = 5, a left of 7 becomes 4 and then 10, and a right of 7 becomes 5 and then 10.
  if (left > e) left = e - 1;
  if (left < b) left = b;
  if (right > e) right = e;
  if (right < b) right = b;
  *outLeft = static_cast<int>(left);
  *outRight = static_cast<int>(right);
}

// The differential walks start at the centroid and step one channel at a
// time; one far outside the range (an absurd manual peak) is taken at the
// nearer end of the range, or the walks would cross billions of channels.
long long clampCentroid(int centroid, long long b, long long e) {
  // An inverted range reaches this point unchecked, and std::clamp needs its bounds in order,
  // hence the min and max.
  return std::clamp<long long>(centroid, std::min(b, e), std::max(b, e));
}

// clampCentroid can return e itself, which may equal kWorkLength, so the walks may ask for one
// channel past the work arrays. It reads as 0, which counts as "not positive" there.
double workAt(const double* a, long long k) {
  return k >= 0 && k < CAnalyze::kWorkLength ? a[k] : 0.0;
}

// Nine-point binomial smoothing. The weights add up to 256, so a flat stretch keeps its level, and
// a lone count of 256 leaves 70 in its own channel. The four channels at either end stay 0, as
// does the whole output for n below 9. The output is zeroed before the input is read, so the two
// must not overlap.
template <class T>
void smooth2(const T* x, int n, double* out) {
  if (n <= 0) return;
  std::fill(out, out + n, 0.0);
  if (n < 9) return;
  for (int j = 4; j <= n - 5; ++j) {
    out[j] = (static_cast<double>(x[j - 4]) + 8.0 * x[j - 3] + 28.0 * x[j - 2] + 56.0 * x[j - 1] +
              70.0 * x[j] + 56.0 * x[j + 1] + 28.0 * x[j + 2] + 8.0 * x[j + 3] + x[j + 4]) /
             256.0;
  }
}

// Mean over 2w + 1 channels, with w channels at either end left at 0. With n = 9 and w = 4 only
// channel 4 gets a value. As in smooth2, x and out must not overlap.
template <class T>
void movingAverage(const T* x, int n, int w, double* out) {
  if (n <= 0) return;
  std::fill(out, out + n, 0.0);
  // A negative half width has no window.
  if (w < 0 || w >= n - w) return;
  const double len = 2.0 * w + 1.0;
  for (int j = w; j <= n - w - 1; ++j) {
    double sum = 0.0;
    for (int i = j - w; i <= j + w; ++i) sum += x[i];
    out[j] = sum / len;
  }
}
}  // namespace

// A negative x is reported before a missing calibration. An int thrown by the calibration becomes
// an error code here, while other exception types pass on to the caller.
int CAnalyze::GetFwhmFromX(double x, double* fwhm) {
  if (x < 0.0) return kErrNegative;
  if (!fwhm || !fwhmCal) return kErrNullLink;
  try {
    return fwhmCal->GetFwhmFromX(x, 0.0, fwhm, nullptr, false);
  } catch (int) {
    return kErrNullLink;
  }
}

int CAnalyze::GetFwhmsAtChannels(int first, int count, double* fwhm) {
  if (first < 0) return kErrNegative;
  if (!fwhm || !fwhmCal) return kErrNullLink;
  try {
    return fwhmCal->GetFwhmsAtChannels(first, count, fwhm);
  } catch (int) {
    return kErrNullLink;
  }
}

// The return value is 1 even when n is too small to smooth, so it says nothing about the output.
int CAnalyze::SmoothSpectrum2(const uint32_t* in, int n, double* out) {
  smooth2(in, n, out);
  return 1;
}
int CAnalyze::SmoothSpectrum2(const double* in, int n, double* out) {
  smooth2(in, n, out);
  return 1;
}
int CAnalyze::SmoothSpectrum(const uint32_t* in, int n, int w, double* out) {
  movingAverage(in, n, w, out);
  return 1;
}
int CAnalyze::SmoothSpectrum(const double* in, int n, int w, double* out) {
  movingAverage(in, n, w, out);
  return 1;
}

// Smooths the counts, takes the step to the next channel, averages it over 9 channels into diff1,
// then repeats the step on diff1 with a 7-channel average into diff2. Each step is stored at the
// lower channel of its pair. Without a spectrum or channels, diff1 and diff2 keep their old
// contents.
int CAnalyze::CalcDifferentials(int) {
  if (!spectrum) return 1;
  const int n = channelCountOf(spectrum);
  if (n <= 0) return 1;
  std::vector<double> a(n), d(n, 0.0);
  clearWork({}, n);  // diff1 and diff2 below n are written whole
  SmoothSpectrum2(spectrum->counts, n, a.data());
  for (int j = 0; j + 1 < n; ++j) d[j] = a[j + 1] - a[j];
  d[n - 1] = 0.0;
  SmoothSpectrum(d.data(), n, 4, diff1);
  for (int j = 0; j + 1 < n; ++j) d[j] = diff1[j + 1] - diff1[j];
  d[n - 1] = 0.0;
  SmoothSpectrum(d.data(), n, 3, diff2);
  return 1;
}

int CAnalyze::PL() {
  switch (plMethod) {
    case 1:
      return PL_FWHM(plCentroid, plBegin, plEnd, plNSigma, &plLeft, &plRight);
    case 2:
      return PL_2ndDiff(plCentroid, plBegin, plEnd, plNSigma, &plLeft, &plRight);
    case 3:
      return PL_1st2ndDiff(plCentroid, plBegin, plEnd, &plLeft, &plRight);
    case 4:
      // PL_VO compares this with 0.0: zero takes the width from the FWHM calibration, anything
      // else from the fixed law on the energy calibration.
      return PL_VO(plCentroid, plBegin, plEnd, plFixCalib ? 1.0 : 0.0, &plLeft, &plRight);
    default:
      return kErrBadMethod;
  }
}

// Sets the limits nSigma standard deviations either side of the centroid, truncated to channels.
// Centroid 100, FWHM 10 and nSigma 3 give d = 12.74, so the limits are 87 and 112.
int CAnalyze::PL_FWHM(int centroid, int begin, int end, double nSigma, int* left, int* right) {
  if (!spectrum) return kErrNullLink;
  try {
    const long long b = std::max(begin, 0);
    const long long e = std::min(end, channelCountOf(spectrum));
    double f = 0.0;
    // A failed lookup means zero width: for a centroid inside the range both limits land on it and
    // the method returns kErrAtCentroid.
    if (GetFwhmFromX(centroid, &f) != 0) f = 0.0;
    const double d = nSigma * (f / kFwhmToSigma);
    const long long l = truncInto(centroid - d, std::min(b, e) - 2, std::max(b, e) + 2);
    const long long r = truncInto(centroid + d, std::min(b, e) - 2, std::max(b, e) + 2);
    clampLimits(l, r, b, e, left, right);
  } catch (int) {
    *left = 0;
    *right = 0;
    return kErrAtCentroid;
  }
  return (*left == centroid || *right == centroid) ? kErrAtCentroid : 0;
}

namespace morvel_detail {

// Curvature is negative across a peak's top, so the first positive diff2 on either side marks an
// inflection point. For a Gaussian these lie one sigma from the centre, so half their distance
// stands in for sigma. Positive values first met at 94 and 106 around C = 100 give 94.5 and 105.5,
// a half distance of 5.5; nSigma 3 then makes d = 16.5 and the limits 83 and 117.
int LimitsFrom2ndDiff(CAnalyze& a, int centroid, int begin, int end, double nSigma, int* left,
                      int* right) {
  const long long b = std::max(begin, 0);
  const long long e = std::min(end, channelCountOf(a.spectrum));
  const long long C = clampCentroid(centroid, b, e);
  double xL = 0.0, xR = 0.0;
  if (C - 1 > b) {
    for (long long k = C - 1; k > b; --k) {
      if (workAt(a.diff2, k) > 0.0) {
        xL = k + 0.5;
        break;
      }
    }
  }
  if (C + 1 < e) {
    for (long long k = C + 1; k < e; ++k) {
      if (workAt(a.diff2, k) > 0.0) {
        xR = k - 0.5;
        break;
      }
    }
  }
  const double d = nSigma * (xR - xL) / 2.0;
  const long long lo = std::min(b, e) - 2, hi = std::max(b, e) + 2;
  const long long l = truncInto(std::floor(C - d), lo, hi);
  const long long r = truncInto(std::ceil(C + d), lo, hi);
  clampLimits(l, r, b, e, left, right);
  return (*left == centroid || *right == centroid) ? kErrAtCentroid : 0;
}

// Finds each limit on its own, so the result may be lopsided: the walk crosses the top, where
// curvature is not positive, then follows the flank until the slope or the curvature changes sign.
int LimitsFrom1st2ndDiff(CAnalyze& a, int centroid, int begin, int end, int* left, int* right) {
  const long long b = std::max(begin, 0);
  const long long e = std::min(end, channelCountOf(a.spectrum));
  const long long C = clampCentroid(centroid, b, e);
  auto d1 = [&](long long k) { return workAt(a.diff1, k); };
  auto d2 = [&](long long k) { return workAt(a.diff2, k); };

  long long l;
  if (C <= b) {
    l = b;
  } else {
    long long k = C;
    bool atEdge = false;
    while (d2(k) <= 0.0) {
      if (--k <= b) {
        atEdge = true;
        break;
      }
    }
    // Past the inflection point, down the rising flank while it still rises.
    while (!atEdge && d2(k) >= 0.0 && d1(k) > 0.0) {
      if (--k <= b) atEdge = true;
    }
    // diff1 at k is the step from k to k + 1, so the walk stops one channel below the valley. For
    // a valley at 90 it stops at 89 and the limit is 90.
    l = atEdge ? b : k + 1;
  }

  long long r;
  if (C >= e) {
    r = e - 1;
  } else {
    long long k = C;
    bool atEdge = false;
    while (d2(k) <= 0.0) {
      if (++k >= e) {
        atEdge = true;
        break;
      }
    }
    while (!atEdge && d2(k) >= 0.0 && d1(k) < 0.0) {
      if (++k >= e) atEdge = true;
    }
    // No shift on this side: the first step that no longer falls is stored at the valley channel
    // itself.
    r = atEdge ? e - 1 : k;
  }
  clampLimits(l, r, b, e, left, right);
  return (*left == centroid || *right == centroid) ? kErrAtCentroid : 0;
}

}  // namespace morvel_detail

int CAnalyze::PL_2ndDiff(int centroid, int begin, int end, double nSigma, int* left, int* right) {
  if (!spectrum) return kErrNullLink;
  // The filter searches keep their response in diff2 as well, so the differentials must be rebuilt
  // before the limits are read from it.
  CalcDifferentials(0);
  return morvel_detail::LimitsFrom2ndDiff(*this, centroid, begin, end, nSigma, left, right);
}

int CAnalyze::PL_1st2ndDiff(int centroid, int begin, int end, int* left, int* right) {
  if (!spectrum) return kErrNullLink;
  CalcDifferentials(0);
  return morvel_detail::LimitsFrom1st2ndDiff(*this, centroid, begin, end, left, right);
}

// Starts W channels either side of the centroid, walks outward on smoothed counts until they stop
// falling, then moves the limit to the lowest raw count on the stretch walked. Unlike the other
// methods it returns 0 even if a limit falls on the centroid.
int CAnalyze::PL_VO(int centroid, int begin, int end, double widthSource, int* left, int* right) {
  if (!spectrum) return kErrNullLink;
  try {
    const int n = channelCountOf(spectrum);
    const long long C = centroid;
    const long long b = std::max(begin, 0);
    const long long e = std::min(end, n);
    // Must come before the channel reads below, whose clamp to 0..n - 1 has no valid range without
    // channels.
    if (n <= 0) {
      clampLimits(b, b, b, e, left, right);
      return 0;
    }

    // Width in channels.
    long long W = 20;
    if (widthSource == 0.0) {
      double f = 0.0;
      if (GetFwhmFromX(centroid, &f) != 0) f = 0.0;
      W = truncInto(f, -CAnalyze::kWorkLength, CAnalyze::kWorkLength);
    } else if (energyCal && energyCal->coeff[1] != 0.0) {
      const double a0 = energyCal->coeff[0], a1 = energyCal->coeff[1];
      const double energy = a1 * C + a0;
      // Without a positive energy at the centroid the fixed law has no
      // width; the walk then uses the width it takes without calibration.
      if (energy > 0.0) {
        // With a0 = 0, a1 = 0.5 and C = 400 the energy is 200, and 2.1233 * 14.142 / 0.5 = 60.06
        // gives W = 60.
        W = truncInto(2.1233 * std::sqrt(energy) / a1, -CAnalyze::kWorkLength,
                      CAnalyze::kWorkLength);
      }
    }

    // Channels are read clamped to the spectrum: the walks and the 5-point
    // smoothing may reach past either end.
    const uint32_t* c = spectrum->counts;
    auto cnt = [&](long long k) -> long long { return c[std::clamp<long long>(k, 0, n - 1)]; };
    // The weights add up to 35, so a flat level is kept. The signed type matters, since the
    // negative outer weights can take the sum below zero.
    auto S = [&](long long k) -> long long {
      const long long sum =
          17 * cnt(k) + 12 * (cnt(k - 1) + cnt(k + 1)) - 3 * (cnt(k - 2) + cnt(k + 2));
      return sum / 35;
    };
    const long long peak = cnt(C);

    long long p = C - W;
    long long prev = S(p);
    int counter = 0;
    // The counter is never reset, so it counts steps that fail to fall in total, not in a row.
    // Outward values 50, 40, 42, 38, 38, 39 stop the walk at 39, the third such step; the right
    // side stops at the second.
    do {
      --p;
      const long long cur = S(p);
      if (prev <= cur) ++counter;
      prev = cur;
    } while (!(p <= b || counter > 2));
    long long l = p;
    {
      // Only channels below the centroid's raw count qualify, and of equal ones the outermost
      // wins, as the scan runs inward. Without a find the walk's end stays the limit.
      long long best = -1, bestCount = peak;
      for (long long j = std::max<long long>(p, 0); j <= std::min<long long>(C - W - 1, n - 1);
           ++j) {
        if (cnt(j) < bestCount) {
          bestCount = cnt(j);
          best = j;
        }
      }
      // Passing over channel 0 changes nothing: the scan reaches it only when p <= 0, and
      // clampLimits raises either value to b.
      if (best > 0) l = best;
    }

    p = C + W;
    prev = S(p);
    counter = 0;
    do {
      ++p;
      const long long cur = S(p);
      if (prev <= cur) ++counter;
      prev = cur;
    } while (!(p >= e || counter > 1));
    long long r = p;
    if (p > C + W) {
      long long best = -1, bestCount = peak;
      for (long long j = std::min<long long>(p, n - 1); j >= std::max<long long>(C + W + 1, 0);
           --j) {
        if (cnt(j) < bestCount) {
          bestCount = cnt(j);
          best = j;
        }
      }
      if (best > 0) r = best;
    }
    clampLimits(l, r, b, e, left, right);
  } catch (int) {
    *left = 0;
    *right = 0;
    return kErrAtCentroid;
  }
  return 0;
}
