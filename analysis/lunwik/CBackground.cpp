/*
 * Estimates the continuum under a region of a spectrum by one of several methods and keeps the
 * result per channel until a setting changes. Setters for limits, method, averaging and steps mark
 * the result stale; the getters first go through refreshed(), which runs iCalculate() when needed.
 * That checks the limits, works out a level on either side of the region, sizes the estimate and
 * hands over to the chosen method. GetBackgroundResponse() repeats the method's choices of windows
 * and branches to give derivatives by the counts, so the two must change together. The C functions
 * at the end wrap the class behind a handle.
 */
#include "CBackground.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "CSpectrum.h"

namespace {

constexpr int kLastChannel = CBackground::kChannels - 1;

// row[i] += scale[i] (level - share[i]) over [from, to): one form for any
// processor, and one the compiler may give four values at a time where the
// processor has AVX. Products and sums stay apart in both.
inline __attribute__((always_inline)) void addScaledShareBody(double* row, const double* scale,
                                                              const double* share, double level,
                                                              int from, int to) {
  for (int i = from; i < to; ++i) row[i] += scale[i] * (level - share[i]);
}
void addScaledSharePortable(double* row, const double* scale, const double* share, double level,
                            int from, int to) {
  addScaledShareBody(row, scale, share, level, from, to);
}
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void addScaledShareAvx(double* row, const double* scale,
                                                      const double* share, double level, int from,
                                                      int to) {
  addScaledShareBody(row, scale, share, level, from, to);
}
#endif
void addScaledShare(double* row, const double* scale, const double* share, double level, int from,
                    int to) {
#if defined(__x86_64__) || defined(__i386__)
  // The processor is asked once, on the first call; later calls only test the stored answer.
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) return addScaledShareAvx(row, scale, share, level, from, to);
#endif
  addScaledSharePortable(row, scale, share, level, from, to);
}

// Takes a long long so that callers can pass sums such as k + o without int overflow. n must be at
// least 1, as n = 0 would give -1 for k = 0.
int clampIndex(long long k, int n) {
  if (k < 0) return 0;
  if (k > n - 1) return n - 1;
  return static_cast<int>(k);
}

}  // namespace

// Reversed limits, as in cover(0, -1), leave nothing held, so every channel then reads 0.
// cover(100, 103) holds four zeros.
void CBackground::Estimate::cover(int first, int last) {
  origin_ = first;
  values_.assign(last >= first ? static_cast<size_t>(last - first) + 1 : 0, 0.0);
}

// Meant for a k outside the held channels, as operator[] ensures: for a k inside, the resize would
// cut off the channels after it. Holding 10..12 and asked for 7, it puts three zeros in front and
// moves the origin to 7. Growing may move the values, so references taken earlier must not be used
// afterwards.
double& CBackground::Estimate::grow(int k) {
  if (values_.empty()) {
    origin_ = k;
    values_.assign(1, 0.0);
  } else if (k < origin_) {
    values_.insert(values_.begin(), static_cast<size_t>(origin_ - k), 0.0);
    origin_ = k;
  } else {
    values_.resize(static_cast<size_t>(k - origin_) + 1, 0.0);
  }
  return values_[static_cast<size_t>(k - origin_)];
}

// Zeroes the whole destination, then copies the overlap with the held channels. Holding 10..12,
// copy(8, 4, d) leaves d[0] and d[1] at 0 and puts channels 10 and 11 into d[2] and d[3].
void CBackground::Estimate::copy(int first, int n, double* destination) const {
  if (n <= 0) return;
  std::fill(destination, destination + n, 0.0);
  const long long from = std::max<long long>(first, origin_);
  const long long to = std::min<long long>(static_cast<long long>(first) + n,
                                           origin_ + static_cast<long long>(values_.size()));
  if (from < to)
    std::memcpy(destination + (from - first), values_.data() + (from - origin_),
                sizeof(double) * static_cast<size_t>(to - from));
}

CBackground::CBackground() = default;

CBackground::~CBackground() = default;

int CBackground::SetSpectrum(CSpectrum* s) {
  spectrum = s;
  return 0;
}

int CBackground::SetLimits(int first, int last) {
  // Limits outside the count arrays would make every method read and write
  // past them; reversed limits give negative region sizes and totals.
  if (first < 0 || last > kLastChannel || last < first) return -12;
  firstChannel = first;
  lastChannel = last;
  stale = true;
  return 0;
}

int CBackground::GetLimits(int* first, int* last) const {
  if (!first || !last) return -102;
  *first = firstChannel;
  *last = lastChannel;
  return 0;
}

int CBackground::SetMethod(int m) {
  method = m;
  stale = true;
  return 0;
}

int CBackground::GetMethod(int* m) const {
  if (!m) return -102;
  *m = method;
  return 0;
}

// Any value is accepted, because the users limit it themselves: the end levels average at least
// one channel, method 6 does not smooth at 0 or below, and method 10 takes it as the length of its
// right window.
int CBackground::SetAvgChannels(int n) {
  avgChannels = n;
  stale = true;
  return 0;
}

int CBackground::GetAvgChannels(int* n) const {
  if (!n) return -102;
  *n = avgChannels;
  return 0;
}

// Number of passes for the clipping methods 3 to 6, and length of the left window for method 10.
// At 0 or below the clipping methods make no pass and the background equals the counts.
int CBackground::SetSteps(int n) {
  steps = n;
  stale = true;
  return 0;
}

int CBackground::GetSteps(int* n) const {
  if (!n) return -102;
  *n = steps;
  return 0;
}

namespace {

// Recalculates a stale background; false when the calculation failed.
bool refreshed(CBackground& b) {
  if (!b.stale) return true;
  // Only the int that iCalculate() throws becomes a failure code; other exceptions, such as a
  // failed allocation, go on to the caller. In both cases stale stays set, so the next read tries
  // again.
  try {
    b.iCalculate();
  } catch (int) {
    return false;
  }
  return true;
}

}  // namespace

// The recalculation comes before the null check, so a failing one gives -30 even for a null
// destination. A negative n copies nothing and reports 0.
int CBackground::GetBackground(double* destination, int n, int* copied) {
  if (!refreshed(*this)) return -30;
  if (!destination) return -102;
  const int count = std::max(0, std::min(n, channels()));
  background.copy(0, count, destination);
  if (copied) *copied = count;
  return 0;
}

int CBackground::GetBackgroundRange(int first, int last, double* destination) {
  if (!refreshed(*this)) return -30;
  if (!destination) return -102;
  if (last < first) return -12;
  const int n = channels();
  // The count stops at the end of the spectrum and is 0 or below when first lies beyond it, which
  // copy() ignores. With 100 channels, a request for 95..104 copies five values and the loop below
  // zeroes the other five.
  background.copy(first, static_cast<int>(std::min<long long>(last, n - 1LL) - first + 1),
                  destination);
  // Channels beyond the spectrum read 0 whatever is held there.
  for (long long k = std::max<long long>(first, n); k <= last; ++k) destination[k - first] = 0.0;
  return 0;
}

int CBackground::GetBackgroundTotal(double* totalOut, double* uncertainty) {
  if (!refreshed(*this)) return -30;
  if (!totalOut || !uncertainty) return -102;
  *totalOut = total;
  *uncertainty = totalUnc;
  return 0;
}

// Number of usable channels: 0 without a spectrum or for a negative count, and at most kChannels.
int CBackground::channels() const {
  if (!spectrum) return 0;
  return std::max(0, std::min<int>(spectrum->channelCount, kChannels));
}

// There is no bounds check: a spectrum must be bound and k must lie inside its count array.
double CBackground::count(int k) const { return static_cast<double>(spectrum->counts[k]); }

// The polynomial holds for x >= 0, so it is taken at |x| and the sign put back. At x = 0 the
// coefficients add up to 0.999999999, so the result is about 1e-9 and not exactly 0.
double CBackground::erf(double x) {
  const double sign = x < 0.0 ? -1.0 : 1.0;
  const double ax = std::fabs(x);
  const double t = 1.0 / (1.0 + 0.3275911 * ax);
  const double poly =
      t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  return sign * (1.0 - poly * std::exp(-ax * ax));
}

double CBackground::erfc(double x) { return 1.0 - erf(x); }

// Reports unusable input by throwing, which refreshed() turns into a false return. A direct caller
// has to catch the int itself.
int CBackground::iCalculate() {
  if (!spectrum) throw -999;
  const int f = firstChannel;
  const int lch = lastChannel;
  // The limits are public fields; anything SetLimits would refuse is unusable.
  if (f < 0 || lch > kLastChannel || lch < f) throw -999;

  const int n = channels();
  // Emptied before anything else, so that a method number with no case below, such as the default
  // 0, or a method that returns early reads 0 everywhere.
  background.cover(0, -1);
  if (n == 0) {
    stale = false;
    return 0;
  }

  // m is a divisor below, so it must not be 0.
  const int m = std::max(avgChannels, 1);
  double l = 0.0;
  // Left level: the mean of the m channels just before the region, or the region's own first
  // channel when they do not all exist. With f = 100 and m = 2 it averages channels 98 and 99;
  // with f = 1 it takes count(1).
  if (static_cast<long long>(f) - m < 0) {
    l = count(f);
  } else {
    for (int k = f - m; k < f; ++k) l += count(k);
    l /= m;
  }
  double r = 0.0;
  // The same on the right, summed as long long because lch + m could overflow an int. With 1024
  // channels and m = 2, lch = 1021 still averages 1022 and 1023, while lch = 1022 falls back to
  // its own count.
  if (static_cast<long long>(lch) + m >= n) {
    r = count(lch);
  } else {
    for (int k = lch + 1; k <= lch + m; ++k) r += count(k);
    r /= m;
  }

  // The channels each method computes: the region, or the whole spectrum.
  switch (method) {
    // Holding the whole range beforehand keeps operator[] from growing the estimate channel by
    // channel.
    case 1:
    case 2:
    case 7:
    case 10: background.cover(f, lch); break;
    case 3:
    case 4:
    case 5:
    case 6: background.cover(0, n - 1); break;
    default: break;
  }
  switch (method) {
    case 1: linear(l, r, m); break;
    case 2: step(l, r, m); break;
    case 3: snip(true); break;
    case 4: snipLogLog(); break;
    case 5: snip(false); break;
    case 6: snipSmoothed(); break;
    case 7: smoothStep(l, r); break;
    // Method 10 reads the two settings as window lengths, steps to the left and avgChannels to the
    // right. They go in unclamped because searchLine() limits them.
    case 10: get_backg_Westmeier(f, lch, steps, avgChannels); break;
    default: break;
  }
  // Cleared last, so a throw on the way leaves the result marked as out of date.
  stale = false;
  return 0;
}

// Straight line from l at the first channel to r at the last. With l = 10, r = 20 and five
// channels the values are 10, 12.5, 15, 17.5 and 20, and the total is 5 / 2 * 30 = 75.
void CBackground::linear(double l, double r, int m) {
  const int f = firstChannel;
  const int lch = lastChannel;
  // A single channel would divide by lch - f = 0; its background stays 0.
  if (lch == f) return;
  const double c = r - l;
  const int count = lch - f + 1;
  for (int j = 0; j < count; ++j) background[f + j] = l + c * j / (lch - f);
  total = count / 2.0 * (l + r);
  // Each level is a mean of m counts, so its variance is taken as l / m or r / m; the total scales
  // their sum by (count / 2) squared.
  totalUnc = count / 2.0 * std::sqrt(l + r) / std::sqrt(static_cast<double>(m));
}

// Rises from l towards r in proportion to the region's counts passed so far, channel j included.
// Counts 1, 3, 4 with l = 10 and r = 18 give 11, 14 and 18, so the last channel lands on r.
void CBackground::step(double l, double r, int m) {
  const int f = firstChannel;
  const int lch = lastChannel;
  if (lch < f) return;
  double all = 0.0;
  for (int j = f; j <= lch; ++j) all += count(j);
  // Without counts there is no shape to follow and all would be a zero divisor; the background
  // stays 0.
  if (all == 0.0) return;
  const double c = r - l;
  double passed = 0.0;
  double q = 0.0;
  for (int j = f; j <= lch; ++j) {
    passed += count(j);
    background[j] = l + c * passed / all;
    // q is the sum of the running sums, which gives the total without adding up the background:
    // for counts 1, 3, 4 it is 1 + 4 + 8 = 13, and 8 * 13 / 8 + 3 * 10 = 43.
    q += passed;
  }
  const double nn = lch - f + 1;
  total = c * q / all + nn * l;
  // Written out, total * all = l * spread + r * q. The first term of v carries the variances of
  // the two levels with those weights, the second the relative variances 1 / all and 1 / q of the
  // ratio q / all; dividing by all at the end undoes the scaling.
  const double spread = nn * all - q;
  const double v = (l * spread * spread + r * q * q) / m + (1.0 / all + 1.0 / q) * c * c * q * q;
  totalUnc = std::sqrt(v) / all;
}

// Clips peaks: each pass lowers a channel to the mean of its neighbours p away if that is less.
// Values 2, 10, 4 with p = 1 turn the 10 into 3. p runs from 1 up to steps when growing, otherwise
// from steps down to 1; channels closer than p to an end are left alone in that pass.
void CBackground::snip(bool growing) {
  const int n = channels();
  std::vector<double> passes(2 * static_cast<size_t>(n), 0.0);
  double* y = passes.data();
  double* z = y + n;
  for (int k = 0; k < n; ++k) y[k] = count(k);
  for (int pass = 1; pass <= steps; ++pass) {
    const int p = growing ? pass : steps - pass + 1;
    for (int k = p; k <= n - 1 - p; ++k) z[k] = std::min(y[k], 0.5 * (y[k - p] + y[k + p]));
    // Copied back only after the full pass, so that every mean uses values of the previous pass.
    for (int k = p; k <= n - 1 - p; ++k) y[k] = z[k];
  }
  for (int k = 0; k < n; ++k) background[k] = y[k];
}

// Clips with p falling from steps to 1, but where the neighbours' mean does not lower a channel,
// it is compared with the average over 2 * o + 1 channels around it. Taking the minimum means a
// value never rises.
void CBackground::snipSmoothed() {
  const int n = channels();
  const int o = avgChannels;
  std::vector<double> passes(2 * static_cast<size_t>(n), 0.0);
  double* y = passes.data();
  double* z = y + n;
  for (int k = 0; k < n; ++k) y[k] = count(k);
  // Prefix sums of the previous pass give the clamped window means in O(n).
  std::vector<double> prefix(static_cast<size_t>(n) + 1, 0.0);
  for (int p = steps; p >= 1; --p) {
    if (o > 0) {
      // prefix[k + 1] is the sum of y[0..k]. It is rebuilt for each pass because the pass before
      // has changed y.
      for (int k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + y[k];
    }
    for (int k = p; k <= n - 1 - p; ++k) {
      const double mean = 0.5 * (y[k - p] + y[k + p]);
      if (mean < y[k]) {
        z[k] = mean;
        continue;
      }
      double smooth = y[k];
      if (o > 0) {
        const long long lo = static_cast<long long>(k) - o;
        const long long hi = static_cast<long long>(k) + o;
        const int a = clampIndex(lo, n);
        const int b = clampIndex(hi, n);
        double sum = prefix[b + 1] - prefix[a];
        // Window channels beyond an end count as copies of the end channel, so the divisor stays 2
        // * o + 1. With k = 1 and o = 3 the window starts at -2 and y[0] is added twice more.
        if (lo < 0) sum += static_cast<double>(-lo) * y[0];
        if (hi > n - 1) sum += static_cast<double>(hi - (n - 1)) * y[n - 1];
        smooth = sum / (2.0 * o + 1.0);
      }
      z[k] = std::min(y[k], smooth);
    }
    for (int k = p; k <= n - 1 - p; ++k) y[k] = z[k];
  }
  for (int k = 0; k < n; ++k) background[k] = y[k];
}

// Clips on a log-log-square-root scale, which compresses high peaks so that they weigh less in the
// means, and transforms back afterwards.
void CBackground::snipLogLog() {
  const int n = channels();
  std::vector<double> transformed(static_cast<size_t>(n), 0.0);
  double* v = transformed.data();
  for (int k = 0; k < n; ++k) v[k] = std::log(std::log(std::sqrt(count(k) + 1.0) + 1.0) + 1.0);
  for (int p = 0; p < steps; ++p) {
    // Works in place in ascending order: v[k - p] may already be clipped in this pass while v[k +
    // p] is not, so the direction affects the result. The pass p = 0 changes nothing, and channels
    // 0 to 7 are never clipped.
    for (int k = 8 + p; k <= n - 1 - p; ++k) {
      const double mean = 0.5 * (v[k - p] + v[k + p]);
      if (v[k] > mean) v[k] = mean;
    }
  }
  for (int k = 0; k < n; ++k) {
    // Undoes the transform step by step: s is sqrt(count + 1), so an unclipped count of 8 gives s
    // = 3 and 9 - 1 = 8.
    const double s = std::exp(std::exp(v[k]) - 1.0) - 1.0;
    background[k] = s * s - 1.0;
  }
}

// Error-function step between the two levels, centred on the region. The ends lie two widths w
// from the centre, so the levels are nearly but not quite reached: l = 10 and r = 20 give about
// 10.02 at the first channel, 15 in the middle and 19.98 at the last. d turns the step so that it
// runs from l to r either way.
void CBackground::smoothStep(double l, double r) {
  const int f = firstChannel;
  const int lch = lastChannel;
  if (lch < f) return;
  const double c = r - l;
  const double b0 = std::min(l, r);
  const double h = std::fabs(c) / 2.0;
  const double d = c > 0.0 ? -1.0 : (c < 0.0 ? 1.0 : 0.0);
  const double x0 = (f + lch) / 2.0;
  const double w = (lch - f) / 4.0;
  for (int j = f; j <= lch; ++j) {
    // A one-channel region has no width: it takes the middle of the step.
    const double arg = w > 0.0 ? d * (j - x0) / w : 0.0;
    background[j] = b0 + h * (1.0 - erf(arg));
  }
}

// Unweighted least-squares line a + b * k through the counts of from..to, rated by its reduced
// chi-square.
CBackground::Line CBackground::fitWindow(int from, int to) const {
  Line line;
  line.from = from;
  line.to = to;
  const int points = to - from + 1;
  // Two points leave no degree of freedom. The 10000 is below the starting value in searchLine(),
  // so such a line can be kept there, but far above its limit of 3, so the flat level replaces it.
  if (points <= 2) {
    line.reducedChi2 = 10000.0;
    return line;
  }
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (int k = from; k <= to; ++k) {
    const double c = count(k);
    sx += k;
    sy += c;
    sxx += static_cast<double>(k) * k;
    sxy += k * c;
  }
  const double det = points * sxx - sx * sx;
  line.b = (points * sxy - sx * sy) / det;
  line.a = (sy - line.b * sx) / points;
  double chi = 0.0;
  for (int k = from; k <= to; ++k) {
    const double c = count(k);
    const double e = c - line.a - line.b * k;
    // The + 1 keeps an empty channel from dividing by zero.
    chi += e * e / (c + 1.0);
  }
  line.reducedChi2 = chi / (points - 2);
  return line;
}

// The windows are shortened so that every point lies inside the spectrum;
// the flat fallback repeats the edge channel where its neighbour is missing.
CBackground::Line CBackground::searchLine(bool left, int edge, int window) const {
  const int n = channels();
  // Limits the window so that edge - w stays at 0 or above on the left and edge + w inside the
  // spectrum on the right.
  int w = left ? std::min(window, edge) : std::min<long long>(window, static_cast<long long>(n) - 1 - edge);
  // A window of 0 or below holds no line; it must not count down from there.
  w = std::max(w, 0);
  double best = 100000.0;
  Line kept;
  // Shortens the window from its far end until a fit is better than 1.0, or until w = 3 has been
  // tried. The near end reaches one channel into the region: edge 100 and w = 5 on the left fit
  // 95..101. The tests follow the fit, so a window that starts at 2 or less is still tried once.
  for (;;) {
    const int from = left ? edge - w : std::max(edge - 1, 0);
    const int to = left ? std::min(edge + 1, n - 1) : edge + w;
    const Line line = fitWindow(from, to);
    // The strict comparison keeps the wider window when two fits are equally good.
    if (line.reducedChi2 < best) {
      best = line.reducedChi2;
      kept = line;
    }
    if (line.reducedChi2 < 1.0) break;
    --w;
    if (w <= 2) break;
  }
  kept.reducedChi2 = best;
  if (best > 3.0) {
    const long long sum = static_cast<long long>(spectrum->counts[clampIndex(edge - 1LL, n)]) +
                          spectrum->counts[clampIndex(edge, n)] +
                          spectrum->counts[clampIndex(edge + 1LL, n)];
    // Integer division drops the remainder: counts 4, 5, 5 give 4. The flat mark and the edge tell
    // GetBackgroundResponse() which channels the level came from.
    kept.a = static_cast<double>(sum / 3);
    kept.b = 0.0;
    kept.flat = true;
    kept.edge = edge;
  }
  return kept;
}

// Fits a line on either side of the region and joins them: straight across when the lines meet
// inside the region, otherwise as a step that follows the counts.
int CBackground::get_backg_Westmeier(int first, int last, int leftWindow, int rightWindow) {
  if (!spectrum) throw -999;
  const int n = channels();
  if (n == 0 || first < 0 || last > kLastChannel || last < first) return 0;

  const Line lft = searchLine(true, first, leftWindow);
  const Line rgt = searchLine(false, last, rightWindow);

  // Kept in floating point: a near-zero slope difference would overflow an int.
  double xc = 0.0;
  // Channel where the two lines cross. Parallel lines leave xc at 0, which is never beyond first,
  // so they take the step branch.
  if (rgt.b != lft.b) xc = std::trunc((lft.a - rgt.a) / (rgt.b - lft.b));

  // A crossing strictly inside implies last > first, so the division below cannot be by zero.
  if (first < xc && xc < last) {
    const double v0 = lft.a + lft.b * first;
    const double v1 = rgt.a + rgt.b * last;
    for (int j = first; j <= last; ++j) background[j] = v0 + (v1 - v0) * (j - first) / (last - first);
    return 0;
  }

  double t = 0.0;
  for (int j = first; j <= last; ++j) t += count(j);
  const double width = last - first + 1;
  double after = t;  // counts of j + 1 .. last
  for (int j = first; j <= last; ++j) {
    after -= count(j);
    // An empty region places its step as a flat one would: in proportion to the channels passed.
    const double fraction = t > 0.0 ? after / t : (last - j) / width;
    const double right = rgt.a + rgt.b * j;
    const double leftValue = lft.a + lft.b * j;
    background[j] = right + (leftValue - right) * fraction;
  }
  return 0;
}

// Moving average with repeated clipping, written straight into background. It works on the array
// passed in, not on the bound spectrum, and that array must hold kChannels counts.
int CBackground::get_backg_mov_ave(int first, int last, int halfWidth, const int32_t* counts,
                                   int keepCounts) {
  if (!counts) return -102;
  // The region gives way to the window: with w = 5, a request for 0..32767 shrinks to 5..32762.
  // Nothing left returns 0 with nothing written.
  const int w = std::max(halfWidth, 0);
  // last + w must stay inside the work array, first - w as well.
  last = std::min(last, kLastChannel - w);
  first = std::max(first, w);
  if (first > last) return 0;

  std::vector<long long> work;
  try {
    work.assign(kChannels, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  auto c = [&](long long k) { return static_cast<double>(counts[clampIndex(k, kChannels)]); };
  // Converting a NaN or a double out of range to long long is undefined, so a NaN becomes 0 and
  // the rest is held within 4e18 either way.
  auto toWork = [](double v) {
    constexpr double lim = 4.0e18;
    if (!(v == v)) return 0LL;
    return static_cast<long long>(std::max(-lim, std::min(lim, v)));
  };

  // The w channels on each side feed the averages but are never clipped, so their starting values
  // hold the ends of the result in place. They are either the counts themselves or values of a
  // line fitted there.
  if (keepCounts != 0) {
    for (int k = first - w; k <= last + w; ++k) work[k] = counts[k];
  } else {
    for (int k = first; k <= last; ++k) work[k] = counts[k];
    auto fit = [&](int from, int to, int edge, double& a, double& b) {
      const int points = to - from + 1;
      double chi = 1e300;
      if (points >= 3) {
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        for (int k = from; k <= to; ++k) {
          sx += k;
          sy += c(k);
          sxx += static_cast<double>(k) * k;
          sxy += k * c(k);
        }
        const double det = points * sxx - sx * sx;
        b = (points * sxy - sx * sy) / det;
        a = (sy - b * sx) / points;
        chi = 0.0;
        for (int k = from; k <= to; ++k) {
          const double e = c(k) - a - b * k;
          chi += e * e / (c(k) + 1.0);
        }
        chi /= points - 2;
      }
      // Unlike searchLine() this tries one window only; a poor fit goes straight to the truncated
      // mean of the three channels around the edge.
      if (points < 3 || chi > 3.0) {
        const long long sum = static_cast<long long>(c(edge - 1LL)) + static_cast<long long>(c(edge)) +
                              static_cast<long long>(c(edge + 1LL));
        a = static_cast<double>(sum / 3);
        b = 0.0;
      }
    };
    double a = 0.0, b = 0.0;
    fit(first - w, std::min(first + 1, kLastChannel), first, a, b);
    for (int k = first - w; k < first; ++k) work[k] = toWork(a + b * k);
    fit(std::max(last - 1, 0), last + w, last, a, b);
    for (int k = last + 1; k <= last + w; ++k) work[k] = toWork(a + b * k);
  }

  const long long span = 2LL * w + 1;
  for (int pass = 0; pass < 15; ++pass) {
    long long sum = 0;
    for (int k = first - w; k <= first + w; ++k) sum += work[k];
    for (int k = first; k <= last; ++k) {
      // Slides the window by one: adds the channel that enters and drops the one that leaves.
      if (k > first) sum += work[k + w] - work[k - w - 1];
      background[k] = static_cast<double>(sum / span);
    }
    for (int k = first; k <= last; ++k) {
      // Runs after the averages are complete, so they all see the same work values. A point above
      // the average by more than its square root is set to the average: at 100 the limit is 110,
      // so 111 becomes 100 and 110 stays.
      const long long bk = static_cast<long long>(background[k]);
      const long long limit = bk + static_cast<long long>(std::floor(std::sqrt(std::max(0.0, background[k]))));
      if (work[k] > limit) work[k] = bk;
    }
  }
  return 0;
}

// Sensitivity of the background to single counts. The estimates are
// linear in the counts once their discrete choices (windows, the branch of
// method 10) are made, so the derivatives are taken with those choices held.
int CBackground::GetBackgroundResponse(std::vector<int>* channelsOut,
                                       std::vector<double>* response) {
  // With the whole region asked for, no region channel lies before or after the piece, so both
  // shared rows come back empty and can be dropped.
  SharedResponse below, above;
  return GetBackgroundResponse(channelsOut, response, firstChannel, lastChannel, &below, &above);
}

int CBackground::GetBackgroundResponse(std::vector<int>* channelsOut, std::vector<double>* response,
                                       int from, int to, SharedResponse* below,
                                       SharedResponse* above) {
  if (!refreshed(*this)) return -30;
  if (!channelsOut || !response || !below || !above) return -102;
  // Cleared before the checks that follow, so an early return leaves no old rows behind. A region
  // that reaches past the spectrum gives no rows and still returns 0.
  channelsOut->clear();
  response->clear();
  *below = SharedResponse();
  *above = SharedResponse();
  const int n = channels();
  const int f = firstChannel;
  const int lch = lastChannel;
  if (n == 0 || f < 0 || lch < f || lch >= n) return 0;
  if (from < f || to > lch || to < from) return -12;
  const int len = lch - f + 1;
  // count(k), read in place instead of through a call for each of the
  // counts that the region's sums run over up to a piece's end.
  const auto* const counts = spectrum->counts;
  auto countAt = [counts](int k) { return static_cast<double>(counts[k]); };
  // Only the region channels from..to are written: a row holds `width`
  // values.
  const int j0 = from - f;
  const int width = to - from + 1;
  auto wanted = [&](int j) { return j >= j0 && j < j0 + width; };

  // Rows over the channels an estimate can read: the end-level channels,
  // the line windows and the region's two channels at either end (which
  // the windows may take in) each have their own, as have the channels
  // from..to; the other region channels move the continuum only through
  // its shape, alike on either side.
  const int m = std::max(avgChannels, 1);
  // Widest reach of the end levels and of the left line window. With f = 100, m = 2 and steps =
  // 20, lo is 79.
  const int lo = clampIndex(f - 1LL - std::max(m, steps), n);
  const int hi = clampIndex(lch + 1LL + std::max(m, avgChannels), n);
  const int startEnd = std::min(f + 1, hi);
  // At least one past startEnd, so the runs of rows do not overlap even in a region of one or two
  // channels.
  const int finalStart = std::max(lch - 1, startEnd + 1);
  const int ownFrom = std::max(from, startEnd + 1), ownTo = std::min(to, finalStart - 1);
  const int ownRows = std::max(0, ownTo - ownFrom + 1);
  below->first = startEnd + 1;
  below->last = std::min(from, finalStart) - 1;
  above->first = std::max(to + 1, startEnd + 1);
  above->last = finalStart - 1;
  // Rows lie in channel order in three runs. For region 100..120, piece 105..110, lo = 79 and hi =
  // 123, channels 79..101 take rows 0..22, 105..110 rows 23..28 and 119..123 rows 29..33. Channels
  // 102..104 and 111..118 get -1 and are covered by below and above.
  const auto rowOf = [&](int channel) -> int {
    if (channel <= startEnd) return channel - lo;
    if (channel >= finalStart) return startEnd - lo + 1 + ownRows + (channel - finalStart);
    if (channel >= ownFrom && channel <= ownTo) return startEnd - lo + 1 + (channel - ownFrom);
    return -1;
  };
  const int rowCount = startEnd - lo + 1 + ownRows + std::max(0, hi - finalStart + 1);
  // fn(channel, row) for the channels first..last that have a row, in
  // their order: the rows' three runs of channels, not every channel of a
  // long region between them.
  const auto eachRow = [&](int first, int last, const auto& fn) {
    const std::pair<int, int> runs[] = {{lo, startEnd}, {ownFrom, ownTo}, {finalStart, hi}};
    for (const auto& [a, b] : runs)
      for (int ch = std::max(first, a); ch <= std::min(last, b); ++ch) fn(ch, rowOf(ch));
  };
  // The rows are made in the output and the zero ones taken out after.
  std::vector<double>& rows = *response;
  rows.assign(static_cast<size_t>(rowCount) * width, 0.0);
  // Drops what falls outside the piece or on a channel without a row, so callers need not test for
  // either.
  auto add = [&](int channel, int j, double v) {
    const int r = rowOf(channel);
    if (wanted(j) && r >= 0) rows[static_cast<size_t>(r) * width + (j - j0)] += v;
  };
  // Adds scale(j) * ((k <= j ? inside : 0) - share(j)) (upTo) or with
  // k > j for every region channel k (row f + k) and wanted region channel
  // j: a continuum whose shape follows the region's own counts.
  auto addShape = [&](const std::vector<double>& scale, const std::vector<double>& share,
                      double inside, bool upTo) {
    // Region channel k is at or before j from i = k - j0 on: two plain
    // loops on either side of that.
    auto addTo = [&](double* row, int k) {
      // First column whose channel is at or after k. For a k before the piece it is 0 and for one
      // after it width, which is why all channels on one side share the same row.
      const int split = std::clamp(k - j0, 0, width);
      const double before = upTo ? 0.0 : inside, after = upTo ? inside : 0.0;
      const double* sc = scale.data();
      const double* sh = share.data();
      addScaledShare(row, sc, sh, before, 0, split);
      addScaledShare(row, sc, sh, after, split, width);
    };
    eachRow(f, lch, [&](int ch, int r) { addTo(&rows[static_cast<size_t>(r) * width], ch - f); });
    // Any channel of the side would give the same row; the first one stands for all.
    for (SharedResponse* shared : {below, above}) {
      if (shared->first > shared->last) continue;
      shared->row.assign(static_cast<size_t>(width), 0.0);
      addTo(shared->row.data(), shared->first - f);
    }
  };

  // End levels of methods 1, 2 and 7: the mean of the channels beside the
  // region, or the region's own edge channel where they do not exist.
  auto levelWindow = [&](bool left, int& from, int& to) {
    // Must pick the same channels as the end levels in iCalculate(), or the derivatives belong to
    // another estimate.
    if (left) {
      if (static_cast<long long>(f) - m < 0) from = to = f;
      else from = f - m, to = f - 1;
    } else {
      if (static_cast<long long>(lch) + m >= n) from = to = lch;
      else from = lch + 1, to = lch + m;
    }
  };
  int lFrom, lTo, rFrom, rTo;
  levelWindow(true, lFrom, lTo);
  levelWindow(false, rFrom, rTo);
  auto addLevels = [&](int j, double dL, double dR) {
    for (int k = lFrom; k <= lTo; ++k) add(k, j, dL / (lTo - lFrom + 1));
    for (int k = rFrom; k <= rTo; ++k) add(k, j, dR / (rTo - rFrom + 1));
  };
  auto mean = [&](int from, int to) {
    double sum = 0.0;
    for (int k = from; k <= to; ++k) sum += countAt(k);
    return sum / (to - from + 1);
  };

  // Value of a fitted or flat line at x, and its derivatives by the counts.
  auto addLine = [&](const Line& line, int j, double x, double scale) {
    if (line.flat) {
      // Each of the three channels carries a third. Beyond the spectrum the clamp repeats the end
      // channel, so at edge 0 channel 0 gets two thirds.
      for (long long k : {line.edge - 1LL, static_cast<long long>(line.edge), line.edge + 1LL})
        add(clampIndex(k, n), j, scale / 3.0);
      return;
    }
    const int points = line.to - line.from + 1;
    double sx = 0.0, sxx = 0.0;
    for (int k = line.from; k <= line.to; ++k) {
      sx += k;
      sxx += static_cast<double>(k) * k;
    }
    const double det = points * sxx - sx * sx;
    // Weight of count k in the fitted value at x. For points 10, 11, 12 and x = 12 the weights are
    // -1/6, 1/3 and 5/6, which add up to 1.
    for (int k = line.from; k <= line.to; ++k)
      add(k, j, scale * (1.0 / points + (x - sx / points) * (points * k - sx) / det));
  };

  switch (method) {
    case 1:
      // linear() leaves a one-channel region at 0, so nothing moves it. The rows were made in
      // response and have to be cleared.
      if (lch == f) {
        response->clear();
        return 0;
      }
      for (int j = j0; j < j0 + width; ++j) {
        const double s = static_cast<double>(j) / (lch - f);
        addLevels(j, 1.0 - s, s);
      }
      break;
    case 2: {
      double all = 0.0;
      for (int k = f; k <= lch; ++k) all += countAt(k);
      if (all == 0.0) {
        response->clear();
        return 0;
      }
      const double c = mean(rFrom, rTo) - mean(lFrom, lTo);
      double passed = 0.0;
      std::vector<double> scale(static_cast<size_t>(width), c / (all * all));
      std::vector<double> share(static_cast<size_t>(width));
      // Starts at the region's first channel, not at the piece, because passed needs the counts
      // before it.
      for (int j = 0; j < j0 + width; ++j) {
        passed += countAt(f + j);
        if (!wanted(j)) continue;
        const double s = passed / all;
        addLevels(j, 1.0 - s, s);
        share[size_t(j - j0)] = passed;
      }
      // The step's shape follows the region's own counts.
      addShape(scale, share, all, true);
      break;
    }
    case 7: {
      const double x0 = (f + lch) / 2.0;
      const double w = (lch - f) / 4.0;
      for (int j = j0; j < j0 + width; ++j) {
        // Weight of the right level. erf is odd, so the same form serves rising and falling steps
        // and needs no sign as in smoothStep().
        const double s = 0.5 * (1.0 + (w > 0.0 ? erf((f + j - x0) / w) : 0.0));
        addLevels(j, 1.0 - s, s);
      }
      break;
    }
    case 10: {
      // The same search with the same arguments as in iCalculate(), so it arrives at the same
      // lines and the same branch.
      const Line lft = searchLine(true, f, steps);
      const Line rgt = searchLine(false, lch, avgChannels);
      double xc = 0.0;
      if (rgt.b != lft.b) xc = std::trunc((lft.a - rgt.a) / (rgt.b - lft.b));
      if (f < xc && xc < lch) {
        for (int j = j0; j < j0 + width; ++j) {
          const double u = static_cast<double>(j) / (lch - f);
          addLine(lft, j, f, 1.0 - u);
          addLine(rgt, j, lch, u);
        }
        break;
      }
      double t = 0.0;
      for (int k = f; k <= lch; ++k) t += countAt(k);
      double after = t;
      std::vector<double> scale(static_cast<size_t>(width)), share(static_cast<size_t>(width));
      for (int j = 0; j < j0 + width; ++j) {
        const int ch = f + j;
        after -= countAt(ch);
        if (!wanted(j)) continue;
        const double fraction = t > 0.0 ? after / t : (lch - ch) / static_cast<double>(len);
        addLine(lft, j, ch, fraction);
        addLine(rgt, j, ch, 1.0 - fraction);
        const double gap = (lft.a + lft.b * ch) - (rgt.a + rgt.b * ch);
        // Derivative of after / t by a count k: (t - after) / t² when k lies after j, -after / t²
        // otherwise, times the gap between the lines.
        scale[size_t(j - j0)] = t > 0.0 ? gap / (t * t) : 0.0;
        share[size_t(j - j0)] = after;
      }
      if (t > 0.0) addShape(scale, share, t, false);
      break;
    }
    default: response->clear(); return 0;
  }

  size_t kept = 0;
  // Moves the rows that are not all zero to the front. Rows are visited in ascending order, so the
  // target is never behind the row being read and nothing unread is overwritten.
  eachRow(lo, hi, [&](int k, int r) {
    const double* row = &rows[static_cast<size_t>(r) * width];
    if (std::none_of(row, row + width, [](double v) { return v != 0.0; })) return;
    channelsOut->push_back(k);
    if (row != &rows[kept * width]) std::copy(row, row + width, &rows[kept * width]);
    ++kept;
  });
  rows.resize(kept * width);
  for (SharedResponse* shared : {below, above})
    if (std::none_of(shared->row.begin(), shared->row.end(), [](double v) { return v != 0.0; }))
      shared->row.clear();
  return 0;
}

extern "C" {

// The caller owns the new object and gives it back through JBAKDelBackground(). The spectrum is
// kept by pointer and must stay alive as long as the handle is used.
int JBAKAddBackground(CSpectrum* spectrum, CBackground** handle) {
  if (!spectrum || !handle) return -102;
  CBackground* b = new CBackground();
  b->SetSpectrum(spectrum);
  *handle = b;
  return 0;
}

// The caller's handle is set to null, so a second call with the same variable returns -101 instead
// of deleting twice. The spectrum is not freed.
int JBAKDelBackground(CBackground** handle) {
  if (!handle || !*handle) return -101;
  delete *handle;
  *handle = nullptr;
  return 0;
}

// The wrappers return -101 for a null handle and otherwise pass on the method's own code.
int JBAKSetLimits(CBackground* h, int first, int last) { return h ? h->SetLimits(first, last) : -101; }
int JBAKGetLimits(CBackground* h, int* first, int* last) { return h ? h->GetLimits(first, last) : -101; }
int JBAKSetMethod(CBackground* h, int m) { return h ? h->SetMethod(m) : -101; }
int JBAKGetMethod(CBackground* h, int* m) { return h ? h->GetMethod(m) : -101; }
int JBAKSetAvgChannels(CBackground* h, int n) { return h ? h->SetAvgChannels(n) : -101; }
int JBAKGetAvgChannels(CBackground* h, int* n) { return h ? h->GetAvgChannels(n) : -101; }
int JBAKSetSteps(CBackground* h, int n) { return h ? h->SetSteps(n) : -101; }
int JBAKGetSteps(CBackground* h, int* n) { return h ? h->GetSteps(n) : -101; }
int JBAKGetBackground(CBackground* h, double* destination, int n, int* copied) {
  return h ? h->GetBackground(destination, n, copied) : -101;
}
int JBAKGetBackgroundTotal(CBackground* h, double* total, double* uncertainty) {
  return h ? h->GetBackgroundTotal(total, uncertainty) : -101;
}

}  // extern "C"
