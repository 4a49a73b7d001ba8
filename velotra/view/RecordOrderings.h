// The view's peak centroids in ascending order of value, for the cursor's
// jumps from peak to peak; the uncertainty takes no part and equal values
// keep no defined order.
#pragma once

#include <algorithm>
#include <vector>

#include "HarlinRecords.h"

inline void sortCentroids(std::vector<stDataHolder>& centroids) {
  std::sort(centroids.begin(), centroids.end(),
            [](const stDataHolder& a, const stDataHolder& b) { return a.value < b.value; });
}
