// The numbers behind a control chart of one parameter over many stored
// documents: mean, sample sigma, the 2- and 3-sigma bands, the normalised
// trend with its uncertainty, the axis ranges and the class of a value.
// Points are (x, y) with x in milliseconds since the epoch. No widgets here,
// so the chart, the summary and the exports all read the same figures.
#pragma once

#include <QPointF>
#include <QVector>

namespace controlchart {

enum class PointClass { Good, Warning, Alert };

struct Limits {
  double warningLow = 0, warningHigh = 0, alertLow = 0, alertHigh = 0;
};

struct Statistics {
  int n = 0;
  double mean = 0;
  double sigma = 0;   // sample standard deviation of y (divisor n - 1)
  double sigmaX = 0;  // the same of x
  // The slope over one sigma of the dates in units of sigma of the values
  // (the correlation coefficient of an unweighted straight line), and its
  // standard uncertainty from the residual scatter; 0 for n <= 2.
  double trend = 0, trendUncertainty = 0;
  // The fitted line y = intercept + slope * x, in the points' own x.
  bool lineFitted = false;
  double intercept = 0, slope = 0;

  bool hasBands() const { return sigma > 0; }
  double lineAt(double x) const { return intercept + slope * x; }
  // mean -/+ 2 sigma and mean -/+ 3 sigma.
  Limits sigmaLimits() const;
};

// Over the points that take part in the statistics.
Statistics computeStatistics(const QVector<QPointF>& points);

// Strict comparisons: a value on a limit is not flagged. Without bands
// everything is GOOD.
PointClass classify(double y, const Limits& limits, bool bands);

// Bands that keep the data's relative sigma around a reference:
// r = |reference * sigma / mean|, or sigma itself when the mean is 0.
Limits linkedLimits(double reference, double mean, double sigma);

struct Range {
  double low = 0, high = 0;
};
// The date axis: one mean spacing beyond the first and last point, or the
// centre +/- one day when the points share one date (or there is one).
Range dateAxisRange(const QVector<QPointF>& points);
// The value axis: the data and the 3-sigma band with one sigma of margin;
// without sigma the mean +/- 10 %, or -1 to 1 for a mean of 0.
Range valueAxisRange(double dataMinY, double dataMaxY, const Statistics& s);
// With manual constraints the axis also takes in the reference and limits.
Range constrainedValueAxisRange(const Range& plain, double reference, const Limits& limits,
                                const Statistics& s);

}  // namespace controlchart
