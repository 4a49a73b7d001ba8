#include "mcmc.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kSqrt2Pi = 2.5066282746310002;

VectorXd gauss1(const VectorXd& X, double A, double mu, double sigma) {
  return A * (-0.5 * ((mu - X.array()) / sigma).square()).exp().matrix();
}

void gauss1Add(const VectorXd& X, double A, double mu, double sigma, VectorXd& V) {
  V.array() += A * (-0.5 * ((mu - X.array()) / sigma).square()).exp();
}

VectorXd model(const VectorXd& X, const VectorXd& theta) {
  const int n = static_cast<int>(theta.size());
  const int K = n / 3;
  VectorXd m = VectorXd::Constant(X.size(), theta[n - 1]);
  for (int k = 0; k < K; ++k) gauss1Add(X, theta[3 * k], theta[3 * k + 1], theta[3 * k + 2], m);
  return m;
}

// Sum (not product) of unit normal densities of the log ratio of data and
// model; channels without counts add nothing.
double likelihoodOfModel(const VectorXd& Y, const VectorXd& m) {
  double sum = 0.0;
  for (Eigen::Index i = 0; i < Y.size(); ++i) {
    if (!(Y[i] > 0.0)) continue;
    const double d = std::log(Y[i]) - std::log(m[i]);
    sum += FitMetropolisHastings::ONE_OVER_SQRT_2PI * std::exp(-0.5 * d * d);
  }
  return sum;
}

// Observed total against model total on a decimal log scale.
double prior(const VectorXd& Y, const VectorXd& theta) {
  const int n = static_cast<int>(theta.size());
  const int K = n / 3;
  double T = Y.size() * theta[n - 1];
  for (int k = 0; k < K; ++k) T += kSqrt2Pi * theta[3 * k + 2] * theta[3 * k];
  const double d = std::log10(Y.sum()) - std::log10(T);
  return FitMetropolisHastings::ONE_OVER_SQRT_2PI * std::exp(-0.5 * d * d);
}

double likelihood(const VectorXd& X, const VectorXd& Y, const VectorXd& theta) {
  return likelihoodOfModel(Y, model(X, theta));
}

double posterior(const VectorXd& X, const VectorXd& Y, const VectorXd& theta) {
  return std::exp(prior(Y, theta) * likelihood(X, Y, theta));
}

// The same for a proposal whose unit-height Gaussians are the columns of D
// (the last column ones): the model is D times (heights, background).
double posterior(const MatrixXd& D, const VectorXd& Y, const VectorXd& theta) {
  const int K = static_cast<int>(D.cols()) - 1;
  VectorXd coef(K + 1);
  for (int k = 0; k < K; ++k) coef[k] = theta[3 * k];
  coef[K] = theta[theta.size() - 1];
  return std::exp(prior(Y, theta) * likelihoodOfModel(Y, D * coef));
}

// Least-squares values are floored at 1; a value that is not a number counts as below.
double atLeastOne(double v) { return v >= 1.0 ? v : 1.0; }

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

}  // namespace

FitMetropolisHastings::FitMetropolisHastings(double* xData_, double* yData_, double* limits,
                                             double* params_, bool* fitFlags_, int nParams_,
                                             const uint32_t* seeds)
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
                 0.0) {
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

  VectorXd X(M), Y(M);
  for (int i = 0; i < M; ++i) {
    X[i] = xData[roiBegin + i];
    Y[i] = yData[roiBegin + i];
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

  VectorXd row(n);
  for (int j = 0; j < n; ++j) row[j] = params[j];
  VectorXd theta = row;
  double pOld = posterior(X, Y, theta);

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
  double pAccept = 0.0;

  const int tailRows = static_cast<int>(std::floor(0.6 * N));
  const int tailStart = N - tailRows;
  const int adaptAfter = static_cast<int>(std::floor(0.4 * N)) + 1;
  TailStats tail(n);
  VectorXd pending = row;
  double pendingCount = 0.0;
  if (tailStart <= 0) pendingCount = 1.0;

  MatrixXd D(M, K + 1);
  D.col(K).setOnes();
  for (int t = 1; t < N; ++t) {
    for (int k = 0; k < K; ++k) {
      const int c = 3 * k + 1, w = 3 * k + 2;
      theta[c] = fitFlags[c]
                     ? std::normal_distribution<double>(row[c], stepCentroid)(centroidEngine)
                     : params[c];
      theta[w] = fitFlags[w] ? std::normal_distribution<double>(row[w], stepSigma)(widthEngine)
                             : params[w];
    }
    for (int k = 0; k < K; ++k)
      D.col(k) =
          (-0.5 * ((theta[3 * k + 1] - X.array()) / theta[3 * k + 2]).square()).exp().matrix();
    const MatrixXd normal = D.transpose() * D;
    const VectorXd a = normal.partialPivLu().inverse() * (D.transpose() * Y);
    for (int k = 0; k < K; ++k) theta[3 * k] = fitFlags[3 * k] ? atLeastOne(a[k]) : params[3 * k];
    theta[n - 1] = static_cast<double>(static_cast<float>(atLeastOne(a[K])));

    bool inside = true;
    for (int k = 0; k < K && inside; ++k) {
      const double c = theta[3 * k + 1], w = theta[3 * k + 2];
      inside = c >= bounds[k].cLo && c <= bounds[k].cHi && w >= bounds[k].wLo && w <= bounds[k].wHi;
    }
    const double pNew = posterior(D, Y, theta);
    const bool lucky = std::bernoulli_distribution(pAccept)(acceptEngine);
    const bool accept = inside && (lucky || pNew > pOld);
    if (accept) {
      row = theta;
      pOld = pNew;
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

    if (t == adaptAfter) {
      stepCentroid /= 10.0;
      stepSigma /= 10.0;
      pAccept = 0.25;
    }
  }
  tail.add(pending, pendingCount);

  // Results of the kept rows.
  const double R = tail.total;
  const double denom = R > 1.0 ? R - 1.0 : 1.0;
  for (int j = 0; j < n; ++j) {
    if (fitFlags[j]) resultParams[j] = tail.mean[j];
    const double off = tail.mean[j] - resultParams[j];
    resultSTDs[j] = std::sqrt((tail.scatter(j, j) + R * off * off) / denom);
  }
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r)
      covariance[static_cast<std::size_t>(c) * n + r] = tail.scatter(r, c) / denom;
  VectorXd m = VectorXd::Constant(M, tail.mean[n - 1]);
  for (int k = 0; k < K; ++k)
    m += gauss1(X, tail.mean[3 * k], tail.mean[3 * k + 1], tail.mean[3 * k + 2]);
  chiSquare = 0.0;
  for (int i = 0; i < M; ++i)
    if (Y[i] > 0.0) chiSquare += (m[i] - Y[i]) * (m[i] - Y[i]) / Y[i];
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
