// The figures and rules of the document view that do not need a document:
// roundings, dead time and progress, the chi-square text of a refit, the
// cursor's jump between peaks, the channel rules of the working region, of
// a manual ROI and of the ROI limits dialog, the radiation candidates'
// window, the sample density and the names of run outputs.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "HarlinRecords.h"
#include "Rounding.h"
#include "UnitsTexts.h"

// roundHalfAway: Rounding.h.

// (1 - live/real) x 100, 0 when the real time is not above 0.
double deadTimePercent(double liveSeconds, double realSeconds);

// Progress in percent of an acquisition with the stop-mode word acqMode
// (bit 0 live time, bit 1 time preset, bit 2 counts preset, bit 3
// external): the larger of the time and counts parts that are set and can
// be formed; -1 when none can. A preset of 0 gives no part (there is
// nothing to reach); countsReached < 0 means the count could not be read.
int acquisitionProgress(int acqMode, double presetSeconds, int presetCounts, double liveSeconds, double realSeconds,
                        double countsReached);
// MCS progress: elapsed / total in percent, -1 when the total is not above 0.
int mcsProgress(double elapsedSeconds, double totalSeconds);

// The chi-square part of a refit's status message: empty for 0 or less,
// plain below 10, orange below 100, red in scientific notation from 100 on.
QString chi2StatusText(double chi2);

// Where Ctrl+Right (Qt::Key_Right), Ctrl+Left (Qt::Key_Left) or any other key
// moves the cursor from channel current, among centroids sorted ascending.
// The list must not be empty.
double peakJumpTarget(const std::vector<double>& sortedCentroids, int key, int current);

// A working-region line at x (channels, cut towards zero) against the
// region's other end: the new limit, or false when it would not stay on
// its side.
bool workingRegionStart(double x, int regionLast, int* channel);
bool workingRegionEnd(double x, int regionFirst, int* channel);

// A manual ROI drawn from begin to endd (channels, cut towards zero); false
// when it spans 2 channels or less.
bool manualRoiChannels(double begin, double endd, int* first, int* last);

// The ranges of the ROI limits dialog for a ROI from first to last, between
// the previous ROI's last channel and the next ROI's first (-1: none) in a
// spectrum of `channels` channels. With the ROI's peak centroids (in the
// document's order) the start may rise to floor(first centroid) - 1 and the
// end fall to ceil(last centroid) + 1; without them 2 channels from the
// other limit. The end never goes past the last channel, channels - 1.
struct RoiLimitRanges {
  int startMin = 0, startMax = 0, endMin = 0, endMax = 0;
};
RoiLimitRanges roiLimitRanges(int first, int last, int previousLast, int nextFirst, int channels,
                              const std::vector<double>& centroids);

// Half-width of the window in which radiations around the cursor are
// looked for, from the FWHM there (keV): twice the FWHM, at most 7 keV, but
// never less than half the FWHM. Below 3.5 keV this is 2 FWHM as before and
// from 14 keV on FWHM / 2 as before; in between the window stays at 7 keV,
// so it no longer jumps from 7 to 1.75 keV at 3.5 keV.
double candidateHalfWidthKeV(double fwhmKeV);

// sampleDensity lives with the units (UnitsTexts.h): the sample editor
// below the view needs it too.

// Output names of the runs.
// <folder>/<id>_yyyyMMdd_HHmmss.gxml
QString qaOutputPath(const QString& folder, const QString& qaId, const QDateTime& when);
// The procedure's output name with its base name stamped:
// <dir>/<complete base name>_yyyyMMdd_HHmmss.gxml
QString stampedOutputPath(const QString& fileName, const QDateTime& when);
// A batch item's base name: the complete base name of the document's short
// file name, then "_" and the stamp when there is one.
QString batchOutputBaseName(const QString& shortFileName, const QString& stamp);

// The find box's pattern: an empty text, "?", a nuclide (one or two letters,
// an optional "-", one to three digits and for a metastable state "m" or
// "m2"...), "lib", "candidates" or "#" and a tag word.
QString findNuclidePattern();
