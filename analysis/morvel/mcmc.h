// Markov-chain Monte Carlo fit of K Gaussian peaks on a constant background
// over one run of channels. Centroids and widths are sampled by a random
// walk from the likelihood of the counts (weighted by their variances); for
// each proposal the heights and the background are solved by weighted
// linear least squares, and their spread given the centroids and widths is
// added to the spread of the chain. A background whose flag is cleared is
// held at its start value. The whole fit runs in the constructor.
//
// Parameters (n = 3K + 1): A_k, mu_k, sigma_k per peak, then the background.
#pragma once

#include <cstdint>
#include <vector>

#include "nrutil.h"

class FitMetropolisHastings {
 public:
  static constexpr int inParamsPerGauss = 3;
  static constexpr double ONE_OVER_SQRT_2PI = 0.3989422804014327;

  // limits: first index and end index (exclusive) of the region. params and
  // fitFlags hold n values and must outlive the constructor; params receives
  // the start estimates and finally the results. seeds: the three engine
  // seeds (centroid, width, acceptance); null draws them from the
  // platform's random device. variances: the variance of each count (as
  // many as xData); null takes each count itself, at least 1. widths: the
  // width (standard deviation) the detector's resolution gives each peak,
  // which then keeps the chain's width within a factor of about 1.5 of it;
  // null or 0 for none.
  FitMetropolisHastings(double* xData, double* yData, double* limits, double* params,
                        bool* fitFlags, int nParams, const uint32_t* seeds = nullptr,
                        const double* variances = nullptr, const double* widths = nullptr);
  ~FitMetropolisHastings();

  FitMetropolisHastings(const FitMetropolisHastings&) = delete;
  FitMetropolisHastings& operator=(const FitMetropolisHastings&) = delete;

  int runMarkovChain();
  int calcFWHMroi();
  int checkResults();
  int fit();
  NRvector<double> retrieveParams() const;
  NRvector<double> retrieveSTDs() const;
  // Writes the n x n covariance column by column into the buffer *out
  // points to (at least n * n doubles).
  int retrieveCovariance(double** out, int* rows, int* cols) const;
  // Weighted chi-square of the mean model.
  double retrieveChiSquare() const;
  // What the width priors add to the chain's curvature at the results, n x n
  // in parameter order: the sum of g g^T over the priors' standardised
  // deviations z (each adds z^2 to the chi-square), g = dz/dparams.
  NRmatrix<double> retrievePriorCurvature() const;

  double stepCentroid = 0.5;
  double stepSigma = 0.5;
  double* xData;
  double* yData;
  int roiBegin;
  int roiEnd;
  double* params;
  bool* fitFlags;
  int nParams;
  int chainLength = 0;
  bool singlePeak = false;
  double chiSquare = 0.0;
  NRvector<double> resultParams;
  NRvector<double> resultSTDs;
  // Column-major n x n.
  std::vector<double> covariance;

 private:
  void severalPeakStart();

  bool seeded_ = false;
  uint32_t seeds_[3] = {0, 0, 0};
  const double* variances_ = nullptr;
  std::vector<double> widths_;
};
