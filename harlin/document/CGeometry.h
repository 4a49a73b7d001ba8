// A body (sphere, cylinder, cone or box) placed relative to the detector.
// Areas and volumes are in the units of the dimensions given.
#pragma once

struct xyz {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Common interface through which CGeometry handles a body without knowing its class. A new body
// has to supply its own clone, or copies of a CGeometry could not hold it.
class Shape {
 public:
  // Orientation 0 gives the whole surface in each of the four classes; other values select a part
  // of it that depends on the body.
  virtual double area(int orientation) const = 0;
  virtual double volume() const = 0;
  virtual double getRadius() const = 0;
  virtual double getHeight() const = 0;
  // The four classes return distinct numbers: 1 sphere, 2 cylinder, 3 cone, 4 box.
  virtual int getShapeType() const = 0;
  // Has to be virtual, because CGeometry deletes its body through a Shape pointer.
  virtual ~Shape() = default;
  // A new body of the same class and dimensions.
  virtual Shape* clone() const = 0;
};

class Sphere : public Shape {
 public:
  explicit Sphere(double r) : r_(r) {}
  double area(int orientation) const override;
  double volume() const override;
  double getRadius() const override { return r_; }
  // A sphere has no separate height and reports 0.0, as Cube does for its radius.
  double getHeight() const override { return 0.0; }
  int getShapeType() const override { return 1; }
  Shape* clone() const override { return new Sphere(*this); }

 private:
  double r_;
};

class Cylinder : public Shape {
 public:
  Cylinder(double r, double h) : r_(r), h_(h) {}
  double area(int orientation) const override;
  double volume() const override;
  double getRadius() const override { return r_; }
  double getHeight() const override { return h_; }
  int getShapeType() const override { return 2; }
  Shape* clone() const override { return new Cylinder(*this); }

 private:
  double r_, h_;
};

class Cone : public Shape {
 public:
  Cone(double r, double h) : r_(r), h_(h) {}
  double area(int orientation) const override;
  double volume() const override;
  double getRadius() const override { return r_; }
  double getHeight() const override { return h_; }
  int getShapeType() const override { return 3; }
  Shape* clone() const override { return new Cone(*this); }

 private:
  double r_, h_;
};

class Cube : public Shape {
 public:
  Cube(double a, double b, double c) : a_(a), b_(b), c_(c) {}
  double area(int orientation) const override;
  double volume() const override;
  double getRadius() const override { return 0.0; }
  // Only the third dimension is reported as the height, so the order of the constructor's
  // arguments matters here, though not for area or volume.
  double getHeight() const override { return c_; }
  int getShapeType() const override { return 4; }
  Shape* clone() const override { return new Cube(*this); }

 private:
  double a_, b_, c_;
};

// Owns its shape; copies get a shape of their own.
class CGeometry {
 public:
  CGeometry() = default;
  // Takes ownership: the shape must come from new and must not be deleted by the caller or given
  // to a second CGeometry.
  explicit CGeometry(Shape* shape) : shape_(shape) {}
  CGeometry(xyz position, Shape* shape) : position_(position), shape_(shape) {}
  CGeometry(const CGeometry& o);
  CGeometry& operator=(const CGeometry& o);
  ~CGeometry();

  // Takes ownership as the constructors do, and deletes the shape held so far. Null leaves the
  // object without a body.
  void setShape(Shape* shape);
  void setSphereShape(double radius);
  void setCylinderShape(double radius, double height);
  void setConeShape(double radius, double height);
  void setCubeShape(double a, double b, double c);
  // The pointer stays owned by this object and ends with the next change of shape, an assignment
  // to the object or its destruction.
  Shape* getShape() const { return shape_; }

  void setXYZrelToDetector(xyz position) { position_ = position; }
  xyz getXYZrelToDetector() const { return position_; }
  // Stored as given; neither a new position nor a new shape recalculates it.
  void setSolidAngle(double angle) { solidAngle_ = angle; }
  double getSolidAngle() const { return solidAngle_; }

  double getSurface(int orientation) const;
  double getVolume() const;

 private:
  xyz position_;
  Shape* shape_ = nullptr;
  double solidAngle_ = 0.0;
};
