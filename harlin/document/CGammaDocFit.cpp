#include <algorithm>

#include "CGammaDoc.h"

int CGammaDoc::hdClearAllFit() {
  if (!m_analysis && !m_spectrum) return -102;
  try {
    for (stPeak& p : m_peaks) p.fit = stFitResults();
    std::fill(m_fitSpectrum.begin(), m_fitSpectrum.end(), 0.0);
    std::fill(m_residuals.begin(), m_residuals.end(), 0.0);
    m_fitDone = false;
  } catch (...) {
    return -400;
  }
  return 0;
}
