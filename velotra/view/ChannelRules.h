// The channel rules of the document view that do not need a document: the
// cursor's jump between peaks, the limits of the working region, of a
// manual ROI and of the ROI limits dialog, and the radiation candidates'
// window around the cursor, and the energy calibration that is only
// channel numbers.
#pragma once

#include <vector>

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

// An energy calibration nobody made (offset, slope per channel, quadratic
// term): channel numbers as keV, 0 + 1 keV per channel, as a device gives
// it before anyone calibrated it and a document saved from it keeps it, or
// nothing at all.
bool channelsAsKeV(double offset, double slope, double quadratic);
