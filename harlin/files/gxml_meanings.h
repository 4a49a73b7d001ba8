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
// Gamma spectra are recorded up to about 10 MeV (neutron capture lines
// reach 11 MeV); 20 MeV leaves room above any of them.
constexpr double kHighestEnergy = 2e4;  // keV
// The energy of channel 0: an amplifier's or digitiser's zero moves it by
// some keV, a shifted window by some hundred; 1 MeV is none of these.
constexpr double kLargestOffset = 1e3;   // keV
constexpr double kWidestPeak = 0.25;     // of the spectrum's range
// A peak narrower than about a channel lies in one channel and cannot be
// fitted; 0.8 leaves a fitted width's low end some room below 1.
constexpr double kNarrowestPeak = 0.8;  // channels
// Without an energy calibration beside them, widths in keV are held to
// what the sharpest detector resolves: a low-energy germanium has about
// 0.15 keV at 6 keV.
constexpr double kNarrowestPeakKeV = 0.1;
// A peak region holds a peak and the continuum on each side of it.
constexpr double kNarrowestRegion = 10;  // channels
// A full-energy efficiency below this cannot have been calibrated: a
// 1 MBq reference source would give one count of its line in 100 s. A
// small detector with its source at a few metres still has about 1e-6.
constexpr double kLeastEfficiency = 1e-8;
// A curve is within this many of each point's uncertainty combined with
// its own at that energy (counted up to the point's) ...
constexpr double kPointSigmas = 3.0;
// ... and within this part of a point that has no uncertainty.
constexpr double kPointDeviation = 0.25;

}  // namespace gxml
