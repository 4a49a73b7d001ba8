// The steps of the analysis chain over one document handle: peak search,
// peak marking, nuclide identification and quantification (the fit is in
// RoiFitting.h). They touch nothing but the document they are given and ask
// nobody: the view's commands put their questions, messages and redraws
// around them, and analyseOf runs the whole chain as an unattended run
// answers it. Tests call the same functions, so they cannot drift from the
// program.
#pragma once

#include <QFlags>
#include <functional>
#include <vector>

// Hands the document's energy and FWHM calibrations to its analysis; the
// sum of the statuses (0 when all were taken).
int giveCalibrationsToAnalysisOf(void* doc);

struct PeakSearchOutcome {
  bool autoRoisRemoved = false;  // the automatic ROIs of an earlier marking went
  bool searched = false;         // the search ran
};
// The calibrations to the analysis, the automatic ROIs out, the search, and
// start widths from the peaks found when there is no FWHM calibration.
PeakSearchOutcome searchPeaksOf(void* doc);
// The peaks the last search found; 0 when that cannot be read.
int foundPeaksOf(void* doc);

// A search that found this many peaks or more is marked with the first ones only.
constexpr int kMaxMarkedPeaks = 600;
enum class Marking {
  Marked,         // one automatic ROI per group of the found peaks
  NoPeaks,        // the search found none: nothing changed
  Declined,       // too many peaks and keepFirst said no: the search is cleared
  Unready,        // calibrations or working region not readable: nothing changed
  GroupingFailed  // the automatic ROIs went, the grouping failed
};
// Turns the found peaks inside the working region into automatic ROIs, one
// per group of overlapping peaks (none with a full-spectrum continuum).
// keepFirst is asked when kMaxMarkedPeaks or more were found: true goes on
// with the first kMaxMarkedPeaks; without it the run goes on.
Marking markPeaksOf(void* doc, const std::function<bool(int found)>& keepFirst = {});

// One region of the grouping: its limit channels and its peaks, a run of
// the sorted peak list.
struct PeakRegion {
  int first = 0, last = 0;
  int firstPeak = 0, peaks = 0;
};
// The regions the peak limits proposed, made to follow the spectrum: split
// between two of their peaks where the continuum comes back (in the valley
// between them, whatever their limits), and two that touch (closer than
// `averaged` channels, the continuum's end windows) joined where it does
// not come back between them, since each would take the other's flank for
// its continuum. The continuum comes back where the valley is as low as the
// counts around it and the two peaks, by their FWHM (fwhmAt, in channels),
// leave there less than half a standard deviation of its counts or no more
// than their limits of nSigma standard deviations leave at a region's edge.
// Where the FWHM is not known the proposal stands.
std::vector<PeakRegion> regionsFollowingTheSpectrum(const std::vector<double>& counts,
                                                    const std::vector<PeakRegion>& proposed,
                                                    const std::vector<double>& positions,
                                                    const std::function<double(double)>& fwhmAt,
                                                    int averaged, double nSigma);

bool identifyNuclidesOf(void* doc);
bool quantifyOf(void* doc);

// Where the last identification names a nuclide whose decay series
// requires a member it left unnamed, for want of a peak at that member's
// strongest line: the search looks there again, at the threshold of one
// place the library gives rather than of a peak anywhere in the spectrum.
// A peak its filter finds there joins the search's peaks, of the
// detector's width, and the peaks are marked and fitted again. True when
// it took one: the names are then to be assigned again.
bool searchAgainAtSeriesLines(void* doc);

// The steps of analyseOf that failed.
enum class AnalysisStep {
  PeakSearch = 1,
  PeakMarking = 2,
  Identification = 4,
  Fit = 8,
  Quantification = 16
};
Q_DECLARE_FLAGS(AnalysisSteps, AnalysisStep)
Q_DECLARE_OPERATORS_FOR_FLAGS(AnalysisSteps)

// The whole chain as a batch run answers it: search and marking (unless
// skipped; a spectrum without peaks is no failure), identification, the fit
// of every ROI, identification again on the fitted peaks (and once more
// after a look again at its series' lines) and quantification,
// going on past a step that failed.
// A step fails only where it had something to work on.
AnalysisSteps analyseOf(void* doc, bool skipPeakSearch = false);
