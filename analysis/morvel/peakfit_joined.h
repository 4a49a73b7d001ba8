// The fit of a long multiplet in overlapping pieces. Internal to Morvel.
#pragma once

#include "peakfit_lsq.h"

class CAnalyze;

namespace peakfit {

// Regions of more peaks than this are fitted in pieces; up to it, all their
// peaks at once.
constexpr int kJoinedFitAbove = 12;

// Fits the region's peaks a few at a time, in position order: each piece
// fits kCorePeaks peaks together with up to kMarginPeaks neighbours on
// either side over their channels, on the region's continuum less the
// peaks already fitted to its left, and keeps the results of its core
// peaks. A peak the result check refuses is left out and the piece fitted
// again without it, so that one peak does not cost the others their
// results; its slots stay 0. The covariance holds the blocks of the peaks
// fitted in one piece, the chi-square is that of all results over the
// region. 0 when some peak has results, -25 when none has.
int FitJoined(CAnalyze& an, Engine engine);

}  // namespace peakfit
