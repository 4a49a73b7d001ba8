/*
 * Computes the peak properties of a channel range and hands them out through a C interface. The
 * setters only store limits, method and background; all arithmetic happens in CRoi::Calculate,
 * which copies the counts, subtracts the continuum, then derives sums, means, vertices, widths and
 * finally the centroid and the ratios that need it. Every getter goes through query, which runs
 * the whole calculation again, so a value always reflects the counts at the time of the call and
 * nothing is cached. Until limits are set, the region is channel 0 alone.
 */
#include "JROI.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "CBackground.h"
#include "CSpectrum.h"

namespace {
// Both the highest channel SetLimits accepts (one less than this) and a cap on the channel count
// Calculate uses.
constexpr int kCapacity = 32768;
constexpr double kGaussFwtmOverFwhm = 1.82262;  // sqrt(ln 10 / ln 2)

// x and unc mean something only when ok is true; x is an index into the net vector, not a spectrum
// channel.
struct Crossing {
  bool ok = false;
  double x = 0.0;
  double unc = 0.0;
};

// Where the net counts fall below `level` walking from `peak` in `step`
// direction, interpolated linearly between the last channel at or above the
// level and the first below it.
Crossing findCrossing(const std::vector<double>& net, const std::vector<double>& var, int peak, int step,
                      double level, double levelVar) {
  Crossing c;
  const int n = static_cast<int>(net.size());
  // Ends when the next channel would leave the region, so a flank that stays at or above the level
  // up to the edge returns ok = false.
  for (int k = peak; k + step >= 0 && k + step < n; k += step) {
    const double y0 = net[static_cast<size_t>(k)];
    const double y1 = net[static_cast<size_t>(k + step)];
    // The strict test on y1 keeps the slope above zero for the division. With y0 = 60, y1 = 40 and
    // level 50, t is 0.5 and the crossing lies half a channel beyond k.
    if (y1 < level && y0 >= level) {
      const double slope = y0 - y1;  // positive
      const double t = (y0 - level) / slope;
      c.x = k + step * t;
      // Position error from the two counts and the level, over the slope.
      const double v = (1.0 - t) * (1.0 - t) * var[static_cast<size_t>(k)] +
                       t * t * var[static_cast<size_t>(k + step)] + levelVar;
      c.unc = std::sqrt(std::max(v, 0.0)) / slope;
      c.ok = true;
      return c;
    }
  }
  return c;
}

struct Vertex {
  bool ok = false;
  double offset = 0.0;  // from the middle channel
  double offsetUnc = 0.0;
  double height = 0.0;
};

// Vertex of the parabola through (-1, a), (0, b), (1, c) with variances.
Vertex parabolaVertex(double a, double b, double c, double va, double vb, double vc) {
  Vertex v;
  // Second difference of the three points. For 80, 100, 90 it is -30, with s = -10, giving an
  // offset of 0.167 towards the higher neighbour and a height of 100.42.
  const double d = a - 2.0 * b + c;
  // Written as a negation so that a NaN is turned away together with flat and upward-curving
  // points.
  if (!(d < 0.0)) return v;  // no maximum
  const double s = a - c;
  v.offset = 0.5 * s / d;
  if (std::fabs(v.offset) > 1.0) return v;
  // Partial derivatives of 0.5 * s / d with respect to a, b and c; they weight the three
  // variances, taken as independent.
  const double da = 0.5 / d - 0.5 * s / (d * d);
  const double db = s / (d * d);
  const double dc = -0.5 / d - 0.5 * s / (d * d);
  v.offsetUnc = std::sqrt(std::max(da * da * va + db * db * vb + dc * dc * vc, 0.0));
  v.height = b - 0.125 * s * s / d;
  v.ok = true;
  return v;
}
}  // namespace

CRoi::CRoi(CSpectrum* spectrum) : spectrum_(spectrum) {}

int CRoi::SetLimits(int first, int last) {
  // Refused limits leave the previous ones in force. The spectrum's real length is not tested here
  // but in Calculate.
  if (first < 0 || last >= kCapacity || first > last) return -12;
  first_ = first;
  last_ = last;
  return 0;
}

int CRoi::Calculate(Results* out) const {
  if (!spectrum_ || !out) return -102;
  const int channels = std::min(spectrum_->channelCount, kCapacity);
  // With 4096 channels, last = 4096 passes SetLimits but is refused here. Every early return
  // leaves *out untouched, since it is assigned only at the end.
  if (first_ < 0 || last_ >= channels || first_ > last_) return -13;

  Results r;
  const int n = last_ - first_ + 1;
  std::vector<double> gross(static_cast<size_t>(n));
  std::vector<double> back(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) gross[static_cast<size_t>(i)] = spectrum_->counts[first_ + i];

  bool backgroundFromLunwik = false;
  // Only the ROI's own channels of the continuum are read.
  if (background_ && background_->GetBackgroundRange(first_, last_, back.data()) == 0) {
    // The starting values match no accepted method or region, so a query that fills in nothing
    // leaves the flag false.
    int method = 0, bFirst = -1, bLast = -1;
    background_->GetMethod(&method);
    background_->GetLimits(&bFirst, &bLast);
    // GetBackgroundTotal takes no channel range, so its uncertainty can stand for this region only
    // if the background spans the same channels.
    backgroundFromLunwik = (method == 1 || method == 2) && bFirst == first_ && bLast == last_;
  }

  double integral = 0.0;
  double sumB = 0.0;
  r.maxChannel = first_;
  // Below any count, so the first channel is taken even in an empty region; the strict comparison
  // then keeps the first of equal maxima.
  double maxCounts = -1.0;
  std::vector<double> net(static_cast<size_t>(n));
  std::vector<double> var(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double c = gross[static_cast<size_t>(i)];
    integral += c;
    sumB += back[static_cast<size_t>(i)];
    net[static_cast<size_t>(i)] = c - back[static_cast<size_t>(i)];
    // The floor keeps an empty channel from claiming zero error. The variance comes from the gross
    // counts, because subtracting the background does not reduce their scatter.
    var[static_cast<size_t>(i)] = std::max(c, 1.0);  // Poisson, at least one count
    if (c > maxCounts) {
      maxCounts = c;
      r.maxChannel = first_ + i;
    }
  }
  // Clamped before the cast, since converting a double beyond the int32_t range is undefined. The
  // net area below uses the unclamped sum.
  constexpr double kMax32 = std::numeric_limits<int32_t>::max();
  r.integral = static_cast<int32_t>(std::min(integral, kMax32));
  r.maxCounts = static_cast<int32_t>(std::min(maxCounts, kMax32));

  r.background = sumB;
  r.backgroundUnc = std::sqrt(std::max(sumB, 0.0));
  if (backgroundFromLunwik) {
    double total = 0.0, unc = 0.0;
    if (background_->GetBackgroundTotal(&total, &unc) == 0) r.backgroundUnc = unc;
  }
  r.net = integral - sumB;
  // The Poisson variance of the integral is the integral itself: 10000 counts with a background
  // uncertainty of 50 give sqrt(12500), about 111.8.
  r.netUnc = std::sqrt(integral + r.backgroundUnc * r.backgroundUnc);

  // Means.
  auto mean = [&](const std::vector<double>& y, double* value, double* unc) {
    double s = 0.0, sk = 0.0;
    for (int i = 0; i < n; ++i) {
      s += y[static_cast<size_t>(i)];
      sk += (first_ + i) * y[static_cast<size_t>(i)];
    }
    // Net counts can sum to zero or less; the mean is then reported as not formed and its outputs
    // keep their zeros.
    if (!(s > 0.0)) return false;
    *value = sk / s;
    // Each channel moves the mean by (k - mean) / s per count, so its variance enters with that
    // factor squared. Counts 10, 20, 10 in channels 100 to 102 give 101 with sqrt(20) / 40, about
    // 0.11.
    double v = 0.0;
    for (int i = 0; i < n; ++i) {
      const double d = first_ + i - *value;
      v += d * d * gross[static_cast<size_t>(i)];
    }
    *unc = std::sqrt(v) / s;
    return true;
  };
  r.correctedOk = mean(net, &r.corrected, &r.correctedUnc);
  r.uncorrectedOk = mean(gross, &r.uncorrected, &r.uncorrectedUnc);

  // Net maximum and the three-point vertices around it.
  int peak = 0;
  // An index relative to first_. On a sloping background it can point to another channel than
  // maxChannel, which follows the gross counts.
  for (int i = 1; i < n; ++i)
    if (net[static_cast<size_t>(i)] > net[static_cast<size_t>(peak)]) peak = i;
  double height = net[static_cast<size_t>(peak)];
  double heightVar = var[static_cast<size_t>(peak)];
  if (peak > 0 && peak < n - 1) {
    const double a = net[static_cast<size_t>(peak - 1)], b = net[static_cast<size_t>(peak)],
                 c = net[static_cast<size_t>(peak + 1)];
    const double va = var[static_cast<size_t>(peak - 1)], vb = var[static_cast<size_t>(peak)],
                 vc = var[static_cast<size_t>(peak + 1)];
    const Vertex p = parabolaVertex(a, b, c, va, vb, vc);
    if (p.ok) {
      r.parabolaOk = true;
      r.parabola = first_ + peak + p.offset;
      r.parabolaUnc = p.offsetUnc;
    }
    // Logarithms need positive counts. The variance of ln(y) is var / y^2 to first order, hence
    // the divided variances.
    if (a > 0.0 && b > 0.0 && c > 0.0) {
      const Vertex g = parabolaVertex(std::log(a), std::log(b), std::log(c), va / (a * a), vb / (b * b), vc / (c * c));
      if (g.ok) {
        r.gaussianOk = true;
        r.gaussian = first_ + peak + g.offset;
        r.gaussianUnc = g.offsetUnc;
        // Only the Gaussian vertex replaces the height; without it the widths use the highest net
        // count. heightVar remains that of the peak channel in both cases.
        height = std::exp(g.height);
      }
    }
  }

  // Widths at half and tenth of the net height.
  if (height > 0.0) {
    // Leaves width and uncertainty at 0 if either flank has no crossing. The ratio below tests for
    // that zero.
    auto width = [&](double fraction, double* w, double* u) {
      const double level = fraction * height;
      const double levelVar = fraction * fraction * heightVar;
      const Crossing left = findCrossing(net, var, peak, -1, level, levelVar);
      const Crossing right = findCrossing(net, var, peak, +1, level, levelVar);
      if (!left.ok || !right.ok) return;
      *w = right.x - left.x;
      *u = std::sqrt(left.unc * left.unc + right.unc * right.unc);
    };
    width(0.5, &r.fwhm, &r.fwhmUnc);
    width(0.1, &r.fwtm, &r.fwtmUnc);
  }

  // The centroid of the chosen method, with the fallbacks of the header.
  const double middle = 0.5 * (first_ + last_);
  double chosen = middle, chosenUnc = 0.0;
  bool have = false;
  if (method_ == 2 && r.uncorrectedOk) {
    chosen = r.uncorrected, chosenUnc = r.uncorrectedUnc, have = true;
  } else if (method_ == 3 && r.parabolaOk) {
    chosen = r.parabola, chosenUnc = r.parabolaUnc, have = true;
  } else if (method_ == 4 && r.gaussianOk) {
    chosen = r.gaussian, chosenUnc = r.gaussianUnc, have = true;
  }
  // Methods 0, 1 and unknown numbers arrive here directly, as does a chosen method that could not
  // be formed. If both means fail too, the middle of the region stands.
  if (!have && r.correctedOk) chosen = r.corrected, chosenUnc = r.correctedUnc, have = true;
  if (!have && r.uncorrectedOk) chosen = r.uncorrected, chosenUnc = r.uncorrectedUnc, have = true;
  r.centroid = chosen;
  r.centroidUnc = chosenUnc;

  auto percent = [&](double w, double uw, double* p, double* up) {
    // Guards the division: a region consisting of channel 0 alone has centroid 0, and its
    // percentages stay 0.
    if (!(r.centroid > 0.0)) return;
    *p = 100.0 * w / r.centroid;
    const double a = uw / r.centroid;
    const double b = w * r.centroidUnc / (r.centroid * r.centroid);
    *up = 100.0 * std::sqrt(a * a + b * b);
  };
  percent(r.fwhm, r.fwhmUnc, &r.fwhmPerc, &r.fwhmPercUnc);
  percent(r.fwtm, r.fwtmUnc, &r.fwtmPerc, &r.fwtmPercUnc);
  if (r.fwhm > 0.0 && r.fwtm > 0.0) {
    // Widths of 10 and 18.2262 channels give exactly 1; larger values mean broader tails than a
    // Gaussian.
    r.gaussRatio = r.fwtm / r.fwhm / kGaussFwtmOverFwhm;
    const double a = r.fwtmUnc / r.fwtm;
    const double b = r.fwhmUnc / r.fwhm;
    r.gaussRatioUnc = r.gaussRatio * std::sqrt(a * a + b * b);
  }
  *out = r;
  return 0;
}

namespace {
// Common path of the getters: check the handle, calculate, then let take copy out its values and
// supply the status. Memory exhaustion becomes -13 so that this exception does not cross the C
// interface.
template <class F>
int query(CRoi* h, F&& take) {
  if (!h) return -101;
  CRoi::Results r;
  try {
    const int status = h->Calculate(&r);
    if (status != 0) return status;
  } catch (const std::bad_alloc&) {
    return -13;
  }
  return take(r);
}

// The value is required and the uncertainty optional; with a null value neither is written.
int pair(double* value, double* unc, double v, double u) {
  if (!value) return -102;
  *value = v;
  if (unc) *unc = u;
  return 0;
}
}  // namespace

extern "C" {

// The caller owns the new object and releases it with JROIDelRoi; the spectrum is only referenced.
int JROIAddRoi(CSpectrum* spectrum, CRoi** handle) {
  if (!handle) return -102;
  if (!spectrum) return -102;
  try {
    *handle = new CRoi(spectrum);
  } catch (const std::bad_alloc&) {
    return -13;
  }
  return 0;
}

// Clearing the caller's handle makes a second call with it return -101 instead of deleting twice.
// Other copies of the pointer are left dangling.
int JROIDelRoi(CRoi** handle) {
  if (!handle || !*handle) return -101;
  delete *handle;
  *handle = nullptr;
  return 0;
}

int JROISetLimits(CRoi* h, int first, int last) {
  if (!h) return -101;
  return h->SetLimits(first, last);
}

// A null background is accepted and switches the subtraction off.
int JROISetBackground(CRoi* h, CBackground* background) {
  if (!h) return -101;
  h->SetBackground(background);
  return 0;
}

int JROISetMethod(CRoi* h, int method) {
  if (!h) return -101;
  h->SetMethod(method);
  return 0;
}

// Succeeds even if no mean can be formed, returning the middle of the region; the single-method
// getters below return -13 instead.
int JROIGetCentroid(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) { return pair(v, u, r.centroid, r.centroidUnc); });
}

int JROIGetCentroidCorrected(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) {
    return r.correctedOk ? pair(v, u, r.corrected, r.correctedUnc) : -13;
  });
}

int JROIGetCentroidUncorrected(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) {
    return r.uncorrectedOk ? pair(v, u, r.uncorrected, r.uncorrectedUnc) : -13;
  });
}

int JROIGetCentroidParabole(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) {
    return r.parabolaOk ? pair(v, u, r.parabola, r.parabolaUnc) : -13;
  });
}

int JROIGetCentroidGaussian(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) {
    return r.gaussianOk ? pair(v, u, r.gaussian, r.gaussianUnc) : -13;
  });
}

int JROIGetMaxCounts(CRoi* h, int* channel, int32_t* counts) {
  return query(h, [&](const CRoi::Results& r) {
    // Tested after the calculation, so a region error is reported ahead of a null output.
    if (!channel || !counts) return -102;
    *channel = r.maxChannel;
    *counts = r.maxCounts;
    return 0;
  });
}

// A width that could not be found arrives as 0 with status 0, so callers must check the value as
// well.
int JROIGetFwhmChn(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) { return pair(v, u, r.fwhm, r.fwhmUnc); });
}

int JROIGetFwhmPerc(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) { return pair(v, u, r.fwhmPerc, r.fwhmPercUnc); });
}

int JROIGetFwtmChn(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) { return pair(v, u, r.fwtm, r.fwtmUnc); });
}

int JROIGetFwtmPerc(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) { return pair(v, u, r.fwtmPerc, r.fwtmPercUnc); });
}

int JROIGetGaussRatio(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) { return pair(v, u, r.gaussRatio, r.gaussRatioUnc); });
}

// Saturates at 2147483647 instead of wrapping.
int JROIGetIntegral(CRoi* h, int32_t* counts) {
  return query(h, [&](const CRoi::Results& r) {
    if (!counts) return -102;
    *counts = r.integral;
    return 0;
  });
}

int JROIGetTotalBack(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) { return pair(v, u, r.background, r.backgroundUnc); });
}

int JROIGetNetArea(CRoi* h, double* v, double* u) {
  return query(h, [&](const CRoi::Results& r) { return pair(v, u, r.net, r.netUnc); });
}

int JROIGetAllDataUpdated(CRoi* h, double* centroid, double* centroidUnc, int* maxChannel,
                          int32_t* maxCounts, double* fwhm, double* fwhmUnc, double* fwhmPerc,
                          double* fwhmPercUnc, double* fwtm, double* fwtmUnc, double* fwtmPerc,
                          double* fwtmPercUnc, double* gaussRatio, double* gaussRatioUnc,
                          int32_t* integral, double* background, double* backgroundUnc, double* net,
                          double* netUnc) {
  return query(h, [&](const CRoi::Results& r) {
    // Generic because the outputs mix double, int and int32_t pointers.
    auto put = [](auto* p, auto v) {
      if (p) *p = v;
    };
    put(centroid, r.centroid);
    put(centroidUnc, r.centroidUnc);
    put(maxChannel, r.maxChannel);
    put(maxCounts, r.maxCounts);
    put(fwhm, r.fwhm);
    put(fwhmUnc, r.fwhmUnc);
    put(fwhmPerc, r.fwhmPerc);
    put(fwhmPercUnc, r.fwhmPercUnc);
    put(fwtm, r.fwtm);
    put(fwtmUnc, r.fwtmUnc);
    put(fwtmPerc, r.fwtmPerc);
    put(fwtmPercUnc, r.fwtmPercUnc);
    put(gaussRatio, r.gaussRatio);
    put(gaussRatioUnc, r.gaussRatioUnc);
    put(integral, r.integral);
    put(background, r.background);
    put(backgroundUnc, r.backgroundUnc);
    put(net, r.net);
    put(netUnc, r.netUnc);
    return 0;
  });
}

}  // extern "C"
