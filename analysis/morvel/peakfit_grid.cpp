// Peak fit by accelerated grid search (method 3): one parameter at a time,
// a downhill walk whose stride doubles every tenth move, closed by a
// parabola through the last three points.
#include "peakfit_grid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "peakfit_common.h"
#include "peakfit_models.h"

using namespace peakfit;

double m_adFittedSpec[kFittedSpecLength];

namespace {
constexpr int kMaxSweeps = 251;
// A walk along a chi-square that keeps falling (a width running off to a
// flat model) would never end; by this many moves the stride has grown
// about a million times, far past any useful value.
constexpr int kMaxWalkMoves = 200;
}  // namespace

std::recursive_mutex& GridSearchMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

void fitf(int lo, int hi, int N, const double* a) {
  std::lock_guard<std::recursive_mutex> lock(GridSearchMutex());
  if (lo > hi) return;
  if (lo < 0 || hi >= kFittedSpecLength) throw -999;
  for (int x = lo; x <= hi; ++x) {
    double v = 0.0;
    for (int k = 0; k < N; ++k) {
      const double t = (x - a[3 * k]) / a[3 * k + 2];
      v += a[3 * k + 1] * std::exp(-t * t);
    }
    m_adFittedSpec[x] = v;
  }
}

namespace {

// Chi-square of y against the buffer: weighted by w where given, else
// Neyman's, over the points with counts.
double chisqOf(const double* y, const double* w, int lo, int hi) {
  std::lock_guard<std::recursive_mutex> lock(GridSearchMutex());
  if (lo > hi) return 0.0;
  if (lo < 0 || hi >= kFittedSpecLength) throw -999;
  double sum = 0.0;
  for (int x = lo; x <= hi; ++x) {
    const double d = y[x] - m_adFittedSpec[x];
    if (w)
      sum += d * d * w[x];
    else if (y[x] > 0.0)
      sum += d * d / y[x];
  }
  return sum;
}

void minimOf(const double* y, const double* w, int lo, int hi, int N, double* a, double* aOld,
             double* step, double* chi);
int nlinfitOf(const double* y, const double* w, int lo, int hi, int N, double* a, const int* ia,
              int* iter, double* chi);

}  // namespace

double chisq(const double* y, int lo, int hi) { return chisqOf(y, nullptr, lo, hi); }

void minim(const double* y, int lo, int hi, int N, double* a, double* aOld, double* step,
           double* chi) {
  minimOf(y, nullptr, lo, hi, N, a, aOld, step, chi);
}

int nlinfit(const double* y, int lo, int hi, int N, double* a, const int* ia, int* iter,
            double* chi) {
  return nlinfitOf(y, nullptr, lo, hi, N, a, ia, iter, chi);
}

namespace {

void minimOf(const double* y, const double* w, int lo, int hi, int N, double* a, double* aOld,
             double* step, double* chi) {
  std::lock_guard<std::recursive_mutex> lock(GridSearchMutex());
  const int P = 3 * N;
  std::unique_ptr<double[]> snap(new (std::nothrow) double[P > 0 ? P : 1]);
  if (!snap) return;
  std::copy(a, a + P, aOld);
  std::copy(step, step + P, snap.get());

  auto eval = [&] {
    fitf(lo, hi, N, a);
    return chisqOf(y, w, lo, hi);
  };

  for (int j = 0; j < P; ++j) {
    if (snap[j] == 0.0) continue;
    const double p0 = a[j];
    double s = step[j];
    double d;
    if (std::fabs(p0) <= 1e-6)
      d = 1e-4;
    else if (std::fabs(s / p0) < 1e-4)
      d = p0 * 1e-3;
    else
      d = s;

    double x1 = p0, c1 = eval();
    a[j] = p0 + d;
    double x2 = p0 + d, c2 = eval();
    if (c2 > c1) {
      d = -d;
      std::swap(x1, x2);
      std::swap(c1, c2);
    }
    double x3 = x2 + d, c3;
    int count = 1;
    for (;;) {
      a[j] = x3;
      c3 = eval();
      // A chi-square that is not a number ends the walk as a rise does.
      if (!(c3 < c2) || count >= kMaxWalkMoves) break;
      ++count;
      x1 = x2;
      c1 = c2;
      x2 = x3;
      c2 = c3;
      x3 = x3 + d;
      if (count % 10 == 0) {
        s = d;
        d = 2.0 * d;
      }
    }

    const double D = (x2 - x3) * c1 + (x3 - x1) * c2 + (x1 - x2) * c3;
    const double xv =
        D == 0.0
            ? x2
            : 0.5 *
                  ((x2 * x2 - x3 * x3) * c1 + (x3 * x3 - x1 * x1) * c2 + (x1 * x1 - x2 * x2) * c3) /
                  D;
    const double R = std::max(std::fabs(x2 - x1), std::fabs(x3 - x2));
    a[j] = std::fabs(x2 - xv) <= R ? xv : x2;
    // A height must stay positive. (Refusing every height of 5 or less lost
    // the weak peaks of large spectra, whose heights are a few counts.)
    if (j % 3 == 1 && a[j] <= 0.0) a[j] = aOld[j];

    const double c = eval();
    double v;
    if (c <= *chi) {
      *chi = c;
      v = a[j];
    } else {
      a[j] = aOld[j];
      v = aOld[j];
    }
    const double delta = (v - aOld[j]) / 2.0;
    step[j] = delta >= s ? s / 2.0 : delta;
  }
  *chi = eval();
}

int nlinfitOf(const double* y, const double* w, int lo, int hi, int N, double* a, const int* ia,
              int* iter, double* chi) {
  std::lock_guard<std::recursive_mutex> lock(GridSearchMutex());
  const int f = (hi - lo + 1) - 3 * N;
  if (f < 1) return -1;
  const int P = 3 * N;
  std::unique_ptr<double[]> aOld(new (std::nothrow) double[P > 0 ? P : 1]);
  std::unique_ptr<double[]> step(new (std::nothrow) double[P > 0 ? P : 1]);
  if (!aOld || !step) return -1;
  for (int k = 0; k < N; ++k) {
    step[3 * k] = ia[3 * k] ? 0.5 : 0.0;
    step[3 * k + 1] = ia[3 * k + 1] ? 0.5 : 0.0;
    step[3 * k + 2] = ia[3 * k + 2] ? 0.1 : 0.0;
  }
  const double start = *chi;
  double prev = start;
  double cur = start;
  int result = 0;
  for (int j = 1;; ++j) {
    if (iter) *iter = j;
    minimOf(y, w, lo, hi, N, a, aOld.get(), step.get(), &cur);
    const double r = std::fabs(cur - prev) / cur;
    if (r < 1e-5) {
      result = j == kMaxSweeps ? 1 : 0;
      break;
    }
    if (j == kMaxSweeps) {
      result = 1;
      break;
    }
    if (j > 50 && r < 5e-5) {
      result = 0;
      break;
    }
    prev = cur;
  }
  if (start > cur) *chi = cur / f;
  return result;
}

}  // namespace

int CAnalyze::PF_POAGS_GAUSS() {
  if (!spectrum) return kErrNoSpectrum;
  if (!RegionInSpectrum(*this)) return kErrFit;
  try {
    RegionData d = PrepareRegion(*this);
    const int first = pfFirst;
    const int m = d.n;
    // The search weighs each point by the variance of its net count, as the
    // least-squares fits do.
    std::vector<double> weight(m);
    auto weigh = [&] {
      for (int k = 0; k < m; ++k) weight[k] = 1.0 / (d.sig[k] * d.sig[k]);
    };
    weigh();

    const int N = pfCount;
    const int P = 3 * N;
    nPar = P;
    std::vector<double> a(P, 0.0);
    std::vector<int> ia(P, 1);
    NRvector<bool> free(P, true);
    fitChiSq = 0.0;
    startFitCovariance(P);
    for (int i = 0; i < N; ++i) {
      ClearResults(*this, i);
      const double p = pfPosition[i];
      const int k = RegionIndex(p, first, m);
      if (k < 0) return kErrFit;
      a[3 * i] = p - first;
      a[3 * i + 1] = std::max(d.y[k], 1.0);
      a[3 * i + 2] = StartFwhm(*this, p) / kFwhmPerWidth;
      ia[3 * i] = pfFitCentroid[i] ? 1 : 0;
      ia[3 * i + 2] = pfFitFWHM[i] ? 1 : 0;
      free[3 * i + 1] = pfFitCentroid[i];
      free[3 * i + 2] = pfFitFWHM[i];
    }

    if (N > 0 && !RegionHasCounts(*this)) return kErrFit;
    std::lock_guard<std::recursive_mutex> lock(GridSearchMutex());
    NRvector<double> b(P);
    double chi = 0.0;
    auto search = [&] {
      const double* y = &d.y[0];
      fitf(0, m - 1, N, a.data());
      chi = chisqOf(y, weight.data(), 0, m - 1);
      int iter = 0;
      if (nlinfitOf(y, weight.data(), 0, m - 1, N, a.data(), ia.data(), &iter, &chi) != 0)
        return false;
      for (int i = 0; i < N; ++i) {
        b[3 * i] = a[3 * i + 1];
        b[3 * i + 1] = a[3 * i] + first;
        b[3 * i + 2] = std::fabs(a[3 * i + 2]);
      }
      return true;
    };
    if (!search()) return kErrFit;
    // Again with the variances the first result expects (see the
    // least-squares fits).
    const std::vector<double> expected = ExpectedCounts(d, fgauss, b, P);
    d = PrepareRegion(*this, &expected);
    weigh();
    if (!search()) return kErrFit;
    // The search gives no covariance of its own: the least-squares one at
    // its result, widened like theirs when the chi-square says so.
    if (!FitCovariance(d, fgauss, b, free, &fitCovariance, nullptr)) return kErrFit;
    const double reduced = ChiSquare(d, fgauss, b) / std::max(1, m - P);
    if (reduced > 1.0)
      for (int r = 0; r < P; ++r)
        for (int c = 0; c < P; ++c) fitCovariance[r][c] *= reduced;
    fitRefused = !checkFittingResults(b);
    if (fitRefused) return kErrFit;
    fitChiSq = chi;
    return 0;
  } catch (...) {
    return kErrFit;
  }
}
