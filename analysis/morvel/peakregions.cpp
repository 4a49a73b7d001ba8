// Region building: manual and enabled found peaks, sorted, each given its
// limits; peaks whose limits overlap share one region.
#include "peakregions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "CAnalyze.h"
#include "peaklimits_detail.h"

namespace {
constexpr int kErrThrown = -13;

int channelOf(double position) {
  return static_cast<int>(std::clamp(position, static_cast<double>(INT_MIN),
                                     static_cast<double>(INT_MAX)));
}
}  // namespace

int cmpdbl(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

int CAnalyze::PO() {
  try {
    // The merged list holds 600 positions: manual peaks first, then found
    // peaks while room is left; the rest of the found peaks are dropped.
    // A position that is not a number has no channel and is left out (it
    // would also break the ordering of the sort).
    int count = 0;
    for (int i = 0; i < manualCount && count < kListCapacity; ++i) {
      if (!std::isnan(manualPeaks[i])) roiPeaks[count++] = manualPeaks[i];
    }
    if (poAddFoundPeaks) {
      for (int i = 0; i < foundCount && count < kListCapacity; ++i) {
        if (foundEnabled[i] && !std::isnan(foundCentroid[i])) roiPeaks[count++] = foundCentroid[i];
      }
    }
    roiPeakCount = count;
    std::qsort(roiPeaks, static_cast<size_t>(count), sizeof(double), cmpdbl);

    // Limits from the differentials need the spectrum smoothed once, not
    // once per peak: nothing between the peaks changes it.
    const bool fromDifferentials = spectrum && (plMethod == 2 || plMethod == 3);
    if (fromDifferentials && count > 0) CalcDifferentials(0);

    roiLastIndex = -1;
    int rPrev = 0;
    for (int i = 0; i < count; ++i) {
      plCentroid = channelOf(roiPeaks[i]);
      if (fromDifferentials) {
        if (plMethod == 2) {
          morvel_detail::LimitsFrom2ndDiff(*this, plCentroid, plBegin, plEnd, plNSigma, &plLeft,
                                           &plRight);
        } else {
          morvel_detail::LimitsFrom1st2ndDiff(*this, plCentroid, plBegin, plEnd, &plLeft,
                                              &plRight);
        }
      } else {
        PL();
      }
      const int L = plLeft, R = plRight;
      if (i == 0 || L > rPrev) {
        ++roiLastIndex;
        roiLeft[roiLastIndex] = L;
        roiRight[roiLastIndex] = R;
        roiFirstPeak[roiLastIndex] = i;
        roiPeakNumber[roiLastIndex] = 1;
        rPrev = R;
      } else {
        ++roiPeakNumber[roiLastIndex];
        if (R > roiRight[roiLastIndex]) {
          roiRight[roiLastIndex] = R;
          rPrev = R;
        }
      }
    }
  } catch (int) {
    return kErrThrown;
  }
  return 0;
}
