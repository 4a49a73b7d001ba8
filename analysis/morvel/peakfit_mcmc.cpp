// Peak fit by Markov-chain Monte Carlo (method 2).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "mcmc.h"
#include "peakfit_common.h"

using namespace peakfit;

namespace {
uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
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
    const std::vector<double> bg = LoadBackground(*this);
    const int first = pfFirst;
    const int n = pfLast - pfFirst + 1;
    std::vector<double> channel(n), net(n);
    bool anyCounts = false;
    for (int k = 0; k < n; ++k) {
      const int ch = first + k;
      channel[k] = ch;
      net[k] = std::max(0.0, spectrum->counts[ch] - bg[ch]);
      if (net[k] > 0.0) anyCounts = true;
    }

    const int K = pfCount;
    const int np = 3 * K + 1;
    nPar = 3 * K;
    fitChiSq = 0.0;
    fitCovariance.assign(np, np, 0.0);
    std::vector<double> params(np, 0.0);
    std::unique_ptr<bool[]> flags(new bool[np]);
    std::fill(flags.get(), flags.get() + np, true);
    for (int k = 0; k < K; ++k) {
      ClearResults(*this, k);
      const double p = pfPosition[k];
      const int j = RegionIndex(p, first, n);
      if (j < 0) return kErrFit;
      params[3 * k] = net[j];
      params[3 * k + 1] = p;
      params[3 * k + 2] = 5.0;
      flags[3 * k + 1] = pfFitCentroid[k];
      flags[3 * k + 2] = pfFitFWHM[k];
    }
    params[np - 1] = 1.0;
    // Peaks in a region without counts have nothing to be fitted to; the
    // chain would report heights of its floor value 1 as a result.
    if (K > 0 && !anyCounts) return kErrFit;

    double limits[2] = {0.0, static_cast<double>(n)};
    uint32_t seeds[3];
    if (pfSeeded) {
      uint64_t state = pfSeed;
      for (uint32_t& s : seeds) s = static_cast<uint32_t>(SplitMix64(state) >> 32);
    }
    FitMetropolisHastings fit(channel.data(), net.data(), limits, params.data(), flags.get(), np,
                              pfSeeded ? seeds : nullptr);

    double* storage = fitCovariance[0].data();
    int rows = 0, cols = 0;
    fit.retrieveCovariance(&storage, &rows, &cols);

    int dof = n - (pfMethod == 2 ? np : 3 * K);
    if (dof < 1) dof = 1;
    fitChiSq = fit.retrieveChiSquare() / dof;
    return checkFittingResults(fit.retrieveParams()) ? 0 : kErrFit;
  } catch (int) {
    return kErrFit;
  }
}
