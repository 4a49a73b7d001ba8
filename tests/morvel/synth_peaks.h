// Synthetic spectra for the search, limits and region tests: Gaussian peaks
// of known centroid, FWHM and area on a linear continuum, either as the
// expected counts (rounded) or with Poisson noise from a fixed seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace synth {

struct Peak {
  double centroid;
  double fwhm;  // channels
  double area;  // counts
};

struct Continuum {
  double level = 0.0;  // counts per channel at channel 0
  double slope = 0.0;  // change per channel
};

// Expected counts of channel k: the continuum at the channel centre plus
// each peak's Gaussian integrated over the channel [k - 0.5, k + 0.5].
inline std::vector<double> expected(int n, Continuum bg, const std::vector<Peak>& peaks) {
  std::vector<double> mu(n);
  for (int k = 0; k < n; ++k) {
    double m = bg.level + bg.slope * k;
    for (const Peak& p : peaks) {
      const double sigma = p.fwhm / 2.35482004503;
      const double lo = (k - 0.5 - p.centroid) / (sigma * std::sqrt(2.0));
      const double hi = (k + 0.5 - p.centroid) / (sigma * std::sqrt(2.0));
      m += p.area * 0.5 * (std::erf(hi) - std::erf(lo));
    }
    mu[k] = m > 0.0 ? m : 0.0;
  }
  return mu;
}

inline std::vector<uint32_t> rounded(const std::vector<double>& mu) {
  std::vector<uint32_t> c(mu.size());
  for (size_t k = 0; k < mu.size(); ++k) c[k] = static_cast<uint32_t>(std::lround(mu[k]));
  return c;
}

inline std::vector<uint32_t> poisson(const std::vector<double>& mu, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> c(mu.size());
  for (size_t k = 0; k < mu.size(); ++k) {
    if (mu[k] <= 0.0) {
      c[k] = 0;
      continue;
    }
    std::poisson_distribution<uint32_t> d(mu[k]);
    c[k] = d(rng);
  }
  return c;
}

}  // namespace synth
