/*
 * Holds the fitted spectrum, the fitted continuum and the residuals, and weighs the ROIs'
 * chi-squares into one overall value. A caller stores the two curves through the add methods, and
 * hdDocEvaluateResiduals compares their sum with the measured counts inside the fitted ROIs. The
 * getters for residuals, chi-square and extremes repeat that evaluation on each read, so a
 * continuum stored after the fit still counts. Failures come back as negative codes, success as 0.
 */
#include <algorithm>
#include <cmath>

#include "CGammaDoc.h"
#include "CGammaDocGuard.h"
#include "CSpectrum.h"
#include "JANS.h"

// The library's peaks go first: if that call fails, the document's own fit data stays as it was.
// The continuum is not cleared here but in hdClearAllBackground.
int CGammaDoc::hdClearAllFit() {
  if (!m_analysis) return -102;
  try {
    if (JANSPF_ClearPeaks(m_analysis) != 0) return -400;
  } catch (...) {
    return -400;
  }
  try {
    if (!m_peaks.empty()) hdPeakClearAllFitResults();
    m_fitSpectrum.clear();
    m_residuals.clear();
    m_fitDone = false;
  } catch (...) {
    return -400;
  }
  return 0;
}

int CGammaDoc::hdGetPeakFitDataRange(int index, int first, int last, double* out, int* from,
                                     int* to) const {
  if (!m_analysis) return -102;
  return hdCall(
      -13, [&] { return JANSGetPFFittedPeakRange(m_analysis, index, first, last, out, from, to); });
}

int CGammaDoc::hdClearAllBackground() {
  m_fitContinuum.clear();
  return 0;
}

int CGammaDoc::hdDocAddFitSpct(const std::vector<double>& values) {
  if (!m_analysis) return -102;
  try {
    m_fitSpectrum.assign(values);
  } catch (...) {
    return -12;
  }
  m_fitDone = true;
  hdDocEvaluateResiduals();
  return 0;
}

int CGammaDoc::hdDocAddFitCont(const std::vector<double>& values) {
  if (!m_analysis) return -102;
  try {
    m_fitContinuum.assign(values);
  } catch (...) {
    return -12;
  }
  return 0;
}

int CGammaDoc::hdDocGetFitSpct(std::vector<double>* out) const {
  if (!out) return -103;
  if (m_fitSpectrum.empty()) return -13;
  try {
    m_fitSpectrum.copyTo(out);
  } catch (...) {
    return -13;
  }
  return 0;
}

int CGammaDoc::hdDocGetFitCont(std::vector<double>* out) const {
  if (!out) return -103;
  if (m_fitContinuum.empty()) return -13;
  try {
    m_fitContinuum.copyTo(out);
  } catch (...) {
    return -13;
  }
  return 0;
}

int CGammaDoc::hdDocGetFitResiduals(std::vector<double>* out) {
  if (!out) return -103;
  hdDocEvaluateResiduals();
  if (m_residuals.empty()) return -13;
  try {
    m_residuals.copyTo(out);
  } catch (...) {
    return -13;
  }
  return 0;
}

int CGammaDoc::hdDocSetFitIsDone(bool value) {
  m_fitDone = value;
  return 0;
}

int CGammaDoc::hdDocGetFitIsDone(bool* out) {
  // The flag is derived anew from the ROIs, even when out is null, and replaces what
  // hdDocSetFitIsDone or hdDocAddFitSpct stored. Without ROIs it becomes false.
  m_fitDone = std::any_of(m_rois.begin(), m_rois.end(), [](const stARoi& r) { return r.fitted; });
  if (!out) return -102;
  *out = m_fitDone;
  return 0;
}

int CGammaDoc::hdDocEvaluateResiduals() {
  if (m_channels == 0) return -13;
  m_residuals.clear();
  m_fitOverallChi2 = 0.0;
  if (m_rois.empty()) return 0;
  const long limit = static_cast<long>(
      std::min({static_cast<size_t>(m_channels), m_fitSpectrum.size(), m_fitContinuum.size(), m_residuals.size()}));
  // Stored up to the last fitted ROI's end at once: grown a channel at a
  // time, the array was resized for every residual written. The channels
  // between them read 0 either way.
  long end = 0;
  for (const stARoi& r : m_rois)
    if (r.fitted) end = std::max(end, std::min(static_cast<long>(r.rightChannel) + 1, limit));
  // Must come before the loop that writes: its index stays at or below rightChannel and under
  // limit, hence below end.
  m_residuals.storeBelow(static_cast<size_t>(end));
  double sum = 0.0;
  long totalN = 0;
  long totalP = 0;
  for (const stARoi& r : m_rois) {
    if (!r.fitted) continue;
    long n = 0;
    for (long i = std::max(0, r.leftChannel); i <= r.rightChannel && i < limit; ++i) {
      const double fit = m_fitSpectrum[static_cast<size_t>(i)];
      const double cont = m_fitContinuum[static_cast<size_t>(i)];
      const double c = m_spectrum->counts[i];
      // Leaves out channels without fit, continuum or counts, which also keeps the division below
      // from a zero root. With 100 counts, fit 60 and continuum 30 the residual is (100 - 90) / 10
      // = 1.
      if (fit > 1e-10 && cont > 1e-10 && c != 0.0) {
        m_residuals.slot(static_cast<size_t>(i)) = (c - (fit + cont)) / std::sqrt(c);
        ++n;
      }
    }
    // The ROI record keeps no count of fitted peaks: count them in the list.
    const long p =
        static_cast<long>(std::count_if(m_peaks.begin(), m_peaks.end(), [&](const stPeak& k) {
          return k.roiHandle == r.roiHandle && !k.fit.curveChannels.empty();
        }));
    // Each ROI weighs by its used channels less three per fitted peak, at least 1. ROIs with 20
    // channels, 2 peaks, chi-square 1.0 and 10 channels, 1 peak, 2.5 give (14 + 17.5) / 21 = 1.5.
    sum += static_cast<double>(std::max(1L, n - 3L * p)) * r.fitChi2;
    totalN += n;
    totalP += p;
  }
  m_fitOverallChi2 = sum / static_cast<double>(std::max(1L, totalN - 3 * totalP));
  return 0;
}

int CGammaDoc::hdDocGetFitOverallChi2(double* out) {
  hdDocEvaluateResiduals();
  if (!out) return -102;
  *out = m_fitOverallChi2;
  return 0;
}

int CGammaDoc::hdDocGetFitResidualsMinMax(int first, int last, double* minimum, double* maximum) {
  hdDocEvaluateResiduals();
  if (m_residuals.empty() ||
      !(0 <= first && first < last && last < static_cast<int>(m_residuals.size())))
    return -13;
  if (!minimum || !maximum) return -103;
  // Channels past the stored residuals are 0.
  double lo = m_residuals[static_cast<size_t>(first)], hi = lo;
  // The range excludes last: first 10 and last 13 read channels 10, 11 and 12.
  for (int i = first + 1; i < last; ++i) {
    const double r = m_residuals[static_cast<size_t>(i)];
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  *minimum = lo;
  *maximum = hi;
  return 0;
}
