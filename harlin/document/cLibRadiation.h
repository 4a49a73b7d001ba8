// One radiation line as the document keeps it: a copy of a nuclear-data line
// with the document's own marks, correction factors and label.
#pragma once

#include <QString>
#include <cstdint>

#include "HarlinRecords.h"

class cLibRadiation {
 public:
  cLibRadiation() = default;

  int32_t key = 0;
  int32_t type = 0;
  bool isKeyLine = false;
  bool isAnalytical = false;
  bool isWeightLine = false;
  stDataHolder energy;
  stDataHolder intensity;
  stDataHolder dose;
  QString label;
  int32_t decayMode = 0;
  int32_t decayProdZ = 0;
  int32_t decayProdAt = 0;
  stDataHolder hlInSec;
  QString publishHL;
  double decayBranch = 0.0;
  int32_t z = 0;
  int32_t at = 0;
  stDataHolder abundance;
  stDataHolder massExc;
  double corrSelfAbs = 1.0;
  double corrTcs = 1.0;
};
