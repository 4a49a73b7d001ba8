// An analysis object on its own spectrum with energy and FWHM calibrations,
// for the search, limits and region tests. Both big objects live on the heap.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "JANS.h"
#include "calen.h"
#include "calfwhm.h"

struct SearchFixture : ::testing::Test {
  void SetUp() override {
    spectrum = std::make_unique<CSpectrum>();
    ASSERT_EQ(JANSAddAnalysis(spectrum.get(), &h), 0);
    energy = std::make_unique<CCalEn>(15);
    fwhm = std::make_unique<CCalFWHM>(15);
    ASSERT_EQ(JANSSetEnergyCal(h, energy.get()), 0);
    ASSERT_EQ(JANSSetFWHMCal(h, fwhm.get()), 0);
  }
  void TearDown() override {
    if (h) JANSDelAnalysis(&h);
  }

  void load(const std::vector<uint32_t>& counts) {
    ASSERT_EQ(spectrum->SetSpectrum(counts.data(), static_cast<int>(counts.size())), 0);
  }
  // Constant FWHM in channels.
  void constantFwhm(double f) { fwhm->SetCalCoeff(f, 0.0, 0.0, 0.0, 0.0, 0.0); }

  // Runs search method m with explicit arguments; `shape` is the fixed FWHM
  // of method 1 and the trim flag (non-zero) of method 3.
  int search(int m, int begin, int end, double s, int w, double shape = 0.0) {
    switch (m) {
      case 1: return JANSPS_Hypermet(h, begin, end, s, shape);
      case 2: return JANSPS_TopHat(h, begin, end, s, w);
      case 3: return JANSPS_ModTopHat(h, begin, end, s, w, shape != 0.0);
      case 4: return JANSPS_Mariscotti(h, begin, end, s, w);
      case 5: return JANSPS_PhillipsMarlow(h, begin, end, s, w);
      case 6: return JANSPS_Robertson(h, begin, end, s, w);
      case 7: return JANSPS_Sterlinski(h, begin, end, s, w);
      default: return -1;
    }
  }
  int found() const {
    int n = -1;
    JANSGetPSNrFound(h, &n);
    return n;
  }
  std::vector<double> centroids() const {
    std::vector<double> c(h->foundCentroid, h->foundCentroid + h->foundCount);
    return c;
  }

  std::unique_ptr<CSpectrum> spectrum;
  std::unique_ptr<CCalEn> energy;
  std::unique_ptr<CCalFWHM> fwhm;
  CAnalyze* h = nullptr;
};
