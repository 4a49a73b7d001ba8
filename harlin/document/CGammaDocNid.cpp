#include "CGammaDoc.h"

int CGammaDoc::hdNIDclear() {
  try {
    for (stPeak& p : m_peaks) {
      p.identified = false;
      p.library = stNucLib();
      p.candidates.clear();
    }
    m_nidDone = false;
  } catch (...) {
    return -12;
  }
  return 0;
}
