#include "ControlChartStatistics.h"

#include <algorithm>
#include <cmath>

#include "fitmath.h"

namespace controlchart {

namespace {

constexpr double kTiny = 1e-10;

}  // namespace

Limits Statistics::sigmaLimits() const {
  return {mean - 2 * sigma, mean + 2 * sigma, mean - 3 * sigma, mean + 3 * sigma};
}

Statistics computeStatistics(const QVector<QPointF>& points) {
  Statistics s;
  s.n = points.size();
  if (s.n == 0) return s;
  double sumX = 0, sumY = 0;
  for (const QPointF& p : points) {
    sumX += p.x();
    sumY += p.y();
  }
  const double meanX = sumX / s.n;
  s.mean = sumY / s.n;
  if (s.n > 1) {
    double sxx = 0, syy = 0;
    for (const QPointF& p : points) {
      sxx += (p.x() - meanX) * (p.x() - meanX);
      syy += (p.y() - s.mean) * (p.y() - s.mean);
    }
    s.sigmaX = std::sqrt(sxx / (s.n - 1));
    s.sigma = std::sqrt(syy / (s.n - 1));
  }
  // Rounding noise, not a value: a negative mean stays what it is.
  if (std::fabs(s.mean) <= kTiny) s.mean = 0;
  if (s.sigma <= kTiny) s.sigma = 0;
  if (s.n < 2) return s;

  // The fit runs on dates centred on their mean: raw epoch milliseconds
  // (about 1.7e12) would swamp the intercept in the normal equations.
  NRvector<double> x(s.n), y(s.n), sig(s.n, 1.0), a(2, 0.0);
  NRvector<bool> free(2, true);
  for (int i = 0; i < s.n; ++i) {
    x[i] = points[i].x() - meanX;
    y[i] = points[i].y();
  }
  FitLinearLeastSquares fit;
  fit.ndat = s.n;
  fit.ma = 2;
  fit.x = &x;
  fit.y = &y;
  fit.sig = &sig;
  fit.ia = &free;
  fit.a = &a;
  fit.funcs = fPolynomialCalc;
  fit.covar.assign(2, 2, 0.0);
  fit.covariance.assign(2, 2, 0.0);
  if (fit.fit() != 0) return s;
  s.lineFitted = true;
  s.slope = a[1];
  s.intercept = a[0] - a[1] * meanX;
  if (s.sigma > 0) {
    s.trend = a[1] * s.sigmaX / s.sigma;
    // Unit weights: the covariance holds 1/Sxx; the slope's variance is
    // that times the residual variance chi2 / (n - 2).
    const double c11 = fit.covariance[1][1];
    if (s.n > 2 && c11 > 0) {
      const double residualVariance = std::max(0.0, fit.chisq / (s.n - 2));
      s.trendUncertainty = std::sqrt(c11 * residualVariance) * s.sigmaX / s.sigma;
    }
  }
  return s;
}

PointClass classify(double y, const Limits& l, bool bands) {
  if (!bands) return PointClass::Good;
  if (y > l.alertHigh || y < l.alertLow) return PointClass::Alert;
  if (y > l.warningHigh || y < l.warningLow) return PointClass::Warning;
  return PointClass::Good;
}

Limits linkedLimits(double reference, double mean, double sigma) {
  // Magnitudes: a negative mean or reference must not turn the bands over.
  const double r = mean != 0 ? std::fabs(reference * sigma / mean) : sigma;
  return {reference - 2 * r, reference + 2 * r, reference - 3 * r, reference + 3 * r};
}

Range dateAxisRange(const QVector<QPointF>& points) {
  const int n = points.size();
  if (n == 0) return {};
  double lo = points[0].x(), hi = lo, sum = 0;
  for (const QPointF& p : points) {
    lo = std::min(lo, p.x());
    hi = std::max(hi, p.x());
    sum += p.x();
  }
  const double spacing = n > 1 ? std::fabs(hi - lo) / (n - 1) : 0;
  if (spacing > 0) return {lo - spacing, hi + spacing};
  // All on one moment: a day either side. A share of the milliseconds
  // since 1970 would span years around one measurement.
  constexpr double kDay = 86400000.0;
  const double centre = sum / n;
  return {centre - kDay, centre + kDay};
}

Range valueAxisRange(double dataMinY, double dataMaxY, const Statistics& s) {
  if (s.sigma > 0)
    return {std::min(dataMinY, s.mean - 3 * s.sigma) - s.sigma,
            std::max(dataMaxY, s.mean + 3 * s.sigma) + s.sigma};
  if (s.mean != 0) return {s.mean - std::fabs(s.mean) * 0.1, s.mean + std::fabs(s.mean) * 0.1};
  return {-1, 1};
}

Range constrainedValueAxisRange(const Range& plain, double reference, const Limits& limits,
                                const Statistics& s) {
  const Limits bands = s.sigmaLimits();
  const double low = std::min({reference, bands.alertLow, limits.alertLow});
  const double high = std::max({reference, bands.alertHigh, limits.alertHigh});
  Range r = plain;
  if (r.low > low) r.low = low - (s.sigma > 0 ? s.sigma : std::fabs(low) * 0.1);
  if (r.high < high) r.high = high + (s.sigma > 0 ? s.sigma : std::fabs(high) * 0.1);
  return r;
}

}  // namespace controlchart
