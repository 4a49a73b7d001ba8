// libFuzzer target: the detector database and the materials list (.gdat)
// read as the detector and sample editors read them: a detector by name
// and the first one with the checked read, a material by name with its
// composition checked as the editor checks it.
#include <QString>
#include <cmath>
#include <cstdint>
#include <string>

#include "SampleComposition.h"
#include "fuzz_support.h"
#include "gx.h"

namespace {
std::string g_in;

// Scratch documents for the whole run: making one costs more than the
// read, and one that holds the last input's record is fair input too.
void* scratch(int which) {
  static void* docs[3] = {nullptr, nullptr, nullptr};
  if (!docs[which]) gxAddHarlin(&docs[which]);
  return docs[which];
}

void detector(GxmlMask mask, int which) {
  void* doc = scratch(which);
  if (!doc) return;
  CDetector::detCert cert;
  if (gxDETSetDetectorName(doc, QStringLiteral("HPGe 1")) == 0 &&
      gxReadGXMLChecked(doc, QString::fromStdString(g_in), mask) == 0 &&
      gxDETGetDetectorCertificate(doc, &cert) == 0) {
    if (!std::isfinite(cert.biasVoltage)) __builtin_trap();
    for (const QPointF& p : cert.resolutionPoints)
      if (!(p.x() > 0) || !(p.y() > 0) || !std::isfinite(p.y())) __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_in = fuzzScratchFolder("gdat") + "/tovrin_detectors.gdat";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(g_in, data, size)) return 0;
  detector(GXML_READ_NAMED_DETECTOR, 0);
  detector(GXML_READ_FIRST_DETECTOR, 1);
  void* doc = scratch(2);
  if (!doc) return 0;
  QString composition;
  if (gxSAMSetSampleMaterial(doc, QStringLiteral("Soil")) == 0 &&
      gxReadGXML(doc, QString::fromStdString(g_in), GXML_READ_MATERIALS) == 0 &&
      gxSAMGetSampleComposition(doc, &composition) == 0) {
    const editors::CompositionCheck c = editors::checkCompositionText(composition);
    if (c.valid() && (!std::isfinite(c.sum) || c.sum > 100.1 + 1e-9)) {
      if (c.lines > 1) __builtin_trap();
    }
  }
  return 0;
}
