/*
 * Both progress figures go through one ratio helper, whose -1 for a part that cannot be formed
 * loses against any real percentage when the larger is taken.
 */
#include "AcquisitionProgress.h"

#include <algorithm>
#include <cmath>

#include "MeasuredFigures.h"

namespace {
// A part of the progress, or -1 when it cannot be formed.
int percentOf(double reached, double target) {
  // Written negated so that a NaN target is refused too.
  if (!(target > 0) || !std::isfinite(reached)) return -1;
  const double p = reached / target * 100.0;
  if (!std::isfinite(p)) return -1;
  return int(roundHalfAway(p));
}
}  // namespace

int acquisitionProgress(int acqMode, double presetSeconds, int presetCounts, double liveSeconds,
                        double realSeconds, double countsReached) {
  if (acqMode & 8) return -1;
  int result = -1;
  if (acqMode & 4) {
    if (countsReached >= 0)
      result = std::max(result, percentOf(countsReached, double(presetCounts)));
  }
  // With mode 6, 30 of 60 real seconds and 800 of 1000 counts give max(80, 50) = 80.
  if (acqMode & 2)
    result = std::max(result, percentOf((acqMode & 1) ? liveSeconds : realSeconds, presetSeconds));
  return result;
}

int mcsProgress(double elapsedSeconds, double totalSeconds) {
  return percentOf(elapsedSeconds, totalSeconds);
}
