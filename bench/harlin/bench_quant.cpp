// Quantification of a document whose library holds 200 lines, each with
// an identified, fitted peak: activities, Currie and ISO 11929 limits for
// the peaks and the library lines, and the nuclide combination.
#include <benchmark/benchmark.h>

#include <cmath>

#include "CGammaDoc.h"
#include "CSpectrum.h"
#include "JNUC.h"
#include "jcal.h"

// Gives the benchmark direct hold of the document's peak list and line library, so that finished
// peaks can be put in without a search or a fit.
struct CGammaDocInspector {
  static std::vector<stPeak>& peaks(CGammaDoc& d) { return d.m_peaks; }
  static std::vector<cLibRadiation>& library(CGammaDoc& d) { return d.m_nucLib; }
  static void prepare(CGammaDoc& d) {
    d.m_effCalibrated = true;
    d.m_enCalibrated = true;
    std::vector<uint32_t> counts(8192, 50u);
    d.hdSetDocSpectrum(counts.data(), 8192);
    d.hdSetElapsedTimes(3600.0, 3700.0);
    // The energy is 0.25 times the channel. The peak loop of the benchmark divides by the same
    // 0.25 to place its centroids, so the two must change together.
    JCALenSetCalCoeff(d.m_enCal, 0, 0, 0.25, 0, 0, 0);
    JCALeffSetCalCoeff(d.m_effCal, -2.0, -0.5, 0, 0, 0, 0.02, 0.001, 0, 0, 0);
    NRmatrix<double> cov(5, 5, 0.0);
    JCALeffSetCovMatrix(d.m_effCal, &cov);
  }
};

static void BM_Quantify200Lines(benchmark::State& state) {
  CNUC* nuc = nullptr;
  JNUCAddNUC(&nuc);
  // 40 nuclides of 5 lines each.
  std::vector<int> keys;
  for (int n = 0; n < 40; ++n) {
    const int z = 20 + n, a = 2 * z + 5;
    // The symbols run from Aa to Az and then from Ba to Bn, so all 40 differ; n = 27 gives Bb. The
    // zeros end the string.
    char symbol[4] = {char('A' + n / 26), char('a' + n % 26), 0, 0};
    JNUCAddElement(nuc, z, symbol, "Element", nullptr);
    JNUCAddNuclide(nuc, z, a, 0, 0, 0, 0, 0, nullptr);
    JNUCAddDecayMode(nuc, z, a, 1, 0, 100, 0, 0, 1e7 * (n + 1), 1e4, "1 Y 1", "", nullptr);
    // The lines lie 9.7 apart across all nuclides, from 60.0 up to 60 + 9.7 * 199 = 1990.3. That
    // last one falls at channel 7961.2, inside the 8192 channels set in prepare.
    for (int l = 0; l < 5; ++l) {
      int id = 0;
      JNUCAddRadiation(nuc, z, a, 1, 0, 1, 60.0 + 9.7 * (n * 5 + l), 0.01, 10.0 + l, 0.1, 0, 0, l == 0, &id);
      keys.push_back(id);
    }
  }
  CGammaDoc doc;
  // The keys were handed out by this library, so it is set before any line is added by its key.
  doc.hdNUKsetMainNukeLib(nuc);
  CGammaDocInspector::prepare(doc);
  for (int k : keys) doc.hdAddNucLibRadiation(k);
  for (cLibRadiation& r : CGammaDocInspector::library(doc)) r.bSetIsAnalytical(true);
  for (const cLibRadiation& r : CGammaDocInspector::library(doc)) {
    stPeak p;
    const double c = r.energy.value / 0.25;
    p.centroid = {c, 0.01};
    p.id = peakIdFromCentroid(c);
    p.fit.energy = r.energy;
    p.fit.area = {5000.0, 80.0};
    p.fit.curveValues = {1.0};
    p.identified = true;
    // These fields repeat the line's own data, which identifies each peak with the line its
    // centroid was computed from.
    p.library.radiationKey = r.key;
    p.library.radiationType = r.type;
    p.library.intensity = r.intensity;
    p.library.halfLife = r.hlInSec;
    p.library.analytical = true;
    CGammaDocInspector::peaks(doc).push_back(p);
  }
  doc.hdMDASetCalcSettings(true, true, 0, 5, 5, 5, true, false, QString(), 0, 0, 0, 3);
  for (auto _ : state) benchmark::DoNotOptimize(doc.hdQuantifyDo());
  int n = 0;
  doc.hdQuantifyGetNumber(&n);
  state.counters["nuclides"] = n;
  state.counters["lines"] = static_cast<double>(keys.size());
  JNUCDelNUC(&nuc);
}
BENCHMARK(BM_Quantify200Lines)->Unit(benchmark::kMillisecond);


