// Quantiles, Currie detection limits and ISO 11929 characteristic limits of
// one line. Every standard-normal quantile of the document is
// sqrt(2) * inverfc(2 * alpha) for a one-sided probability alpha.
#pragma once

// erf and erfc of the rational approximation the analysis libraries use.
double harlinErf(double x);
double harlinErfc(double x);
// x with harlinErfc(x) = p for 0 < p < 2; 100 for p <= 0 and -100 for p >= 2.
double inverfc(double p);
// Standard-normal distribution function with the same erf.
double harlinPhi(double z);
// One-sided quantile of 1 - percent/100.
double harlinQuantileFromPercent(double percent);

struct stCurrieLimits {
  double lc = 0.0;  // decision level in counts
  double ld = 0.0;  // detection limit in counts
};
// Background B with uncertainty uB; method 1 the simple formula, others
// the general one.
stCurrieLimits harlinCurrieLimits(double background, double backgroundUnc, double kAlpha, double kBeta,
                                  int method);

struct stIsoLimits {
  double decisionThreshold = 0.0;     // y*
  double thresholdVariance = 0.0;     // M
  double detectionLimit = 0.0;        // y#
  double detectionLimitUnc = 0.0;     // u(y#), NaN when not computable
  bool detectionLimitExists = true;   // false: 1 - kBeta^2 r_w^2 <= 0
};
// Activity per net count w with uncertainty uw; background B with uB.
// y# is the solution of y# = y* + kBeta * u~(y#) with
// u~^2(y) = w y + w^2 (B + uB^2) + y^2 (uw/w)^2.
stIsoLimits harlinIsoLimits(double w, double uw, double background, double backgroundUnc, double kAlpha,
                            double kBeta);

struct stIsoResult {
  double lower = 0.0;         // y<|
  double upper = 0.0;         // y|>
  double best = 0.0;          // y^
  double bestUnc = 0.0;       // u(y^), NaN when not computable
};
// Coverage interval and best estimate of a primary result y with u(y) > 0
// and probability 1 - gamma of the interval.
stIsoResult harlinIsoInterval(double y, double uy, double gamma);
