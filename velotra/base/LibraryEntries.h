// A radiation of the library as the lists of the program show it: the
// document's formatted label and the pattern of a list row. The view's
// radiation list and the calibration dialog's candidates share them.
#pragma once

#include <QString>

#include "HarlinRecords.h"
#include "gx.h"

inline QString radiationLabelPattern(int type) {
  if (type <= 1) return QStringLiteral("%s-%a [%e]");
  if (type == 8) return QStringLiteral("%r");
  return QStringLiteral("%s-%a %r [%e]");
}

inline QString radiationRowPattern(int type) {
  const QString head = type <= 1 ? QStringLiteral("%s-%a") : type == 8 ? QStringLiteral("%r") : QStringLiteral("%s-%a %r");
  return head + QStringLiteral(" : [En = %e keV] - [T1/2 = %H] - [Int = %i%]");
}

// The entry of one library radiation; its label formatted by the document
// (empty when the document cannot format it).
inline stNucLib libraryEntry(void* document, const stALibRadiation& r) {
  stNucLib e;
  e.radiationKey = r.radKey;
  e.radiationType = r.type;
  e.energy = r.energy;
  e.intensity = r.intensity;
  e.halfLife = r.hlInSec;
  e.halfLifeText = r.hlText;
  QString label = radiationLabelPattern(r.type);
  if (gxNUKGetNucLibLabelFormatted(document, r.radKey, r.type, &label) != 0) label.clear();
  e.label = label;
  e.analytical = r.type == 1;
  return e;
}
