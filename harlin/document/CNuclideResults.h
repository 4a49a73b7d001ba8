// Quantification result of one nuclide: its line results, the combined
// activity, mass and detection limits, and the warnings raised on the way.
#pragma once

#include <QString>
#include <vector>

#include "HarlinExport.h"
#include "HarlinRecords.h"

class HARLIN_EXPORT CNuclideResults {
 public:
  // The identity is -1 until bCalculateNuclide copies the record of a line over it.
  CNuclideResults() { iso11929.identity = -1; }
  CNuclideResults(const QString& name, bool isIdentified, bool isExternal)
      : identified(isIdentified), external(isExternal), label(name) {
    iso11929.identity = -1;
  }

  // Only the name and the two flags given at construction count, so entries with different results
  // can be equal.
  bool operator==(const CNuclideResults& o) const {
    return label == o.label && identified == o.identified && external == o.external;
  }
  bool operator!=(const CNuclideResults& o) const { return !(*this == o); }
  // Orders by label alone: two entries with the same label but different flags are neither less
  // nor equal.
  bool operator<(const CNuclideResults& o) const { return label < o.label; }

  static void qualifyISO11929(stMDAISO11929* record);
  stDataHolder calcActivityDecay(stDataHolder activity, stDataHolder halfLife) const;
  static double calcTimeToDecay(double from, double to, double halfLife);
  static bool bTestCI95(stDataHolder a, stDataHolder b);
  static QString strMessageIndicator(int code);
  static QString strErrorMessage(int code);
  static QString strQualifyISO11929(int code);
  void outliersTest(int weighting);
  bool bCalculateAverages(int method, int weighting);
  bool bCalculateNuclide(int method, int weighting, double years);

  std::vector<stNuclideLineResults> lines;
  // Rebuilt by each bCalculateNuclide from the codes of the analytical lines, plus -5 for an
  // activity below mda.
  std::vector<int> warningCodes;
  bool identified = false;
  bool analytical = false;
  bool external = false;
  QString label;
  stDataHolder activity;
  stDataHolder mass;
  stDataHolder mda;
  stMDAISO11929 iso11929;
  stDataHolder decayedActivity;
  // In seconds; decay is computed only while this is positive.
  double decayTime = -1.0;
};
