#include "peakfit_common.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "CAnalyze.h"
#include "CBackground.h"
#include "CSpectrum.h"
#include "peakfit_models.h"

namespace peakfit {

bool RegionInSpectrum(const CAnalyze& an) {
  if (!an.spectrum) return false;
  const int channels = std::min<int>(an.spectrum->channelCount, kBufferLength);
  return an.pfFirst >= 0 && an.pfFirst <= an.pfLast && an.pfLast < channels;
}

RegionData PrepareRegion(CAnalyze& an, const std::vector<double>* expected,
                         RegionContinuum* continuum) {
  RegionData d;
  const int first = an.pfFirst;
  const int last = an.pfLast;
  const int n = last - first + 1;
  const uint32_t* counts = an.spectrum->counts;
  d.first = first;
  d.n = n;
  d.x.assign(n, 0.0);
  d.y.assign(n, 0.0);
  d.sig.assign(n, 0.0);
  d.own.assign(n, 0.0);

  RegionContinuum own;
  RegionContinuum& c = continuum ? *continuum : own;
  if (!c.taken) {
    c.background.assign(n, 0.0);
    c.channels.clear();
    auto response = std::make_shared<std::vector<double>>();
    if (CBackground* b = an.pfBackground) {
      // Statuses are not used: a background that cannot be computed leaves
      // the zeros, and the fit then runs on the raw counts.
      // Only the region's channels, straight into the region's data.
      b->SetLimits(first, last);
      b->GetBackgroundRange(first, last, c.background.data());
      if (b->GetBackgroundResponse(&c.channels, response.get()) != 0) c.channels.clear();
    }
    c.response = std::move(response);
    c.taken = true;
  }
  // Without a continuum to keep, its values are the data's own.
  if (continuum)
    d.background = c.background;
  else
    d.background = std::move(own.background);
  const std::vector<int>& channels = c.channels;

  auto variance = [&](int ch) -> double {
    const int k = ch - first;
    if (expected && !expected->empty() && k >= 0 && k < n) return (*expected)[k];
    if (k > 0 && k < n - 1 && counts[ch] < 100) {
      const uint64_t sum = uint64_t{counts[ch - 1]} + 2u * uint64_t{counts[ch]} + counts[ch + 1];
      return sum / 4.0;
    }
    return counts[ch];
  };

  std::vector<bool> inColumn(n, false);
  d.response = c.response;
  d.columnScales.resize(channels.size());
  d.columnAt.resize(channels.size());
  for (size_t i = 0; i < channels.size(); ++i) {
    const int ch = channels[i];
    d.columnScales[i] = std::sqrt(variance(ch));
    d.columnAt[i] = ch >= first && ch <= last ? ch - first : -1;
    if (d.columnAt[i] >= 0) inColumn[ch - first] = true;
  }
  // Each point's variance: its own, then the squares of its row of the
  // columns, summed a column at a time.
  std::vector<double> squares(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const int ch = first + k;
    d.x[k] = ch;
    d.y[k] = counts[ch] - d.background[k];
    if (!inColumn[k]) d.own[k] = variance(ch);
    squares[size_t(k)] = d.own[k];
  }
  // The square of ColumnOf's -s row[k] is that of row[k] s; its own
  // point, moved by s, apart.
  double* sq = squares.data();
  for (size_t i = 0; i < channels.size(); ++i) {
    const double s = d.columnScales[i];
    const double* row = d.response->data() + i * size_t(n);
    const int at = d.columnAt[i];
    if (at < 0) {
      AddSquares(sq, row, s, 0, n);
      continue;
    }
    AddSquares(sq, row, s, 0, at);
    const double own = -s * row[at] + s;
    sq[at] += own * own;
    AddSquares(sq, row, s, at + 1, n);
  }
  for (int k = 0; k < n; ++k) {
    const double v = squares[size_t(k)];
    d.sig[k] = v > 0.0 ? std::sqrt(v) : 1.0;
  }
  return d;
}

namespace {

inline __attribute__((always_inline)) void addSquaresBody(double* sq, const double* column,
                                                          double s, int from, int to) {
  for (int k = from; k < to; ++k) {
    const double v = column[k] * s;
    sq[k] += v * v;
  }
}
void addSquaresPortable(double* sq, const double* column, double s, int from, int to) {
  addSquaresBody(sq, column, s, from, to);
}
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void addSquaresAvx(double* sq, const double* column, double s,
                                                  int from, int to) {
  addSquaresBody(sq, column, s, from, to);
}
#endif
}  // namespace

void AddSquares(double* sq, const double* column, double s, int from, int to) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) return addSquaresAvx(sq, column, s, from, to);
#endif
  addSquaresPortable(sq, column, s, from, to);
}

void ColumnOf(const RegionData& d, size_t i, double* out) {
  const int n = d.n;
  const double s = d.columnScales[i];
  const double* row = d.response->data() + i * size_t(n);
  for (int j = 0; j < n; ++j) out[j] = -s * row[j];
  if (d.columnAt[i] >= 0) out[d.columnAt[i]] += s;
}

std::vector<double> ExpectedCounts(const RegionData& d, const ModelFunction& model,
                                   const NRvector<double>& a, int freeParameters) {
  std::vector<double> out;
  const double chi2 = ChiSquare(d, model, a, &out);
  if (chi2 > 2.0 * std::max(1, d.n - freeParameters)) return {};
  for (int k = 0; k < d.n; ++k) out[k] = std::max(out[k] + d.background[k], 1.0);
  return out;
}

std::vector<ColumnChange> ColumnChangesOf(const double* columns, size_t count, size_t n) {
  std::vector<ColumnChange> changes(count);
  for (size_t i = 1; i < count; ++i) {
    const double *c = columns + i * n, *before = c - n;
    ColumnChange& change = changes[i];
    change.follows = true;
    // Runs of the same bytes are passed over a block at a time.
    constexpr size_t kBlock = 16;
    for (size_t j = 0; j < n && change.follows; ++j) {
      if (j % kBlock == 0 && j + kBlock <= n &&
          std::memcmp(&c[j], &before[j], kBlock * sizeof(double)) == 0) {
        j += kBlock - 1;
        continue;
      }
      if (c[j] == before[j]) continue;
      if (change.count == ColumnChange::kMost) {
        change.follows = false;
        break;
      }
      change.at[change.count] = int(j);
      change.by[change.count++] = c[j] - before[j];
    }
    if (!change.follows) change = ColumnChange();
  }
  return changes;
}

bool FitCovariance(const RegionData& d, const ModelFunction& model, const NRvector<double>& a,
                   const NRvector<bool>& free, NRmatrix<double>* full,
                   NRmatrix<double>* withinModel, const NRmatrix<double>* prior,
                   std::vector<double>* values) {
  if (values) values->clear();
  const int P = a.size();
  std::vector<int> index;
  for (int j = 0; j < P; ++j)
    if (free[j]) index.push_back(j);
  const int f = static_cast<int>(index.size());
  const int n = d.n;
  if (full) full->assign(P, P, 0.0);
  if (withinModel) withinModel->assign(P, P, 0.0);
  if (f == 0) return true;

  Eigen::MatrixXd J(n, f);
  const bool gauss = IsGaussModel(model) && P % 3 == 0 && d.x.size() >= n;
  if (gauss) {
    // A peak at a time down its columns, each free parameter's place
    // found once. Where exp(-t^2) underflows to 0 (t^2 above 745.2) a
    // peak's derivatives are 0, and its columns' zeros are left as they
    // are instead of taking the exponential.
    J.setZero();
    std::vector<int> column(static_cast<size_t>(P), -1);
    for (int c = 0; c < f; ++c) column[size_t(index[size_t(c)])] = c;
    const double* x = d.x.data();
    // The model's values from the same exponentials, each point's peaks
    // added in their order as ChiSquare adds them; a peak passed over adds
    // a zero there, which leaves the sum as it is.
    double* y = nullptr;
    if (values) {
      values->assign(size_t(n), 0.0);
      y = values->data();
    }
    for (int i = 0; i < P; i += 3) {
      double* cols[3];
      for (int t = 0; t < 3; ++t) {
        const int c = column[size_t(i + t)];
        cols[t] = c >= 0 ? J.col(c).data() : nullptr;
      }
      if (!cols[0] && !cols[1] && !cols[2] && !y) continue;
      const double* q = a.data() + i;
      const bool finiteHeight = std::isfinite(q[0]);
      for (int k = 0; k < n; ++k) {
        const double t = (x[k] - q[1]) / q[2];
        if (finiteHeight && std::isfinite(t) && t * t > kGaussTermVanishes) continue;
        double dd[3];
        const double v = GaussPeak(x[k], q, dd);
        if (y) y[k] += v;
        for (int u = 0; u < 3; ++u)
          if (cols[u]) cols[u][k] = dd[u];
      }
    }
  } else {
    NRvector<double> dyda(P, 0.0);
    for (int k = 0; k < n; ++k) {
      double y = 0.0;
      model(d.x[k], a, y, dyda);
      const double* dd = dyda.data();
      for (int c = 0; c < f; ++c) J(k, c) = dd[index[size_t(c)]];
    }
  }
  // A peak's derivatives vanish (are 0 exactly) far from it: the sums of
  // two columns' products run over the points between the first and the
  // last that neither is 0 at.
  std::vector<int> lo(static_cast<size_t>(f)), hi(static_cast<size_t>(f));
  for (int c = 0; c < f; ++c) {
    const double* col = J.col(c).data();
    int first = 0, last = n - 1;
    while (first < n && col[first] == 0.0) ++first;
    while (last >= first && col[last] == 0.0) --last;
    lo[size_t(c)] = first;
    hi[size_t(c)] = last;
  }
  // u^T v, symmetric where it is used: its lower half (c <= r), mirrored.
  auto symmetricProduct = [&](const Eigen::MatrixXd& u, const Eigen::MatrixXd& v) {
    Eigen::MatrixXd out = Eigen::MatrixXd::Zero(f, f);
    for (int r = 0; r < f; ++r)
      for (int c = 0; c <= r; ++c) {
        const int from = std::max(lo[size_t(r)], lo[size_t(c)]);
        const int length = std::min(hi[size_t(r)], hi[size_t(c)]) - from + 1;
        if (length > 0)
          out(r, c) = out(c, r) =
              u.col(r).segment(from, length).dot(v.col(c).segment(from, length));
      }
    return out;
  };
  Eigen::VectorXd w(n);
  for (int k = 0; k < n; ++k) w[k] = 1.0 / (d.sig[k] * d.sig[k]);
  const Eigen::MatrixXd WJ = w.asDiagonal() * J;
  Eigen::MatrixXd H = symmetricProduct(J, WJ);
  if (prior)
    for (int r = 0; r < f; ++r)
      for (int c = 0; c < f; ++c) H(r, c) += (*prior)[index[r]][index[c]];
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(H);
  if (!lu.isInvertible()) return false;
  const Eigen::MatrixXd Hinv = lu.inverse();
  if (!Hinv.allFinite()) return false;

  // The free parameters' places, each row looked up once (out is P x P).
  auto spread = [&](const Eigen::MatrixXd& m, NRmatrix<double>* out) {
    for (int r = 0; r < f; ++r) {
      double* row = (*out)[index[size_t(r)]].data();
      for (int c = 0; c < f; ++c) row[index[size_t(c)]] = m(r, c);
    }
  };
  if (withinModel) spread(Hinv, withinModel);
  if (full) {
    // G Cov(y) G^T as H^-1 (J^T W Cov(y) W J) H^-T: the points' covariance
    // taken to the parameters' size first, which costs one product over
    // the points less. A piece whose every point is one of its
    // continuum's columns has no variances of their own.
    Eigen::MatrixXd S = Eigen::MatrixXd::Zero(f, f);
    if (std::any_of(d.own.begin(), d.own.end(), [](double v) { return v != 0.0; })) {
      Eigen::VectorXd own(n);
      for (int k = 0; k < n; ++k) own[k] = d.own[k];
      const Eigen::MatrixXd OWJ = own.asDiagonal() * WJ;
      S = symmetricProduct(WJ, OWJ);
    }
    // Each column c of the continuum adds u u^T with u = (W J)^T c: the u
    // are gathered in U, whose U U^T is summed in one product, its lower
    // half only. The columns are taken a block at a time, one product of
    // matrices instead of one with each column.
    size_t columns = d.columnScales.size();
    if (d.sharedColumns) columns += d.sharedColumns->size();
    if (d.scaledColumns) columns += d.scales.size();
    Eigen::MatrixXd U(f, Eigen::Index(columns));
    Eigen::Index done = 0;
    constexpr int kBlock = 64;
    Eigen::MatrixXd block(n, kBlock);
    int filled = 0;
    auto flush = [&] {
      if (filled == 0) return;
      U.middleCols(done, filled).noalias() = WJ.transpose() * block.leftCols(filled);
      done += filled;
      filled = 0;
    };
    // The column times scale, with own added at point at.
    auto add = [&](const double* column, double scale, int at, double own) {
      block.col(filled) = Eigen::Map<const Eigen::VectorXd>(column, n) * scale;
      if (at >= 0) block(at, filled) += own;
      if (++filled == kBlock) flush();
    };
    // A column of the region's own continuum, written in place.
    auto addOwn = [&](size_t i) {
      ColumnOf(d, i, block.col(filled).data());
      if (++filled == kBlock) flush();
    };
    if (d.sharedColumns)
      for (const std::vector<double>& column : *d.sharedColumns) add(column.data(), 1.0, -1, 0.0);
    if (d.scaledColumns && !d.scaledChanges)
      for (size_t i = 0; i < d.scales.size(); ++i)
        add(d.scaledColumns.get() + i * size_t(n), -d.scales[i], d.scaledAt[i], d.scales[i]);
    for (size_t i = 0; i < d.columnScales.size(); ++i) addOwn(i);
    flush();
    if (d.scaledColumns && d.scaledChanges) {
      // (W J)^T r for each row r from the one before it, where it differs
      // in a few points: a product over the points only now and then, so
      // that rounding does not add up over a long run. Its column is
      // s (e_at - r).
      constexpr int kRestart = 32;
      const double* columns = d.scaledColumns.get();
      const std::vector<ColumnChange>& changes = *d.scaledChanges;
      const int m = static_cast<int>(d.scales.size());
      const Eigen::MatrixXd WJt = WJ.transpose();
      std::vector<double> running(static_cast<size_t>(f));
      Eigen::Map<Eigen::VectorXd> v(running.data(), f);
      for (int i = 0, run = 0; i < m; ++i) {
        const ColumnChange& change = changes[size_t(i)];
        if (i == 0 || !change.follows || ++run == kRestart) {
          v.noalias() = WJt * Eigen::Map<const Eigen::VectorXd>(columns + size_t(i) * size_t(n), n);
          run = 0;
        } else {
          for (int t = 0; t < change.count; ++t) v += change.by[t] * WJt.col(change.at[t]);
        }
        U.col(done++) = d.scales[size_t(i)] * (WJt.col(d.scaledAt[size_t(i)]) - v);
      }
    }
    if (done > 0) {
      S.selfadjointView<Eigen::Lower>().rankUpdate(U.leftCols(done));
      for (int r = 0; r < f; ++r)
        for (int c = 0; c < r; ++c) S(c, r) = S(r, c);
    }
    const Eigen::MatrixXd cov = Hinv * S * Hinv.transpose();
    spread(cov, full);
  }
  return true;
}

double ChiSquare(const RegionData& d, const ModelFunction& model, const NRvector<double>& a,
                 std::vector<double>* values) {
  NRvector<double> dyda(a.size(), 0.0);
  if (values) values->assign(d.n, 0.0);
  double chi2 = 0.0;
  const bool gauss = IsGaussModel(model) && a.size() % 3 == 0 && d.x.size() >= d.n;
  const int P = a.size();
  for (int k = 0; k < d.n; ++k) {
    double y = 0.0;
    // Without the derivatives nothing here reads: a long piece has every
    // one of its peaks worked out at each of its points.
    if (gauss)
      y = GaussPeaksValue(d.x.data()[k], a.data(), P);
    else
      model(d.x[k], a, y, dyda);
    if (values) (*values)[k] = y;
    const double r = (d.y[k] - y) / d.sig[k];
    chi2 += r * r;
  }
  return chi2;
}

double ChiSquareSurvival(double x, int k) {
  if (!(x > 0.0) || k < 1) return 1.0;
  // Q(x; k + 2) = Q(x; k) + h^m e^-h / Gamma(m + 1) with h = x/2, m = k/2,
  // from Q(x; 1) = erfc(sqrt h) or Q(x; 2) = e^-h. Each term is the one
  // before times h/m; they are summed in logs so that a large x with many
  // degrees of freedom does not underflow.
  const double h = 0.5 * x;
  const double logH = std::log(h);
  double q = 0.0;
  double logTerm = -h;  // log of h^m e^-h / Gamma(m + 1)
  double m = 0.0;
  if (k % 2 == 1) {
    q = std::erfc(std::sqrt(h));
    m = 0.5;
    logTerm += m * logH - std::log(0.5 * std::sqrt(M_PI));  // Gamma(3/2) = sqrt(pi)/2
  } else {
    q = std::exp(logTerm);
    m = 1.0;
    logTerm += logH;
  }
  for (; m < 0.5 * k; m += 1.0) {
    q += std::exp(logTerm);
    logTerm += logH - std::log(m + 1.0);
  }
  return std::min(q, 1.0);
}

bool RegionHasCounts(const CAnalyze& an) {
  const uint32_t* c = an.spectrum->counts;
  return std::any_of(c + an.pfFirst, c + an.pfLast + 1, [](uint32_t v) { return v > 0; });
}

double StartFwhm(CAnalyze& an, double position) {
  double fwhm = 0.0;
  an.GetFwhmFromX(position, &fwhm);
  if (!(fwhm > 0.0)) fwhm = 1.5 * std::sqrt(position) + 1.0;
  return fwhm;
}

void ClearResults(CAnalyze& an, int i) {
  an.fitHeight[i] = an.fitHeightUnc[i] = 0.0;
  an.fitCentroid[i] = an.fitCentroidUnc[i] = 0.0;
  an.fitFWHM[i] = an.fitFWHMUnc[i] = 0.0;
  an.fitSkew[i] = an.fitSkewUnc[i] = 0.0;
}

int RegionIndex(double position, int first, int n) {
  if (!std::isfinite(position)) return -1;
  const double k = std::trunc(position) - first;
  if (k < 0.0 || k >= n) return -1;
  return static_cast<int>(k);
}

}  // namespace peakfit
