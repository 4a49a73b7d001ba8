#include "HarlinRecords.h"

#include <cmath>
#include <new>
#include <utility>

// The records' moves are their own, member by member as the compiler writes
// them, so that no field can be left out: QString's and std::vector's move
// constructors leave the source empty. QString's move assignment swaps,
// which would hand the target's old text to the source, so a move
// assignment is built from the move constructor.
namespace {
template <class T>
void moveAssign(T* self, T&& other) {
  if (self == &other) return;
  self->~T();
  new (self) T(std::move(other));
}
}  // namespace

peakType peakTypeFromInt(int value) {
  if (value < 0 || value > 7) return peakManual;
  return static_cast<peakType>(value);
}

int peakIdFromCentroid(double centroid) {
  if (!std::isfinite(centroid)) return 0;
  if (centroid >= 2147483647.0) return 2147483647;
  if (centroid <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(std::trunc(centroid));
}

stNucLib::stNucLib(stNucLib&&) noexcept = default;

stNucLib& stNucLib::operator=(stNucLib&& o) noexcept {
  moveAssign(this, std::move(o));
  return *this;
}

double stNucLib::weight() const {
  if (lineScore > 0.0 && nuclideConfidence > 0.0) return lineScore * nuclideConfidence;
  return 0.0;
}

bool stNucLib::operator<(const stNucLib& o) const {
  const double a = weight();
  const double b = o.weight();
  if (a != b) return a > b;
  return intensity.value > o.intensity.value;
}

stPeak::stPeak(stPeak&&) noexcept = default;

stPeak& stPeak::operator=(stPeak&& o) noexcept {
  moveAssign(this, std::move(o));
  return *this;
}

stARoi::stARoi(stARoi&&) noexcept = default;

stARoi& stARoi::operator=(stARoi&& o) noexcept {
  moveAssign(this, std::move(o));
  return *this;
}

stCalibrationPoint::stCalibrationPoint(stCalibrationPoint&&) noexcept = default;

stCalibrationPoint& stCalibrationPoint::operator=(stCalibrationPoint&& o) noexcept {
  moveAssign(this, std::move(o));
  return *this;
}
