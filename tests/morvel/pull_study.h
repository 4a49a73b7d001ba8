// Replicas of synthetic HPGe-like regions with known peaks, fitted the way
// the program fits a ROI (its background object subtracted, its peaks from
// the search, a FWHM calibration), to compare the fitted areas and
// centroids with the truth in units of their reported uncertainties.
// Shared by the pull tests and the full study in bench/morvel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CAnalyze.h"
#include "CBackground.h"
#include "CSpectrum.h"
#include "JANS.h"
#include "calfwhm.h"

namespace pullstudy {

struct Peak {
  double centroid;  // channel, the mean of the shape
  double area;      // counts
};

// Every peak of a region has one shape: a Gaussian, or with a skewness
// alpha the skewed Gaussian exp(-t^2) (1 + erf(alpha t)), t = (x - c) / w,
// w = fwhm / (2 sqrt(ln 2)); a negative alpha gives a low-energy tail.
struct Scenario {
  std::string name;
  double fwhm;       // channels, the same for every peak
  std::vector<Peak> peaks;
  double continuum;  // counts per channel
  int first, last;   // the ROI
  double skew = 0.0;
};

constexpr int kChannels = 512;
constexpr double kSigmaPerFwhm = 1.0 / 2.35482004503;

// Peak height (counts per channel at the maximum) of an area.
inline double Height(double area, double fwhm) {
  return area / (fwhm * kSigmaPerFwhm * std::sqrt(2.0 * M_PI));
}

// A region like the program's: peaks of one width on a flat continuum of
// `ratio` times the first peak's height, and a ROI from the first centroid
// minus nSigma standard deviations to the last plus as much.
inline Scenario Make(const std::string& name, double fwhm, std::vector<Peak> peaks, double ratio,
                     double nSigma, double skew = 0.0) {
  Scenario s;
  s.name = name;
  s.fwhm = fwhm;
  s.skew = skew;
  s.peaks = std::move(peaks);
  s.continuum = ratio * Height(s.peaks.front().area, fwhm);
  const double reach = nSigma * fwhm * kSigmaPerFwhm;
  s.first = static_cast<int>(std::floor(s.peaks.front().centroid - reach + 0.5));
  s.last = static_cast<int>(std::floor(s.peaks.back().centroid + reach + 0.5));
  return s;
}

inline double Width(const Scenario& s) { return s.fwhm / (2.0 * std::sqrt(std::log(2.0))); }

// The skewed shape's mean lies w delta / sqrt(pi) above its location c,
// delta = alpha / sqrt(1 + alpha^2).
inline double Location(const Scenario& s, const Peak& p) {
  const double delta = s.skew / std::sqrt(1.0 + s.skew * s.skew);
  return p.centroid - Width(s) * delta / std::sqrt(M_PI);
}

// Expected counts of channel k, which collects [k - 0.5, k + 0.5]: the
// continuum and every peak's integral over the channel (a skewed peak's by
// Simpson's rule on 64 steps; its density is smooth over the channel).
inline std::vector<double> Expected(const Scenario& s) {
  std::vector<double> mu(kChannels, s.continuum);
  const double sigma = s.fwhm * kSigmaPerFwhm;
  const double w = Width(s);
  for (int k = 0; k < kChannels; ++k)
    for (const Peak& p : s.peaks) {
      if (s.skew == 0.0) {
        const double lo = (k - 0.5 - p.centroid) / (sigma * std::sqrt(2.0));
        const double hi = (k + 0.5 - p.centroid) / (sigma * std::sqrt(2.0));
        mu[k] += p.area * 0.5 * (std::erf(hi) - std::erf(lo));
        continue;
      }
      const double c = Location(s, p);
      auto density = [&](double x) {
        const double t = (x - c) / w;
        return std::exp(-t * t) * (1.0 + std::erf(s.skew * t)) / (std::sqrt(M_PI) * w);
      };
      constexpr int kSteps = 64;
      double sum = density(k - 0.5) + density(k + 0.5);
      for (int j = 1; j < kSteps; ++j)
        sum += (j % 2 ? 4.0 : 2.0) * density(k - 0.5 + j / double(kSteps));
      mu[k] += p.area * sum / (3.0 * kSteps);
    }
  return mu;
}

// The channel the search reports for a peak: that of its maximum.
inline double SearchPosition(const Scenario& s, const Peak& p) {
  if (s.skew == 0.0) return std::floor(p.centroid + 0.5);
  const double c = Location(s, p);
  const double w = Width(s);
  double best = 0.0, mode = c;
  for (double t = -3.0; t <= 3.0; t += 1e-4) {
    const double v = std::exp(-t * t) * (1.0 + std::erf(s.skew * t));
    if (v > best) {
      best = v;
      mode = c + w * t;
    }
  }
  return std::floor(mode + 0.5);
}

struct Pulls {
  double mean = 0.0;
  double sd = 0.0;
};

inline Pulls Summarize(const std::vector<double>& v) {
  Pulls p;
  if (v.size() < 2) return p;
  for (double x : v) p.mean += x;
  p.mean /= v.size();
  for (double x : v) p.sd += (x - p.mean) * (x - p.mean);
  p.sd = std::sqrt(p.sd / (v.size() - 1));
  return p;
}

struct Outcome {
  int fits = 0;
  int failures = 0;
  int belowCounting = 0;  // area uncertainties below sqrt(area)
  std::vector<Pulls> area, centroid;  // per peak
};

// Fits `replicas` Poisson draws of the scenario with one method. The
// background is the program's default for a ROI: the step under the peaks
// between the means of three channels beside the region.
inline Outcome Run(const Scenario& s, int method, int replicas, uint64_t seed,
                   int backgroundMethod = 2) {
  const std::vector<double> mu = Expected(s);
  std::mt19937_64 noise(seed);
  auto spectrum = std::make_unique<CSpectrum>();
  CAnalyze* h = nullptr;
  JANSAddAnalysis(spectrum.get(), &h);
  CCalFWHM fwhm;
  fwhm.SetCalCoeff(s.fwhm, 0.0, 0.0, 0.0, 0.0, 0.0);
  JANSSetFWHMCal(h, &fwhm);
  CBackground* background = nullptr;
  JBAKAddBackground(spectrum.get(), &background);
  JBAKSetMethod(background, backgroundMethod);
  JBAKSetSteps(background, 30);
  JBAKSetAvgChannels(background, 3);
  JANSSetPFBackground(h, background);
  JANSSetPFMethod(h, method);
  JANSSetPFFitLimits(h, s.first, s.last);

  const size_t K = s.peaks.size();
  std::vector<double> positions;
  for (const Peak& p : s.peaks) positions.push_back(SearchPosition(s, p));
  std::vector<std::vector<double>> pa(K), pc(K);
  Outcome out;
  std::vector<uint32_t> counts(kChannels);
  for (int rep = 0; rep < replicas; ++rep) {
    for (int k = 0; k < kChannels; ++k)
      counts[k] = static_cast<uint32_t>(std::poisson_distribution<long long>(mu[k])(noise));
    spectrum->SetSpectrum(counts.data(), kChannels);
    JBAKSetLimits(background, s.first, s.last);
    JANSPF_ClearPeaks(h);
    // The search reports the channel of a peak's maximum.
    for (double p : positions) JANSPF_AddPeak(h, p, true, true);
    h->SetPFRandomSeed(seed * 7919 + rep);
    if (JANSPF_PF(h) != 0) {
      ++out.failures;
      continue;
    }
    ++out.fits;
    for (size_t k = 0; k < K; ++k) {
      double c = 0, cu = 0, a = 0, au = 0;
      JANSGetPFFittedPars(h, static_cast<int>(k), &c, &cu, nullptr, nullptr, nullptr, nullptr);
      JANSGetPFFittedArea(h, static_cast<int>(k), 2.5, &a, &au, true);
      if (au < std::sqrt(std::max(a, 0.0))) ++out.belowCounting;
      pa[k].push_back((a - s.peaks[k].area) / au);
      pc[k].push_back((c - s.peaks[k].centroid) / cu);
    }
  }
  for (size_t k = 0; k < K; ++k) {
    out.area.push_back(Summarize(pa[k]));
    out.centroid.push_back(Summarize(pc[k]));
  }
  JANSSetPFBackground(h, nullptr);
  JBAKDelBackground(&background);
  JANSDelAnalysis(&h);
  return out;
}

// The study's regions: HPGe widths of 1.5 to 12 channels, continua of 0.1
// to 10 times the peak height, ROIs of 5 to 40 channels, singlets and
// doublets 1.3 FWHM apart. Every peak stands at least 8 standard deviations
// above its continuum: weaker ones are at the search's detection limit.
inline std::vector<Scenario> Scenarios() {
  std::vector<Scenario> all;
  for (double ratio : {0.1, 1.0, 10.0}) {
    const std::string r = " continuum " + std::to_string(ratio).substr(0, 4);
    const double scale = ratio < 5.0 ? 1.0 : 4.0;
    all.push_back(Make("singlet fwhm 1.5" + r, 1.5, {{200.3, 3000 * scale}}, ratio, 3.2));
    all.push_back(Make("singlet fwhm 4" + r, 4.0, {{200.3, 1000 * scale}}, ratio, 3.5));
    all.push_back(Make("singlet fwhm 11.5" + r, 11.5, {{200.6, 20000 * scale}}, ratio, 4.0));
    all.push_back(Make("doublet fwhm 4" + r, 4.0, {{200.3, 4000 * scale}, {205.5, 2000 * scale}},
                       ratio, 3.5));
    all.push_back(Make("doublet fwhm 7" + r, 7.0, {{200.7, 10000 * scale}, {209.8, 5000 * scale}},
                       ratio, 3.5));
  }
  return all;
}

// Regions of skewed peaks, with the low-energy tailing of HPGe detectors
// (alpha -1 to -3, a third moment of -0.14 to -0.67 standard deviations
// cubed): a weak and a strong singlet and a close doublet.
inline std::vector<Scenario> SkewedScenarios() {
  std::vector<Scenario> all;
  for (double alpha : {-1.0, -2.0, -3.0}) {
    const std::string a = " skew " + std::to_string(alpha).substr(0, 4);
    all.push_back(Make("singlet fwhm 4 continuum 1" + a, 4.0, {{200.3, 1000}}, 1.0, 3.5, alpha));
    all.push_back(Make("singlet fwhm 4 continuum 10" + a, 4.0, {{200.3, 4000}}, 10.0, 3.5, alpha));
    all.push_back(
        Make("singlet fwhm 11.5 continuum 1" + a, 11.5, {{200.6, 20000}}, 1.0, 4.0, alpha));
    all.push_back(Make("doublet fwhm 7 continuum 0.1" + a, 7.0, {{200.7, 10000}, {209.8, 5000}},
                       0.1, 3.5, alpha));
  }
  return all;
}

}  // namespace pullstudy
