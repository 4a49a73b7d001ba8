// The analysis models of the bundled procedures, which the demo's model
// follows too: one place for what their generators write.
#pragma once

#include "gx.h"

struct LaboratoryModel {
  int detectorType;    // 1 NaI, 15 HPGe
  double window;       // half-width of the identification window in FWHM
  double sensitivity;  // of the peak search
  double confidence;   // percent a nuclide must reach to be named
  // Escape and sum peaks explained by the structural search: a germanium
  // crystal shows them; in a scintillator's wide windows it would explain
  // real peaks away as artefacts.
  bool structural;
  // Regions of this many standard deviations either side of a peak.
  double regionSigmas;
};

// Germanium: a window of 0.6 FWHM takes a laboratory's calibration as it is
// (about 1 keV off at 2.6 MeV) without reaching the next line.
// Regions of four standard deviations either side, so that a region's
// edges, from which its continuum is taken, lie clear of the peak (at 2.5
// they still hold 4 % of its height, which the continuum then takes off the
// area).
constexpr LaboratoryModel kGermaniumModel{15, 0.6, 3.5, 50.0, true, 4.0};
// Scintillators: half a FWHM either side; 75 %, since in such wide windows a
// nuclide of many lines gathers chance matches. Their crystals differ in
// width far more than germanium ones (a CsI is 1.5 times narrower than the
// kind's width, some NaI crystals twice): regions of three standard
// deviations of the kind's width keep a narrower crystal's neighbouring
// peaks, its backscatter peak and its Compton edge out of one region, whose
// fit would fail on the continuum between them.
constexpr LaboratoryModel kScintillatorModel{1, 0.5, 3.5, 75.0, false, 3.0};

// Hypermet search, whose filter follows the width at every channel; the
// matrix search over the document's library with key lines and intensity
// weights. False when the document refuses a setting.
inline bool applyLaboratoryModel(void* h, const LaboratoryModel& m) {
  return gxDETSetDetectorType(h, m.detectorType, false) == 0 && gxPSSetMethod(h, 1) == 0 &&
         gxPSSetSensitivity(h, m.sensitivity) == 0 && gxPSSetFixShape(h, 0.0) == 0 &&
         gxPMSetMethod(h, 1) == 0 && gxPMSetSigmaCoeff(h, m.regionSigmas) == 0 &&
         gxNIDsetNIDsettings(h, GX_NID_METHOD_MATRIX, GX_NID_WINDOW_FWHM, m.window, m.confidence,
                             GX_NID_SEARCH_LIBRARY | (m.structural ? GX_NID_SEARCH_STRUCTURAL : 0u),
                             GX_NID_CORR_YIELD) == 0;
}
