// One value per channel of the spectrum (the fitted curve, the continuum,
// the residuals). The array has the spectrum's length, but only the channels
// up to the last one ever written are stored: the rest read as zero. A new
// document or a small spectrum allocates and zeroes nothing, and clearing a
// fit keeps the storage for the next one instead of handing it back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace harlin {

class ChannelValues {
 public:
  explicit ChannelValues(std::size_t length = 0) : length_(length) {}

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  double operator[](std::size_t i) const { return i < stored_.size() ? stored_[i] : 0.0; }

  // The value of channel i to write; i must be below size().
  double& slot(std::size_t i) {
    if (i >= stored_.size()) stored_.resize(i + 1, 0.0);
    return stored_[i];
  }
  // Stores the channels below n (0 where nothing was written), so that
  // writing them later cannot fail for want of memory.
  void storeBelow(std::size_t n) {
    if (n > stored_.size()) stored_.resize(std::min(n, length_), 0.0);
  }
  // A new length; the values past it are dropped.
  void resize(std::size_t length) {
    length_ = length;
    if (stored_.size() > length) stored_.resize(length);
  }
  // Every value 0.
  void clear() { stored_.clear(); }
  // Channels first .. last - 1 set to 0.
  void zero(std::size_t first, std::size_t last) {
    last = std::min(last, stored_.size());
    if (first < last)
      std::fill(stored_.begin() + static_cast<std::ptrdiff_t>(first),
                stored_.begin() + static_cast<std::ptrdiff_t>(last), 0.0);
  }
  // The values of a whole array, which sets the length.
  void assign(const std::vector<double>& values) {
    stored_.assign(values.begin(), values.end());
    length_ = values.size();
  }
  // Every channel's value, size() of them.
  void copyTo(std::vector<double>* out) const {
    out->assign(stored_.begin(), stored_.end());
    out->resize(length_, 0.0);
  }
  std::vector<double> values() const {
    std::vector<double> out;
    copyTo(&out);
    return out;
  }

  // The stored channels, 0 .. stored() - 1; every later one is 0.
  std::size_t stored() const { return stored_.size(); }
  double* storedData() { return stored_.data(); }
  const double* storedData() const { return stored_.data(); }

 private:
  std::vector<double> stored_;
  std::size_t length_;
};

}  // namespace harlin
