// A document of 200 fitted and identified peaks in 100 doublet ROIs, 200
// library lines of 50 nuclides and a quantification with ISO 11929 limits,
// built through the gx API for the report benchmarks.
#pragma once

#include <QString>
#include <cmath>
#include <vector>

#include "JNUC.h"
#include "cLibRadiation.h"
#include "gx.h"
#include "nrutil.h"

// Fills a synthetic document whose results are known beforehand: the fit results are assigned, not
// computed from the spectrum. One table of peak positions drives everything, so peak i, library
// line i and keys[i] belong together through all the loops. The constructor goes from spectrum and
// calibrations to library lines, then ROIs with their peaks, and quantifies last; the destructor
// releases document and library.
struct ReportBenchDocument {
  ReportBenchDocument() {
    JNUCAddNUC(&nuc);
    gxAddHarlin(&h);
    gxNUKsetMainNukeLib(h, nuc);
    // 100 ROIs, 150 channels apart, each with two peaks 10 channels apart.
    const double sigma = 3.0 / 2.35482;
    std::vector<double> peaks;
    // Positions come in ascending pairs, 395 and 405 up to 15245 and 15255, so ROI r holds the
    // peaks 2r and 2r+1.
    for (int r = 0; r < 100; ++r)
      for (double d : {-5.0, 5.0}) peaks.push_back(400.0 + 150.0 * r + d);
    std::vector<uint32_t> counts(16384);
    for (int ch = 0; ch < 16384; ++ch) {
      double mu = 50.0;
      // Each peak adds a Gaussian of area 5000 on a flat 50 counts, cut off beyond 9 sigma; the
      // channel at a peak's centre gets 1616.
      for (double c : peaks)
        if (std::fabs(ch - c) < 12)
          mu += 5000.0 / (sigma * std::sqrt(2 * M_PI)) *
                std::exp(-0.5 * std::pow((ch - c) / sigma, 2));
      counts[static_cast<size_t>(ch)] = static_cast<uint32_t>(std::lround(mu));
    }
    gxSPCSetSpectrum(h, counts.data(), 16384);
    gxSPCSetAcqTimes(h, 3600.0, 3700.0);
    gxCALEnSetCoeff(h, 0, 0.01, 0.25, 0.0001, 0, 0);
    gxCALEnSetDone(h, true, QStringLiteral("energy.gcal"));
    gxCALFwhmSetCoeff(h, 3.0, 0, 0, 0, 0, 0);
    gxCALFwhmSetDone(h, true);
    gxCALEffSetCoeff(h, std::log(0.02), -0.5, 0, 0, 0, 0.02, 0.001, 0, 0, 0);
    gxCALEffSetCovMatrix(h, NRmatrix<double>(5, 5, 0.0));
    gxCALEffSetDone(h, true, QString());

    // 50 nuclides of 4 lines each, one line per peak.
    std::vector<int> keys;
    for (int n = 0; n < 50; ++n) {
      const int z = 20 + n, a = 2 * z + 5;
      // The two letters keep the symbols distinct: n = 0 gives Aa, n = 27 gives Bb.
      char symbol[3] = {char('A' + n / 26), char('a' + n % 26), 0};
      JNUCAddElement(nuc, z, symbol, "Element", nullptr);
      JNUCAddNuclide(nuc, z, a, 0, 0, 0, 0, 0, nullptr);
      JNUCAddDecayMode(nuc, z, a, 1, 0, 100, 0, 0, 1e8 * (n + 1), 1e4, "1 Y 1", "", nullptr);
      for (int l = 0; l < 4; ++l) {
        int id = 0;
        JNUCAddRadiation(nuc, z, a, 1, 0, 1, peaks[static_cast<size_t>(4 * n + l)] * 0.25, 0.01,
                         10.0 + l, 0.1, 0, 0, l == 0, &id);
        keys.push_back(id);
        gxNUKAddNucLibRadiationRadKey(h, id);
      }
    }
    // The flag is set on a local copy, so the line is deleted and added again with it.
    for (int i = 0; i < 200; ++i) {
      cLibRadiation r;
      gxNUKGetNucLibRadiationRadKey(h, keys[static_cast<size_t>(i)], &r);
      r.bSetIsAnalytical(true);
      gxNUKDeleteNucLibRadiationRadKey(h, keys[static_cast<size_t>(i)]);
      gxNUKAddNucLibRadiation(h, &r);
    }
    for (int r = 0; r < 100; ++r) {
      void* roi = nullptr;
      const int c = 400 + 150 * r;
      gxROIAdd(h, c - 14, c + 14, 3, 2, 1, false, &roi, nullptr);
      for (int k = 0; k < 2; ++k) {
        const int i = 2 * r + k;
        const double pos = peaks[static_cast<size_t>(i)];
        gxPEAKAdd(h, {pos, 0.02}, peakAutoInRoi, roi);
        gxPEAKSetSignificance(h, pos, 12.5);
        stFitResults f;
        f.centroid = {pos, 0.02};
        f.energy = {pos * 0.25, 0.005};
        f.area = {5000.0, 80.0};
        f.fwhm = {3.0, 0.03};
        f.continuum = {500.0, 22.0};
        for (int ch = static_cast<int>(pos) - 6; ch <= static_cast<int>(pos) + 6; ++ch)
          f.curveChannels.push_back(ch);
        f.curveValues.assign(f.curveChannels.size(), 1.0);
        gxPEAKAddFitResults(h, pos, f);
        stNucLib lib;
        lib.radiationKey = keys[static_cast<size_t>(i)];
        lib.radiationType = 1;
        lib.energy = {pos * 0.25, 0.01};
        lib.intensity = {10.0 + i % 4, 0.1};
        lib.halfLife = {1e8 * (i / 4 + 1), 1e4};
        lib.label = QStringLiteral("Line %1").arg(i);
        lib.analytical = true;
        gxPEAKAddNucLibData(h, pos, lib);
      }
      gxROISetFittedChi2(h, roi, 1.5);
    }
    stActivitySettings act;
    act.method = 2;
    act.report = 1;
    act.decimals = 3;
    act.atMeasurementStart = true;
    gxPEAKSetActivitySettings(h, act);
    gxPEAKSetMassCalcSettings(h, true, 1, 0, 2);
    char none[] = "";
    gxMDASetCalcSettings(h, true, true, 2, 5, 5, 5, true, false, none, 1, 0, 0, 3);
    // Runs last, since it needs the peaks, their lines and the settings above.
    gxDOCQuantify(h);
  }
  ~ReportBenchDocument() {
    // The document was given the library's pointer, so it goes first.
    gxDelHarlin(&h);
    JNUCDelNUC(&nuc);
  }
  CNUC* nuc = nullptr;
  void* h = nullptr;
};
