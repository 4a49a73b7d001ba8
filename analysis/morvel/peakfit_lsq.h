// The least-squares fit of some peaks over some channels, apart from where
// the data come from and where the results go: a region's own fit and the
// pieces of a long multiplet's fit both run it. Internal to Morvel.
#pragma once

#include <functional>
#include <vector>

#include "nrutil.h"
#include "peakfit_common.h"

class CAnalyze;

namespace peakfit {

enum class Engine { Gauss, SkewedGauss, BoundedGauss };

inline int StrideOf(Engine e) { return e == Engine::SkewedGauss ? 4 : 3; }

// One peak to fit: its start position and width, what may vary and, for
// the bounded fit, within which windows.
struct FitEntry {
  double position = 0.0;
  double startWidth = 0.0;  // w, FWHM / kFwhmPerWidth
  bool fitCentroid = true;
  bool fitFwhm = true;
  double centroidWindow = 10.0;
  double fwhmWindow = 1.0;
  int startIndex = 0;  // data point holding the position
};

struct LeastSquaresProblem {
  Engine engine = Engine::Gauss;
  int method = 0;  // the stored method, for the degrees of freedom
  std::vector<FitEntry> peaks;
  // The centroids must stay strictly inside these channels.
  double first = 0.0, last = 0.0;
  // The data on the counts' own variances (null) or on those a model
  // expects.
  std::function<RegionData(const std::vector<double>* expected)> prepare;
  // The engines' curvature from LocalPeakCurvature (below) instead of
  // every parameter at every point.
  bool localCurvature = false;
};

// What the fit left: the parameters, covariance and reduced chi-square of
// its last stored attempt, and whether (and with which parameters) an
// attempt passed the result check. `unusable` is the first peak the last
// rejected check stopped at (-1: none, or the fit did not get that far).
struct LeastSquaresOutcome {
  bool accepted = false;
  NRvector<double> a;
  // (y - model) / sig at every data point of the accepted fit.
  std::vector<double> residuals;
  NRmatrix<double> covariance;
  double reducedChi2 = 0.0;
  int unusable = -1;
};

// 0 when an attempt passed the check, -25 otherwise. Throws what the
// vector classes throw.
int SolveLeastSquares(const LeastSquaresProblem& p, LeastSquaresOutcome* out);

// The first peak of a (stride values per peak) that no result may be made
// of, by the rules of the result check: a variance below 0 or not a
// number, a height not in (0, 1e10], a centroid not strictly inside
// first..last or less than 2 channels above the previous one (the first
// above 2), a width not in (0, last - first]. -1 when every peak passes; the
// peak count when the covariance is smaller than the parameters.
int FirstUnusablePeak(const NRvector<double>& a, const NRmatrix<double>& C, int count, int stride,
                      double first, double last);

// The result slots of fit entry i from the peak's parameters at a[j] and
// their covariance at C[j][j] (stride s; FWHM = k w).
void StorePeakResult(CAnalyze& an, int i, const NRvector<double>& a, const NRmatrix<double>& C,
                     int j, int s, double k);

// Curvature, gradient and chi-square as LevenbergMarquardtCurvature gives
// them for the Gauss (stride 3) or skewed (stride 4) model, each peak taken
// only at the points within seven widths of its centroid, beyond which its
// terms are below 1e-21 of its height: a multiplet costs its points times
// the peaks that overlap there, not times all its peaks.
void LocalPeakCurvature(int stride, const NRvector<double>& x, const NRvector<double>& y,
                        const NRvector<double>& sig, int ndat, int ma, const NRvector<bool>* mask,
                        const NRvector<double>& p, NRmatrix<double>& curv, NRvector<double>& grad,
                        double& chisq);

// The sums of LocalPeakCurvature over one run of R points, into a block of
// pairs (rows W long, W a multiple of 4 and at least S) and its gradient:
// block[l W + m] += WD[p W + l] D[p W + m] for l < S, m <= l, and
// gblock[l] += DY[p] WD[p W + l], for p = 0 .. R - 1 in that order. The
// values of D and WD past S in a row are 0; what lands in the block beyond
// a row's diagonal is never read. The same sums, portable or four at a
// time in AVX registers where the processor has them.
void SumRunPortable(const double* D, const double* WD, const double* DY, size_t R, size_t S,
                    size_t W, double* block, double* gblock);
void SumRunAvx(const double* D, const double* WD, const double* DY, size_t R, size_t S, size_t W,
               double* block, double* gblock);

}  // namespace peakfit
