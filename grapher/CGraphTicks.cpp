// Tick values and their labels for linear, logarithmic and square-root axes.
//
// Ticks are formed as first + k * step rather than by adding the step again
// and again: at deep zoom the step can fall below the resolution of the
// values, and a running sum would then never reach the end of the range.
#include <QString>
#include <cmath>

#include "CGraph.h"

namespace {

// No axis needs more; it also bounds every walk below.
constexpr int kMaxTicks = 1000;

QString fixed(double v, int d) { return QStringLiteral("%1").arg(v, 0, 'F', d, QLatin1Char(' ')); }
QString exponent(double v, int d) {
  return QStringLiteral("%1").arg(v, 0, 'E', d, QLatin1Char(' '));
}

// 1, 2 or 5 times a power of ten, nearest to raw.
double niceStep(double raw) {
  const double e = std::log10(raw);
  const double m = std::pow(10.0, e - std::floor(e));
  const double factor = m <= 1.5 ? 1.0 : (m <= 3.5 ? 2.0 : 5.0);
  return factor * std::pow(10.0, std::floor(e));
}

int ownDecimals(double t) {
  if (t == 0 || t == 1 || t == -1) return 1;
  QString s = QString::number(t, 'f', 4);
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  const int dot = s.indexOf(QLatin1Char('.'));
  return dot < 0 ? 0 : s.length() - dot - 1;
}

}  // namespace

void CGraph::makeNiceTickValues(CGrapher::enScaleType type, double min, double max, int count,
                                QVector<double>& ticks, QStringList& labels) const {
  switch (type) {
    case CGrapher::ST_Linear: makeNiceLinTickValues(min, max, count, ticks, labels); break;
    case CGrapher::ST_Log: makeNiceLogTickValues(min, max, count, ticks, labels); break;
    case CGrapher::ST_Sqrt: makeNiceSqrtTickValues(min, max, count, ticks, labels); break;
    default: break;
  }
}

void CGraph::makeNiceLinTickValues(double min, double max, int count, QVector<double>& ticks,
                                   QStringList& labels) const {
  ticks.clear();
  labels.clear();
  if (count < 2 || !(max - min > 0) || !std::isfinite(max - min)) return;
  const double step = niceStep((max - min) / (count - 1));
  if (!(step > 0) || !std::isfinite(step)) return;

  const bool symmetric = std::fabs(m_yScaleMin) == std::fabs(m_yScaleMax);
  double base = std::floor(min / step) * step;
  long long k = 0;
  // Raise the first tick by whole steps until it reaches min.
  while (base + k * step < min && k < kMaxTicks) ++k;
  // A tick that misses zero by rounding alone is zero; it would read "-0.0".
  auto snapped = [step](double v) { return std::fabs(v) < step * 1e-9 ? 0.0 : v; };
  double t = snapped(base + k * step);
  ticks.append(t);
  for (int guard = 0; ticks.size() < kMaxTicks && guard < 4 * kMaxTicks; ++guard) {
    ++k;
    double next = snapped(base + k * step);
    const double added = ticks.last();
    if (added < 0 && next > 0 && symmetric) {
      if (next > std::fabs(added)) {
        ticks.last() = 0.0;
      } else {
        // Continue the walk from an exact zero.
        base = 0.0;
        k = 0;
        next = 0.0;
      }
    }
    if (!(next <= max)) break;
    // Below the resolution of the values two steps can give the same number.
    if (next > ticks.last()) ticks.append(next);
  }

  int d = 0;
  if (m_yFixPrecision >= 0 && m_yFixPrecision <= 4) {
    d = m_yFixPrecision;
  } else {
    for (double v : ticks) d = std::max(d, ownDecimals(v));
  }
  for (double v : ticks) {
    if (ticks.size() >= 2 && v == 0 && ticks[1] > 0.5)
      labels.append(fixed(v, 0));
    else if (v == 0 || (std::fabs(v) >= 0.0001 && std::fabs(v) <= 33000))
      labels.append(fixed(v, d));
    else
      labels.append(exponent(v, 1));
  }
}

void CGraph::makeNiceLogTickValues(double min, double max, int count, QVector<double>& ticks,
                                   QStringList& labels) const {
  ticks.clear();
  labels.clear();
  if (count < 2 || !(min < max)) return;
  // Values a logarithmic axis cannot show give no ticks.
  if (!(min > 0) || !std::isfinite(max)) return;
  const double low = std::floor(std::log10(min));
  const double decadesD = std::ceil(std::log10(max)) - low;
  if (!(decadesD >= 1)) return;
  const int decades = decadesD > kMaxTicks ? kMaxTicks : static_cast<int>(decadesD);
  const int perDecade = static_cast<int>(std::ceil(static_cast<double>(count) / decades));
  QVector<double> mult;
  if (perDecade == 1)
    mult = {1};
  else if (perDecade == 2)
    mult = {1, 2};
  else if (perDecade == 3)
    mult = {1, 2, 5};
  else
    mult = {1, 2, 5, 8};
  for (int k = 0; k < decades && ticks.size() < kMaxTicks; ++k) {
    const double p = std::pow(10.0, low + k);
    for (double f : mult) {
      const double v = f * p;
      if (v >= min && v <= max) ticks.append(v);
    }
  }
  for (double v : ticks) {
    if (std::fabs(v) >= 10000 || std::fabs(v) < 0.0001) {
      labels.append(exponent(v, 0));
    } else {
      const int d = v < 1 ? static_cast<int>(std::fabs(std::floor(std::log10(v)))) : 0;
      labels.append(fixed(v, d));
    }
  }
}

void CGraph::makeNiceSqrtTickValues(double min, double max, int count, QVector<double>& ticks,
                                    QStringList& labels) const {
  ticks.clear();
  labels.clear();
  if (count < 2 || !std::isfinite(min) || !std::isfinite(max)) return;
  double sMin, base;
  if (min < 0) {
    if (max <= 0) return;
    sMin = 0;
    base = 0;
  } else {
    if (max <= min) return;
    sMin = std::sqrt(min);
    base = std::floor(sMin);
  }
  const double sMax = std::sqrt(max);
  double step = std::floor((std::ceil(sMax) - base) / (count - 1));
  if (!(step > 0)) {
    // The root spans fewer whole numbers than ticks wanted: use a round
    // fraction of the root instead.
    step = niceStep((sMax - sMin) / (count - 1));
    if (!(step > 0) || !std::isfinite(step)) return;
  }
  const double first = std::floor(base / step) * step;
  long long k = 0;
  while (first + k * step < sMin && k < kMaxTicks) ++k;
  double last = -1;
  for (; ticks.size() < kMaxTicks; ++k) {
    const double t = first + k * step;
    if (ticks.size() > 0 && !(t <= sMax)) break;
    const double v = t * t;
    if (v > last) ticks.append(v);
    last = v;
    if (k > 4 * kMaxTicks) break;
  }
  for (double v : ticks) {
    int d;
    const double a = std::fabs(v);
    if (v == 0 || a == 1)
      d = 1;
    else if (a < 1)
      d = std::min(4, 1 - static_cast<int>(std::ceil(std::log10(a))));
    else
      d = std::max(0, 2 - static_cast<int>(std::ceil(std::log10(a))));
    labels.append(fixed(v, d));
  }
}
