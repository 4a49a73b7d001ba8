// Synthetic spectra and a ready analysis object for the peak-fit tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "JANS.h"

namespace peakfit_test {

constexpr double kWidthPerFwhm = 1.0 / 1.66510922232;
constexpr double kSqrtPi = 1.7724538509055160273;

struct TruePeak {
  double height;    // counts per channel at the centre
  double centroid;  // channel
  double fwhm;      // channels
  double width() const { return fwhm * kWidthPerFwhm; }
  double area() const { return kSqrtPi * height * width(); }
};

// Expected counts per channel: Gaussians on a flat continuum.
inline std::vector<double> Expected(int channels, const std::vector<TruePeak>& peaks,
                                    double continuum = 0.0) {
  std::vector<double> mu(channels, continuum);
  for (int ch = 0; ch < channels; ++ch)
    for (const TruePeak& p : peaks) {
      const double t = (ch - p.centroid) / p.width();
      mu[ch] += p.height * std::exp(-t * t);
    }
  return mu;
}

// Poisson draws of the expected counts, or the rounded expectation without an engine.
inline std::vector<uint32_t> Counts(const std::vector<double>& mu, std::mt19937_64* engine) {
  std::vector<uint32_t> c(mu.size());
  for (std::size_t i = 0; i < mu.size(); ++i) {
    if (engine)
      c[i] = static_cast<uint32_t>(std::poisson_distribution<long long>(mu[i])(*engine));
    else
      c[i] = static_cast<uint32_t>(std::lround(mu[i]));
  }
  return c;
}

// A spectrum and an analysis object on it; both are large, so on the heap.
struct Bench {
  Bench() : spectrum(new CSpectrum()) { JANSAddAnalysis(spectrum.get(), &h); }
  ~Bench() { JANSDelAnalysis(&h); }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  void Load(const std::vector<uint32_t>& counts) {
    spectrum->SetSpectrum(counts.data(), static_cast<int>(counts.size()));
  }
  // Region, method and one list entry per position, all parameters free.
  void Setup(int method, int first, int last, const std::vector<double>& positions) {
    JANSSetPFMethod(h, method);
    JANSSetPFFitLimits(h, first, last);
    JANSPF_ClearPeaks(h);
    for (double p : positions) JANSPF_AddPeak(h, p, true, true);
  }

  std::unique_ptr<CSpectrum> spectrum;
  CAnalyze* h = nullptr;
};

}  // namespace peakfit_test
