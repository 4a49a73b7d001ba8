/*
 * Times a plain and a bounded Levenberg-Marquardt fit of the same Gaussian peak on a straight
 * line. Both use the same data, start values, tolerance and model function, so their figures
 * differ only by the fitter and its bounds.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "boundedlm.h"
#include "fitmath.h"

namespace {

void PeakOnLine(double x, const NRvector<double>& b, double& y, NRvector<double>& d) {
  const double u = (x - b[1]) / b[2];
  const double g = std::exp(-u * u);
  y = b[0] * g + b[3] + b[4] * x;
  d[0] = g;
  // The exponent is -u * u without a factor of one half, so b[2] is sqrt(2) times the standard
  // deviation. The derivatives here and below follow from that form and must change with it.
  d[1] = b[0] * g * 2.0 * u / b[2];
  d[2] = b[0] * g * 2.0 * u * u / b[2];
  d[3] = 1.0;
  d[4] = x;
}

// 50 channels: a Gaussian of width 3.1 at 174.3 on 20 + 0.2 x, with
// one-sigma offsets in place of noise.
struct Data {
  NRvector<double> x{50}, y{50}, sig{50};
  Data() {
    for (int i = 0; i < 50; ++i) {
      const double ch = 150.0 + i;
      const double u = (ch - 174.3) / 3.1;
      const double ideal = 800.0 * std::exp(-u * u) + 20.0 + 0.2 * ch;
      x[i] = ch;
      // The sine keeps each offset within one sigma and the same in every run. The ideal value is
      // at least 50, so y stays positive and its root is a usable sigma.
      y[i] = ideal + std::sqrt(ideal) * std::sin(1.7 * i + 0.3);
      sig[i] = std::sqrt(y[i]);
    }
  }
};

const double kStart[5] = {600.0, 173.0, 2.5, 10.0, 0.1};

void BM_LevenbergMarquardtPeakOnLine(benchmark::State& state) {
  Data d;
  NRvector<bool> ia(5, true);
  for (auto _ : state) {
    // The fit works on this vector through a pointer, so it is made anew each pass; otherwise a
    // later pass could start from an earlier result.
    NRvector<double> a(5);
    for (int k = 0; k < 5; ++k) a[k] = kStart[k];
    FitLevenbergMarquardt f;
    f.x = &d.x;
    f.y = &d.y;
    f.sig = &d.sig;
    f.a = &a;
    f.ia = &ia;
    f.ndat = 50;
    f.ma = 5;
    f.tol = 0.001;
    f.funcs = PeakOnLine;
    f.covar.assign(5, 5, 0.0);
    f.alpha.assign(5, 5, 0.0);
    benchmark::DoNotOptimize(f.fit());
    benchmark::DoNotOptimize(a[1]);
  }
}
BENCHMARK(BM_LevenbergMarquardtPeakOnLine)->Unit(benchmark::kMicrosecond);

void BM_BoundedLevenbergMarquardtPeakOnLine(benchmark::State& state) {
  Data d;
  // The lower bound is 0 for all five parameters, and the start values lie inside the bounds.
  NRvector<double> lo(5, 0.0), hi(5);
  hi[0] = 1e6;
  hi[1] = 1e4;
  hi[2] = 100.0;
  hi[3] = 1e4;
  hi[4] = 10.0;
  for (auto _ : state) {
    NRvector<double> a(5);
    for (int k = 0; k < 5; ++k) a[k] = kStart[k];
    FitBoundedLevenbergMarquardt f;
    f.x = &d.x;
    f.y = &d.y;
    f.sig = &d.sig;
    f.a = &a;
    f.lower = &lo;
    f.upper = &hi;
    f.ndat = 50;
    f.ma = 5;
    f.tol = 0.001;
    f.funcs = PeakOnLine;
    f.covar.assign(5, 5, 0.0);
    f.alpha.assign(5, 5, 0.0);
    benchmark::DoNotOptimize(f.fit());
    benchmark::DoNotOptimize(a[1]);
  }
}
BENCHMARK(BM_BoundedLevenbergMarquardtPeakOnLine)->Unit(benchmark::kMicrosecond);

}  // namespace
