#include "CBackground.h"
#include "CGammaDoc.h"
#include "JROI.h"

int CGammaDoc::hdRoiDeletAll() {
  if (m_rois.empty()) return -51;
  try {
    while (!m_rois.empty()) {
      stARoi& roi = m_rois.front();
      CBackground* background = static_cast<CBackground*>(roi.backgroundHandle);
      if (background && JBAKDelBackground(&background) != 0) return -51;
      roi.backgroundHandle = nullptr;
      void* handle = roi.roiHandle;
      for (size_t i = m_peaks.size(); i-- > 0;)
        if (m_peaks[i].roiHandle == handle) m_peaks.erase(m_peaks.begin() + static_cast<long>(i));
      CRoi* fennal = static_cast<CRoi*>(handle);
      if (fennal) JROIDelRoi(&fennal);
      m_rois.erase(m_rois.begin());
    }
    m_roiFileName.clear();
    m_fitDone = false;
  } catch (...) {
    return -51;
  }
  return 0;
}
