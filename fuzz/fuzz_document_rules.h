// The readers' rules of fuzz_spectrum_rules.h, checked on the document a
// reader that fills a document (ZXML, a GXML input) left: a refusal says
// why; what it holds after an accepted file has at most 32768 channels,
// times that are none, a live time alone or usable ones, and finite energy
// coefficients.
#pragma once

#include <QString>
#include <vector>

#include "CGammaDoc.h"
#include "fuzz_spectrum_rules.h"

inline void checkDocumentRules(int code, const CGammaDoc& doc) {
  if (code != 0) {
    QString why;
    doc.hdGetLastMessage(&why);
    if (why.isEmpty()) std::abort();
    return;
  }
  std::vector<uint32_t> counts;
  if (doc.hdGetDocSpectrum(&counts) == 0 && counts.size() > static_cast<size_t>(harlin::kMaxFileChannels))
    std::abort();
  double live = 0, real = 0;
  doc.hdGetElapsedTimes(&live, &real);
  if (!(live == 0 && real == 0)) {
    if (!usableSeconds(live)) std::abort();
    if (real != 0 && (!usableSeconds(real) || live > real * (1 + 1e-3))) std::abort();
  }
  double k[6] = {};
  doc.hdGetDocEnCalibCoeff(&k[0], &k[1], &k[2], &k[3], &k[4], &k[5]);
  for (double v : k)
    if (!std::isfinite(v)) std::abort();
}
