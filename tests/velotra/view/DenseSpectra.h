// Dense germanium spectra with known peaks, for the analysis tests and the
// dense-spectrum benchmark: a given number of Gaussian peaks spread evenly
// (each moved by up to a quarter of the spacing) between channel 60 and 60
// channels before the end, of 21,000 to 39,000 counts and of a germanium
// detector's width (0.49 + 0.0373 sqrt(E / keV) keV FWHM) times a factor,
// on a continuum falling from 30 to 15 counts per channel, 0.366 keV per
// channel, Poisson counts from a fixed seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace densespectra {

constexpr double kKeVPerChannel = 6000.0 / 16384.0;

struct Peak {
  double centroid;  // channel
  double area;      // counts
  double fwhm;      // channels
};

struct Spectrum {
  std::vector<uint32_t> counts;
  std::vector<Peak> truth;  // by centroid
};

inline double fwhmChannels(double channel, double widthFactor) {
  return widthFactor * (0.49 + 0.0373 * std::sqrt(channel * kKeVPerChannel)) / kKeVPerChannel;
}

// The continuum's counts in channel k.
inline double continuum(int k, int channels) { return 30.0 - 15.0 * k / channels; }

inline Spectrum make(int channels, int peaks, double widthFactor, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Spectrum s;
  std::vector<double> mu(static_cast<size_t>(channels));
  for (int k = 0; k < channels; ++k) mu[size_t(k)] = continuum(k, channels);
  const double spacing = (channels - 120.0) / peaks;
  for (int p = 0; p < peaks; ++p) {
    const double c = 60.0 + (p + 0.5 + 0.5 * (unit(rng) - 0.5)) * spacing;
    const Peak peak{c, 30000.0 * (0.7 + 0.6 * unit(rng)), fwhmChannels(c, widthFactor)};
    s.truth.push_back(peak);
    // Each channel k collects [k - 0.5, k + 0.5].
    const double scale = peak.fwhm / 2.35482004503 * std::sqrt(2.0);
    const int lo = std::max(0, int(c - 5.0 * peak.fwhm)),
              hi = std::min(channels - 1, int(c + 5.0 * peak.fwhm));
    for (int k = lo; k <= hi; ++k)
      mu[size_t(k)] +=
          0.5 * peak.area * (std::erf((k + 0.5 - c) / scale) - std::erf((k - 0.5 - c) / scale));
  }
  s.counts.resize(size_t(channels));
  for (int k = 0; k < channels; ++k)
    s.counts[size_t(k)] = uint32_t(std::poisson_distribution<long long>(mu[size_t(k)])(rng));
  return s;
}

// The spectrum as an IAEA SPE file of an hour's measurement.
inline std::string speText(const Spectrum& s, const std::string& title) {
  const int n = int(s.counts.size());
  std::string t =
      "$SPEC_ID:\n" + title + "\n$DATE_MEA:\n05-14-2024 09:30:00\n$MEAS_TIM:\n3600 3600\n";
  char calibration[64];
  std::snprintf(calibration, sizeof calibration, "$SPEC_CAL:\n0 %.12g 0\n", kKeVPerChannel);
  t += calibration + std::string("$DATA:\n0 ") + std::to_string(n - 1) + "\n";
  for (uint32_t c : s.counts) t += std::to_string(c) + "\n";
  return t;
}

}  // namespace densespectra
