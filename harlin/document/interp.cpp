/*
 * Interpolates a tabulated function at x in two stages: a lookup in the base class picks the first
 * of mm neighbouring points, then the derived class's rawinterp evaluates its own formula on them.
 * Lookups remember the last bracket in jsav and set cor, which decides whether the next one hunts
 * from there or bisects the whole table. An interpolator therefore changes with each such lookup
 * and must not be shared between threads without locking. Spline second derivatives and
 * barycentric weights are computed once at construction, so later changes to the borrowed tables
 * would leave them stale.
 */
#include "interp.h"

#include <algorithm>
#include <cmath>

void interpIndexError() { throw -999; }

namespace {
// The sign is tested before the cast, since a negative index would otherwise become a huge size_t.
double& at(std::vector<double>& v, int i) {
  if (i < 0 || i >= static_cast<int>(v.size())) interpIndexError();
  return v[static_cast<size_t>(i)];
}
}  // namespace

Base_interp::Base_interp(const std::vector<double>& x, const double* y, int m)
    : n(static_cast<int>(x.size())), mm(m), xx(&x), yy(y) {
  // Successive lookups within this many brackets switch to hunting.
  const int root = static_cast<int>(std::pow(static_cast<double>(n), 0.25));
  dj = root < 1 ? root : 1;
}

double Base_interp::xat(int i) const {
  if (i < 0 || i >= n) interpIndexError();
  return (*xx)[static_cast<size_t>(i)];
}

// The bound n comes from the x table alone, so this check protects y only because the derived
// constructors insist that both tables have the same length.
double Base_interp::yat(int i) const {
  if (i < 0 || i >= n || !yy) interpIndexError();
  return yy[i];
}

int Base_interp::locate(double x) {
  if (n < 2 || mm < 2 || mm > n) throw "locate size error";
  // Only the end points decide the direction; the table has to be monotonic in between for the
  // halving to find the right bracket.
  const bool ascending = xat(n - 1) >= xat(0);
  return bisect(x, 0, n - 1, ascending);
}

int Base_interp::hunt(double x) {
  if (n < 2 || mm < 2 || mm > n) throw "hunt size error";
  const bool ascending = xat(n - 1) >= xat(0);
  int jl = jsav;
  int ju = 0;
  int inc = 1;
  if (jl < 0 || jl > n - 1) {
    jl = 0;
    // Comparing the test with the direction lets one branch serve both orders. Upward steps
    // double: from jl = 3 the probes are 4, 6, 10, 18, so an x between points 6 and 10 leaves the
    // bracket [6, 10] for bisect.
    ju = n - 1;
  } else if ((x >= xat(jl)) == ascending) {
    // Step upward, doubling, until x is bracketed or the table ends.
    for (;;) {
      ju = jl + inc;
      if (ju >= n - 1) {
        ju = n - 1;
        break;
      }
      if ((x < xat(ju)) == ascending) break;
      jl = ju;
      inc += inc;
    }
  } else {
    ju = jl;
    for (;;) {
      jl = jl - inc;
      if (jl <= 0) {
        jl = 0;
        break;
      }
      if ((x >= xat(jl)) == ascending) break;
      ju = jl;
      inc += inc;
    }
  }
  return bisect(x, jl, ju, ascending);
}

int Base_interp::bisect(double x, int jl, int ju, bool ascending) {
  while (ju - jl > 1) {
    const int jm = (ju + jl) >> 1;
    if ((x >= xat(jm)) == ascending)
      jl = jm;
    else
      ju = jm;
  }
  // Must run before jsav is overwritten, because it measures how far the bracket moved since the
  // previous lookup.
  cor = std::abs(jl - jsav) > dj ? 0 : 1;
  jsav = jl;
  // Centres the mm points on the bracket, then clamps them to the table. With n = 10 and mm = 4,
  // jl = 5 gives start 4 (points 4 to 7), jl = 0 gives 0 and jl = 8 gives 6.
  return std::max(0, std::min(n - mm, jl - ((mm - 2) >> 1)));
}

Spline_interp::Spline_interp(const std::vector<double>& x, const std::vector<double>& y, double yp1,
                             double ypn)
    : Base_interp(x, y.data(), 2), y2(x.size(), 0.0), ny(static_cast<int>(y.size())) {
  if (ny != n) interpIndexError();
  sety2(x.data(), y.data(), yp1, ypn);
}

void Spline_interp::sety2(const double* x, const double* y, double yp1, double ypn) {
  // Tridiagonal system for the second derivatives, solved by forward
  // elimination into u and back substitution.
  if (n < 2) return;
  std::vector<double> u(static_cast<size_t>(n), 0.0);
  if (yp1 > 0.99e99) {
    at(y2, 0) = 0.0;
    at(u, 0) = 0.0;
  } else {
    const double h = x[1] - x[0];
    at(y2, 0) = -0.5;
    at(u, 0) = (3.0 / h) * ((y[1] - y[0]) / h - yp1);
  }
  // During this sweep y2 holds the elimination factors, not yet second derivatives. For x = 0, 1,
  // 2 and y = 0, 1, 0 with natural ends, sig = 0.5, p = 2 and u[1] = -3, and back substitution
  // yields y2 = 0, -3, 0.
  for (int i = 1; i < n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * at(y2, i - 1) + 2.0;
    at(y2, i) = (sig - 1.0) / p;
    const double slopes =
        (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    at(u, i) = (6.0 * slopes / (x[i + 1] - x[i - 1]) - sig * at(u, i - 1)) / p;
  }
  double qn = 0.0;
  double un = 0.0;
  if (ypn <= 0.99e99) {
    const double h = x[n - 1] - x[n - 2];
    qn = 0.5;
    un = (3.0 / h) * (ypn - (y[n - 1] - y[n - 2]) / h);
  }
  at(y2, n - 1) = (un - qn * at(u, n - 2)) / (qn * at(y2, n - 2) + 1.0);
  for (int k = n - 2; k >= 0; --k) at(y2, k) = at(y2, k) * at(y2, k + 1) + at(u, k);
}

double Spline_interp::rawinterp(int j, double x) {
  const int klo = j;
  const int khi = j + 1;
  const double h = xat(khi) - xat(klo);
  if (h == 0.0) throw "Bad input to routine splint";
  const double a = (xat(khi) - x) / h;
  const double b = (x - xat(klo)) / h;
  // The cubic term vanishes where a or b is 1, so the curve passes through the table points; for x
  // outside the table the end cubic is extended.
  return a * yat(klo) + b * yat(khi) +
         ((a * a * a - a) * at(y2, klo) + (b * b * b - b) * at(y2, khi)) * (h * h) / 6.0;
}

Poly_interp::Poly_interp(const std::vector<double>& x, const std::vector<double>& y, int m)
    : Base_interp(x, y.data(), m) {
  if (static_cast<int>(y.size()) != n) interpIndexError();
}

double Poly_interp::rawinterp(int jl, double x) {
  // Neville's tableau: c and d are the corrections toward the upper and
  // lower neighbours; the path through the tableau follows the nearest point.
  std::vector<double> c(static_cast<size_t>(mm)), d(static_cast<size_t>(mm));
  int ns = 0;
  double dif = std::fabs(x - xat(jl));
  for (int i = 0; i < mm; ++i) {
    const double dift = std::fabs(x - xat(jl + i));
    if (dift < dif) {
      ns = i;
      dif = dift;
    }
    at(c, i) = yat(jl + i);
    at(d, i) = yat(jl + i);
  }
  // Starts from the nearest point's value, then moves ns down so that it indexes the d correction
  // below the path, with c at ns + 1.
  double y = yat(jl + ns--);
  for (int m = 1; m < mm; ++m) {
    for (int i = 0; i < mm - m; ++i) {
      const double ho = xat(jl + i) - x;
      const double hp = xat(jl + i + m) - x;
      const double w = at(c, i + 1) - at(d, i);
      double den = ho - hp;
      if (den == 0.0) throw "Poly_interp error";
      den = w / den;
      at(d, i) = hp * den;
      at(c, i) = ho * den;
    }
    // ns can reach -1, but then 0 < mm - m holds and c[0] is taken, so d is not read at -1. The
    // last dy stays behind as an error indication.
    dy = (2 * (ns + 1) < (mm - m)) ? at(c, ns + 1) : at(d, ns--);
    y += dy;
  }
  return y;
}

Rat_interp::Rat_interp(const std::vector<double>& x, const std::vector<double>& y, int m)
    : Base_interp(x, y.data(), m) {
  if (static_cast<int>(y.size()) != n) interpIndexError();
}

double Rat_interp::rawinterp(int jl, double x) {
  // Diagonal rational tableau; the tiny offset keeps 0/0 away when the
  // function has a zero at a table point.
  const double kTiny = 1.0e-99;
  std::vector<double> c(static_cast<size_t>(mm)), d(static_cast<size_t>(mm));
  int ns = 0;
  double hh = std::fabs(x - xat(jl));
  for (int i = 0; i < mm; ++i) {
    const double h = std::fabs(x - xat(jl + i));
    // An exact hit must return here, as the tableau below divides by the distance from x to a
    // point.
    if (h == 0.0) {
      dy = 0.0;
      return yat(jl + i);
    }
    if (h < hh) {
      ns = i;
      hh = h;
    }
    at(c, i) = yat(jl + i);
    at(d, i) = yat(jl + i) + kTiny;
  }
  double y = yat(jl + ns--);
  for (int m = 1; m < mm; ++m) {
    for (int i = 0; i < mm - m; ++i) {
      const double w = at(c, i + 1) - at(d, i);
      const double h = xat(jl + i + m) - x;
      const double t = (xat(jl + i) - x) * at(d, i) / h;
      double dd = t - at(c, i + 1);
      // A zero denominator means the rational function has a pole at x.
      if (dd == 0.0) throw "Error in routine ratint";
      dd = w / dd;
      at(d, i) = at(c, i + 1) * dd;
      at(c, i) = t * dd;
    }
    dy = (2 * (ns + 1) < (mm - m)) ? at(c, ns + 1) : at(d, ns--);
    y += dy;
  }
  return y;
}

BaryRat_interp::BaryRat_interp(const std::vector<double>& x, const std::vector<double>& y, int dd)
    : Base_interp(x, y.data(), static_cast<int>(x.size())), w(x.size(), 0.0), d(dd) {
  if (static_cast<int>(y.size()) != n) interpIndexError();
  if (d >= n) throw "d too large for number of points in BaryRat_interp";
  for (int k = 0; k < n; ++k) {
    // Weight k sums over the runs of d + 1 consecutive points that contain k. With n = 5 and d =
    // 2, point 0 lies only in run 0, point 2 in runs 0 to 2 and point 4 only in run 2. The sign
    // alternates with the run's start index.
    const int imin = std::max(k - d, 0);
    const int imax = std::min(k, n - d - 1);
    double sum = 0.0;
    double sign = (imin & 1) ? -1.0 : 1.0;
    for (int i = imin; i <= imax; ++i) {
      const int jmax = std::min(i + d, n - 1);
      double product = 1.0;
      for (int j = i; j <= jmax; ++j) {
        if (j == k) continue;
        product *= (xat(k) - xat(j));
      }
      sum += sign / product;
      sign = -sign;
    }
    at(w, k) = sum;
  }
}

// Uses the whole table, so the start index is ignored. Dividing by den cancels any common factor
// in the weights, and an exact hit returns early to avoid dividing by zero.
double BaryRat_interp::rawinterp(int, double x) {
  double num = 0.0;
  double den = 0.0;
  for (int i = 0; i < n; ++i) {
    const double h = x - xat(i);
    if (h == 0.0) return yat(i);
    const double t = at(w, i) / h;
    num += t * yat(i);
    den += t;
  }
  return num / den;
}
