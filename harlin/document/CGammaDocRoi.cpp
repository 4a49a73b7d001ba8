#include "CGammaDoc.h"

int CGammaDoc::hdRoiDeletAll() {
  if (m_rois.empty()) return -51;
  m_rois.clear();
  return 0;
}
