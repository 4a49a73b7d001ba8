// The document's channel-form FWHM coefficients in the order the dialog,
// its signals and the keV form use: offset, linear term, square-root term.
// The channel-form gx calls take and give the calibration library's own
// order (offset, square-root term, linear term); these two are the only
// place that knows.
#pragma once

#include "HarlinRecords.h"
#include "gx.h"

inline int readFwhmChannelSet(void* document, stDataHolder out[3]) {
  double c[6] = {0, 0, 0, 0, 0, 0};
  const int rc = gxCALFwhmGetCoeff(document, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  if (rc == 0) {
    out[0] = {c[0], c[1]};
    out[1] = {c[4], c[5]};
    out[2] = {c[2], c[3]};
  }
  return rc;
}

inline int writeFwhmChannelSet(void* document, const stDataHolder in[3]) {
  return gxCALFwhmSetCoeff(document, in[0].value, in[0].uncertainty, in[2].value, in[2].uncertainty, in[1].value,
                           in[1].uncertainty);
}
