/*
 * Holds a certificate's texts and lines as plain members and computes decay separately: lines are
 * only appended, clear() empties them with the texts, and the static decay calculation touches
 * none of this state.
 */
#include "CCertificate.h"

#include <cmath>

#include "HarlinNow.h"
#include "VelotraImportPath.h"

namespace {
constexpr double kLn2 = 0.69314718056;
}

VELOTRA_IMPORT_PATH CCertificate::CCertificate() : referenceDate(harlin::localNow()) {}

void CCertificate::clear() {
  id.clear();
  name.clear();
  comments.clear();
  spare.clear();
  lines.clear();
  referenceDate = QDateTime::currentDateTime();
}

void CCertificate::setLine(const stCertificateLine& line) { lines.push_back(line); }

stCertificateLine CCertificate::getLine(int index) const {
  if (lines.empty()) return stCertificateLine();
  if (index < 0) return lines.front();
  if (index >= static_cast<int>(lines.size())) return lines.back();
  return lines[static_cast<size_t>(index)];
}

stDataHolder CCertificate::calcActivityDecay(stDataHolder a, stDataHolder t, double elapsed) {
  stDataHolder out;
  if (t.value <= 0.0 || a.value <= 0.0) return out;
  // elapsed must be in the half-life's unit: after one half-life g is ln 2 and h one half, so 100
  // becomes 50.
  const double g = elapsed * kLn2 / t.value;
  const double h = std::exp(-g);
  out.value = a.value * h;
  // Times h, this is the decayed activity's derivative by the half-life; the radicand adds both
  // variances as independent.
  const double slope = a.value * g / t.value;
  const double radicand = h * h * a.uncertainty * a.uncertainty +
                          h * h * t.uncertainty * t.uncertainty * slope * slope;
  out.uncertainty = radicand > 0.0 ? std::sqrt(radicand) : 0.0;
  return out;
}
