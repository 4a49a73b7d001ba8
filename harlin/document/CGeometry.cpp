/*
 * Works out the surfaces and volumes of the four bodies and manages the one a CGeometry owns.
 * getSurface and getVolume pass the request to the current shape's virtual methods and give 0.0
 * when there is none. The helpers such as setSphereShape allocate a body and hand it to setShape,
 * which deletes the one before.
 */
#include "CGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kPiThird = 1.0471975511965976;
constexpr double kFourPiThird = 4.1887902047863905;
}  // namespace

double Sphere::area(int orientation) const {
  if (orientation == 0) return 4.0 * kPi * r_ * r_;
  // Half the sphere's surface, whichever nonzero orientation is asked for.
  return 2.0 * kPi * r_ * r_;
}
double Sphere::volume() const { return kFourPiThird * r_ * r_ * r_; }

double Cylinder::area(int orientation) const {
  switch (orientation) {
    case 1: return kPi * r_ * r_;
    // Half of the curved side, 2 pi r h; case 1 is one end face and the default the whole surface.
    case 2: return kPi * r_ * h_;
    default: return 2.0 * kPi * r_ * (r_ + h_);
  }
}
double Cylinder::volume() const { return kPi * r_ * r_ * h_; }

double Cone::area(int orientation) const {
  // Slant height: radius 3 and height 4 give s = 5, so the curved side is 15 pi and case 2 returns
  // half of it.
  const double s = std::sqrt(r_ * r_ + h_ * h_);
  switch (orientation) {
    case 1: return kPi * r_ * r_;
    case 2: return kPi * r_ * s / 2.0;
    default: return kPi * r_ * (s + r_);
  }
}
double Cone::volume() const { return kPiThird * r_ * r_ * h_; }

double Cube::area(int orientation) const {
  double d[3] = {a_, b_, c_};
  // Largest first, so d[0] * d[1] is the largest face and d[1] * d[2] the smallest: a 2 x 3 x 4
  // box gives 12 and 6.
  std::sort(d, d + 3, [](double x, double y) { return x > y; });
  switch (orientation) {
    case 0: return 2.0 * (a_ * b_ + a_ * c_ + b_ * c_);
    case 2: return d[1] * d[2];
    default: return d[0] * d[1];
  }
}
double Cube::volume() const { return a_ * b_ * c_; }

CGeometry::CGeometry(const CGeometry& o)
    : position_(o.position_), shape_(o.shape_ ? o.shape_->clone() : nullptr), solidAngle_(o.solidAngle_) {}

CGeometry& CGeometry::operator=(const CGeometry& o) {
  if (this == &o) return *this;
  // Cloned before the old shape is deleted, so a failed allocation leaves this object intact.
  Shape* fresh = o.shape_ ? o.shape_->clone() : nullptr;
  delete shape_;
  shape_ = fresh;
  position_ = o.position_;
  solidAngle_ = o.solidAngle_;
  return *this;
}

CGeometry::~CGeometry() { delete shape_; }

void CGeometry::setShape(Shape* shape) {
  // Without this test, setting the same shape again would delete it and keep a dangling pointer.
  if (shape == shape_) return;
  delete shape_;
  shape_ = shape;
}

void CGeometry::setSphereShape(double r) { setShape(new Sphere(r)); }
void CGeometry::setCylinderShape(double r, double h) { setShape(new Cylinder(r, h)); }
void CGeometry::setConeShape(double r, double h) { setShape(new Cone(r, h)); }
void CGeometry::setCubeShape(double a, double b, double c) { setShape(new Cube(a, b, c)); }

double CGeometry::getSurface(int orientation) const { return shape_ ? shape_->area(orientation) : 0.0; }
double CGeometry::getVolume() const { return shape_ ? shape_->volume() : 0.0; }
