// Data preparation and uncertainties shared by the peak-fit drivers.
// Internal to Morvel.
#pragma once

#include <memory>
#include <vector>

#include "fitmath.h"
#include "nrutil.h"

class CAnalyze;

namespace peakfit {

constexpr int kErrFit = -25;
constexpr int kErrNoSpectrum = -102;
constexpr int kBufferLength = 32768;

// The fit region lies inside the spectrum: 0 <= first <= last < channel
// count (at most 32768). A region ending on the last channel is valid.
bool RegionInSpectrum(const CAnalyze& an);

// How a column differs from the one before it, where that is in a few
// points only: held in place, since a piece makes one for each of its
// channels.
struct ColumnChange {
  static constexpr int kMost = 4;
  bool follows = false;  // false: a column to be taken whole
  int count = 0;         // the places of `at` and `by` in use
  int at[kMost] = {};
  double by[kMost] = {};
};

// Net counts of the fit region and how they scatter. The counts of the
// region and of the channels the background is estimated from are
// independent Poisson counts; net = count - background, and the background
// moves with the counts it reads, so
//   Cov(y) = diag(own) + sum over the columns c of c c^T,
// with one column sqrt(var_l) (e_l - dB/dc_l) per channel l the background
// reads (e_l is 0 for a channel outside the region). `sig` is the standard
// deviation of each point, the square root of that diagonal.
struct RegionData {
  int first = 0;
  int n = 0;
  NRvector<double> x, y, sig;
  std::vector<double> own;
  // The columns of the channels the continuum reads, made where they are
  // used (ColumnOf): column i is -columnScales[i] times row i of
  // `response` (n values a row, shared by the copies of the data, which the
  // fits make), with columnScales[i] added at point columnAt[i] where that
  // channel is one of the region's (-1 where it is not).
  std::shared_ptr<const std::vector<double>> response;
  std::vector<double> columnScales;
  std::vector<int> columnAt;
  // More columns, shared by the data sets of the same channels (a piece of
  // a region): those of the channels outside it as they stand, and those of
  // the channels inside it, as for `response`: -scales[i] times row i of
  // the rows from `scaledColumns` on (one for each of `scales`, one after
  // another, n values each), with scales[i] added at its own point
  // scaledAt[i].
  std::shared_ptr<const std::vector<std::vector<double>>> sharedColumns;
  std::shared_ptr<const double> scaledColumns;
  std::vector<double> scales;
  std::vector<int> scaledAt;
  // For each of `scaledColumns`, how it follows from the one before: a
  // step continuum's columns differ at their own point alone, so their
  // products follow from the one before at the cost of that point.
  std::shared_ptr<const std::vector<ColumnChange>> scaledChanges;
  std::vector<double> background;  // per region channel
};

// The region's channels, net counts and variances. The variance of a count
// is the count itself, but an interior count below 100 takes the mean of
// its neighbours as well, (c[k-1] + 2 c[k] + c[k+1]) / 4, so that a low
// channel does not pull the fit down by its own small variance. With
// `expected` (one value per region channel: a fitted model plus the
// background) the region's counts take that as their variance instead. A
// point with no variance at all gets 1.
// The continuum under the region and its response to the counts do not
// depend on the variances: given `continuum`, they are worked out on its
// first use and taken from it afterwards, while the region and its
// continuum stay as they are.
struct RegionContinuum {
  bool taken = false;
  std::vector<double> background;
  std::vector<int> channels;
  std::shared_ptr<const std::vector<double>> response;
};
RegionData PrepareRegion(CAnalyze& an, const std::vector<double>* expected = nullptr,
                         RegionContinuum* continuum = nullptr);

// sq[k] += (column[k] s)^2 over [from, to), four values at a time where the
// processor has AVX; products and sums apart, the same values either way.
void AddSquares(double* sq, const double* column, double s, int from, int to);

// Column i of the continuum's columns of d (RegionData::response) into
// out, d.n values.
void ColumnOf(const RegionData& d, size_t i, double* out);

// Expected counts of the region's channels under the model at a: the model
// plus the background, at least 1. Empty when the model does not describe
// the counts (a chi-square above twice its degrees of freedom): its
// expectation is then no estimate of their variances.
std::vector<double> ExpectedCounts(const RegionData& d, const ModelFunction& model,
                                   const NRvector<double>& a, int freeParameters);

// How each of `count` columns of n values, one after another, follows from
// the one before it, where it differs in at most a few points
// (RegionData::scaledChanges).
std::vector<ColumnChange> ColumnChangesOf(const double* columns, size_t count, size_t n);

// Covariance of parameters fitted by weighted least squares (weights
// 1/sig^2) at a, to first order: G Cov(y) G^T with G = H^-1 J^T W,
// H = J^T W J, J the model's derivatives by the free parameters. With
// `prior` (P x P, the curvature a prior adds: half the Hessian of the
// chi-square terms it contributes) H also holds it. `withinModel` is H^-1
// itself, which treats the points as independent with the variances sig^2
// (and, with a prior, is the posterior's covariance). Both P x P, zero for
// held parameters. False when H cannot be inverted. `values` (when given)
// receives the model at each point as ChiSquare gives it, where the model
// is worked out in place with the derivatives; else it is left empty.
bool FitCovariance(const RegionData& d, const ModelFunction& model, const NRvector<double>& a,
                   const NRvector<bool>& free, NRmatrix<double>* full,
                   NRmatrix<double>* withinModel, const NRmatrix<double>* prior = nullptr,
                   std::vector<double>* values = nullptr);

// Chi-square of the model at a against the region's net counts; `values`
// (when given) receives the model at each point.
double ChiSquare(const RegionData& d, const ModelFunction& model, const NRvector<double>& a,
                 std::vector<double>* values = nullptr);

// Probability that a chi-square variable with k degrees of freedom exceeds
// x (the closed forms for whole k); 1 for x <= 0.
double ChiSquareSurvival(double x, int k);

// Some channel of the fit region holds counts: peaks in a region without
// any have nothing to be fitted to.
bool RegionHasCounts(const CAnalyze& an);

// Start FWHM at a position: the calibration's value, or 1.5 sqrt(p) + 1 when
// that is not positive.
double StartFwhm(CAnalyze& an, double position);

// Zeroes the eight result slots of fit entry i.
void ClearResults(CAnalyze& an, int i);

// Region index of the channel holding a position, or -1 when outside 0..n-1.
int RegionIndex(double position, int first, int n);

}  // namespace peakfit
