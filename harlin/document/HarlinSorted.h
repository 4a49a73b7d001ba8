// Keeping the document's lists in order as they grow.
#pragma once

#include <algorithm>
#include <vector>

// Sorts a list that was in order before elements were appended. Usually one
// element was, and only it moves into place (a full sort per addition made
// adding n elements cost n^2 log n moves); the result is that of a stable
// sort.
template <class T, class Less>
void sortAppended(std::vector<T>& list, Less less) {
  const auto end = std::is_sorted_until(list.begin(), list.end(), less);
  if (end == list.end()) return;
  if (end + 1 == list.end()) {
    std::rotate(std::upper_bound(list.begin(), end, *end, less), end, list.end());
    return;
  }
  std::stable_sort(list.begin(), list.end(), less);
}
