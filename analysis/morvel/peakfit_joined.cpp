// A long multiplet fitted in overlapping pieces, each at the cost of its
// own few peaks: the whole of it at once costs its points times the square
// of its parameters per step, and a step's solve the cube.
#include "peakfit_joined.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <memory>
#include <numeric>
#include <vector>

#include "CAnalyze.h"
#include "CBackground.h"
#include "CSpectrum.h"
#include "peakfit_models.h"

namespace peakfit {

namespace {

constexpr int kCorePeaks = 6;
constexpr int kMarginPeaks = 3;
// A peak's terms count out to this many widths w (exp(-49) < 1e-21).
constexpr double kReachWidths = 7.0;

// The region's continuum: its value at every channel of the region, and
// the background object that tells how it moves with the counts.
struct Continuum {
  int first = 0, last = 0;
  std::vector<double> values;
  CBackground* background = nullptr;
};

Continuum ContinuumOf(CAnalyze& an) {
  Continuum c;
  c.first = an.pfFirst;
  c.last = an.pfLast;
  c.values.assign(size_t(c.last - c.first + 1), 0.0);
  if (CBackground* b = an.pfBackground) {
    b->SetLimits(c.first, c.last);
    b->GetBackgroundRange(c.first, c.last, c.values.data());
    c.background = b;
  }
  return c;
}

// The variance of a count by the rules of PrepareRegion: the count, but an
// interior count of the region below 100 takes its neighbours in too.
double CountVariance(const uint32_t* counts, const Continuum& cont, int ch) {
  if (ch > cont.first && ch < cont.last && counts[ch] < 100) {
    const uint64_t sum = uint64_t{counts[ch - 1]} + 2u * uint64_t{counts[ch]} + counts[ch + 1];
    return sum / 4.0;
  }
  return counts[ch];
}

// Whether u is a multiple of v (all of u's values within 1e-12 of its
// largest of that multiple); the factor then goes to *f.
bool multipleOf(const std::vector<double>& u, const std::vector<double>& v, double* f) {
  double uv = 0.0, vv = 0.0, top = 0.0;
  for (size_t k = 0; k < u.size(); ++k) {
    uv += u[k] * v[k];
    vv += v[k] * v[k];
    top = std::max(top, std::fabs(u[k]));
  }
  if (!(vv > 0.0)) return false;
  const double r = uv / vv;
  for (size_t k = 0; k < u.size(); ++k)
    if (std::fabs(u[k] - r * v[k]) > 1e-12 * top) return false;
  *f = r;
  return true;
}

// How the continuum over one piece (channels from..to) moves with the
// counts it reads. The columns of the channels outside the piece do not
// change between the fits of the piece and are made once; those that
// differ there only by a factor are added into one, which changes none of
// their sum c c^T. The rows of the channels inside the piece are scaled
// by each fit's variances.
struct PieceContinuum {
  int from = 0, to = 0;
  std::shared_ptr<std::vector<std::vector<double>>> outside =
      std::make_shared<std::vector<std::vector<double>>>();
  std::vector<double> outsideSquares;  // sum of the squares of `outside` at each channel
  std::vector<int> insideChannels;
  // dB/dc_l over the piece, for each channel l of insideChannels, one after
  // another: its column is e_l less that, times the count's deviation.
  std::shared_ptr<const double> inside;
  std::shared_ptr<std::vector<ColumnChange>> insideChanges =
      std::make_shared<std::vector<ColumnChange>>();
};

PieceContinuum PieceContinuumOf(const uint32_t* counts, const Continuum& cont, int from, int to) {
  PieceContinuum pc;
  pc.from = from;
  pc.to = to;
  std::vector<int> channels;
  std::vector<double> response;
  CBackground::SharedResponse below, above;
  if (!cont.background ||
      cont.background->GetBackgroundResponse(&channels, &response, from, to, &below, &above) != 0)
    return pc;
  const size_t n = size_t(to - from + 1);
  // The channels that move the piece's continuum alike make one column,
  // their row times the deviation of their sum.
  for (const CBackground::SharedResponse* shared : {&below, &above}) {
    if (shared->row.empty()) continue;
    double variance = 0.0;
    for (int ch = shared->first; ch <= shared->last; ++ch)
      variance += CountVariance(counts, cont, ch);
    const double s = std::sqrt(variance);
    std::vector<double> column(n);
    for (size_t j = 0; j < n; ++j) column[j] = -s * shared->row[j];
    pc.outside->push_back(std::move(column));
  }
  std::vector<size_t> insideRows;
  std::vector<double> column(n), run;
  double runScale = 0.0;  // sum of the squared factors of the columns in `run`
  // The last row made into a column, its deviation and its factor to `run`.
  const double* previous = nullptr;
  double previousS = 1.0, previousFactor = 1.0;
  auto close = [&] {
    if (run.empty()) return;
    const double s = std::sqrt(runScale);
    for (double& v : run) v *= s;
    pc.outside->push_back(std::move(run));
    run.clear();
  };
  for (size_t i = 0; i < channels.size(); ++i) {
    const int ch = channels[i];
    const double* row = response.data() + i * n;
    if (ch >= from && ch <= to) {
      previous = nullptr;
      pc.insideChannels.push_back(ch);
      insideRows.push_back(i);
      continue;
    }
    const double s = std::sqrt(CountVariance(counts, cont, ch));
    // Most rows of a long region repeat the one before them: the column is
    // then the one before it times the ratio of their deviations.
    if (!run.empty() && previous && std::equal(row, row + n, previous)) {
      const double f = previousFactor * s / previousS;
      runScale += f * f;
      continue;
    }
    previous = row;
    previousS = s;
    for (size_t j = 0; j < n; ++j) column[j] = -s * row[j];
    double f = 0.0;
    if (!run.empty() && multipleOf(column, run, &f)) {
      runScale += f * f;
      previousFactor = f;
      continue;
    }
    close();
    run = column;
    runScale = 1.0;
    previousFactor = 1.0;
  }
  close();
  // The rows as they stand, the sign taken where they are read: where they
  // follow one another in the response (its channels in their order), the
  // piece keeps the response itself instead of a copy of them.
  const size_t m = insideRows.size();
  auto rows = std::make_shared<std::vector<double>>();
  size_t first = m > 0 ? insideRows[0] : 0;
  if (m > 0 && insideRows[m - 1] == first + m - 1) {
    *rows = std::move(response);
  } else {
    rows->resize(m * n);
    for (size_t i = 0; i < m; ++i)
      std::copy_n(response.data() + insideRows[i] * n, n, rows->data() + i * n);
    first = 0;
  }
  pc.inside = std::shared_ptr<const double>(rows, rows->data() + first * n);
  *pc.insideChanges = ColumnChangesOf(pc.inside.get(), m, n);
  pc.outsideSquares.assign(n, 0.0);
  for (const std::vector<double>& c : *pc.outside)
    for (size_t j = 0; j < n; ++j) pc.outsideSquares[j] += c[j] * c[j];
  return pc;
}

// PrepareRegion over one piece of the region: the net counts less
// `others` (the peaks fitted outside the piece), the variances by the same
// rules, and the continuum's columns as far as they reach into the piece.
RegionData PrepareWindow(const uint32_t* counts, const Continuum& cont, const PieceContinuum& pc,
                         const std::vector<double>& others, const std::vector<double>* expected) {
  RegionData d;
  const int from = pc.from;
  const int n = pc.to - from + 1;
  d.first = from;
  d.n = n;
  d.x.assign(n, 0.0);
  d.y.assign(n, 0.0);
  d.sig.assign(n, 0.0);
  d.own.assign(n, 0.0);
  d.background.assign(n, 0.0);
  auto variance = [&](int ch) -> double {
    const int k = ch - from;
    if (expected && !expected->empty() && k >= 0 && k < n) return (*expected)[size_t(k)];
    return CountVariance(counts, cont, ch);
  };
  std::vector<bool> inColumn(static_cast<size_t>(n), false);
  d.sharedColumns = pc.outside;
  d.scaledColumns = pc.inside;
  d.scaledChanges = pc.insideChanges;
  d.scales.resize(pc.insideChannels.size());
  d.scaledAt.resize(pc.insideChannels.size());
  for (int ch : pc.insideChannels) inColumn[size_t(ch - from)] = true;
  // The variance of each point: its own, then the squares of its row of the
  // columns.
  std::vector<double> squares(size_t(n), 0.0);
  for (int k = 0; k < n; ++k) {
    if (!inColumn[size_t(k)]) d.own[k] = variance(from + k);
    squares[size_t(k)] =
        d.own[k] + (pc.outsideSquares.empty() ? 0.0 : pc.outsideSquares[size_t(k)]);
  }
  for (size_t i = 0; i < pc.insideChannels.size(); ++i) {
    const int at = pc.insideChannels[i] - from;
    const double s = std::sqrt(variance(from + at));
    d.scales[i] = s;
    d.scaledAt[i] = at;
    const double* column = pc.inside.get() + i * size_t(n);
    // The column's own point apart, so that the rest is one plain loop.
    double* sq = squares.data();
    AddSquares(sq, column, s, 0, at);
    const double own = s - column[at] * s;
    sq[at] += own * own;
    AddSquares(sq, column, s, at + 1, n);
  }
  for (int k = 0; k < n; ++k) {
    const int ch = from + k;
    d.x[k] = ch;
    d.background[k] = cont.values[size_t(ch - cont.first)] + others[size_t(k)];
    d.y[k] = counts[ch] - d.background[k];
    const double v = squares[size_t(k)];
    d.sig[k] = v > 0.0 ? std::sqrt(v) : 1.0;
  }
  return d;
}

// Adds peak i's model (parameters at a[s i], Gauss or skewed) to out over
// channels from .. from + out.size() - 1, as far as it reaches.
void addPeak(const NRvector<double>& a, int s, int i, int from, std::vector<double>* out) {
  const int j = s * i;
  const double A = a[j], c = a[j + 1], w = a[j + 2];
  const double alpha = s == 4 ? a[j + 3] : 0.0;
  const int n = int(out->size());
  const double reach = kReachWidths * std::fabs(w);
  const int lo = std::max(0, int(std::floor(c - reach)) - from);
  const int hi = std::min(n - 1, int(std::ceil(c + reach)) - from);
  for (int k = lo; k <= hi; ++k) {
    const double t = (from + k - c) / w;
    double v = A * std::exp(-t * t);
    if (s == 4) v *= 1.0 + PeakErf(alpha * t);
    (*out)[size_t(k)] += v;
  }
}

// Work space each use writes before it reads it: made without clearing,
// and made anew (its contents not kept) only when a use needs more.
struct Scratch {
  std::unique_ptr<double[]> values;
  size_t size = 0;
  // Never null, so that a run of no derivatives still points into it.
  double* room(size_t n) {
    if (n > size || !values) {
      size = std::max<size_t>(n, 1);
      values.reset(new double[size]);
    }
    return values.get();
  }
};

// A thread's work arrays for LocalPeakCurvature, kept from one call to the
// next: a fit calls it at every step, and each call made and freed some
// twenty arrays. Each call sets what it reads, as a fresh array would be.
struct CurvatureWork {
  std::vector<int> rank, lo, hi, order, starts, ends;
  std::vector<double*> rows;
  std::vector<int> active, kept, index, keptIndex;
  std::vector<double> block, keptBlock, gblock, keptG, params;
  std::vector<bool> leaving;
  std::vector<char> leavingSlots;
  std::vector<size_t> from, gone;
  Scratch D, WD, DY;
};

// The calling thread's, looked up once a call.
__attribute__((noinline)) CurvatureWork& ThreadCurvatureWork() {
  thread_local CurvatureWork work;
  return work;
}

}  // namespace

void SumRunPortable(const double* Dp, const double* WDp, const double* DY, size_t R, size_t S,
                    size_t W, double* block, double* gblock) {
  if (R == 0) return;  // nothing to add, and maybe no arrays to point into
  // Each sum over the run's points in their order, as point by point,
  // two rows and four columns at a time.
  for (size_t l = 0; l < S; l += 2) {
    double* b0 = &block[l * W];
    double* b1 = b0 + W;  // row l + 1 or, past the last, one never read
    for (size_t m = 0; m <= l + 1 && m < W; m += 4) {
      double u0 = b0[m], u1 = b0[m + 1], u2 = b0[m + 2], u3 = b0[m + 3];
      double v0 = b1[m], v1 = b1[m + 1], v2 = b1[m + 2], v3 = b1[m + 3];
      for (size_t pt = 0; pt < R; ++pt) {
        const double* d = Dp + pt * W + m;
        const double w0 = WDp[pt * W + l], w1 = WDp[pt * W + l + 1];
        u0 += w0 * d[0];
        u1 += w0 * d[1];
        u2 += w0 * d[2];
        u3 += w0 * d[3];
        v0 += w1 * d[0];
        v1 += w1 * d[1];
        v2 += w1 * d[2];
        v3 += w1 * d[3];
      }
      b0[m] = u0, b0[m + 1] = u1, b0[m + 2] = u2, b0[m + 3] = u3;
      b1[m] = v0, b1[m + 1] = v1, b1[m + 2] = v2, b1[m + 3] = v3;
    }
  }
  for (size_t l = 0; l < S; l += 4) {
    double g0 = gblock[l], g1 = gblock[l + 1], g2 = gblock[l + 2], g3 = gblock[l + 3];
    for (size_t pt = 0; pt < R; ++pt) {
      const double dy = DY[pt];
      const double* wd = WDp + pt * W + l;
      g0 += dy * wd[0];
      g1 += dy * wd[1];
      g2 += dy * wd[2];
      g3 += dy * wd[3];
    }
    gblock[l] = g0, gblock[l + 1] = g1, gblock[l + 2] = g2, gblock[l + 3] = g3;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// K blocks of four columns, from column m, of the four rows from row l: the
// same four weighted derivatives of each point serve every block, broadcast
// once. Products and sums apart (the target has no fused multiply-add),
// each in the points' order. The row block's gradient is summed on the pass
// of its first columns.
template <int K>
__attribute__((target("avx"), always_inline)) inline void SumColumnBlocksAvx(
    const double* D, const double* WD, const double* DY, size_t R, size_t W, size_t l, size_t m,
    double* b0, __m256d& g) {
  __m256d sum[4][K];
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < K; ++k) sum[r][k] = _mm256_loadu_pd(b0 + r * W + m + 4 * k);
  const double* d = D + m;
  const double* wd = WD + l;
  const bool gradient = m == 0;
  for (size_t pt = 0; pt < R; ++pt, d += W, wd += W) {
    __m256d x[K];
    for (int k = 0; k < K; ++k) x[k] = _mm256_loadu_pd(d + 4 * k);
    for (int r = 0; r < 4; ++r) {
      const __m256d w = _mm256_broadcast_sd(wd + r);
      for (int k = 0; k < K; ++k) sum[r][k] = _mm256_add_pd(sum[r][k], _mm256_mul_pd(w, x[k]));
    }
    if (gradient)
      g = _mm256_add_pd(g, _mm256_mul_pd(_mm256_broadcast_sd(DY + pt), _mm256_loadu_pd(wd)));
  }
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < K; ++k) _mm256_storeu_pd(b0 + r * W + m + 4 * k, sum[r][k]);
}

// Four rows at a time, their columns three blocks at a time, then two, then one.
__attribute__((target("avx"))) void SumRunAvx(const double* D, const double* WD, const double* DY,
                                              size_t R, size_t S, size_t W, double* block,
                                              double* gblock) {
  if (R == 0) return;  // nothing to add, and maybe no arrays to point into
  for (size_t l = 0; l < S; l += 4) {
    double* b0 = block + l * W;
    __m256d g = _mm256_loadu_pd(gblock + l);
    size_t m = 0;
    for (; m + 8 <= l; m += 12) SumColumnBlocksAvx<3>(D, WD, DY, R, W, l, m, b0, g);
    for (; m + 4 <= l; m += 8) SumColumnBlocksAvx<2>(D, WD, DY, R, W, l, m, b0, g);
    for (; m <= l; m += 4) SumColumnBlocksAvx<1>(D, WD, DY, R, W, l, m, b0, g);
    _mm256_storeu_pd(gblock + l, g);
  }
}
#else
void SumRunAvx(const double* D, const double* WD, const double* DY, size_t R, size_t S, size_t W,
               double* block, double* gblock) {
  SumRunPortable(D, WD, DY, R, S, W, block, gblock);
}
#endif

void LocalPeakCurvature(int stride, const NRvector<double>& x, const NRvector<double>& y,
                        const NRvector<double>& sig, int ndat, int ma, const NRvector<bool>* mask,
                        const NRvector<double>& p, NRmatrix<double>& curv, NRvector<double>& grad,
                        double& chisq) {
  const int N = ma / stride;
  CurvatureWork& work = ThreadCurvatureWork();
  std::vector<int>& rank = work.rank;
  rank.assign(size_t(ma), -1);
  int mfit = 0;
  for (int l = 0; l < ma; ++l)
    if (!mask || (*mask)[l]) rank[size_t(l)] = mfit++;
  // Every size checked once: the sums below run on the arrays themselves.
  if (N > 0 && p.size() < stride * N) throw -999;
  if (mfit > 0 && (curv.nrows() < mfit || curv.ncols() < mfit || grad.size() < mfit)) throw -999;
  std::vector<double*>& rows = work.rows;
  rows.resize(static_cast<size_t>(mfit));
  for (int j = 0; j < mfit; ++j) {
    double* row = rows[size_t(j)] = curv[j].data();
    for (int k = 0; k <= j; ++k) row[k] = 0.0;
    grad[j] = 0.0;
  }
  chisq = 0.0;
  if (ndat <= 0) return;
  if (y.size() < ndat || sig.size() < ndat) throw -999;
  const double* xs = x.data();
  const double* ys = y.data();
  const double* ss = sig.data();
  const double* ps = p.data();
  double* gs = grad.data();
  const bool ascending = std::is_sorted(xs, xs + ndat);

  // The points each peak reaches; a width that is 0 or not a number reaches
  // every point, as in the full sum.
  std::vector<int>&lo = work.lo, &hi = work.hi;
  lo.resize(static_cast<size_t>(N));
  hi.resize(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    const double c = ps[stride * i + 1], w = ps[stride * i + 2];
    const double reach = kReachWidths * std::fabs(w);
    if (!ascending || !(reach > 0.0) || !std::isfinite(c) || !std::isfinite(reach)) {
      lo[size_t(i)] = 0;
      hi[size_t(i)] = ndat - 1;
      continue;
    }
    lo[size_t(i)] = int(std::lower_bound(xs, xs + ndat, c - reach) - xs);
    hi[size_t(i)] = int(std::upper_bound(xs, xs + ndat, c + reach) - xs) - 1;
  }
  std::vector<int>& order = work.order;
  order.resize(static_cast<size_t>(N));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return lo[size_t(a)] < lo[size_t(b)]; });

  // The curvature and gradient of the active peaks' derivatives, pair
  // (l, m <= l) at l W + m, summed here while they stay active and written
  // to curv and grad when one of the two leaves. A peak is active over one
  // run of points, so a pair is summed over one run only: it starts at 0
  // when the later of the two enters, and the sums keep their order. The
  // rows are W long, the derivatives rounded up to a multiple of 4, so
  // that the sums run four at a time; what lands beyond a row's diagonal
  // is never read.
  std::vector<int>&active = work.active, &kept = work.kept;
  // The rank of each active derivative, -1 when held.
  std::vector<int>&index = work.index, &keptIndex = work.keptIndex;
  for (std::vector<int>* v : {&active, &kept, &index, &keptIndex}) v->clear();
  // Written as far as they are read: the kept pairs when the active peaks
  // change, the rest of the block 0.
  std::vector<double>&block = work.block, &keptBlock = work.keptBlock, &gblock = work.gblock,
  &keptG = work.keptG;
  size_t W = 0;
  auto rounded = [](size_t S) { return (S + 3) / 4 * 4; };
  // Each active peak's parameters, in the order of `active`.
  std::vector<double>& params = work.params;
  // `leaves` (null: all) marks the derivatives of the peaks that leave.
  std::vector<size_t>& gone = work.gone;  // the slots that leave, in order
  auto flush = [&](const std::vector<int>& idx, const std::vector<double>& b,
                   const std::vector<double>& g, const char* leaves) {
    const size_t S = idx.size();
    if (leaves) {
      gone.clear();
      for (size_t m = 0; m < S; ++m)
        if (leaves[m]) gone.push_back(m);
    }
    for (size_t l = 0; l < S; ++l) {
      const int r = idx[l];
      if (r < 0) continue;
      const bool leavesL = !leaves || leaves[l];
      if (leavesL) gs[r] = g[l];
      auto write = [&](size_t m) {
        const int c = idx[m];
        if (c >= 0) (c <= r ? rows[size_t(r)][c] : rows[size_t(c)][r]) = b[l * W + m];
      };
      if (leavesL) {
        for (size_t m = 0; m <= l; ++m) write(m);
      } else {
        // A row that stays has only its pairs with the slots that leave
        // written: those of `gone` up to it.
        for (size_t m : gone) {
          if (m > l) break;
          write(m);
        }
      }
    }
  };
  std::vector<bool>& leaving = work.leaving;
  std::vector<char>& leavingSlots = work.leavingSlots;
  std::vector<size_t>& from = work.from;  // the old slot of each kept derivative
  // A run's derivatives at each point (W a point, 0 beyond the active
  // ones), the same times the point's weight, and its residual.
  // Each run writes them as far as it reads them: made, not cleared.
  Scratch &D = work.D, &WD = work.WD, &DY = work.DY;
  // The work arrays are made once as large as the most peaks active at
  // once take (at some peak's first point: those begun there, less those
  // ended before it), and grow only should that fall short.
  auto room = [](auto& v, size_t size) {
    if (v.size() < size) v.resize(std::max(size, 2 * v.size()));
  };
  {
    std::vector<int>&starts = work.starts, &ends = work.ends;
    starts.assign(lo.begin(), lo.end());
    ends.assign(hi.begin(), hi.end());
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    size_t most = 0;
    for (int at : starts) {
      const size_t begun =
          size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin());
      const size_t ended = size_t(std::lower_bound(ends.begin(), ends.end(), at) - ends.begin());
      most = std::max(most, begun - std::min(begun, ended));
    }
    const size_t Wm = rounded(most * size_t(stride));
    room(block, Wm * Wm);
    room(keptBlock, Wm * Wm);
    room(gblock, Wm);
    room(keptG, Wm);
    room(params, Wm);
    room(leavingSlots, Wm);
    for (std::vector<int>* v : {&active, &kept}) v->reserve(most);
    for (std::vector<int>* v : {&index, &keptIndex}) v->reserve(Wm);
    from.reserve(Wm);
    D.room(size_t(ndat) * Wm);
    WD.room(size_t(ndat) * Wm);
    DY.room(size_t(ndat));
  }
  size_t next = 0;
  // The active peaks change only where one enters or one has passed: the
  // points between take them as they stand, and are summed as one run.
  for (int k = 0; k < ndat;) {
    const size_t before = active.size(), entering = next;
    leaving.assign(before, false);
    bool left = false;
    for (size_t a = 0; a < before; ++a)
      if (hi[size_t(active[a])] < k) leaving[a] = left = true;
    while (next < order.size() && lo[size_t(order[next])] <= k) ++next;
    // An entering peak that reaches no point leaves at once.
    if (left || next != entering) {
      if (left) {
        room(leavingSlots, index.size());
        for (size_t l = 0; l < index.size(); ++l)
          leavingSlots[l] = char(leaving[l / size_t(stride)]);
        flush(index, block, gblock, leavingSlots.data());
      }
      const size_t Wo = W;
      kept.clear();
      keptIndex.clear();
      from.clear();
      for (size_t a = 0; a < before; ++a) {
        if (leaving[a]) continue;
        kept.push_back(active[a]);
        for (int t = 0; t < stride; ++t) {
          from.push_back(a * size_t(stride) + size_t(t));
          keptIndex.push_back(index[a * size_t(stride) + size_t(t)]);
        }
      }
      for (size_t e = entering; e < next; ++e) {
        const int i = order[e];
        if (hi[size_t(i)] < k) continue;
        kept.push_back(i);
        for (int t = 0; t < stride; ++t) keptIndex.push_back(rank[size_t(stride * i + t)]);
      }
      const size_t S = keptIndex.size(), F = from.size();
      W = rounded(S);
      // The kept pairs' sums, and 0 for every pair of an entering peak;
      // the places beyond a kept row's diagonal are left as they are.
      room(keptBlock, W * W);
      room(keptG, W);
      for (size_t l = 0; l < F; ++l) {
        keptG[l] = gblock[from[l]];
        const double* old = &block[from[l] * Wo];
        double* row = &keptBlock[l * W];
        for (size_t m = 0; m <= l; ++m) row[m] = old[from[m]];
      }
      std::fill(keptBlock.begin() + long(F * W), keptBlock.begin() + long(W * W), 0.0);
      std::fill(keptG.begin() + long(F), keptG.begin() + long(W), 0.0);
      active.swap(kept);
      index.swap(keptIndex);
      block.swap(keptBlock);
      gblock.swap(keptG);
      room(params, active.size() * size_t(stride));
      for (size_t a = 0; a < active.size(); ++a)
        std::copy(ps + stride * active[a], ps + stride * (active[a] + 1),
                  params.begin() + long(a) * stride);
    }
    int end = ndat;
    if (next < order.size()) end = std::min(end, lo[size_t(order[next])]);
    for (int i : active) end = std::min(end, hi[size_t(i)] + 1);

    // The run's points: derivatives, residuals and the chi-square, point
    // by point.
    const size_t S = index.size(), R = size_t(end - k);
    // Every value the run reads is written: those of the active
    // derivatives here, the rest of each row 0.
    double* const Dp = D.room(R * W);
    double* const WDp = WD.room(R * W);
    double* const DYp = DY.room(R);
    const size_t A = active.size();
    for (size_t pt = 0; pt < R; ++pt) {
      const double xk = xs[k + int(pt)];
      const double s = ss[k + int(pt)];
      const double wgt = 1.0 / (s * s);
      double ymod = 0.0;
      double* out = Dp + pt * W;
      double* wd = WDp + pt * W;
      const double* q = params.data();
      // A Gaussian's derivatives are weighed as they are made: the same
      // products as a pass over the row after them.
      if (stride == 3) {
        for (size_t a = 0; a < A; ++a, q += 3, out += 3, wd += 3) {
          ymod += GaussPeak(xk, q, out);
          wd[0] = out[0] * wgt;
          wd[1] = out[1] * wgt;
          wd[2] = out[2] * wgt;
        }
      } else {
        for (size_t a = 0; a < A; ++a, q += stride, out += stride)
          ymod += GaussTailPeak(xk, q, out);
        const double* dd = Dp + pt * W;
        for (size_t l = 0; l < S; ++l) wd[l] = dd[l] * wgt;
      }
      double* dd = Dp + pt * W;
      wd = WDp + pt * W;
      // The row's rest is at most three places (W is S rounded up to a
      // multiple of 4): set in place, not through a call at every point.
      if (S < W) {
        dd[S] = wd[S] = 0.0;
        if (S + 1 < W) dd[S + 1] = wd[S + 1] = 0.0;
        if (S + 2 < W) dd[S + 2] = wd[S + 2] = 0.0;
      }
      const double dy = ys[k + int(pt)] - ymod;
      DYp[pt] = dy;
      chisq += dy * dy * wgt;
    }
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
#else
    constexpr bool avx = false;
#endif
    (avx ? SumRunAvx : SumRunPortable)(Dp, WDp, DYp, R, S, W, block.data(), gblock.data());
    k = end;
  }
  flush(index, block, gblock, nullptr);
  for (int j = 1; j < mfit; ++j) {
    const double* rj = rows[size_t(j)];
    for (int k = 0; k < j; ++k) rows[size_t(k)][j] = rj[k];
  }
}

int FitJoined(CAnalyze& an, Engine engine) {
  const int first = an.pfFirst, last = an.pfLast;
  const int regionLength = last - first + 1;
  const int stride = StrideOf(engine);
  const int N = an.pfCount;
  const int P = stride * N;
  an.nPar = P;
  an.fitChiSq = 0.0;
  // Each peak's block of the covariance; none between two peaks is read.
  an.startPeakBlocks(N, stride);

  std::vector<FitEntry> entries(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    ClearResults(an, i);
    FitEntry& e = entries[size_t(i)];
    e.position = an.pfPosition[i];
    if (RegionIndex(e.position, first, regionLength) < 0) return kErrFit;
    e.startWidth = StartFwhm(an, e.position) / kFwhmPerWidth;
    e.fitCentroid = an.pfFitCentroid[i];
    e.fitFwhm = an.pfFitFWHM[i];
    e.centroidWindow = an.pfCentroidWindow[i];
    e.fwhmWindow = an.pfFWHMWindow[i];
  }
  if (N > 0 && !RegionHasCounts(an)) return kErrFit;

  std::vector<int> order(static_cast<size_t>(N));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return entries[size_t(a)].position < entries[size_t(b)].position;
  });
  const Continuum cont = ContinuumOf(an);
  const uint32_t* counts = an.spectrum->counts;
  // A piece takes its peaks' channels out to the region limits' reach.
  const double sigmas = an.plNSigma > 0.0 ? an.plNSigma : 4.0;
  auto reach = [&](int i) { return sigmas * entries[size_t(i)].startWidth / std::sqrt(2.0); };

  enum State { Pending, Fitted, Refused };
  std::vector<State> state(size_t(N), Pending);
  NRvector<double> fitted(P, 0.0);  // the parameters of the peaks with results

  double chi2 = 0.0;
  int chi2Points = 0;
  int spanStart = first;
  // A core peak given up because no fit with it converged; the others the
  // check refused.
  auto giveUp = [&](int q) {
    const int i = order[size_t(q)];
    state[size_t(i)] = Refused;
    an.fitUnconverged[i] = true;
  };
  for (int s = 0; s < N; s += kCorePeaks) {
    const int coreEnd = std::min(N, s + kCorePeaks);
    std::vector<int> members;
    for (int q = std::max(0, s - kMarginPeaks); q < std::min(N, coreEnd + kMarginPeaks); ++q)
      if (state[size_t(order[size_t(q)])] != Refused) members.push_back(q);
    auto isCore = [&](int q) { return q >= s && q < coreEnd; };
    LeastSquaresOutcome outcome;
    std::vector<int> fittedMembers;
    std::unique_ptr<PieceContinuum> piece;
    int pieceFrom = 0, pieceTo = -1;
    // Fits the piece of these members (those beyond its end taken out);
    // true when the result check passed.
    auto attempt = [&](std::vector<int>& m) {
      double lowest = last, highest = first, core = first;
      for (int q : m) {
        const int i = order[size_t(q)];
        lowest = std::min(lowest, entries[size_t(i)].position - reach(i));
        highest = std::max(highest, entries[size_t(i)].position + reach(i));
        if (isCore(q)) core = std::max(core, entries[size_t(i)].position + 0.5 * reach(i));
      }
      // The peaks to the right are not fitted yet: the piece ends before
      // the next one reaches into it, or its counts would pull the margin
      // and the piece's chi-square.
      for (int q = coreEnd; q < N; ++q) {
        const int i = order[size_t(q)];
        if (state[size_t(i)] != Pending || std::binary_search(m.begin(), m.end(), q)) continue;
        highest = std::max(core, std::min(highest, entries[size_t(i)].position - reach(i)));
        m.erase(std::upper_bound(m.begin(), m.end(), q), m.end());
        break;
      }
      const int from = std::max(first, int(std::floor(lowest)));
      const int to = std::min(last, int(std::ceil(highest)));
      const int n = to - from + 1;
      // A margin peak the end has cut off is left to the next piece.
      m.erase(std::remove_if(m.begin(), m.end(),
                             [&](int q) {
                               return !isCore(q) &&
                                      entries[size_t(order[size_t(q)])].position > to - 1;
                             }),
              m.end());
      // The peaks already fitted, where they reach into the piece.
      std::vector<double> others(size_t(n), 0.0);
      for (int i = 0; i < N; ++i)
        if (state[size_t(i)] == Fitted &&
            std::none_of(m.begin(), m.end(), [&](int q) { return order[size_t(q)] == i; }))
          addPeak(fitted, stride, i, from, &others);

      LeastSquaresProblem problem;
      problem.engine = engine;
      problem.method = an.pfMethod;
      problem.first = from;
      problem.last = to;
      problem.localCurvature = true;
      // The same channels as the attempt before it: the same continuum.
      if (!piece || piece->from != from || piece->to != to)
        piece = std::make_unique<PieceContinuum>(PieceContinuumOf(counts, cont, from, to));
      problem.prepare = [&](const std::vector<double>* expected) {
        return PrepareWindow(counts, cont, *piece, others, expected);
      };
      for (int q : m) {
        FitEntry e = entries[size_t(order[size_t(q)])];
        e.startIndex = RegionIndex(e.position, from, n);
        problem.peaks.push_back(e);
      }
      if (SolveLeastSquares(problem, &outcome) != 0 || !outcome.accepted) return false;
      fittedMembers = m;
      pieceFrom = from;
      pieceTo = to;
      return true;
    };
    while (std::any_of(members.begin(), members.end(), isCore)) {
      if (attempt(members)) break;
      // The peak the check stopped at goes.
      const int u = outcome.unusable;
      if (u >= 0 && u < int(members.size())) {
        if (isCore(members[size_t(u)])) state[size_t(order[size_t(members[size_t(u)])])] = Refused;
        members.erase(members.begin() + u);
        continue;
      }
      // A fit that did not converge gives up its fitted margins first
      // (they stay subtracted), then the one core peak without which it
      // converges, then its other margins from the far end; else its core.
      if (members.front() < s) {
        members.erase(members.begin());
        continue;
      }
      bool done = false;
      for (size_t m = 0; m < members.size() && !done; ++m) {
        if (!isCore(members[m])) continue;
        std::vector<int> without = members;
        without.erase(without.begin() + long(m));
        if (!attempt(without)) continue;
        giveUp(members[m]);
        done = true;
      }
      if (done) break;
      if (!isCore(members.back())) {
        members.pop_back();
        continue;
      }
      for (int q : members) giveUp(q);
      members.clear();
    }
    // The piece's share of the chi-square: its core's channels, up to half
    // way to the next piece's first peak.
    const int spanEnd =
        coreEnd < N ? int(std::floor(0.5 * (entries[size_t(order[size_t(coreEnd - 1)])].position +
                                            entries[size_t(order[size_t(coreEnd)])].position)))
                    : last;
    if (!fittedMembers.empty()) {
      for (int ch = std::max(spanStart, pieceFrom); ch <= std::min(spanEnd, pieceTo); ++ch) {
        const double r = outcome.residuals[size_t(ch - pieceFrom)];
        chi2 += r * r;
        ++chi2Points;
      }
    }
    spanStart = spanEnd + 1;
    for (size_t m = 0; m < fittedMembers.size(); ++m) {
      const int q = fittedMembers[m];
      if (!isCore(q)) continue;
      const int i = order[size_t(q)];
      state[size_t(i)] = Fitted;
      for (int t = 0; t < stride; ++t) fitted[stride * i + t] = outcome.a[int(stride * m) + t];
      for (int r = 0; r < stride; ++r)
        for (int c = 0; c < stride; ++c)
          an.peakBlock(i, r, c) = outcome.covariance[int(stride * m) + r][int(stride * m) + c];
    }
  }

  // The results in position order, by the rules of the result check over
  // the region: a peak fitted too close to one fitted in the piece before
  // it is refused too.
  std::vector<int> kept;
  double previous = 0.0;
  NRvector<double> a(stride, 0.0);
  NRmatrix<double> C(stride, stride, 0.0);
  for (int i : order) {
    if (state[size_t(i)] != Fitted) continue;
    for (int r = 0; r < stride; ++r) {
      a[r] = fitted[stride * i + r];
      for (int c = 0; c < stride; ++c) C[r][c] = an.peakBlock(i, r, c);
    }
    if (FirstUnusablePeak(a, C, 1, stride, first, last) >= 0 || a[1] - previous < 2.0) {
      state[size_t(i)] = Refused;
      continue;
    }
    previous = a[1];
    kept.push_back(i);
    // Its results, once it is through the check.
    StorePeakResult(an, i, a, C, 0, stride, kFwhmPerWidth);
  }
  // No peak kept: refused when the check stopped some peak; the others'
  // fits did not converge, and their entries say so.
  if (kept.empty()) {
    an.fitRefused = std::any_of(order.begin(), order.end(), [&](int i) {
      return state[size_t(i)] == Refused && !an.fitUnconverged[i];
    });
    return kErrFit;
  }

  // The chi-square of the pieces over their cores' channels, per degree of
  // freedom left by the parameters of the peaks fitted.
  const int dof = chi2Points - stride * int(kept.size());
  an.fitChiSq = chi2 / std::max(dof, 1);
  return 0;
}

}  // namespace peakfit
