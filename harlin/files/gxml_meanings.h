// What the numbers of a kept file must mean together, beside the range
// each one must be in (gxml_ranges.h).
//
// Every number of a calibration can be in its range and the calibration
// still make nothing: coefficients that give no efficiency, or one far from
// the file's own points; energies that fall with the channel; widths that
// are not positive. Each kind of file has its table of rules; the checked
// read applies those of the sections it reads once the ranges have passed,
// before the document changes. A refusal names the field, its value and why.
#pragma once

#include <string>
#include <vector>

#include "GxmlMask.h"
#include "gxml_ranges.h"
#include "gxml_xml.h"

class CGammaDoc;

namespace gxml {

// What the rules look at.
struct MeaningInput {
  XmlNode* root = nullptr;  // the file's root
  // The channels of the spectrum of the document the file is read into:
  // calibrations are judged over them.
  int channels = 0;
  // A document that took the file's efficiency section and nothing else:
  // its curves are judged as the analysis computes them. Null when the
  // read takes no efficiency.
  CGammaDoc* efficiency = nullptr;
};

struct MeaningRule {
  const char* name;  // what the rule checks
  // True when the file passes; otherwise false with the refusal.
  bool (*check)(const MeaningInput& in, RangeRefusal* why);
};

// The rules of one kind of file, applied when the read takes its section.
struct MeaningTable {
  GxmlMask section;
  const char* kind;  // "energy calibration"
  std::vector<MeaningRule> rules;
};
const std::vector<MeaningTable>& meaningTables();

// Applies the rules of every section the mask reads. False with the first
// refusal.
bool checkSectionMeanings(const MeaningInput& in, GxmlMask mask, RangeRefusal* why);

// The limits the rules use, for the messages and the tests.
constexpr double kLowestSlope = 1e-4;    // keV per channel
constexpr double kHighestSlope = 1e4;    // keV per channel
constexpr double kHighestEnergy = 1e6;   // keV
constexpr double kWidestPeak = 0.25;     // of the spectrum's range
constexpr double kPointFactor = 2.0;     // an efficiency curve beside its points
constexpr double kPointSigmas = 3.0;     // or within this many of their uncertainties

}  // namespace gxml
