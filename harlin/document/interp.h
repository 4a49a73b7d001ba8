// One-dimensional interpolation over borrowed tables. The tables must outlive
// the interpolator; they may ascend or descend. Every table index is checked
// and an index outside a table throws the int -999; the interpolators throw
// a text (const char*) when the input cannot be interpolated.
#pragma once

#include <vector>

// Throws the int -999; every index check below ends here.
[[noreturn]] void interpIndexError();

class Base_interp {
 public:
  Base_interp(const std::vector<double>& x, const double* y, int m);
  virtual ~Base_interp() = default;

  // Start j of the mm neighbouring table points around x (0 <= j <= n - mm).
  int locate(double x);
  // As locate, but walks out from the last bracket; fast for nearby calls.
  int hunt(double x);

  double interp(double x) {
    const int j = cor ? hunt(x) : locate(x);
    return rawinterp(j, x);
  }
  virtual double rawinterp(int j, double x) = 0;

 protected:
  double xat(int i) const;
  double yat(int i) const;
  // Narrows the bracket [jl, ju] around x by halving, notes whether the
  // next lookup may hunt, and gives the first of the mm points to use.
  int bisect(double x, int jl, int ju, bool ascending);

  int n;
  int mm;
  int jsav = 0;
  int cor = 0;
  int dj;
  const std::vector<double>* xx;
  const double* yy;
};

class Spline_interp : public Base_interp {
 public:
  // End derivatives above 0.99e99 give a natural spline at that end.
  Spline_interp(const std::vector<double>& x, const std::vector<double>& y, double yp1 = 1.e99,
                double ypn = 1.e99);
  void sety2(const double* x, const double* y, double yp1, double ypn);
  double rawinterp(int j, double x) override;

 private:
  std::vector<double> y2;
  int ny;
};

class Poly_interp : public Base_interp {
 public:
  Poly_interp(const std::vector<double>& x, const std::vector<double>& y, int m);
  double rawinterp(int j, double x) override;
  double dy = 0.0;
};

class Rat_interp : public Base_interp {
 public:
  Rat_interp(const std::vector<double>& x, const std::vector<double>& y, int m);
  double rawinterp(int j, double x) override;
  double dy = 0.0;
};

class BaryRat_interp : public Base_interp {
 public:
  BaryRat_interp(const std::vector<double>& x, const std::vector<double>& y, int d);
  double rawinterp(int j, double x) override;
  double interp(double x) { return rawinterp(1, x); }

 private:
  std::vector<double> w;
  int d;
};
