// The top of what a drawing pass drew of its data, column by column: where
// a marker label may stand without covering the spectrum.
#pragma once

#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

namespace grapher {

class DataSkyline {
 public:
  // Columns left to right, all free.
  void reset(int left, int right) {
    left_ = left;
    const size_t n = right >= left ? size_t(right - left + 1) : 0;
    high_.assign(n, -std::numeric_limits<double>::infinity());
    top_.assign(n, INT_MAX);
  }
  bool empty() const { return top_.empty(); }
  // A stretch of a curve from column x1 to column x2 between the values v1
  // and v2 (data units, larger higher): every column between them holds
  // the larger, which covers a histogram's step and a line's slope alike.
  // The highest value of each column is kept, and made a row only once.
  void addSegment(int x1, double v1, int x2, double v2) {
    if (x1 > x2) std::swap(x1, x2);
    const int right = left_ + int(high_.size()) - 1;
    if (high_.empty() || x2 < left_ || x1 > right) return;
    const double v = std::max(v1, v2);
    for (int x = std::max(x1, left_); x <= std::min(x2, right); ++x) {
      double& h = high_[size_t(x - left_)];
      h = std::max(h, v);
    }
  }
  // Each column's highest value as a pixel row (rows grow downwards).
  template <class Row>
  void finish(const Row& row) {
    for (size_t i = 0; i < high_.size(); ++i)
      top_[i] = high_[i] == -std::numeric_limits<double>::infinity() ? INT_MAX : row(high_[i]);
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
  std::vector<double> high_;
  std::vector<int> top_;
};

}  // namespace grapher
