/*
 * Plain arithmetic on channels and keV that decides where the cursor, a region's limits or a
 * search window may go. The functions share no state, and those with output pointers write them
 * only on success, so a refused limit leaves the caller's values as they were.
 */
#include "ChannelRules.h"

#include <QtCore/qnamespace.h>
#include <algorithm>
#include <cmath>

double peakJumpTarget(const std::vector<double>& c, int key, int current) {
  const double x = current;
  if (key == Qt::Key_Right) {
    for (double v : c)
      if (v > x + 1) return v;
    // No peak lies further right: from 251 among 100.4 and 250.7 the jump wraps to 100.4, but when
    // even the first is within a channel it takes the last.
    return c.front() >= x - 1 ? c.back() : c.front();
  }
  if (key == Qt::Key_Left) {
    for (auto it = c.rbegin(); it != c.rend(); ++it)
      if (*it < x - 1) return *it;
    return c.back();
  }
  return c.front();
}

bool workingRegionStart(double x, int regionLast, int* channel) {
  const int c = int(std::trunc(x));
  if (c >= regionLast) return false;
  *channel = c;
  return true;
}

bool workingRegionEnd(double x, int regionFirst, int* channel) {
  const int c = int(std::trunc(x));
  if (regionFirst >= c) return false;
  *channel = c;
  return true;
}

bool manualRoiChannels(double begin, double endd, int* first, int* last) {
  const int f = int(std::trunc(begin)), l = int(std::trunc(endd));
  // Compared after the cut, so 10.9 to 13.2 spans 3 and passes; a ROI drawn backwards is negative
  // and refused.
  if (l - f <= 2) return false;
  *first = f;
  *last = l;
  return true;
}

RoiLimitRanges roiLimitRanges(int first, int last, int previousLast, int nextFirst, int channels,
                              const std::vector<double>& centroids) {
  RoiLimitRanges r;
  r.startMin = previousLast >= 0 ? previousLast + 1 : 0;
  r.endMax = nextFirst >= 0 ? nextFirst - 1 : channels - 1;
  if (!centroids.empty()) {
    r.startMax = int(std::floor(centroids.front())) - 1;
    r.endMin = int(std::ceil(centroids.back())) + 1;
  } else {
    r.startMax = last - 2;
    r.endMin = first + 2;
  }
  return r;
}

double candidateHalfWidthKeV(double fwhmKeV) {
  if (!(fwhmKeV > 0)) return 0.0;
  return std::max(fwhmKeV / 2.0, std::min(2.0 * fwhmKeV, 7.0));
}

bool channelsAsKeV(double offset, double slope, double quadratic) {
  // Compared exactly: a slope of 1.0001 already counts as a calibration.
  return offset == 0 && quadratic == 0 && (slope == 1 || slope == 0);
}
