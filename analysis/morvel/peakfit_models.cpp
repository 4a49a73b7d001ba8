// Peak models, the acceptance check of every fit and the evaluation of the
// stored fit results (curves, areas, chi-square).
#include "peakfit_models.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "peakfit_lsq.h"

namespace {
constexpr int kErrResult = -13;
constexpr int kErrBadIndex = -14;
constexpr double kSqrtPi = 1.7724538509055160273;
}  // namespace

double PeakErf(double z) {
  const double x = std::fabs(z);
  const double u = 1.0 / (1.0 + 0.3275911 * x);
  const double poly =
      u *
      (0.254829592 + u * (-0.284496736 + u * (1.421413741 + u * (-1.453152027 + u * 1.061405429))));
  const double r = 1.0 - poly * std::exp(-x * x);
  return z < 0.0 ? -r : r;
}

bool IsGaussModel(const ModelFunction& model) {
  using Plain = void (*)(double, const NRvector<double>&, double&, NRvector<double>&);
  const Plain* f = model.target<Plain>();
  return f && *f == &fgauss;
}

void fgauss(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda) {
  y = 0.0;
  const int n = a.size();
  // A peak cut short throws, as the vector classes do.
  for (int i = 0; i < n - 1; i += 3) {
    if (i + 2 >= n || i + 2 >= dyda.size()) throw -999;
    y += GaussPeak(x, a.data() + i, dyda.data() + i);
  }
}

namespace {

// GaussCurvature's sums over M free derivatives, M known where it is
// compiled: they are held in registers over the points instead of in the
// matrix's rows, each summed in the points' order as there.
template <int M>
void GaussSums(const double* x, const double* y, const double* sig, int ndat, const double* a,
               int np, const int* freeAt, bool allFree, double* dd, NRmatrix<double>& curv,
               double* g, double& chisq) {
  double cu[M * (M + 1) / 2] = {};
  double gr[M] = {};
  double f[M];
  double chi = chisq;
  for (int i = 0; i < ndat; ++i) {
    const double ymod = GaussPeaks(x[i], a, np, dd);
    for (int r = 0; r < M; ++r) f[r] = allFree ? dd[r] : dd[freeAt[r]];
    const double s = sig[i];
    const double wgt = 1.0 / (s * s);
    const double dy = y[i] - ymod;
    for (int r = 0, t = 0; r < M; ++r) {
      const double wt = f[r] * wgt;
      for (int c = 0; c <= r; ++c, ++t) cu[t] += wt * f[c];
      gr[r] += dy * wt;
    }
    chi += dy * dy * wgt;
  }
  for (int r = 0, t = 0; r < M; ++r) {
    double* row = curv[r].data();
    for (int c = 0; c <= r; ++c, ++t) row[c] = cu[t];
    g[r] = gr[r];
  }
  chisq = chi;
}

}  // namespace

void GaussCurvature(const NRvector<double>& x, const NRvector<double>& y,
                    const NRvector<double>& sig, int ndat, int ma, const NRvector<bool>* mask,
                    const NRvector<double>& p, NRmatrix<double>& curv, NRvector<double>& grad,
                    double& chisq) {
  const int np = p.size();
  // Parameters that are not whole peaks, or more of them than derivatives:
  // fgauss itself, with its checks.
  if (np % 3 != 0 || np > ma) {
    LevenbergMarquardtCurvature(fgauss, x, y, sig, ndat, ma, mask, p, curv, grad, chisq);
    return;
  }
  const std::vector<int> freeAt = StartCurvature(x, y, sig, ndat, ma, mask, curv, grad, chisq);
  const int mfit = static_cast<int>(freeAt.size());
  // Every derivative is written at every point: the parameters are whole
  // peaks. Free parameters in order, read in place when all are free.
  // On the stack for a few peaks: a fit works the curvature out at every
  // step.
  constexpr int kSmall = 48;
  double small[2 * kSmall] = {};
  std::vector<double> large;
  double* dd = small;
  if (ma > kSmall) {
    large.assign(2 * size_t(ma), 0.0);
    dd = large.data();
  }
  double* freeD = dd + ma;
  const bool allFree = mfit == ma;
  const double* d = allFree ? dd : freeD;
  const double* a = p.data();
  double* g = grad.data();
  // The few free derivatives of a small multiplet.
  using Sums = void (*)(const double*, const double*, const double*, int, const double*, int,
                        const int*, bool, double*, NRmatrix<double>&, double*, double&);
  static constexpr Sums kSums[] = {nullptr,      GaussSums<1>, GaussSums<2>,  GaussSums<3>,
                                   GaussSums<4>, GaussSums<5>, GaussSums<6>,  GaussSums<7>,
                                   GaussSums<8>, GaussSums<9>, GaussSums<10>, GaussSums<11>,
                                   GaussSums<12>};
  if (mfit > 0 && mfit < int(std::size(kSums)) && ndat > 0) {
    kSums[mfit](x.data(), y.data(), sig.data(), ndat, a, np, freeAt.data(), allFree, dd, curv, g,
                chisq);
    for (int j = 1; j < mfit; ++j)
      for (int k = 0; k < j; ++k) curv[k][j] = curv[j][k];
    return;
  }
  for (int i = 0; i < ndat; ++i) {
    const double xi = x.data()[i];
    const double ymod = GaussPeaks(xi, a, np, dd);
    if (!allFree)
      for (int r = 0; r < mfit; ++r) freeD[r] = dd[freeAt[size_t(r)]];
    const double s = sig.data()[i];
    const double wgt = 1.0 / (s * s);
    const double dy = y.data()[i] - ymod;
    for (int r = 0; r < mfit; ++r) {
      const double wt = d[r] * wgt;
      double* row = curv[r].data();
      for (int c = 0; c <= r; ++c) row[c] += wt * d[c];
      g[r] += dy * wt;
    }
    chisq += dy * dy * wgt;
  }
  for (int j = 1; j < mfit; ++j)
    for (int k = 0; k < j; ++k) curv[k][j] = curv[j][k];
}

void fgaussTail(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda) {
  y = 0.0;
  const int n = a.size();
  for (int i = 0; i < n - 1; i += 4) {
    if (i + 3 >= n || i + 3 >= dyda.size()) throw -999;
    y += GaussTailPeak(x, a.data() + i, dyda.data() + i);
  }
}

int peakfit::FirstUnusablePeak(const NRvector<double>& a, const NRmatrix<double>& C, int count,
                               int s, double first, double last) {
  if (s * count > a.size() || s * count > C.nrows() || s * count > C.ncols()) return count;
  // Every comparison is written so that a value that is not a number fails
  // it: such a fit must not be stored as a result.
  auto usableVariance = [](double v) { return v >= 0.0 && std::isfinite(v); };
  double prev = 0.0;
  for (int i = 0; i < count; ++i) {
    const int j = s * i;
    if (!usableVariance(C[j][j]) || !usableVariance(C[j + 1][j + 1]) ||
        !usableVariance(C[j + 2][j + 2]))
      return i;
    const double A = a[j];
    const double c = a[j + 1];
    const double w = a[j + 2];
    if (!(A > 0.0) || A > 1e10) return i;
    if (!(c > first) || !(c < last)) return i;
    if (c < prev || c - prev < 2.0) return i;
    if (!(w > 0.0) || w > last - first) return i;
    if (s == 4 && (!std::isfinite(a[j + 3]) || !usableVariance(C[j + 3][j + 3]))) return i;
    prev = c;
  }
  return -1;
}

void CAnalyze::startFitCovariance(int n) {
  fitCovariance.assign(n, n, 0.0);
  fitPeakBlocks.clear();
}

void CAnalyze::startPeakBlocks(int peaks, int stride) {
  fitCovariance.assign(0, 0, 0.0);
  fitPeakBlockStride = stride;
  fitPeakBlocks.assign(size_t(peaks) * size_t(stride) * size_t(stride), 0.0);
}

bool CAnalyze::peakCovariance(int i, int stride, int r, int c, double* out) const {
  if (i < 0 || stride < 1 || r < 0 || c < 0 || r >= stride || c >= stride) return false;
  if (!fitPeakBlocks.empty()) {
    if (stride != fitPeakBlockStride || peakBlockAt(i, r, c) >= fitPeakBlocks.size()) return false;
    *out = fitPeakBlocks[peakBlockAt(i, r, c)];
    return true;
  }
  // A matrix short of the place, or of the entry's first three rows and
  // columns, holds none for it.
  const int j = stride * i;
  if (j + std::max(r, 2) >= fitCovariance.nrows() || j + std::max(c, 2) >= fitCovariance.ncols())
    return false;
  *out = fitCovariance[j + r][j + c];
  return true;
}

bool CAnalyze::checkFittingResults(NRvector<double> a) {
  const int s = pfMethod == 1 ? 4 : 3;
  const NRmatrix<double>& C = fitCovariance;
  if (nPar > a.size() || nPar > C.nrows() || nPar > C.ncols()) return false;
  const double k = pfMethod == 2 ? kFwhmPerSigma : kFwhmPerWidth;
  if (pfCount < 1) return true;
  if (peakfit::FirstUnusablePeak(a, C, pfCount, s, pfFirst, pfLast) >= 0) return false;
  for (int i = 0; i < pfCount; ++i) peakfit::StorePeakResult(*this, i, a, C, s * i, s, k);
  return true;
}

void peakfit::StorePeakResult(CAnalyze& an, int i, const NRvector<double>& a,
                              const NRmatrix<double>& C, int j, int s, double k) {
  an.fitHeight[i] = a[j];
  an.fitHeightUnc[i] = std::sqrt(C[j][j]);
  an.fitCentroid[i] = a[j + 1];
  an.fitCentroidUnc[i] = std::sqrt(C[j + 1][j + 1]);
  an.fitFWHM[i] = k * a[j + 2];
  an.fitFWHMUnc[i] = k * std::sqrt(C[j + 2][j + 2]);
  if (s == 4) {
    an.fitSkew[i] = a[j + 3];
    an.fitSkewUnc[i] = std::sqrt(C[j + 3][j + 3]);
  }
}

// A exp(-t^2) (1 + erf(alpha t)), t = (x - c) / w, has the area sqrt(pi) A w
// (the erf term is odd) and the first moment
//   integral t exp(-t^2) erf(alpha t) dt = alpha / sqrt(1 + alpha^2)
// (by parts, with d erf(alpha t)/dt = 2 alpha exp(-alpha^2 t^2) / sqrt(pi)), so
// its mean is c + w delta / sqrt(pi) with delta = alpha / sqrt(1 + alpha^2).
// The uncertainty propagates the covariance of (c, w, alpha) through the
// derivatives 1, delta / sqrt(pi) and w / (sqrt(pi) (1 + alpha^2)^(3/2)).
// A fit whose centroid flag was clear held the location at the position.
void CAnalyze::SkewedCentroid(int i, double* centroid, double* unc) const {
  const double c = fitCentroid[i];
  const double w = fitFWHM[i] / kFwhmPerWidth;
  const double alpha = fitSkew[i];
  const double q = 1.0 + alpha * alpha;
  const double delta = alpha / std::sqrt(q);
  *centroid = c + w * delta / kSqrtPi;
  // The covariance of (c, w, alpha): parameters 1 to 3 of the entry.
  double C[3][3] = {};
  bool known = true;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) known = known && peakCovariance(i, 4, 1 + r, 1 + k, &C[r][k]);
  // A cleared slot (no width) has no shape to take the mean of; a location
  // held at the caller's position (no variance) is reported as held.
  if (!(w > 0.0) || !known || C[0][0] == 0.0) {
    *centroid = c;
    *unc = fitCentroidUnc[i];
    return;
  }
  const double g[3] = {1.0, delta / kSqrtPi, w / (kSqrtPi * q * std::sqrt(q))};
  double v = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) v += g[r] * C[r][k] * g[k];
  *unc = v > 0.0 ? std::sqrt(v) : 0.0;
}

namespace {
// exp(-t^2) is exactly 0 beyond |t| = 27.3: a curve is made only where it
// can be anything else, not over the whole spectrum for every peak. False
// where it is nowhere among the channels 0..L-1.
bool FittedPeakReach(double w, double c, int L, int* first, int* last) {
  const double reach = 27.4 * std::fabs(w);
  const double lo = std::max(0.0, std::floor(c - reach)),
               hi = std::min(L - 1.0, std::ceil(c + reach));
  if (!(lo <= hi)) return false;
  *first = int(lo);
  *last = int(hi);
  return true;
}

inline double FittedPeakValue(int method, double A, double w, double c, double alpha, int ch) {
  const double t = (ch - c) / w;
  double v = A * std::exp(-t * t);
  if (method == 1) v *= 1.0 + PeakErf(alpha * (ch - c) / w);
  return v;
}
}  // namespace

int CAnalyze::CalculateFittedPeak(int method, double A, double w, double c, double alpha,
                                  double* out, int n, int* len, bool accumulate) {
  const int channels = spectrum ? std::min<int>(spectrum->channelCount, CSpectrum::kCapacity) : 0;
  const int L = std::min(n, channels);
  if (!accumulate)
    for (int ch = 0; ch < L; ++ch) out[ch] = 0.0;
  if (len) *len = L;
  // A cleared result (width 0) is no curve, not 0/0.
  if (!(w != 0.0)) return 0;
  int lo = 0, hi = -1;
  if (!FittedPeakReach(w, c, L, &lo, &hi)) return 0;
  for (int ch = lo; ch <= hi; ++ch) out[ch] += FittedPeakValue(method, A, w, c, alpha, ch);
  return 0;
}

int CAnalyze::CalculateFittedPeakRange(int method, double A, double w, double c, double alpha,
                                       int first, int last, double* out, int* from, int* to) {
  if (!out || !from || !to) return kErrResult;
  *from = first;
  *to = first - 1;
  const int channels = spectrum ? std::min<int>(spectrum->channelCount, CSpectrum::kCapacity) : 0;
  int lo = 0, hi = -1;
  if (!(w != 0.0) || !FittedPeakReach(w, c, channels, &lo, &hi)) return 0;
  lo = std::max(lo, first);
  hi = std::min(hi, last);
  if (lo > hi) return 0;
  for (int ch = lo; ch <= hi; ++ch) out[ch - first] = FittedPeakValue(method, A, w, c, alpha, ch);
  *from = lo;
  *to = hi;
  return 0;
}

int CAnalyze::GetPFFittedPeak(int i, double* out, int n, int* len) {
  if (!isFitEntry(i)) return kErrBadIndex;
  return CalculateFittedPeak(pfMethod, fitHeight[i], fitFWHM[i] / kFwhmPerWidth, fitCentroid[i],
                             fitSkew[i], out, n, len, false);
}

int CAnalyze::GetPFFittedPeakRange(int i, int first, int last, double* out, int* from, int* to) {
  if (!isFitEntry(i)) return kErrBadIndex;
  return CalculateFittedPeakRange(pfMethod, fitHeight[i], fitFWHM[i] / kFwhmPerWidth,
                                  fitCentroid[i], fitSkew[i], first, last, out, from, to);
}

int CAnalyze::GetPFFittedMultiplet(double* out, int n, int* len) {
  const int channels = spectrum ? std::min<int>(spectrum->channelCount, CSpectrum::kCapacity) : 0;
  const int L = std::min(n, channels);
  for (int ch = 0; ch < L; ++ch) out[ch] = 0.0;
  for (int i = 0; i < pfCount; ++i)
    CalculateFittedPeak(pfMethod, fitHeight[i], fitFWHM[i] / kFwhmPerWidth, fitCentroid[i],
                        fitSkew[i], out, L, len, true);
  return 0;
}

int CAnalyze::GetPFFittedArea(int i, double, double* area, double* unc, bool useCovariance) {
  if (!area) return kErrResult;
  if (!isFitEntry(i)) return kErrBadIndex;
  return CalculateFittedArea2(i, pfMethod, area, unc, useCovariance);
}

int CAnalyze::CalculateFittedArea2(int i, int method, double* area, double* unc,
                                   bool useCovariance) {
  if (!area) return kErrResult;
  if (i < 0 || i >= kListCapacity) return kErrResult;
  readyFitSlots(i + 1);
  // The skewed model's erf term is odd about the centroid, so its full area
  // is that of the plain Gaussian; its parameters sit at stride 4.
  const int s = method == 1 ? 4 : 3;
  const double A = fitHeight[i];
  const double sA = fitHeightUnc[i];
  const double w = fitFWHM[i] / kFwhmPerWidth;
  const double sw = fitFWHMUnc[i] / kFwhmPerWidth;
  const double a = kSqrtPi * A * w;
  double V = sA * sA * w * w + A * A * sw * sw;
  if (useCovariance) {
    double covAw = 0.0;
    if (!peakCovariance(i, s, 0, 2, &covAw)) return kErrResult;
    // Method 2 stores the covariance of sigma; w = sqrt(2) sigma.
    if (method == 2) covAw *= kFwhmPerSigma / kFwhmPerWidth;
    V += 2.0 * A * w * covAw;
  }
  double u = V > 0.0 ? std::sqrt(kSqrtPi * kSqrtPi * V) : 0.0;
  // No estimate of a number of counted events is more certain than
  // counting them: the Poisson variance is the bound any unbiased
  // estimate stays above.
  if (a > 0.0) u = std::max(u, std::sqrt(a));
  *area = a;
  if (unc) *unc = u;
  return 0;
}

int CAnalyze::CalculateFittedArea(int method, double A, double w, double c, double, double nSigma,
                                  double* area) {
  if (!area) return kErrResult;
  if (method == 1) {
    *area = 0.0;
    return 0;
  }
  const double h = nSigma * w / std::sqrt(2.0);
  *area = 0.5 * kSqrtPi * A * w * (PeakErf(((c + h) - c) / w) - PeakErf(((c - h) - c) / w));
  return 0;
}

int CAnalyze::CalculateChiSq(const double* data, const double* model, int, double* chi2) {
  double sum = 0.0;
  for (int ch = pfFirst; ch <= pfLast; ++ch)
    if (data[ch] > 0.0) sum += (data[ch] - model[ch]) * (data[ch] - model[ch]) / data[ch];
  if (chi2) *chi2 = sum;
  return 0;
}

int CAnalyze::CalculateChiSqReduced(double chi2, double* reduced) {
  int dof = (pfLast - pfFirst + 1) - nPar;
  if (pfMethod == 2) --dof;
  if (dof < 1) dof = 1;
  if (reduced) *reduced = chi2 / dof;
  return 0;
}
