// A synthetic HPGe-like spectrum with known peaks, and the analysis chain
// the program runs on a document: search, limits and regions, one ROI per
// region with its peaks, then the fit of every ROI. Shared by the tests and
// the benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "CGammaDoc.h"
#include "JANS.h"

namespace chain {

constexpr double kFwhmPerSigma = 2.35482004503;

struct TruePeak {
  double centroid;  // channel
  double area;      // counts
};

struct Spectrum {
  std::vector<uint32_t> counts;
  std::vector<TruePeak> peaks;
};

// FWHM in channels of the synthetic detector: 4 + 0.02 sqrt(channel).
inline double Fwhm(double channel) { return 4.0 + 0.02 * std::sqrt(channel); }

// Gaussian peaks on a falling continuum, integrated over each channel's width,
// with Poisson noise from a fixed seed.
inline Spectrum Make(int channels, const std::vector<TruePeak>& peaks, uint64_t seed) {
  Spectrum s;
  s.peaks = peaks;
  std::vector<double> mu(static_cast<size_t>(channels));
  for (int ch = 0; ch < channels; ++ch) mu[ch] = 30.0 + 400.0 * std::exp(-ch / 1500.0);
  for (const TruePeak& p : peaks) {
    const double sigma = Fwhm(p.centroid) / kFwhmPerSigma;
    const int lo = std::max(0, static_cast<int>(p.centroid - 10 * sigma));
    const int hi = std::min(channels - 1, static_cast<int>(p.centroid + 10 * sigma));
    for (int ch = lo; ch <= hi; ++ch) {
      // Channel ch collects the counts of [ch - 0.5, ch + 0.5).
      const double a = (ch - 0.5 - p.centroid) / (sigma * std::sqrt(2.0));
      const double b = (ch + 0.5 - p.centroid) / (sigma * std::sqrt(2.0));
      mu[ch] += p.area * 0.5 * (std::erf(b) - std::erf(a));
    }
  }
  std::mt19937_64 engine(seed);
  s.counts.resize(mu.size());
  for (size_t i = 0; i < mu.size(); ++i)
    s.counts[i] = static_cast<uint32_t>(std::poisson_distribution<long long>(mu[i])(engine));
  return s;
}

// A dozen well separated peaks between channels 300 and 3900 of 4096.
inline std::vector<TruePeak> Dozen() {
  std::vector<TruePeak> p;
  for (int i = 0; i < 12; ++i) p.push_back({300.0 + 300.0 * i + 0.37 * i, 40000.0 + 30000.0 * i});
  return p;
}

// n peaks spread over the spectrum, each 80 channels or more apart.
inline std::vector<TruePeak> Spread(int channels, int n) {
  std::vector<TruePeak> p;
  const double step = (channels - 200.0) / n;
  for (int i = 0; i < n; ++i)
    p.push_back({150.0 + step * i + 0.29 * (i % 7), 3000.0 + 500.0 * (i % 11)});
  return p;
}

// Loads the counts and the calibrations: 0.5 keV per channel, FWHM as above.
inline int Load(CGammaDoc& doc, const Spectrum& s) {
  int rc = doc.hdSetDocSpectrum(s.counts.data(), static_cast<int>(s.counts.size()));
  rc += doc.hdSetElapsedTimes(1000.0, 1000.0);
  rc += doc.hdSetDocEnCalibCoeff(0.0, 0.0, 0.5, 0.0, 0.0, 0.0);
  rc += doc.hdSetDocFwhmCalibCoeff(4.0, 0.0, 0.02, 0.0, 0.0, 0.0);
  return rc;
}

// Search, limits and regions; one automatic ROI per region holding its
// peaks. Returns the first failing status, else 0.
inline int SearchAndRegions(CGammaDoc& doc, int channels) {
  if (int rc = doc.hdSetPSMethod(4)) return rc;
  if (int rc = doc.hdSetPSRegion(50, channels - 50)) return rc;
  if (int rc = doc.hdSetPSSensitivity(4.0)) return rc;
  if (int rc = doc.hdSetPSFilterWidth(4)) return rc;
  if (int rc = doc.hdDoPS()) return rc;
  if (int rc = doc.hdSetPMMethod(1)) return rc;
  if (int rc = doc.hdSetPMRegion(0, channels - 1)) return rc;
  if (int rc = doc.hdSetPMSigmaCoeff(3.5)) return rc;
  if (int rc = doc.hdDoPO()) return rc;
  int regions = 0;
  if (int rc = doc.hdGetPONoRois(&regions)) return rc;
  for (int i = 0; i < regions; ++i) {
    int left = 0, right = 0, first = 0, number = 0;
    if (int rc = doc.hdGetPORoiData(i, &left, &right, &first, &number)) return rc;
    void* roi = nullptr;
    if (int rc = doc.hdRoiAdd(left, right, 3, number, 1, false, &roi, nullptr)) return rc;
    for (int k = first; k < first + number; ++k) {
      double position = 0.0;
      if (int rc = doc.hdGetPORoiPeak(k, &position)) return rc;
      doc.hdPeakAdd({position, 0.0}, peakAutoInRoi, roi);
    }
  }
  return 0;
}

// Fits every ROI with the method and attaches each result to the peak it
// was fitted for: results go by the position handed to the fit, never by
// the fitted centroid, so neighbours of a multiplet cannot swap them.
// The skewed Gaussian's location is not the peak's centroid: with the
// analysis object given, the mean of the fitted skewed shape is stored.
inline int FitAll(CGammaDoc& doc, int method, CAnalyze* analysis = nullptr) {
  int count = 0;
  doc.hdRoiGetNumber(&count);
  std::vector<void*> handles;
  if (count > 0) doc.hdRoiGetHandlers(&handles, nullptr);
  if (int rc = doc.hdSetPFMethod(method)) return rc;
  for (void* h : handles) {
    int first = 0, last = 0, bgMethod = 0;
    void* background = nullptr;
    doc.hdRoiGetLimits(h, &first, &last);
    doc.hdRoiGetBackground(h, &background, &bgMethod);
    std::vector<stDataHolder> positions;
    int n = 0;
    doc.hdRoiGetPeaks(h, &positions, &n);
    if (n == 0) continue;
    if (int rc = doc.hdClearPeaksPF()) return rc;
    if (int rc = doc.hdSetPFFitLimits(first, last)) return rc;
    if (int rc = doc.hdSetPFBackgroundHandler(background)) return rc;
    for (const stDataHolder& p : positions) doc.hdAddPeakPF(p.value, true, true);
    if (int rc = doc.hdFitPeaksPF()) return rc;
    int fitted = 0;
    double chi2 = 0.0;
    doc.hdGetPeakGenResults(&fitted, &chi2);
    for (int k = 0; k < n; ++k) {
      stFitResults r;
      double height = 0, heightUnc = 0;
      if (doc.hdGetPeakFitResults(k, &r.centroid.value, &r.centroid.uncertainty, &height,
                                  &heightUnc, &r.fwhm.value, &r.fwhm.uncertainty) != 0)
        continue;
      if (doc.hdGetPeakFitArea(k, &r.area.value, &r.area.uncertainty) != 0) continue;
      r.height = {height, heightUnc};
      double c = 0, a = 0, f = 0, alpha = 0;
      if (method == 1 && analysis &&
          JANSGetPFFittedSkewGaussPars(analysis, k, &c, &a, &f, &alpha) == 0) {
        const double delta = alpha / std::sqrt(1.0 + alpha * alpha);
        r.centroid.value = c + (f / 1.66510922232) * delta / 1.7724538509055160273;
      }
      doc.hdGetEnFromChannel(r.centroid.value, r.centroid.uncertainty, &r.energy.value,
                             &r.energy.uncertainty);
      for (int ch = first; ch <= last; ++ch) r.curveChannels.push_back(ch);
      r.curveValues.assign(r.curveChannels.size(), 0.0);
      doc.hdPeakAddFitResults(positions[static_cast<size_t>(k)].value, r);
    }
    doc.hdRoiSetFittedChi2(h, chi2);
  }
  return 0;
}

}  // namespace chain
