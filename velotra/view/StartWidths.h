// Peak widths for a spectrum that has no FWHM calibration. The fit starts
// every peak at the width the document's FWHM model gives; without a
// calibration that model is the default of a detector type, which may be
// another kind of detector altogether (a NaI default is ten times an HPGe
// peak). The peaks the search found tell the spectrum's own widths: each
// clear one is measured at half its height above the local continuum, and
// the line FWHM = c0 + c1 sqrt(channel) through those widths becomes the
// document's default model until a calibration is made.
#pragma once

#include <vector>

// The full width at half maximum, in channels, of the peak at centroid:
// the distance between the two half-height crossings (interpolated) above
// the straight continuum between the valleys on either side. 0 when the
// peak is not clear enough to measure (at the spectrum's ends, a net height
// under five standard deviations of the continuum, or valleys closer
// together than twice its width: a neighbour on its flank).
double measuredPeakFwhm(const std::vector<double>& counts, double centroid);

struct StartWidthModel {
  bool ok = false;
  double offset = 0, sqrtTerm = 0;  // FWHM = offset + sqrtTerm * sqrt(channel)
  int peaks = 0;                    // widths it was drawn through
};

// The model through the measured widths of the given centroids: a least
// squares line in sqrt(channel) through the widths within a fifth of it
// (outliers dropped until the kept widths settle), or the median pure
// square-root law, each width weighed by the square root of its peak's net
// counts, where fewer than three widths lie near it or that line would give
// a width of zero or less inside the spectrum. Not ok with fewer than three
// measured widths (a width above 30 % of its channel counts as none): too
// few to stand in for a detector's law.
StartWidthModel startWidthModel(const std::vector<double>& counts,
                                const std::vector<double>& centroids);

// For a document without a FWHM calibration: measures the peaks the search
// has just found and makes the model their widths' (the calibration stays
// marked as not done). False, and the document unchanged, when it has a
// calibration or no peak could be measured.
bool takeStartWidthsFromFoundPeaks(void* doc);

// For a document whose width is a kind of detector's (a procedure's width
// in keV, whose channel form follows the energy calibration): a crystal of
// that kind may be half as wide or twice, and then the regions and the fit
// built on the kind's width fail. When the peaks the search has just found
// are at least three clear ones whose widths differ from it by more than
// 30 % (their median ratio), the line through their widths becomes the
// document's width in channels, which then no longer follows the energy
// calibration. True when it did: the search is then to run again with it.
bool takeSpectrumWidthsOverKindWidth(void* doc);
