// The fit of a document's ROIs. These functions touch nothing but the
// document they are given, so the view's members and the fitting thread
// both run them.
#pragma once

#include <QString>
#include <vector>

// Fits one ROI, adding each fitted peak's curve to buffer (one value per
// channel of the spectrum); true when the fit ran.
bool fitRoiOf(void* doc, void* roi, std::vector<double>& buffer);

// Fits every ROI, applies the reference correction and stores the fitted
// spectrum; false when the document has no channels or no ROIs. The counts
// say how many ROIs there were and how many of them could be fitted.
// The fits run on up to `threads` threads (0: as many as pay, 1: the
// calling one alone) and are taken into the document in the ROIs' order:
// the document ends as one thread leaves it.
struct RoiFitCount {
  int rois = 0;
  int fitted = 0;
};
bool fitAllRoisOf(void* doc, RoiFitCount* count, int threads = 0);

// What a fit of every ROI left in the document, peak by peak, read back on
// the GUI thread once the fit has finished: the user is told how many peaks
// were fitted and why the others were not.
struct FitSummary {
  int peaks = 0;          // peaks of the document
  int fitted = 0;         // with fit results
  int withoutRoi = 0;     // in no ROI
  int outsideRegion = 0;  // in a ROI outside the working region
  int noContinuum = 0;    // in a ROI without a continuum
  int noResult = 0;       // their ROI's fit (or their piece of it) did not converge
  int rejected = 0;       // the fit converged, but their values were not usable
  int notFitted() const { return peaks - fitted; }
};
FitSummary summariseFit(void* doc);

// "25 of 27 peaks fitted; not fitted: 2 ..." with each reason and its count.
QString fitSummaryText(const FitSummary& summary);
