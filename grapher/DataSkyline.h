// The top of what a drawing pass drew of its data, column by column: where
// a marker label may stand without covering the spectrum.
#pragma once

#include <algorithm>
#include <climits>
#include <vector>

namespace grapher {

class DataSkyline {
 public:
  // Columns left to right, all free.
  void reset(int left, int right) {
    left_ = left;
    top_.assign(right >= left ? size_t(right - left + 1) : 0, INT_MAX);
  }
  bool empty() const { return top_.empty(); }
  // A stretch of a curve from (x1, y1) to (x2, y2), in pixels (rows grow
  // downwards): every column between them is taken from the higher end
  // up, which holds a histogram's step and a line's slope alike.
  void addSegment(int x1, int y1, int x2, int y2) {
    if (top_.empty()) return;
    if (x1 > x2) std::swap(x1, x2);
    const int right = left_ + int(top_.size()) - 1;
    if (x2 < left_ || x1 > right) return;
    const int y = std::min(y1, y2);
    for (int x = std::max(x1, left_); x <= std::min(x2, right); ++x) {
      int& t = top_[size_t(x - left_)];
      t = std::min(t, y);
    }
  }
  // The highest row the data reach in columns a to b; INT_MAX where they
  // reach none.
  int top(int a, int b) const {
    if (top_.empty()) return INT_MAX;
    if (a > b) std::swap(a, b);
    const int right = left_ + int(top_.size()) - 1;
    int t = INT_MAX;
    for (int x = std::max(a, left_); x <= std::min(b, right); ++x) t = std::min(t, top_[size_t(x - left_)]);
    return t;
  }

 private:
  int left_ = 0;
  std::vector<int> top_;
};

}  // namespace grapher
