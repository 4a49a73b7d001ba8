/*
 * Computes normal quantiles and, for one line, its detection limits and coverage interval.
 * Everything rests on harlinErf: harlinErfc, harlinPhi and inverfc are built from it, so
 * probabilities and quantiles stay consistent with each other. The limit functions take their
 * quantiles as arguments, while harlinIsoInterval derives its own from gamma. No state is kept
 * between calls.
 */
#include "HarlinLimits.h"

#include <cmath>
#include <limits>

// Fits |x| and restores the sign by odd symmetry, with an absolute error of about 1.5e-7; at 0 it
// gives about 1e-9, not exactly 0.
double harlinErf(double x) {
  const double ax = std::fabs(x);
  const double t = 1.0 / (1.0 + 0.3275911 * ax);
  const double poly =
      t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + 1.061405429 * t))));
  const double e = 1.0 - poly * std::exp(-ax * ax);
  return x < 0.0 ? -e : e;
}

double harlinErfc(double x) { return 1.0 - harlinErf(x); }

double inverfc(double p) {
  if (p >= 2.0) return -100.0;
  if (p <= 0.0) return 100.0;
  // Solves only for the half up to 1 and mirrors the rest, since erfc(-x) = 2 - erfc(x): p = 1.5
  // is solved as 0.5 and returns about -0.477.
  const double pp = p < 1.0 ? p : 2.0 - p;
  const double t = std::sqrt(-2.0 * std::log(pp / 2.0));
  double x = -0.70711 * ((2.30753 + 0.27061 * t) / (1.0 + t * (0.99229 + 0.04481 * t)) - t);
  for (int j = 0; j < 2; ++j) {
    const double err = harlinErfc(x) - pp;
    // Halley's step; the constant is 2/sqrt(pi), from the slope of erfc.
    x += err / (1.1283791670955126 * std::exp(-x * x) - x * err);
  }
  return p < 1.0 ? x : -x;
}

double harlinPhi(double z) { return (1.0 + harlinErf(z / std::sqrt(2.0))) / 2.0; }

// 5 percent gives inverfc(0.1) = 1.163, hence 1.645.
double harlinQuantileFromPercent(double percent) { return std::sqrt(2.0) * inverfc(2.0 * percent / 100.0); }

stCurrieLimits harlinCurrieLimits(double b, double ub, double ka, double kb, int method) {
  stCurrieLimits out;
  const double sigma0 = std::sqrt(std::max(0.0, b + ub * ub));
  out.lc = ka * sigma0;
  if (method == 1) {
    out.ld = 2.0 * out.lc + 2.0 * ka * ka;
  } else {
    const double v = 2.0 * out.lc + kb * kb;
    // With ka = 0, lc is 0 as well, so the ratio drops out and ld is kb^2. With ka = kb the root
    // reduces to 2 * lc + kb^2: b = 100, ub = 10 and both 1.645 give lc 23.3 and ld 49.2, against
    // 51.9 by method 1.
    const double ratio = ka != 0.0 ? kb * kb / (ka * ka) : 0.0;
    const double radicand = v * v - 4.0 * (1.0 - ratio) * out.lc * out.lc;
    out.ld = (v + std::sqrt(std::max(0.0, radicand))) / 2.0;
  }
  return out;
}

namespace {
// g(y) = y - y* - kb * u~(y); convex in y, so Newton's method from a point
// with g > 0 walks down monotonically onto the largest root.
struct DefiningEquation {
  double ystar, kb, w, o, rw2;
  double u(double y) const { return std::sqrt(std::max(0.0, w * y + w * w * o + y * y * rw2)); }
  double g(double y) const { return y - ystar - kb * u(y); }
  double dg(double y) const {
    const double uy = u(y);
    if (uy <= 0.0) return 1.0;
    return 1.0 - kb * (w + 2.0 * y * rw2) / (2.0 * uy);
  }
};
}  // namespace

stIsoLimits harlinIsoLimits(double w, double uw, double b, double ub, double ka, double kb) {
  stIsoLimits out;
  const double o = b + ub * ub;
  const double rw = w != 0.0 ? uw / w : 0.0;
  out.decisionThreshold = ka * w * std::sqrt(std::max(0.0, o));
  out.thresholdVariance = o > 0.0 ? ka * ka * (ub * ub * w * w / (4.0 * o) + o * uw * uw) : 0.0;
  const double d = 1.0 - kb * kb * rw * rw;
  // Here kb * u(y) grows at least as fast as y, so no limit is found and detectionLimit stays 0;
  // kb = 1.645 reaches this at uw/w of about 0.61.
  if (d <= 0.0) {
    out.detectionLimitExists = false;
    return out;
  }
  const DefiningEquation eq{out.decisionThreshold, kb, w, o, rw * rw};
  // Already the exact root when uw = 0 and ka = kb.
  double y = 2.0 * out.decisionThreshold + kb * kb * w;
  if (!(y > 0.0)) y = std::max(1e-300, std::fabs(w));
  // Newton needs a start with g > 0; the negated test also holds for NaN, so the count ends the
  // loop.
  for (int i = 0; i < 2000 && !(eq.g(y) > 0.0); ++i) y *= 2.0;
  for (int i = 0; i < 200; ++i) {
    const double slope = eq.dg(y);
    if (!(slope > 0.0)) break;
    const double next = y - eq.g(y) / slope;
    if (!(next > 0.0) || std::fabs(next - y) <= 1e-15 * std::fabs(y)) {
      if (next > 0.0) y = next;
      break;
    }
    y = next;
  }
  out.detectionLimit = y;
  const double x = kb * kb - 2.0 * y * kb * kb * rw * rw / w;
  const double radicand = x * uw * uw + 4.0 * out.thresholdVariance;
  out.detectionLimitUnc =
      radicand >= 0.0 ? std::sqrt(radicand) / d : std::numeric_limits<double>::quiet_NaN();
  return out;
}

stIsoResult harlinIsoInterval(double y, double uy, double gamma) {
  stIsoResult out;
  const double omega = harlinPhi(y / uy);
  const double p = omega * (1.0 - gamma / 2.0);
  const double q = 1.0 - omega * gamma / 2.0;
  // The argument is twice the upper tail 1 - p. Far above zero with gamma = 0.05, both factors are
  // 1.96; at y = 0, omega is 0.5, so the interval runs from 0.03 to 2.24 uy and best is 0.80 uy.
  const double kp = std::sqrt(2.0) * inverfc(2.0 - 2.0 * p);
  const double kq = std::sqrt(2.0) * inverfc(2.0 - 2.0 * q);
  out.lower = y - kp * uy;
  out.upper = y + kq * uy;
  out.best = y + uy * std::exp(-(y / uy) * (y / uy) / 2.0) / (omega * 2.506628274631083);
  const double radicand = uy * uy - (out.best - y) * out.best;
  out.bestUnc = radicand >= 0.0 ? std::sqrt(radicand) : std::numeric_limits<double>::quiet_NaN();
  return out;
}
