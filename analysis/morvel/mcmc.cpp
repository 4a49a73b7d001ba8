#include "mcmc.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kSqrt2Pi = 2.5066282746310002;
// A unit Gaussian is below 2.3e-11 beyond this many standard deviations,
// far below the counting noise of any height: columns are evaluated inside
// this reach only, so a step costs in proportion to the peaks, not to the
// peaks times the region.
constexpr double kReach = 7.0;
// Relative spread of the widths of the peaks of one region about their
// mean, and the spread of the logarithm of a width about that of the width
// the detector's resolution gives (a factor 1.5 at one standard deviation,
// room for a peak broadened as the annihilation line is).
constexpr double kWidthSpread = 0.1;
constexpr double kResolutionSpread = 0.4;

// Weighted running mean and scatter of the kept chain rows. A rejected
// proposal repeats the previous row, so each distinct row enters once with
// the number of times it was repeated: the chain itself is never stored,
// and memory stays O(n^2) however long the chain is.
struct TailStats {
  explicit TailStats(int n) : mean(VectorXd::Zero(n)), scatter(MatrixXd::Zero(n, n)) {}
  void add(const VectorXd& row, double weight) {
    if (weight <= 0.0) return;
    total += weight;
    const VectorXd delta = row - mean;
    mean += delta * (weight / total);
    scatter.noalias() += (weight * (1.0 - weight / total)) * delta * delta.transpose();
  }
  double total = 0.0;
  VectorXd mean;
  MatrixXd scatter;  // sum of w (x - mean)(x - mean)^T
};

// The chain's target over the centroids and widths: the Gaussian
// likelihood of the counts with their variances, exp(-chi2 / 2), with the
// heights and the background at their weighted least-squares values for
// those centroids and widths (held heights, or a held background, at their
// start values). A state whose normal matrix is singular, or whose free
// heights come out at or below 0 (no peak), has no probability.
class Target {
 public:
  Target(const VectorXd& X, const VectorXd& Y, const VectorXd& W, int K, const bool* flags,
         const double* start, const std::vector<double>& widths)
      : widths_(widths),
        X_(X), W_(W), WY_(W.cwiseProduct(Y)), K_(K), lo_(K), hi_(K), column_(K),
        normal_(K + 1, K + 1), rhs_(K + 1), beta_(K + 1) {
    ywy_ = Y.dot(WY_);
    // Channels are equally spaced (the driver's are): columns by ratios.
    const int M = static_cast<int>(X.size());
    if (M > 1) {
      spacing_ = X[1] - X[0];
      for (int i = 1; i < M && spacing_ > 0.0; ++i)
        if (std::fabs(X[i] - X[i - 1] - spacing_) > 1e-9 * spacing_) spacing_ = 0.0;
      if (!(spacing_ > 0.0)) spacing_ = 0.0;
    }
    for (int k = 0; k < K; ++k) {
      if (flags[3 * k]) {
        free_.push_back(k);
      } else {
        held_.push_back(k);
        beta_[k] = start[3 * k];
      }
    }
    if (flags[3 * K]) {
      free_.push_back(K);
    } else {
      held_.push_back(K);
      beta_[K] = start[3 * K];
    }
    const int f = static_cast<int>(free_.size());
    reduced_.resize(f, f);
    reducedRhs_.resize(f);
    // Sized once by a first factorisation: Eigen's sized constructor leaves
    // the result's status unset, and assigning such an object reads it.
    llt_.compute(MatrixXd::Identity(f, f));
  }

  // Reads the centroids and widths of theta and writes its heights (the
  // free ones) and background; false for a state without probability.
  bool evaluate(VectorXd& theta, double* logTarget) {
    const int K = K_;
    const int M = static_cast<int>(X_.size());
    for (int k = 0; k < K; ++k) {
      const double c = theta[3 * k + 1];
      const double s = theta[3 * k + 2];
      if (!(s > 0.0) || !std::isfinite(c)) return false;
      const double* x = X_.data();
      lo_[k] = static_cast<int>(std::lower_bound(x, x + M, c - kReach * s) - x);
      hi_[k] = static_cast<int>(std::upper_bound(x, x + M, c + kReach * s) - x);
      std::vector<double>& g = column_[k];
      g.resize(static_cast<size_t>(std::max(0, hi_[k] - lo_[k])));
      if (g.empty()) continue;
      if (spacing_ > 0.0) {
        GaussByRatios(x, c, s, lo_[k], hi_[k], g.data());
      } else {
        for (int i = lo_[k]; i < hi_[k]; ++i) {
          const double t = (c - x[i]) / s;
          g[i - lo_[k]] = std::exp(-0.5 * t * t);
        }
      }
    }
    for (int k = 0; k < K; ++k) {
      const std::vector<double>& g = column_[k];
      double gg = 0.0, g1 = 0.0, gy = 0.0;
      for (int i = lo_[k]; i < hi_[k]; ++i) {
        const double v = g[i - lo_[k]];
        gg += W_[i] * v * v;
        g1 += W_[i] * v;
        gy += WY_[i] * v;
      }
      normal_(k, k) = gg;
      normal_(k, K) = normal_(K, k) = g1;
      rhs_[k] = gy;
      for (int l = k + 1; l < K; ++l) {
        const int a = std::max(lo_[k], lo_[l]), b = std::min(hi_[k], hi_[l]);
        double sum = 0.0;
        for (int i = a; i < b; ++i) sum += W_[i] * g[i - lo_[k]] * column_[l][i - lo_[l]];
        normal_(k, l) = normal_(l, k) = sum;
      }
    }
    normal_(K, K) = W_.sum();
    rhs_[K] = WY_.sum();

    // Free heights and background given the held heights.
    const int f = static_cast<int>(free_.size());
    for (int r = 0; r < f; ++r) {
      double v = rhs_[free_[r]];
      for (int h : held_) v -= normal_(free_[r], h) * beta_[h];
      reducedRhs_[r] = v;
      for (int c = 0; c < f; ++c) reduced_(r, c) = normal_(free_[r], free_[c]);
    }
    llt_.compute(reduced_);
    if (llt_.info() != Eigen::Success) return false;
    const VectorXd solution = llt_.solve(reducedRhs_);
    for (int r = 0; r < f; ++r) {
      const double v = solution[r];
      if (!std::isfinite(v) || (free_[r] < K && !(v > 0.0))) return false;
      beta_[free_[r]] = v;
    }
    const double chi2 = ywy_ - 2.0 * beta_.dot(rhs_) + beta_.dot(normal_ * beta_);
    if (!std::isfinite(chi2)) return false;
    *logTarget = -0.5 * chi2;
    // The peaks of one region share the detector's resolution: their
    // widths may differ from their mean by about 10 %. Free otherwise, the
    // width of a weak peak beside a strong one runs off across the bounds,
    // taking its neighbour's counts with it.
    if (K > 1) {
      double mean = 0.0;
      for (int k = 0; k < K; ++k) mean += theta[3 * k + 2];
      mean /= K;
      for (int k = 0; k < K; ++k) {
        const double z = (theta[3 * k + 2] - mean) / (kWidthSpread * mean);
        *logTarget -= 0.5 * z * z;
      }
    }
    // Without it a weak peak's width wanders to the bounds: to 15 channels,
    // or to a spike between two channels with an absurd height.
    for (int k = 0; k < K && k < static_cast<int>(widths_.size()); ++k) {
      if (!(widths_[k] > 0.0)) continue;
      const double z = std::log(theta[3 * k + 2] / widths_[k]) / kResolutionSpread;
      *logTarget -= 0.5 * z * z;
    }
    for (int k = 0; k < K; ++k) theta[3 * k] = beta_[k];
    theta[3 * K] = beta_[K];
    return true;
  }

  // exp(-((x - c) / s)^2 / 2) over equally spaced x[lo..hi): from the
  // channel nearest the centre outward, each value is the previous one
  // times a ratio that itself changes by the constant factor
  // exp(-h^2 / s^2), so four exponentials serve the whole column.
  void GaussByRatios(const double* x, double c, double s, int lo, int hi, double* g) const {
    const double h = spacing_;
    const double twoS2 = 2.0 * s * s;
    const double q = std::exp(-h * h / (s * s));
    int i0 = static_cast<int>(std::lround((c - x[0]) / h));
    i0 = std::clamp(i0, lo, hi - 1);
    const double d0 = x[i0] - c;
    g[i0 - lo] = std::exp(-d0 * d0 / twoS2);
    double up = std::exp(-(2.0 * d0 * h + h * h) / twoS2);
    for (int i = i0 + 1; i < hi; ++i) {
      g[i - lo] = g[i - 1 - lo] * up;
      up *= q;
    }
    double down = std::exp((2.0 * d0 * h - h * h) / twoS2);
    for (int i = i0 - 1; i >= lo; --i) {
      g[i - lo] = g[i + 1 - lo] * down;
      down *= q;
    }
  }

  // Covariance of the free heights and the background given the centroids
  // and widths of the last evaluated state, placed at their indexes of an
  // n x n matrix.
  MatrixXd conditionalCovariance() const {
    const int n = 3 * K_ + 1;
    MatrixXd out = MatrixXd::Zero(n, n);
    const int f = static_cast<int>(free_.size());
    const MatrixXd inverse = llt_.solve(MatrixXd::Identity(f, f));
    for (int r = 0; r < f; ++r)
      for (int c = 0; c < f; ++c) out(3 * free_[r], 3 * free_[c]) = inverse(r, c);
    return out;
  }

 private:
  std::vector<double> widths_;
  const VectorXd& X_;
  const VectorXd& W_;
  VectorXd WY_;
  double ywy_ = 0.0;
  double spacing_ = 0.0;  // of the abscissae when equal, else 0
  int K_;
  std::vector<int> lo_, hi_;
  std::vector<std::vector<double>> column_;
  std::vector<int> free_, held_;
  MatrixXd normal_;
  VectorXd rhs_, beta_;
  MatrixXd reduced_;
  VectorXd reducedRhs_;
  Eigen::LLT<MatrixXd> llt_;
};

// Covariance of the free centroids and widths from the curvature of the
// weighted chi-square of the whole model at theta (heights, centroids,
// widths, background), for the proposals of the sampling phase. The free
// centroids and widths, in parameter order, are `moving`.
bool CurvatureCovariance(const VectorXd& X, const VectorXd& W, const VectorXd& theta,
                         const bool* flags, const std::vector<int>& moving, MatrixXd* out) {
  const int n = static_cast<int>(theta.size());
  const int K = n / 3;
  std::vector<int> fitted;
  for (int k = 0; k < K; ++k)
    for (int j = 3 * k; j < 3 * k + 3; ++j)
      if (flags[j]) fitted.push_back(j);
  fitted.push_back(n - 1);
  const int p = static_cast<int>(fitted.size());
  const int M = static_cast<int>(X.size());
  MatrixXd J = MatrixXd::Zero(M, p);
  for (int c = 0; c < p; ++c) {
    const int j = fitted[c];
    if (j == n - 1) {
      J.col(c).setOnes();
      continue;
    }
    const int k = j / 3;
    const double A = theta[3 * k], mu = theta[3 * k + 1], s = theta[3 * k + 2];
    for (int i = 0; i < M; ++i) {
      const double d = X[i] - mu;
      const double g = std::exp(-0.5 * d * d / (s * s));
      J(i, c) = j % 3 == 0 ? g : (j % 3 == 1 ? A * g * d / (s * s) : A * g * d * d / (s * s * s));
    }
  }
  const MatrixXd F = J.transpose() * W.asDiagonal() * J;
  const Eigen::FullPivLU<MatrixXd> lu(F);
  if (!lu.isInvertible()) return false;
  const MatrixXd inverse = lu.inverse();
  const int d = static_cast<int>(moving.size());
  out->resize(d, d);
  for (int r = 0; r < d; ++r)
    for (int c = 0; c < d; ++c) {
      const int a = static_cast<int>(std::find(fitted.begin(), fitted.end(), moving[r]) - fitted.begin());
      const int b = static_cast<int>(std::find(fitted.begin(), fitted.end(), moving[c]) - fitted.begin());
      (*out)(r, c) = inverse(a, b);
    }
  return out->allFinite();
}

}  // namespace

FitMetropolisHastings::FitMetropolisHastings(double* xData_, double* yData_, double* limits,
                                             double* params_, bool* fitFlags_, int nParams_,
                                             const uint32_t* seeds, const double* variances,
                                             const double* widths)
    : xData(xData_),
      yData(yData_),
      roiBegin(static_cast<int>(limits[0])),
      roiEnd(static_cast<int>(limits[1])),
      params(params_),
      fitFlags(fitFlags_),
      nParams(nParams_),
      resultParams(nParams_),
      resultSTDs(nParams_, 0.0),
      covariance(static_cast<std::size_t>(nParams_ > 0 ? nParams_ : 0) *
                     static_cast<std::size_t>(nParams_ > 0 ? nParams_ : 0),
                 0.0),
      variances_(variances) {
  if (widths) widths_.assign(widths, widths + std::max(0, nParams_ / 3));
  if (seeds) {
    seeded_ = true;
    std::copy(seeds, seeds + 3, seeds_);
  }
  for (int j = 0; j < nParams; ++j) resultParams[j] = params[j];
  if (nParams >= 3 && nParams <= 5) {
    singlePeak = true;
    calcFWHMroi();
  } else {
    severalPeakStart();
  }
  chainLength = 200 * nParams;
  runMarkovChain();
  checkResults();
}

FitMetropolisHastings::~FitMetropolisHastings() = default;

int FitMetropolisHastings::calcFWHMroi() {
  double ymax = 0.0;
  int at = roiBegin;
  double S = 0.0;
  bool any = false;
  for (int i = roiBegin; i < roiEnd; ++i) {
    if (!any || yData[i] > ymax) {
      ymax = yData[i];
      at = i;
      any = true;
    }
    S += yData[i];
  }
  if (any && nParams > 3) {
    params[0] = ymax;
    params[1] = xData[at];
    // An empty region has no maximum to scale by: keep the caller's width.
    const double w = S / (kSqrt2Pi * ymax);
    if (ymax > 0.0 && w > 0.0 && std::isfinite(w)) params[2] = w;
  }
  return 0;
}

void FitMetropolisHastings::severalPeakStart() {
  const int K = nParams / 3;
  double S = 0.0;
  for (int i = roiBegin; i < roiEnd; ++i) S += yData[i];
  double Asum = 0.0;
  for (int k = 0; k < K; ++k) Asum += params[3 * k];
  const double w = S / kSqrt2Pi / Asum;
  // Heights of 0 (an empty region) give no width: keep the caller's.
  if (!(Asum > 0.0) || !(w > 0.0) || !std::isfinite(w)) return;
  for (int k = 0; k < K; ++k) params[3 * k + 2] = w;
}

int FitMetropolisHastings::runMarkovChain() {
  const int n = nParams;
  const int K = n / 3;
  const int M = std::max(0, roiEnd - roiBegin);
  const int N = chainLength;
  if (n < 1 || M < 1 || N < 2) return 1;

  VectorXd X(M), Y(M), W(M);
  for (int i = 0; i < M; ++i) {
    X[i] = xData[roiBegin + i];
    Y[i] = yData[roiBegin + i];
    const double v = variances_ ? variances_[roiBegin + i] : std::max(Y[i], 1.0);
    W[i] = v > 0.0 ? 1.0 / v : 1.0;
  }
  struct Bounds {
    double cLo, cHi, wLo, wHi;
  };
  std::vector<Bounds> bounds(K);
  for (int k = 0; k < K; ++k) {
    const double mu = params[3 * k + 1];
    bounds[k] = {std::max(0.8 * mu, xData[roiBegin]), std::min(1.2 * mu, xData[roiEnd - 1]), 0.001,
                 15.0};
  }
  auto inside = [&](const VectorXd& theta) {
    for (int k = 0; k < K; ++k) {
      const double c = theta[3 * k + 1], w = theta[3 * k + 2];
      if (!(c >= bounds[k].cLo && c <= bounds[k].cHi && w >= bounds[k].wLo && w <= bounds[k].wHi))
        return false;
    }
    return true;
  };

  Target target(X, Y, W, K, fitFlags, params, widths_);
  VectorXd row(n);
  for (int j = 0; j < n; ++j) row[j] = params[j];
  double logOld = -std::numeric_limits<double>::infinity();
  {
    VectorXd start = row;
    double value = 0.0;
    if (target.evaluate(start, &value)) {
      row = start;
      logOld = value;
    }
  }

  uint32_t s[3];
  if (seeded_) {
    std::copy(seeds_, seeds_ + 3, s);
  } else {
    std::random_device device;
    for (uint32_t& v : s) v = device();
  }
  std::mt19937_64 centroidEngine(s[0]);
  std::mt19937_64 widthEngine(s[1]);
  std::mt19937_64 acceptEngine(s[2]);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);

  // The centroids and widths the chain moves, in parameter order.
  std::vector<int> moving;
  for (int k = 0; k < K; ++k)
    for (int j : {3 * k + 1, 3 * k + 2})
      if (fitFlags[j]) moving.push_back(j);
  const int d = static_cast<int>(moving.size());
  MatrixXd proposal;  // Cholesky factor of the sampling phase's proposal covariance
  double scale = 0.0;

  const int tailRows = static_cast<int>(std::floor(0.6 * N));
  const int tailStart = N - tailRows;
  const int adaptAfter = static_cast<int>(std::floor(0.4 * N)) + 1;
  TailStats tail(n);
  VectorXd pending = row;
  double pendingCount = 0.0;
  if (tailStart <= 0) pendingCount = 1.0;

  VectorXd theta = row;
  VectorXd z(d);
  for (int t = 1; t < N; ++t) {
    const bool burnIn = t <= adaptAfter;
    theta = row;
    // Held centroids and widths stay at the caller's values.
    for (int k = 0; k < K; ++k)
      for (int j : {3 * k + 1, 3 * k + 2})
        if (!fitFlags[j]) theta[j] = params[j];
    if (burnIn) {
      // One peak at a time, in turn, with the wide steps: only improvements
      // are taken, so the chain climbs to the best centroids and widths.
      if (K > 0) {
        const int k = (t - 1) % K;
        if (fitFlags[3 * k + 1]) theta[3 * k + 1] = row[3 * k + 1] + stepCentroid * normal(centroidEngine);
        if (fitFlags[3 * k + 2]) theta[3 * k + 2] = row[3 * k + 2] + stepSigma * normal(widthEngine);
      }
    } else if (d > 0) {
      for (int r = 0; r < d; ++r)
        z[r] = normal(moving[r] % 3 == 1 ? centroidEngine : widthEngine);
      const VectorXd move = scale * (proposal * z);
      for (int r = 0; r < d; ++r) theta[moving[r]] = row[moving[r]] + move[r];
    }
    double logNew = 0.0;
    bool accept = inside(theta) && target.evaluate(theta, &logNew);
    if (accept) {
      if (burnIn)
        accept = logNew > logOld;
      else
        accept = std::log(uniform(acceptEngine)) < logNew - logOld;
    }
    if (accept) {
      row = theta;
      logOld = logNew;
    }

    if (t == tailStart) {
      pending = row;
      pendingCount = 1.0;
    } else if (t > tailStart) {
      if (accept) {
        tail.add(pending, pendingCount);
        pending = row;
        pendingCount = 1.0;
      } else {
        pendingCount += 1.0;
      }
    }

    if (t == adaptAfter && d > 0) {
      // From here on the chain samples: proposals of all centroids and
      // widths together, shaped by the curvature at the point reached and
      // scaled for a Gaussian target of d dimensions (about one proposal in
      // four accepted). Without a usable curvature, steps a tenth as wide.
      stepCentroid /= 10.0;
      stepSigma /= 10.0;
      MatrixXd cov;
      Eigen::LLT<MatrixXd> llt;
      const bool shaped = CurvatureCovariance(X, W, row, fitFlags, moving, &cov) &&
                          llt.compute(cov).info() == Eigen::Success;
      if (shaped) {
        proposal = llt.matrixL();
        scale = 2.38 / std::sqrt(static_cast<double>(d));
      } else {
        proposal = MatrixXd::Zero(d, d);
        for (int r = 0; r < d; ++r) proposal(r, r) = moving[r] % 3 == 1 ? stepCentroid : stepSigma;
        scale = 1.0;
      }
    }
  }
  tail.add(pending, pendingCount);

  // Results of the kept rows. The heights and background of a row are
  // their means given its centroids and widths; their spread about those
  // means is added, taken at the mean centroids and widths.
  MatrixXd conditional = MatrixXd::Zero(n, n);
  {
    VectorXd at = tail.mean;
    double value = 0.0;
    if (target.evaluate(at, &value)) conditional = target.conditionalCovariance();
  }
  const double R = tail.total;
  const double denom = R > 1.0 ? R - 1.0 : 1.0;
  for (int j = 0; j < n; ++j) {
    if (fitFlags[j]) resultParams[j] = tail.mean[j];
    const double off = tail.mean[j] - resultParams[j];
    resultSTDs[j] = std::sqrt((tail.scatter(j, j) + R * off * off) / denom + conditional(j, j));
  }
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r)
      covariance[static_cast<std::size_t>(c) * n + r] = tail.scatter(r, c) / denom + conditional(r, c);
  VectorXd m = VectorXd::Constant(M, tail.mean[n - 1]);
  for (int k = 0; k < K; ++k) {
    const double A = tail.mean[3 * k], mu = tail.mean[3 * k + 1], s = tail.mean[3 * k + 2];
    m.array() += A * (-0.5 * ((mu - X.array()) / s).square()).exp();
  }
  chiSquare = (W.array() * (m - Y).array().square()).sum();
  return 1;
}

int FitMetropolisHastings::checkResults() {
  for (int j = 0; j < nParams; ++j) params[j] = resultParams[j];
  return 1;
}

int FitMetropolisHastings::fit() {
  runMarkovChain();
  return 0;
}

NRvector<double> FitMetropolisHastings::retrieveParams() const { return resultParams; }
NRvector<double> FitMetropolisHastings::retrieveSTDs() const { return resultSTDs; }

int FitMetropolisHastings::retrieveCovariance(double** out, int* rows, int* cols) const {
  std::copy(covariance.begin(), covariance.end(), *out);
  *rows = nParams;
  *cols = nParams;
  return 0;
}

double FitMetropolisHastings::retrieveChiSquare() const { return chiSquare; }

NRmatrix<double> FitMetropolisHastings::retrievePriorCurvature() const {
  const int n = nParams;
  const int K = n / 3;
  NRmatrix<double> out(n, n, 0.0);
  auto add = [&](const std::vector<double>& g) {
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) out[r][c] += g[r] * g[c];
  };
  // z_k = (s_k / m - 1) / spread with m the mean width, and
  // z_k = log(s_k / resolution_k) / spread: the two priors of the target.
  if (K > 1) {
    double m = 0.0;
    for (int k = 0; k < K; ++k) m += resultParams[3 * k + 2];
    m /= K;
    for (int k = 0; k < K; ++k) {
      std::vector<double> g(n, 0.0);
      for (int j = 0; j < K; ++j)
        g[3 * j + 2] =
            ((j == k ? 1.0 / m : 0.0) - resultParams[3 * k + 2] / (K * m * m)) / kWidthSpread;
      add(g);
    }
  }
  for (int k = 0; k < K && k < static_cast<int>(widths_.size()); ++k) {
    if (!(widths_[k] > 0.0)) continue;
    std::vector<double> g(n, 0.0);
    g[3 * k + 2] = 1.0 / (kResolutionSpread * resultParams[3 * k + 2]);
    add(g);
  }
  return out;
}
