/*
 * Keeps the data of one plotted curve: points in parallel x and y arrays, with optional arrays for
 * the bottom of each point and its errors. Point i is entry i of each array, so edits must keep
 * them in step; an empty bottom array stands for 0 everywhere. Labels are stored by point index,
 * and most calls that take an x value first turn it into an index through getNearestIndex. Painted
 * regions sit in three further lists that share one index. Setters let go of arrays shared with
 * other curves before writing, so one curve's change does not reach another.
 */
#include "CCurve.h"

#include <algorithm>
#include <cmath>

namespace {
// Curves share the arrays they were handed (a spectrum plot's curves share
// one of channel positions). Qt copies a shared array before it resizes it,
// even to its own size, and before it clears it: an array that is about to
// be overwritten or emptied is let go of instead, for the others to keep.
template <typename T>
void makeWritable(QVector<T>& v, int n) {
  // Afterwards v has n entries and is not shared, but its contents are either old values or zeros,
  // so the caller must overwrite all n.
  if (!v.isDetached())
    v = QVector<T>(n);
  else if (v.size() != n)
    v.resize(n);
}
template <typename T>
void empty(QVector<T>& v) {
  if (v.isDetached())
    v.clear();
  else
    v = QVector<T>();
}
}  // namespace

CCurve::CCurve() = default;

// Colours set per marker win; an index outside that list falls back to the curve's common colour.
QColor CCurve::markerColor(int i) const {
  if (i >= 0 && i < m_markerColors.size()) return m_markerColors[i];
  return m_markerColor;
}

// -1 means that no error is stored for the point, which 0 could not tell apart from a real error
// of zero.
double CCurve::stdXvalue(int i) const {
  return (i >= 0 && i < m_xError.size()) ? m_xError[i] : -1.0;
}
double CCurve::stdYvalue(int i) const {
  return (i >= 0 && i < m_yError.size()) ? m_yError[i] : -1.0;
}

// The caller must pass a valid i, since unlike yValueBottom this one does not check it.
double CCurve::yValueHist(int i, double lo, double hi) const {
  const double v = m_y[i];
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

double CCurve::yValueBottom(int i, double lo, double hi) const {
  // A missing bottom counts as 0 and is then clamped like any other: with lo = 1, as a logarithmic
  // axis may need, the result is 1.
  const double v = (i >= 0 && i < m_bottom.size()) ? m_bottom[i] : 0.0;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Only the first two points are measured, so the result describes the whole curve just when its
// points are evenly spaced.
double CCurve::getIncrementOfCurve() const {
  if (m_x.size() < 2) return -1.0;
  return m_x[1] - m_x[0];
}

static void rangeOf(const QVector<double>& v, double& min, double& max, CGrapher::enScaleType type) {
  // The range starts inverted. If no value qualifies it stays that way, and min > max tells the
  // caller there was nothing to measure. NaN fails the comparisons and never enters the range.
  min = 1e100;
  max = -1e100;
  for (double d : v) {
    if (type == CGrapher::ST_Log && !(d > 0)) continue;
    if (type == CGrapher::ST_Sqrt && d < 0) continue;
    if (d < min) min = d;
    if (d > max) max = d;
  }
}

void CCurve::xDataRange(double& min, double& max, CGrapher::enScaleType type) const {
  rangeOf(m_x, min, max, type);
}

void CCurve::yDataRange(double& min, double& max, CGrapher::enScaleType type) const {
  rangeOf(m_y, min, max, type);
}

void CCurve::yDataRange(double& min, double& max, CGrapher::enScaleType, double x1,
                        double x2) const {
  // An empty curve leaves min and max as the caller set them, whereas a curve with no point
  // between x1 and x2, both included, gives the inverted range 1e100, -1e100.
  if (m_x.isEmpty()) return;
  min = 1e100;
  max = -1e100;
  for (int i = 0; i < m_x.size(); ++i) {
    if (m_x[i] < x1 || m_x[i] > x2) continue;
    const double y = m_y[i];
    if (y < min) min = y;
    if (y > max) max = y;
  }
}

// The first of equal maxima wins. An empty curve also gives 0, so check for points before using
// the result as an index.
int CCurve::getIndexOfYmax() const {
  int best = 0;
  for (int i = 1; i < m_y.size(); ++i)
    if (m_y[i] > m_y[best]) best = i;
  return best;
}

int CCurve::getIndexOfYmin() const {
  int best = 0;
  for (int i = 1; i < m_y.size(); ++i)
    if (m_y[i] < m_y[best]) best = i;
  return best;
}

int CCurve::getNearestIndex(double x) const {
  const int n = m_x.size();
  if (n == 0) return -1;
  const double* xs = m_x.constData();
  // This branch takes only sizes that are a power of two from 1024 up, and its halving search
  // needs x in ascending order. Example with x = 0..4095 and a wanted 1000.3: g = 999.3, gi = 999,
  // s = 999 - 200 = 799, and the search from 799 stops at 1001. Point 1000 is 0.3 away against
  // 0.7, so 1000 is returned.
  if (n >= 1024 && (n & (n - 1)) == 0) {
    // Spectra: guess the channel from the spacing, then halve from a little before it.
    if (x == xs[0]) return 0;
    int start = 0;
    const double g = x / (xs[1] - xs[0]) - 1.0;
    // Two equal first positions make the division infinite or NaN. The check drops such a guess,
    // and keeps lround within its range; the search then starts at 0.
    if (std::isfinite(g) && std::fabs(g) < 1e9) {
      const long gi = std::lround(g);
      const long s = gi - static_cast<long>(std::ceil(0.2 * static_cast<double>(gi)));
      // The guess is used only if the point before it is not already right of x; otherwise the
      // answer could lie in the part skipped.
      if (s >= 0 && s <= n && !(xs[std::max(s - 1, 0L)] > x)) start = static_cast<int>(s);
    }
    const double* it = std::lower_bound(xs + start, xs + n, x);
    // With start equal to n the first search had nothing to look at, though the last point may
    // equal x, so the whole array is searched again.
    if (it == xs + n && start > 0) it = std::lower_bound(xs, xs + n, x);
    if (it != xs + n) {
      // The halving search stops at the first point at or right of x; the point
      // before it may be the nearer one.
      const int i = static_cast<int>(it - xs);
      if (i > 0 && std::fabs(x - xs[i - 1]) <= std::fabs(xs[i] - x)) return i - 1;
      return i;
    }
  }
  if (n == 1) return 0;
  // Reached for other sizes and for an x beyond the last point. Every point is compared, so order
  // does not matter; on a tie the lower index wins, as in the branch above.
  int best = 0;
  double bestD = std::fabs(x - xs[0]);
  for (int i = 1; i < n; ++i) {
    const double d = std::fabs(x - xs[i]);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

double CCurve::yValueFromXvalue(double x) const {
  const int i = getNearestIndex(x);
  return i < 0 ? 0.0 : m_y[i];
}

// Distance is measured in data units, not pixels, so the axis with the larger numbers dominates.
// On false, only index has been written.
bool CCurve::locateDataPoint(double x, double y, int& index, double& xFound, double& yFound,
                             double& distance) const {
  index = -1;
  if (m_x.isEmpty()) return false;
  double best = 1e100;
  for (int i = 0; i < m_x.size(); ++i) {
    const double dx = m_x[i] - x, dy = m_y[i] - y;
    const double d = dx * dx + dy * dy;
    if (d < best) {
      best = d;
      index = i;
    }
  }
  if (index == -1) return false;
  xFound = m_x[index];
  yFound = m_y[index];
  distance = std::sqrt(best);
  return true;
}

// Both error arrays must match the point count exactly: one plain addData after a run of
// addCurveData makes this false.
bool CCurve::areThereErrorBars() const {
  return !m_x.isEmpty() && m_x.size() == m_xError.size() && m_x.size() == m_yError.size();
}

void CCurve::addData(double x, double y) { addData(x, y, 0.0); }

void CCurve::addData(double x, double y, double bottom) {
  if (!m_bottom.isEmpty() || bottom != 0.0) {
    // The bottom array is created at the first bottom that is not 0, with zeros for earlier
    // points: three points, then one with bottom 2, give 0, 0, 0, 2. This must run before m_x
    // grows, as it uses the old count.
    m_bottom.resize(m_x.size());
    m_bottom.append(bottom);
  }
  m_x.append(x);
  m_y.append(y);
}

void CCurve::addCurveData(double x, double y, double bottom, double xError, double yError) {
  addData(x, y, bottom);
  m_xError.append(xError);
  m_yError.append(yError);
}

void CCurve::setErrorBarsIdx(int i, double xError, double yError) {
  if (i < 0) return;
  // Errors can be replaced, or appended at exactly the next index; any other index is ignored, so
  // the arrays never get gaps.
  if (i < m_xError.size() && i < m_yError.size()) {
    m_xError[i] = xError;
    m_yError[i] = yError;
  } else if (i == m_xError.size() && m_yError.size() == i) {
    m_xError.append(xError);
    m_yError.append(yError);
  }
}

void CCurve::setErrorBarsValue(double x, double xError, double yError) {
  setErrorBarsIdx(getNearestIndex(x), xError, yError);
}

void CCurve::setData(const double* x, const double* y, int n) {
  n = std::max(n, 0);
  // Compares with the old point count, so it must come before m_x is resized.
  if (n != m_x.size() && !m_bottom.isEmpty()) m_bottom.resize(n);
  makeWritable(m_x, n);
  makeWritable(m_y, n);
  if (n == 0) return;
  std::copy(x, x + n, m_x.begin());
  std::copy(y, y + n, m_y.begin());
}

void CCurve::setData(QVector<double> x, QVector<double> y, const QVector<double>& zeros) {
  const int n = std::min(x.size(), y.size());
  if (x.size() != n) x.resize(n);
  if (y.size() != n) y.resize(n);
  // The bottom as the copying setData leaves it.
  if (n != m_x.size()) {
    // An empty bottom shares the caller's array of zeros when its length fits, which saves an
    // allocation per curve. Otherwise resize fills new entries with 0.
    if (m_bottom.isEmpty() && zeros.size() == n)
      m_bottom = zeros;
    else
      m_bottom.resize(n);
  }
  m_x = std::move(x);
  m_y = std::move(y);
}

void CCurve::setData(const double* x, const double* y, const double* bottom, int n) {
  setData(x, y, n);
  if (n <= 0) return;
  makeWritable(m_bottom, n);
  std::copy(bottom, bottom + n, m_bottom.begin());
}

// Each of the n pointers must be valid, as each is read here. The index becomes x: counts 5 and 7
// give the points (0, 5) and (1, 7).
void CCurve::setDataUnsafe(const uint32_t* const* counts, int n, CGraph*) {
  n = std::max(n, 0);
  makeWritable(m_x, n);
  makeWritable(m_y, n);
  empty(m_bottom);
  double* xs = m_x.data();
  double* ys = m_y.data();
  for (int i = 0; i < n; ++i) {
    xs[i] = i;
    ys[i] = static_cast<double>(*counts[i]);
  }
}

void CCurve::addDataSafely(double x, double y, double bottom) {
  const int n = m_x.size();
  const int i = m_x.indexOf(x);
  if (i < 0) {
    if (n == 0 || x > m_x.last()) {
      addData(x, y, bottom);
    } else {
      if (!m_bottom.isEmpty() || bottom != 0.0) {
        m_bottom.resize(m_x.size());
        m_bottom.prepend(bottom);
      }
      m_x.prepend(x);
      m_y.prepend(y);
    }
    return;
  }
  if (i <= 9)
    removeData(0);
  else if (i >= n - 9)
    removeData(n - 1);
  else
    removeData(i);
}

bool CCurve::removeData(int i) {
  if (i < 0 || i >= m_x.size()) return false;
  m_x.remove(i);
  m_y.remove(i);
  if (!m_bottom.isEmpty()) m_bottom.remove(i);
  return true;
}

// Removes the nearest point, even if none lies exactly at x; an empty curve yields index -1, which
// removeData refuses.
bool CCurve::removeCurvePoint(double x) { return removeData(getNearestIndex(x)); }

// The smallest index in 1 .. n-1 that is not below v; 0 for v <= 0; -1 for none.
static int indexAtOrAbove(double v, int n) {
  if (v <= 0) return 0;
  if (!(v <= n - 1)) return -1;  // beyond the last index, NaN included
  return std::max(1, static_cast<int>(std::ceil(v)));
}

// Both bounds are compared with point indices, not with the values in m_x, and the upper one is
// excluded. With 10 points, 2.3 to 5 gives first = 3 and last = 5, removing points 3 and 4. A
// bound above 9 removes nothing.
bool CCurve::removeCurveXrange(double from, double to) {
  const int n = m_x.size();
  const int first = indexAtOrAbove(from, n);
  if (first < 0) return false;
  const int last = indexAtOrAbove(to, n);
  if (last < 0) return false;
  if (last - first < 1) return false;
  const int count = last - first;
  m_x.remove(first, count);
  m_y.remove(first, count);
  if (!m_bottom.isEmpty()) m_bottom.remove(first, count);
  return true;
}

void CCurve::clearData() {
  empty(m_x);
  empty(m_y);
  empty(m_bottom);
  empty(m_xError);
  empty(m_yError);
  m_customLabels.clear();
}

bool CCurve::setCustomLabels(const QVector<QString>& texts) {
  if (texts.size() != m_x.size()) return false;
  for (int i = 0; i < texts.size(); ++i) {
    CLabel l;
    l.setXpos(m_x[i]);
    l.setText(texts[i]);
    l.setLabelType(CGrapher::ML_Text);
    m_customLabels.insert(i, l);
  }
  return true;
}

// A point holds one label: a different text at a labelled point replaces the whole label,
// including its colour and angle.
bool CCurve::setCustomLabel(double x, const QString& text) {
  const int k = getLabelIndex(x, text);
  if (k >= 0) {
    m_customLabels[k].setText(text);
    return true;
  }
  CLabel l;
  l.setXpos(x);
  l.setText(text);
  l.setLabelType(CGrapher::ML_Text);
  m_customLabels.insert(getNearestIndex(x), l);
  return true;
}

// The label is looked up at the point nearest to x, so x need not be exact. An empty text matches
// whatever label is there.
int CCurve::getLabelIndex(double x, const QString& text) const {
  const int i = getNearestIndex(x);
  auto it = m_customLabels.constFind(i);
  if (it == m_customLabels.constEnd()) return -1;
  if (text.isEmpty() || it->text() == text) return i;
  return -1;
}

// The pointer leads into the label container, so use it only until labels are next added or
// removed.
CLabel* CCurve::getCustomLabel(int key) {
  auto it = m_customLabels.find(key);
  return it == m_customLabels.end() ? nullptr : &it.value();
}

bool CCurve::delCustomLabel(double x, const QString& text) {
  const int k = getLabelIndex(x, text);
  if (k < 0) return false;
  return m_customLabels.remove(k) > 0;
}

bool CCurve::removeCurveLabel(double x, const QString& text) { return delCustomLabel(x, text); }

bool CCurve::delCustomLabels() {
  m_customLabels.clear();
  return true;
}

void CCurve::setLabelColor(QColor color, double x) {
  const int k = getLabelIndex(x, QString());
  if (k >= 0) m_customLabels[k].setColor(color);
}

bool CCurve::highLightMarker(double x, const QString& text, bool on) {
  const int k = getLabelIndex(x, text);
  if (k < 0) return false;
  m_customLabels[k].setHighLighted(on);
  return true;
}

bool CCurve::highLightMarkerClear() {
  for (auto& l : m_customLabels) l.setHighLighted(false);
  return true;
}

void CCurve::setLabelsRotationAngle(double degrees) {
  for (auto& l : m_customLabels) l.setRotationAngle(degrees);
}

void CCurve::setMarkerLabelState(CGrapher::enMarkerLabel state) {
  for (auto& l : m_customLabels) l.setLabelType(state);
}

bool CCurve::setIntensityOfMaker(double x, int intensity) {
  for (int k = 0; k < m_customLabels.size(); ++k) {
    CLabel& l = m_customLabels[k];
    if (l.xPos() == x) {
      l.setIntensity(intensity);
      return true;
    }
  }
  return false;
}

bool CCurve::setIntensityOfMaker(const QVector<int>& intensities) {
  if (intensities.size() != m_customLabels.size()) return false;
  // A list of another length is rebuilt from the common colour; one that fits keeps its colours
  // and changes only their alpha. markerColor then returns these.
  if (m_markerColors.size() != intensities.size()) {
    m_markerColors.clear();
    for (int a : intensities) {
      QColor c = m_markerColor;
      c.setAlpha(a);
      m_markerColors.append(c);
    }
  } else {
    for (int i = 0; i < intensities.size(); ++i) m_markerColors[i].setAlpha(intensities[i]);
  }
  return true;
}

// Bounds are cut to whole numbers, 3.9 becoming 3. The returned index is what the other paint
// calls take as k.
int CCurve::paintPartOfCurve(double from, double to, const QGradient& fill) {
  m_paintFrom.append(static_cast<int>(from));
  m_paintTo.append(static_cast<int>(to));
  m_paintGradients.append(fill);
  return m_paintFrom.size() - 1;
}

void CCurve::setRangeOfPaintOfPartOfCurve(double from, double to, int k) {
  if (k < 0 || k >= m_paintFrom.size()) return;
  m_paintFrom[k] = static_cast<int>(from);
  m_paintTo[k] = static_cast<int>(to);
}

void CCurve::setPaintOfPartOfCurve(const QGradient& fill, int k) {
  if (k < 0 || k >= m_paintGradients.size()) return;
  m_paintGradients[k] = fill;
}

// Later regions move down: after removing region 1, the former region 2 answers to 1, so indices
// kept by callers must be adjusted.
bool CCurve::removePaintRegion(int k) {
  if (k < 0 || k >= m_paintFrom.size()) return false;
  m_paintFrom.remove(k);
  m_paintTo.remove(k);
  m_paintGradients.remove(k);
  return true;
}

void CCurve::removeAllPaintOfPartOfCurve() {
  m_paintFrom.clear();
  m_paintTo.clear();
  m_paintGradients.clear();
}
