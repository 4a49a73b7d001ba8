// Peak fit by Markov-chain Monte Carlo (method 2).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "mcmc.h"
#include "peakfit_common.h"
#include "peakfit_models.h"

using namespace peakfit;

namespace {
uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// The chain's model: Gaussians A exp(-((x - mu) / sigma)^2 / 2), then a
// constant background.
void GaussOnConstant(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda) {
  const int n = a.size();
  y = a[n - 1];
  dyda[n - 1] = 1.0;
  for (int i = 0; i + 2 < n; i += 3) {
    const double d = x - a[i + 1];
    const double s = a[i + 2];
    const double g = std::exp(-0.5 * d * d / (s * s));
    y += a[i] * g;
    dyda[i] = g;
    dyda[i + 1] = a[i] * g * d / (s * s);
    dyda[i + 2] = a[i] * g * d * d / (s * s * s);
  }
}

}  // namespace

int CAnalyze::SetPFRandomSeed(uint64_t seed) {
  pfSeeded = true;
  pfSeed = seed;
  return 0;
}

int CAnalyze::ClearPFRandomSeed() {
  pfSeeded = false;
  return 0;
}

int CAnalyze::PF_MH_GAUSS() {
  if (!spectrum) return kErrNoSpectrum;
  // Checked before anything changes: a region reaching outside the spectrum
  // (or reversed) is not read at all.
  if (!RegionInSpectrum(*this)) return kErrFit;
  try {
    const RegionData d = PrepareRegion(*this);
    const int first = pfFirst;
    const int n = d.n;
    std::vector<double> channel(n), net(n), variance(n);
    for (int k = 0; k < n; ++k) {
      channel[k] = d.x[k];
      net[k] = d.y[k];
      variance[k] = d.sig[k] * d.sig[k];
    }

    const int K = pfCount;
    const int np = 3 * K + 1;
    nPar = 3 * K;
    fitChiSq = 0.0;
    startFitCovariance(np);
    std::vector<double> params(np, 0.0);
    std::vector<double> widths(K, 0.0);
    std::unique_ptr<bool[]> flags(new bool[np]);
    std::fill(flags.get(), flags.get() + np, true);
    for (int k = 0; k < K; ++k) {
      ClearResults(*this, k);
      const double p = pfPosition[k];
      const int j = RegionIndex(p, first, n);
      if (j < 0) return kErrFit;
      params[3 * k] = std::max(net[j], 0.0);
      params[3 * k + 1] = p;
      params[3 * k + 2] = 5.0;
      // The FWHM calibration's width, where there is one, as the resolution
      // the chain's widths keep to.
      double fwhm = 0.0;
      if (GetFwhmFromX(p, &fwhm) == 0 && fwhm > 0.0) widths[k] = fwhm / kFwhmPerSigma;
      flags[3 * k + 1] = pfFitCentroid[k];
      flags[3 * k + 2] = pfFitFWHM[k];
    }
    // The chain's constant term is a continuum the counts still hold: with
    // the ROI's background taken off there is none, and a free constant
    // would only trade counts with the peaks.
    params[np - 1] = pfBackground ? 0.0 : 1.0;
    flags[np - 1] = pfBackground == nullptr;
    if (K > 0 && !RegionHasCounts(*this)) return kErrFit;

    double limits[2] = {0.0, static_cast<double>(n)};
    uint32_t seeds[3];
    if (pfSeeded) {
      uint64_t state = pfSeed;
      for (uint32_t& s : seeds) s = static_cast<uint32_t>(SplitMix64(state) >> 32);
    }
    FitMetropolisHastings fit(channel.data(), net.data(), limits, params.data(), flags.get(), np,
                              pfSeeded ? seeds : nullptr, variance.data(), widths.data());

    double* storage = fitCovariance[0].data();
    int rows = 0, cols = 0;
    fit.retrieveCovariance(&storage, &rows, &cols);
    // The chain treats the net counts as independent; the background they
    // share adds the covariance it carries from one channel to the next,
    // taken to first order at the fitted values. And the chain's spread is
    // that of the posterior, which holds the width priors' own spread as
    // well: but the resolution the priors keep to is the same in every
    // spectrum, and the results scatter from one spectrum to the next only
    // as the counts make them. With G the first-order response of the
    // results to the counts (the priors' curvature Lambda included, H = J^T
    // W J + Lambda), their covariance is G Cov(y) G^T, and the posterior's
    // H^-1 gives way to it.
    const NRvector<double> result = fit.retrieveParams();
    NRvector<bool> free(np, true);
    for (int j = 0; j < np; ++j) free[j] = flags[j];
    const NRmatrix<double> prior = fit.retrievePriorCurvature();
    NRmatrix<double> full, within;
    if (FitCovariance(d, GaussOnConstant, result, free, &full, &within, &prior))
      for (int r = 0; r < np; ++r)
        for (int c = 0; c < np; ++c) fitCovariance[r][c] += full[r][c] - within[r][c];

    int dof = n - (pfMethod == 2 ? np : 3 * K);
    if (dof < 1) dof = 1;
    fitChiSq = fit.retrieveChiSquare() / dof;
    fitRefused = !checkFittingResults(result);
    return fitRefused ? kErrFit : 0;
  } catch (int) {
    return kErrFit;
  }
}
