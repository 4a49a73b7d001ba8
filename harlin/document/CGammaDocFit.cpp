#include <algorithm>

#include "CGammaDoc.h"
#include "JANS.h"

int CGammaDoc::hdClearAllFit() {
  if (!m_analysis) return -102;
  try {
    if (JANSPF_ClearPeaks(m_analysis) != 0) return -400;
    for (stPeak& p : m_peaks) p.fit = stFitResults();
    std::fill(m_fitSpectrum.begin(), m_fitSpectrum.end(), 0.0);
    std::fill(m_residuals.begin(), m_residuals.end(), 0.0);
    m_fitDone = false;
  } catch (...) {
    return -400;
  }
  return 0;
}
