/*
 * Evaluates the model functions and runs the least-squares fits built on them. gaussj does the
 * matrix work: FitLinearLeastSquares::fit calls it once on the normal equations, while
 * RunLevenbergMarquardt reaches it through SolveDampedStep, trying the cheaper SolveDampedStepOnly
 * first on systems above 12 parameters. Both fits work on a compact block of the free parameters
 * and call SpreadCovariance at the end to move results to the full parameter indices. A failed
 * solve travels upwards as -25, while a size that does not fit is thrown as the int -999. gaussj
 * overwrites its arguments, so SolveDampedStep hands it copies.
 */
#include "fitmath.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Each power comes from the one before by a single multiplication, so x = 2 with n = 4 gives 1, 2,
// 4, 8. p[0] is set outside the loop, so x = 0 still gives 1 there.
NRvector<double> fPolynomialCalc(double x, int n) {
  if (n < 1) throw -999;
  NRvector<double> p(n);
  p[0] = 1.0;
  for (int k = 1; k < n; ++k) p[k] = p[k - 1] * x;
  return p;
}

// x must be positive for a finite logarithm. At x = 1 the logarithm is 0, so y is exp(a[0]),
// dyda[0] equals y and the other nine derivatives are 0.
void fEffcalc(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda) {
  if (a.size() < 10 || dyda.size() < 10) throw -999;
  const double l = std::log(x);
  double sum = 0.0;
  double power = 1.0;
  for (int k = 0; k < 10; ++k) {
    sum += a[k] * power;
    power *= l;
  }
  y = std::exp(sum);
  // The derivatives need the finished y, so the powers of the logarithm are run through a second
  // time.
  power = 1.0;
  for (int k = 0; k < 10; ++k) {
    dyda[k] = y * power;
    power *= l;
  }
}

// The model is linear in a, so the derivatives depend on x alone: x = 4 gives 1, 2 and 4. A
// negative x makes the root, and with it y, NaN.
void fFWHMcalc(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda) {
  if (a.size() < 3 || dyda.size() < 3) throw -999;
  const double r = std::sqrt(x);
  y = a[0] + a[1] * r + a[2] * x;
  dyda[0] = 1.0;
  dyda[1] = r;
  dyda[2] = x;
}

// Each pass picks the largest entry left, swaps its row onto the diagonal, scales that row and
// clears the column in the other rows, while the inverse grows in the storage of a. After -25 both
// matrices may be partly reduced, so they must be refilled before another try.
int gaussj(NRmatrix<double>& a, NRmatrix<double>& b) {
  const int n = a.nrows();
  const int m = b.ncols();
  // The sizes are checked once; the passes then run on the rows themselves.
  if (n > 0 && a.ncols() < n) throw -999;
  if (m > 0 && b.nrows() < n) throw -999;
  // The rows and marks of a small system on the stack: a fit solves one
  // at every step.
  constexpr int kSmall = 16;
  double* rowsSmall[2 * kSmall];
  int marksSmall[3 * kSmall];
  std::vector<double*> rowsLarge;
  std::vector<int> marksLarge;
  double** A = rowsSmall;
  int* used = marksSmall;
  if (n > kSmall) {
    rowsLarge.resize(2 * size_t(n));
    marksLarge.resize(3 * size_t(n));
    A = rowsLarge.data();
    used = marksLarge.data();
  }
  // One block holds both sets of row pointers, the first n for a and the next n for b. used is
  // split likewise into column marks, pivot rows and pivot columns, hence 3 * n.
  double** B = A + n;
  std::fill(used, used + 3 * n, 0);
  for (int j = 0; j < n; ++j) {
    A[j] = a[j].data();
    B[j] = m > 0 ? b[j].data() : nullptr;
  }
  int* pivotRow = used + n;
  int* pivotCol = pivotRow + n;

  for (int pass = 0; pass < n; ++pass) {
    double largest = 0.0;
    int row = -1;
    int col = -1;
    for (int j = 0; j < n; ++j) {
      if (used[j] == 1) continue;
      const double* aj = A[size_t(j)];
      for (int k = 0; k < n; ++k) {
        if (used[k] != 0) continue;
        const double mag = std::fabs(aj[k]);
        // With >= and a start of 0, a block of zeros still yields a position, and the zero pivot
        // test below then returns -25. A NaN fails the comparison and is passed over. Of equal
        // magnitudes the last one found wins.
        if (mag >= largest) {
          largest = mag;
          row = j;
          col = k;
        }
      }
    }
    // Only NaN entries are left: nothing usable as a pivot.
    if (row < 0) return -25;
    ++used[col];
    double* ac = A[size_t(col)];
    double* bc = B[size_t(col)];

    // Bring the pivot onto the diagonal; the column order is restored at the end.
    if (row != col) {
      double* ar = A[size_t(row)];
      double* br = B[size_t(row)];
      // The values are swapped, not the row pointers, so A[j] goes on pointing at row j of the
      // caller's matrix.
      for (int k = 0; k < n; ++k) std::swap(ar[k], ac[k]);
      for (int k = 0; k < m; ++k) std::swap(br[k], bc[k]);
    }
    pivotRow[pass] = row;
    pivotCol[pass] = col;
    if (ac[col] == 0.0) return -25;

    const double inv = 1.0 / ac[col];
    // Writing 1 before the scaling leaves the reciprocal in the pivot's place, as the inverse
    // needs. For a 1 x 1 system with a = 4 and b = 8, a becomes 0.25 and b becomes 2.
    ac[col] = 1.0;
    for (int k = 0; k < n; ++k) ac[k] *= inv;
    for (int k = 0; k < m; ++k) bc[k] *= inv;

    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      double* ar = A[size_t(r)];
      double* br = B[size_t(r)];
      const double factor = ar[col];
      // The old entry lives on in factor. Zeroing it first makes the subtraction leave -ac[col] *
      // factor, the inverse's entry, in its place.
      ar[col] = 0.0;
      for (int k = 0; k < n; ++k) ar[k] -= ac[k] * factor;
      for (int k = 0; k < m; ++k) br[k] -= bc[k] * factor;
    }
  }

  // A row swap in a matrix appears as a column swap in its inverse, so the swaps are undone on
  // columns, the last one first. b needs no such step, as its rows already follow the order of the
  // unknowns.
  for (int pass = n - 1; pass >= 0; --pass) {
    if (pivotRow[pass] == pivotCol[pass]) continue;
    const int p = pivotRow[pass], q = pivotCol[pass];
    for (int r = 0; r < n; ++r) std::swap(A[size_t(r)][p], A[size_t(r)][q]);
  }
  return 0;
}

// mfit must equal the number of true marks in ia, because k counts down once for each of them and
// has to end at -1.
void SpreadCovariance(NRmatrix<double>& m, const NRvector<bool>& ia, int ma, int mfit) {
  for (int i = mfit; i < ma; ++i)
    for (int j = 0; j <= i; ++j) m[i][j] = m[j][i] = 0.0;
  int k = mfit - 1;
  // Going from the last parameter down keeps k <= j, so no block row is overwritten before it has
  // moved. With marks 1, 0, 1 and mfit = 2, index 1 swaps with 2, then 0 with itself, and the
  // zeros end up at index 1.
  for (int j = ma - 1; j >= 0; --j) {
    if (!ia[j]) continue;
    for (int r = 0; r < ma; ++r) std::swap(m[r][k], m[r][j]);
    for (int c = 0; c < ma; ++c) std::swap(m[k][c], m[j][c]);
    --k;
  }
}

// Builds the weighted normal equations of the free parameters, inverts them with gaussj and reads
// the coefficients from the right-hand side. On -25 the parameters and chisq keep their former
// values.
int FitLinearLeastSquares::fit() {
  NRvector<double>& av = *a;
  const NRvector<bool>& mask = *ia;
  int mfit = 0;
  for (int j = 0; j < ma; ++j)
    if (mask[j]) ++mfit;
  if (ma < 1 || mfit == 0) return -25;

  NRmatrix<double> normal(mfit, mfit, 0.0);
  NRmatrix<double> rhs(mfit, 1, 0.0);
  for (int i = 0; i < ndat; ++i) {
    const NRvector<double> f = funcs((*x)[i], ma);
    double ym = (*y)[i];
    if (mfit < ma) {
      // The share of the held parameters is taken off the measured value, so that only the free
      // ones are fitted to the remainder.
      for (int j = 0; j < ma; ++j)
        if (!mask[j]) ym -= av[j] * f[j];
    }
    const double s = (*sig)[i];
    const double w = 1.0 / (s * s);
    int r = 0;
    for (int l = 0; l < ma; ++l) {
      if (!mask[l]) continue;
      const double wt = f[l] * w;
      int c = 0;
      // r and c count free parameters while l and k run over all of them. Only the lower triangle
      // is summed; it is mirrored after the loop.
      for (int k = 0; k <= l; ++k) {
        if (!mask[k]) continue;
        normal[r][c] += wt * f[k];
        ++c;
      }
      rhs[r][0] += ym * wt;
      ++r;
    }
  }
  for (int r = 1; r < mfit; ++r)
    for (int c = 0; c < r; ++c) normal[c][r] = normal[r][c];

  if (gaussj(normal, rhs) != 0) return -25;

  int r = 0;
  for (int l = 0; l < ma; ++l)
    if (mask[l]) av[l] = rhs[r++][0];

  // This has to follow the update of av, as chi-square is taken over all ma terms at the fitted
  // values.
  chisq = 0.0;
  for (int i = 0; i < ndat; ++i) {
    const NRvector<double> f = funcs((*x)[i], ma);
    double model = 0.0;
    for (int j = 0; j < ma; ++j) model += av[j] * f[j];
    const double d = ((*y)[i] - model) / (*sig)[i];
    chisq += d * d;
  }

  // gaussj has left the inverse in normal, which is the covariance of the free parameters in
  // compact order.
  for (int i = 0; i < mfit; ++i)
    for (int j = 0; j < mfit; ++j) covar[i][j] = normal[i][j];
  for (int i = mfit; i < ma; ++i)
    for (int j = 0; j < ma; ++j) covar[i][j] = covar[j][i] = 0.0;
  SpreadCovariance(covar, mask, ma, mfit);
  covariance = covar;
  return 0;
}

std::vector<int> StartCurvature(const NRvector<double>& x, const NRvector<double>& y,
                                const NRvector<double>& sig, int ndat, int ma,
                                const NRvector<bool>* mask, NRmatrix<double>& curv,
                                NRvector<double>& grad, double& chisq) {
  std::vector<int> freeAt;
  freeAt.reserve(size_t(std::max(ma, 0)));
  for (int l = 0; l < ma; ++l)
    if (!mask || (*mask)[l]) freeAt.push_back(l);
  const int mfit = static_cast<int>(freeAt.size());
  if (ndat > 0 && (x.size() < ndat || y.size() < ndat || sig.size() < ndat)) throw -999;
  if (mfit > 0 && (curv.nrows() < mfit || curv.ncols() < mfit || grad.size() < mfit)) throw -999;
  // Only the lower triangle is cleared, because the sums add to that part alone and the upper one
  // is later overwritten by mirroring.
  for (int j = 0; j < mfit; ++j) {
    for (int k = 0; k <= j; ++k) curv[j][k] = 0.0;
    grad[j] = 0.0;
  }
  chisq = 0.0;
  return freeAt;
}

// Needs non-zero sig values, as each point is weighted with 1 / sig^2. A point with y = 5, model 3
// and sig = 2 has weight 0.25 and adds 1 to chi-square.
void LevenbergMarquardtCurvature(const ModelFunction& funcs, const NRvector<double>& x,
                                  const NRvector<double>& y, const NRvector<double>& sig, int ndat,
                                  int ma, const NRvector<bool>* mask, const NRvector<double>& p,
                                  NRmatrix<double>& curv, NRvector<double>& grad, double& chisq) {
  // Every size checked once: the sums below then run on the arrays
  // themselves.
  const std::vector<int> freeAt = StartCurvature(x, y, sig, ndat, ma, mask, curv, grad, chisq);
  const int mfit = static_cast<int>(freeAt.size());
  NRvector<double> dyda(ma, 0.0);
  double* g = grad.data();
  for (int i = 0; i < ndat; ++i) {
    double ymod = 0.0;
    // dyda is reused from point to point, so a derivative the model does not write keeps its
    // earlier value.
    funcs(x[i], p, ymod, dyda);
    // The model may leave fewer derivatives than parameters.
    if (mfit > 0 && dyda.size() <= freeAt.back()) throw -999;
    const double* dd = dyda.data();
    const double s = sig[i];
    const double w = 1.0 / (s * s);
    const double dy = y[i] - ymod;
    for (int r = 0; r < mfit; ++r) {
      const double wt = dd[freeAt[size_t(r)]] * w;
      double* row = curv[r].data();
      for (int c = 0; c <= r; ++c) row[c] += wt * dd[freeAt[size_t(c)]];
      // The sum equals minus half the derivative of chi-square, so solving with it gives a step
      // that is added to the parameters.
      g[r] += dy * wt;
    }
    chisq += dy * dy * w;
  }
  for (int j = 1; j < mfit; ++j)
    for (int k = 0; k < j; ++k) curv[k][j] = curv[j][k];
}

bool SolveDampedStepOnly(const NRmatrix<double>& alpha, const NRvector<double>& beta, double lambda,
                         int m, NRvector<double>& da, NRmatrix<double>& work) {
  if (alpha.nrows() < m || beta.size() < m || da.size() < m || work.nrows() < m || work.ncols() < m)
    throw -999;
  // Cholesky factor L (lower triangle of work) of the damped matrix. A row
  // of L is 0 left of the row's first non-zero, so a fit of peaks in
  // position order, whose far peaks do not share a point, costs its band.
  std::vector<int> start(size_t(m), 0);
  // The rows of L, each looked up once.
  std::vector<double*> L(static_cast<size_t>(m));
  for (int j = 0; j < m; ++j) L[size_t(j)] = work[j].data();
  for (int j = 0; j < m; ++j) {
    const double* aj = alpha[j].data();
    int f = 0;
    while (f < j && aj[f] == 0.0) ++f;
    start[size_t(j)] = f;
    double* lj = L[size_t(j)];
    for (int k = f; k <= j; ++k) {
      const double* lk = L[size_t(k)];
      double sum = k == j ? aj[j] * (1.0 + lambda) : aj[k];
      // The columns left of start are not written in work and may hold old values, so the sum must
      // begin where both rows have entries.
      for (int i = std::max(f, start[size_t(k)]); i < k; ++i) sum -= lj[i] * lk[i];
      if (k < j) {
        lj[k] = sum / lk[k];
        continue;
      }
      // Not positive (or not a number): left to the inversion to decide.
      if (!(sum > 0.0) || !std::isfinite(sum)) return false;
      lj[j] = std::sqrt(sum);
    }
  }
  // L z = beta, then L^T da = z.
  double* x = da.data();
  // The intermediate z is kept in da itself. With alpha = 4, lambda = 0 and beta = 8, L is 2, z is
  // 4 and da becomes 2.
  for (int j = 0; j < m; ++j) {
    const double* lj = L[size_t(j)];
    double sum = beta.data()[j];
    for (int i = start[size_t(j)]; i < j; ++i) sum -= lj[i] * x[i];
    x[j] = sum / lj[j];
  }
  for (int j = m - 1; j >= 0; --j) {
    double sum = x[j];
    for (int i = j + 1; i < m; ++i)
      if (j >= start[size_t(i)]) sum -= L[size_t(i)][j] * x[i];
    x[j] = sum / L[size_t(j)][j];
  }
  return true;
}

int RunLevenbergMarquardt(NRvector<double>& a, int m, double tol, NRmatrix<double>& alpha,
                          NRmatrix<double>& covar, double& chisq,
                          const CurvatureFunction& curvature, const TrialFunction& trial,
                          bool withCovariance) {
  constexpr int kSolveOnlyAbove = 12;
  constexpr int kMaxIterations = 1000;
  constexpr int kHits = 4;
  NRvector<double> beta(m, 0.0);
  NRvector<double> da(m, 0.0);
  curvature(a, alpha, beta, chisq);

  // Starting from a copy of a matters: a trial function that sets only the free entries leaves the
  // held ones at their values.
  NRvector<double> atry(a);
  double oldChisq = chisq;
  int done = 0;
  double lambda = 0.001;
  NRmatrix<double> work(m, m);
  NRmatrix<double> step(m, 1);

  for (int iter = 0; iter < kMaxIterations; ++iter) {
    // Only the last solve needs the inverse (the covariance); the steps
    // before it need only the step.
    if (done == kHits) {
      // With lambda at 0 the inverse in covar belongs to the undamped curvature at the accepted
      // parameters. The step solved along with it is not applied.
      lambda = 0.0;
      // Without the covariance, a curvature that is positive definite says
      // all the inversion would: that it is not singular.
      if (!withCovariance && m > kSolveOnlyAbove &&
          SolveDampedStepOnly(alpha, beta, lambda, m, da, work))
        return 0;
      return SolveDampedStep(alpha, beta, lambda, m, covar, da, work, step) != 0 ? -25 : 0;
    }
    // A small system (a calibration, a few peaks) costs little either way,
    // and full pivoting keeps more digits of the badly scaled normal
    // equations of a polynomial.
    if (!(m > kSolveOnlyAbove && SolveDampedStepOnly(alpha, beta, lambda, m, da, work)) &&
        SolveDampedStep(alpha, beta, lambda, m, covar, da, work, step) != 0)
      return -25;

    // The trial must come before the curvature call, which reuses da for the gradient and covar
    // for the curvature at the trial point.
    trial(LevenbergMarquardtStep{a, alpha, beta, da, lambda}, atry);
    curvature(atry, covar, da, chisq);
    // The hits need not be consecutive: the counter is never reset.
    if (std::fabs(chisq - oldChisq) < std::fmax(tol, tol * chisq)) ++done;

    // An equal or NaN chi-square counts as a rejection: the old value is restored, alpha and beta
    // stay, and the next step is shorter through the larger lambda.
    if (chisq < oldChisq) {
      lambda *= 0.1;
      oldChisq = chisq;
      // The accepted curvature row by row once the shapes are known to hold
      // it; else element by element, each checked, as before.
      if (alpha.nrows() >= m && alpha.ncols() >= m && covar.nrows() >= m && covar.ncols() >= m) {
        for (int j = 0; j < m; ++j) {
          const double* from = covar[j].data();
          std::copy(from, from + m, alpha[j].data());
          beta[j] = da[j];
        }
      } else {
        for (int j = 0; j < m; ++j) {
          for (int k = 0; k < m; ++k) alpha[j][k] = covar[j][k];
          beta[j] = da[j];
        }
      }
      a = atry;
    } else {
      lambda *= 10.0;
      chisq = oldChisq;
    }
  }
  return -25;
}

// Only the matrices are released; the vectors behind the pointers belong to the caller.
FitLevenbergMarquardt::~FitLevenbergMarquardt() {
  alpha.resize(0, 0);
  covar.resize(0, 0);
  covariance.resize(0, 0);
}

void FitLevenbergMarquardt::covsrt(NRmatrix<double>& m) { SpreadCovariance(m, *ia, ma, mfit); }

// av refers to the caller's vector, so steps accepted before a -25 remain in it.
int FitLevenbergMarquardt::fit() {
  NRvector<double>& av = *a;
  const NRvector<bool>& mask = *ia;
  mfit = 0;
  for (int j = 0; j < ma; ++j)
    if (mask[j]) ++mfit;

  auto curvatureAt = [&](const NRvector<double>& p, NRmatrix<double>& curv, NRvector<double>& grad,
                         double& chi) {
    if (curvature)
      curvature(p, curv, grad, chi);
    else
      LevenbergMarquardtCurvature(funcs, *x, *y, *sig, ndat, ma, &mask, p, curv, grad, chi);
  };
  auto freeStep = [&](const LevenbergMarquardtStep& s, NRvector<double>& atry) {
    int r = 0;
    for (int l = 0; l < ma; ++l)
      if (mask[l]) atry[l] = s.a[l] + s.da[r++];
  };
  if (RunLevenbergMarquardt(av, mfit, tol, alpha, covar, chisq, curvatureAt, freeStep) != 0)
    return -25;
  covsrt(covar);
  covsrt(alpha);
  covariance = covar;
  return 0;
}

// alpha stays unchanged, so a rejected step can be solved again with another lambda. A diagonal
// entry of 2 with lambda = 0.001 enters as 2.002. On -25 da is untouched and covar holds the
// damped matrix, not its inverse.
int SolveDampedStep(const NRmatrix<double>& alpha, const NRvector<double>& beta, double lambda, int m,
                    NRmatrix<double>& covar, NRvector<double>& da, NRmatrix<double>& work,
                    NRmatrix<double>& step) {
  if (m > 0 && (alpha.nrows() < m || alpha.ncols() < m || covar.nrows() < m || covar.ncols() < m ||
                work.nrows() < m || work.ncols() < m || step.nrows() < m || step.ncols() < 1 ||
                beta.size() < m || da.size() < m))
    throw -999;
  for (int j = 0; j < m; ++j) {
    const double* aj = alpha[j].data();
    double* cj = covar[j].data();
    double* wj = work[j].data();
    for (int k = 0; k < m; ++k) cj[k] = aj[k];
    cj[j] = aj[j] * (1.0 + lambda);
    for (int k = 0; k < m; ++k) wj[k] = cj[k];
    step[j].data()[0] = beta.data()[j];
  }
  if (gaussj(work, step) != 0) return -25;
  for (int j = 0; j < m; ++j) {
    const double* wj = work[j].data();
    double* cj = covar[j].data();
    for (int k = 0; k < m; ++k) cj[k] = wj[k];
    da.data()[j] = step[j].data()[0];
  }
  return 0;
}
