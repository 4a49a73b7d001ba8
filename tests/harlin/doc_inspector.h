// White-box access to a document for the library, identification and
// quantification tests.
#pragma once

#include "CGammaDoc.h"
#include "CSpectrum.h"
#include "jcal.h"

// Reaches the document's members directly. Most accessors return references, so a test can change
// the document's own data without going through its hd functions. The device tests define another
// struct of this name, so the two must not end up in one program.
struct CGammaDocInspector {
  static std::vector<stPeak>& peaks(CGammaDoc& d) { return d.m_peaks; }
  static std::vector<stARoi>& rois(CGammaDoc& d) { return d.m_rois; }
  static std::vector<cLibRadiation>& library(CGammaDoc& d) { return d.m_nucLib; }
  static std::vector<cLibRadiation>& backup(CGammaDoc& d) { return d.m_backupLib; }
  static std::vector<CNuclideResults>& results(CGammaDoc& d) { return d.m_nuclideResults; }
  static harlin::ChannelValues& continuum(CGammaDoc& d) { return d.m_fitContinuum; }
  static CSpectrum* spectrum(CGammaDoc& d) { return d.m_spectrum; }
  static CCalEn* enCal(CGammaDoc& d) { return d.m_enCal; }
  static CCalFWHM* fwhmCal(CGammaDoc& d) { return d.m_fwhmCal; }
  static CCalEff* effCal(CGammaDoc& d) { return d.m_effCal; }
  // Sets the two flags alone; the calibration objects keep their contents.
  static void setCalibrated(CGammaDoc& d, bool en, bool eff) {
    d.m_enCalibrated = en;
    d.m_effCalibrated = eff;
  }
  static void setMeasurementStart(CGammaDoc& d, const QDateTime& t) { d.m_measurement.startDate = t; }
  static harlin::LibOwner<CNID>& nid(CGammaDoc& d) { return d.m_nid; }
  // Needs no document, since the function called is static and works on the list passed in.
  static void insertCandidate(std::vector<stNucLib>* list, const stNucLib& rec) {
    CGammaDoc::insertCandidate(list, rec);
  }
  // What the spectrum holds at a line's place where no peak was found.
  struct Shown {
    // Mirrors four fields of the document's own result type, so that tests need not name that
    // type.
    double net = 0, netUnc = 0, atMost = 0, atMostUnc = 0;
  };
  // On false, out is left as it was.
  static bool shownAt(const CGammaDoc& d, double energy, Shown* out) {
    CGammaDoc::NidShown s;
    if (!d.nidShownAt(energy, &s)) return false;
    *out = {s.net, s.netUnc, s.atMost, s.atMostUnc};
    return true;
  }
  static std::vector<int> unseenLines(const CGammaDoc& d, const std::vector<cLibRadiation>& list) {
    std::vector<int> out;
    d.nidUnseenLines(list, &out);
    return out;
  }
};
