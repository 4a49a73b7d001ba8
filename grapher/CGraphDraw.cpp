// What a graph paints around its curves and labels: the drawing pass, its
// geometry and ticks fitted to the axes, frame, background, grid, lines,
// axes and tracers.
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CGraph.h"
#include "GrapherMath.h"
#include "LabelOverlap.h"

using grapher::ratio;
using grapher::roundPixel;
using grapher::truncPixel;

// ------------------------------------------------------- simple layers

void CGraph::drawBackground(QPainter* p, const QColor& paper) {
  const double L = m_areaX * m_width;
  const double R = (m_areaX + m_areaWidth) * m_width;
  const double B = (1 - m_areaY) * m_height;
  const double T = (1 - m_areaY - m_areaHeight) * m_height;
  // From the bottom corner upwards to T: the whole graph area. A gradient
  // of one colour is that colour, filled without working out the gradient
  // for every pixel (a report's white picture).
  const QGradientStops stops = m_background.stops();
  const bool plain =
      !stops.isEmpty() && std::all_of(stops.begin(), stops.end(), [&](const QGradientStop& s) {
        return s.second == stops.first().second;
      });
  // On paper of its colour the fill would change nothing but the frame
  // drawn before it, which is drawn again over it below: with an opaque
  // pen, not blended, those pixels come out the same.
  const QPen& pen = p->pen();
  const bool onPaper =
      plain && paper.isValid() && paper.alpha() == 255 && stops.first().second == paper &&
      (!m_frame || (pen.color().alpha() == 255 && pen.brush().style() == Qt::SolidPattern &&
                    !p->testRenderHint(QPainter::Antialiasing) && p->opacity() == 1.0 &&
                    p->compositionMode() == QPainter::CompositionMode_SourceOver));
  if (!onPaper)
    p->fillRect(QRectF(L, B, R - L, T - B).normalized(),
                plain ? QBrush(stops.first().second) : QBrush(m_background));
  if (m_frame) drawFrame(p);
}

QRect CGraph::opaqueArea(int width, int height) const {
  const QGradientStops stops = m_background.stops();
  if (m_hidden || stops.isEmpty() ||
      std::any_of(stops.begin(), stops.end(),
                  [](const QGradientStop& s) { return s.second.alpha() != 255; }))
    return QRect();
  const double L = m_areaX * width, R = (m_areaX + m_areaWidth) * width;
  const double T = (1 - m_areaY - m_areaHeight) * height, B = (1 - m_areaY) * height;
  return QRect(QPoint(int(std::ceil(std::min(L, R))) + 1, int(std::ceil(std::min(T, B))) + 1),
               QPoint(int(std::floor(std::max(L, R))) - 2, int(std::floor(std::max(T, B))) - 2));
}

void CGraph::drawFrame(QPainter* p) {
  const int L = truncPixel(m_areaX * m_width);
  const int R = truncPixel((m_areaX + m_areaWidth) * m_width - 1);
  const int B = truncPixel((1 - m_areaY) * m_height - 1);
  const int T = truncPixel((1 - m_areaY - m_areaHeight) * m_height + 1);
  p->drawLine(L, B, R, B);
  p->drawLine(R, B, R, T);
  p->drawLine(R, T - 1, L, T - 1);
  p->drawLine(L, T - 1, L, B);
}

void CGraph::drawBox(QPainter*) {}

QColor CGraph::getContrastedColor(QColor c) {
  const double r = c.redF(), g = c.greenF(), b = c.blueF(), a = c.alphaF();
  const double brightness = std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
  return brightness > 0.65 * a ? QColor(Qt::black) : QColor(Qt::white);
}

QColor CGraph::textColourAt(double y) const {
  const QGradientStops stops = m_background.stops();
  if (stops.isEmpty()) return QColor(Qt::black);
  const double t = m_height > 0 ? std::clamp(y / m_height, 0.0, 1.0) : 1.0;
  QColor c = stops.last().second;
  for (int i = 1; i < stops.size(); ++i) {
    if (t > stops[i].first) continue;
    const QGradientStop &a = stops[i - 1], &b = stops[i];
    const double f = b.first > a.first ? std::clamp((t - a.first) / (b.first - a.first), 0.0, 1.0) : 1.0;
    const auto mix = [f](double u, double v) { return u + f * (v - u); };
    c = QColor::fromRgbF(mix(a.second.redF(), b.second.redF()), mix(a.second.greenF(), b.second.greenF()),
                         mix(a.second.blueF(), b.second.blueF()), mix(a.second.alphaF(), b.second.alphaF()));
    break;
  }
  if (t <= stops.first().first) c = stops.first().second;
  return getContrastedColor(c);
}

void CGraph::drawGrid(QPainter* p, int x1, int y1, int x2, int y2) {
  const QPen kept = p->pen();
  QPen pen = kept;
  QColor c = pen.color();
  c.setAlpha(153);
  pen.setColor(c);
  pen.setWidthF(1.0);
  pen.setStyle(Qt::DotLine);
  p->setPen(pen);
  p->drawLine(x1, y1, x2, y2);
  p->setPen(kept);
}

void CGraph::drawVerticalMarkers(QPainter* p) {
  for (double x : m_verticalMarkers)
    p->drawLine(DC2WCx(x), DC2WCy(m_yScaleMin), DC2WCx(x), DC2WCy(m_yScaleMax));
}

void CGraph::drawHorizontalLines(QPainter* p) {
  const QPen kept = p->pen();
  QPen pen = kept;
  for (int i = 0; i < m_hLineValues.size(); ++i) {
    pen.setColor(m_hLineColors[i]);
    pen.setStyle(m_hLineTypes[i] == CGrapher::LT_Solid ? Qt::SolidLine : Qt::DotLine);
    p->setPen(pen);
    const double y = m_hLineValues[i];
    if (y >= m_yScaleMin && y <= m_yScaleMax)
      p->drawLine(DC2WCx(m_xScaleMin), DC2WCy(y), DC2WCx(m_xScaleMax), DC2WCy(y));
  }
  p->setPen(kept);
}

void CGraph::paintZoomWindow(QPainter* p) {
  const int x = DC2WCx(m_xScaleMax), y = DC2WCy(m_yScaleMax);
  p->fillRect(QRect(QPoint(x - 250, y), QPoint(x, y + 120)), Qt::red);
}

// ------------------------------------------------------ vertical lines

void CGraph::drawVerticalLines(QPainter* p) {
  const QPen kept = p->pen();
  QPen pen = kept;
  for (const CVerticalLine& l : m_verticalLines) {
    double y1 = m_yScaleMin, y2 = m_yScaleMax;
    if (l.hasYMin() && !(l.yMin() < m_yScaleMin)) y1 = l.yMin();
    if (l.hasYMax() && !(l.yMax() > m_yScaleMax)) y2 = l.yMax();
    pen.setStyle(l.lineType() == CGrapher::LT_Solid ? Qt::SolidLine : Qt::DotLine);
    pen.setColor(l.color());
    pen.setWidthF(1.3);
    p->setPen(pen);
    const double x = l.xPos();
    if (x >= m_xScaleMin && x <= m_xScaleMax && y1 <= y2)
      p->drawLine(DC2WCx(x), DC2WCy(y1), DC2WCx(x), DC2WCy(y2));
  }
  p->setPen(kept);
}

// ------------------------------------------------------------ tracers

void CGraph::drawTracers(QPainter* p) {
  // A cursor's tag steps aside from the labels the picture holds, as they
  // do from each other: a held cursor must not hide them.
  m_pendingLabelOutlines = m_labelOutlines;
  m_placedOutlines.clear();
  for (auto it = m_labelOutlines.constBegin(); it != m_labelOutlines.constEnd(); ++it) {
    PlacedOutline o{it.key(), it.value(), it.value().boundingRect()};
    o.axis = grapher::axisRect(it.value(), &o.l, &o.t, &o.r, &o.b);
    m_placedOutlines.push_back(o);
  }
  // A cursor label without room is simply not drawn this frame; the list of
  // left-out labels is the curve pass's.
  const int hidden = m_hiddenLabels.size();
  for (int k = 0; k < m_tracers.size(); ++k) {
    CTracer& t = m_tracers[k];
    t.m_drawn = false;
    CCurve& c = m_curves[t.m_curve];
    if (!t.m_state || c.isCurveHidden() || !t.m_placed) continue;
    p->setPen(t.m_colour);
    const int i = c.getNearestIndex(t.m_x);
    if (i < 0) continue;
    const double x = c.xValue(i);
    // The tag names the point's own value; an empty channel under a log
    // scale's least value still reads 0, its marker sits on the axis.
    const double y = c.yValue(i);
    if (!(x > m_xScaleMin && x < m_xScaleMax)) continue;
    drawMarker(x, y, &c, t.m_markerType, p, &t.m_label);
    t.m_drawn = true;
    t.m_drawnText = markerLabelText(x, y, t.m_label);
    t.m_drawnPx = DC2WCx(x);
  }
  m_hiddenLabels.resize(hidden);
}

// -------------------------------------------------------- drawing pass

void CGraph::draw(QPainter* p, int width, int height, CGraph* follow) {
  drawPicture(p, width, height, follow);
  drawTracers(p);
}

void CGraph::drawPicture(QPainter* p, int width, int height, CGraph* follow, const QColor& paper) {
  drawGraphArea(p, width, height, follow);
  drawBackground(p, paper);
  p->setBackground(QBrush(m_background));
  drawAxes(p);
  drawCurves(p);
  drawHorizontalLines(p);
  drawVerticalLines(p);
  drawVerticalMarkers(p);
  drawLabels(p);
}

void CGraph::myDraw(QPainter* p, int width, int height, CGraph* follow) {
  drawGraphArea(p, width, height, follow);
  drawBackground(p);
  p->setBackground(QBrush(m_background));
  drawCurves(p);
  drawAxes(p);
  drawHorizontalLines(p);
  drawVerticalLines(p);
  drawVerticalMarkers(p);
  drawLabels(p);
}

void CGraph::repaint(QPainter* p, int width, int height, CGraph* follow) {
  myDraw(p, width, height, follow);
}

void CGraph::update(QPainter* p, int, int, CGraph*) {
  p->setBackground(QBrush(m_background));
  drawTracers(p);
  auto it = m_curves.find(m_roiMarkerCurve);
  if (it != m_curves.end()) drawLineCurve(&it.value(), p);
}

void CGraph::drawGraphArea(QPainter* p, double width, double height, CGraph* follow) {
  m_width = width;
  m_height = height;
  if (follow) {
    m_xScaleMin = follow->m_xScaleMin;
    m_xScaleMax = follow->m_xScaleMax;
  } else if (m_xScaleAuto) {
    setXDataRange();
  }
  if (m_yScaleAuto) setYDataRange();
  checkPlotRange(m_xScaleMin, m_xScaleMax, m_xScaleType);
  checkPlotRange(m_yScaleMin, m_yScaleMax, m_yScaleType);
  if (m_yScaleMin < -1e100 || m_yScaleMax > 1e100) {
    setYDataRange();
    checkPlotRange(m_yScaleMin, m_yScaleMax, m_yScaleType);
  }
  makeNiceTickValues(m_xScaleType, m_xScaleMin, m_xScaleMax, m_numXTicks, m_xTickValues,
                     m_xTickLabels);
  makeNiceTickValues(m_yScaleType, m_yScaleMin, m_yScaleMax, m_numYTicks, m_yTickValues,
                     m_yTickLabels);

  QFont f(QStringLiteral("Arial"));
  f.setPointSize(plotFontSize());
  p->setFont(f);
  const QFontMetrics fm = p->fontMetrics();
  const int a = fm.averageCharWidth();
  const int h = fm.height();

  const double gw = m_width * m_areaWidth, gh = m_height * m_areaHeight;
  if (follow) {
    m_xOffnGC = follow->m_xOffnGC;
  } else {
    int widest = 0;
    for (const QString& s : m_yTickLabels) widest = std::max(widest, textAdvance(p, s));
    int band = 2 * (a / 3) + widest;
    if (!m_yAxisTitle.isEmpty()) band += h / 3 + h;
    m_xOffnGC = ratio(band, gw);
  }
  int bottom = h / 2;
  if (!m_xTickLabels.isEmpty()) bottom += h;
  if (!m_xAxisTitle.isEmpty()) bottom += h;
  m_yOffnGC = ratio(bottom, gh);
  const double topMargin = ratio(m_topMarginLines * h, gh);
  const double rightMargin = ratio(a * m_rightMarginChars, gw);
  m_yPadnGC = ratio(0.4 * h, gh);
  m_xPadnGC = ratio(0.4 * h, gw);
  m_dataWidthnGC = 1 - m_xOffnGC - rightMargin - m_xPadnGC;
  m_dataHeightnGC = 1 - m_yOffnGC - topMargin - m_yPadnGC;
  fitTicksToArea(p, fm, follow != nullptr);
  if (m_frame) drawFrame(p);
}

void CGraph::thinTicks(QVector<double>& values, QStringList& labels, int room) {
  const int n = values.size();
  if (n <= room || room < 1) return;
  // Counted from zero (or the tick nearest it), so that zero stays and a
  // scale symmetric about it keeps symmetric ticks.
  int anchor = 0;
  for (int i = 1; i < n; ++i)
    if (std::fabs(values[i]) < std::fabs(values[anchor])) anchor = i;
  QVector<int> kept;
  for (int k = 2; k <= n; ++k) {
    kept.clear();
    for (int i = anchor % k; i < n; i += k) kept << i;
    if (kept.size() <= room) break;
  }
  // Room for two, and only zero left: the two ends of a symmetric scale
  // say more.
  const bool symmetric = n >= 2 && std::fabs(values.first() + values.last()) <=
                                       1e-9 * std::fabs(values.last() - values.first());
  if (kept.size() < 2 && room >= 2 && symmetric) kept = {0, n - 1};
  QVector<double> v;
  QStringList l;
  for (int i : kept) {
    v << values[i];
    l << labels.value(i);
  }
  values = v;
  labels = l;
}

int CGraph::xTickDecimals() const {
  // As many as the ticks need, at most the axis' precision: whole keV read
  // "500", steps of a half "0.5".
  const int most = m_xFixPrecision < 0 ? 6 : m_xFixPrecision;
  int d = 0;
  for (double v : m_xTickValues) {
    QString s = QString::number(ratio(v, m_xAxisDataFactor), 'f', most);
    if (s.contains(QLatin1Char('.'))) {
      while (s.endsWith(QLatin1Char('0'))) s.chop(1);
      d = std::max(d, int(s.length() - s.indexOf(QLatin1Char('.')) - 1));
    }
  }
  return d;
}

QString CGraph::xTickText(double v, int decimals) const {
  return QString::number(ratio(v, m_xAxisDataFactor), 'f', decimals);
}

QStringList CGraph::xTickTexts() const {
  QStringList texts;
  const int d = xTickDecimals();
  for (double v : m_xTickValues) texts << xTickText(v, d);
  return texts;
}

void CGraph::fitTicksToArea(QPainter* p, const QFontMetrics& fm, bool followed) {
  const double gw = m_width * m_areaWidth, gh = m_height * m_areaHeight;
  const int h = fm.height(), a = fm.averageCharWidth();
  // Each label wants its own height and a little air; the generators take
  // the count only as a hint, so it is lowered until the result fits.
  const double heightPx = m_dataHeightnGC * gh;
  const int yRoom = heightPx >= h ? int(heightPx / (1.3 * h)) + 1 : (heightPx > 0 ? 1 : 0);
  if (m_yTickValues.size() > yRoom) {
    // The last set that was still too many: thinned, it may serve better
    // than a smaller count that gives a single tick.
    QVector<double> over = m_yTickValues;
    QStringList overLabels = m_yTickLabels;
    for (int n = std::min(m_numYTicks, yRoom); n >= 2 && m_yTickValues.size() > yRoom; --n) {
      makeNiceTickValues(m_yScaleType, m_yScaleMin, m_yScaleMax, n, m_yTickValues, m_yTickLabels);
      if (m_yTickValues.size() > yRoom) {
        over = m_yTickValues;
        overLabels = m_yTickLabels;
      }
    }
    if (yRoom >= 2 && m_yTickValues.size() < 2) {
      m_yTickValues = over;
      m_yTickLabels = overLabels;
    }
    if (yRoom < 2 && !m_yTickValues.isEmpty()) {
      // Room for one label at most: the one nearest the middle of the scale,
      // zero where the scale runs through it (a residuals axis).
      const bool crossesZero = m_yScaleMin < 0 && m_yScaleMax > 0;
      const double mid = crossesZero ? 0.0 : 0.5 * (m_yScaleMin + m_yScaleMax);
      int best = 0;
      for (int i = 1; i < m_yTickValues.size(); ++i)
        if (std::fabs(m_yTickValues[i] - mid) < std::fabs(m_yTickValues[best] - mid)) best = i;
      const double v = m_yTickValues[best];
      const QString l = m_yTickLabels.value(best);
      m_yTickValues.clear();
      m_yTickLabels.clear();
      if (yRoom == 1) {
        m_yTickValues << v;
        m_yTickLabels << l;
      }
    } else if (m_yTickValues.size() > yRoom) {
      // Still too many (a logarithmic scale over many decades, a small
      // residuals view): every k-th.
      thinTicks(m_yTickValues, m_yTickLabels, yRoom);
    }
    if (!followed) {
      // Narrower labels may need a narrower left band.
      int widest = 0;
      for (const QString& t : m_yTickLabels) widest = std::max(widest, textAdvance(p, t));
      int band = 2 * (a / 3) + widest;
      if (!m_yAxisTitle.isEmpty()) band += h / 3 + h;
      const double old = m_xOffnGC;
      m_xOffnGC = std::min(old, ratio(band, gw));
      m_dataWidthnGC += old - m_xOffnGC;
    }
  }
  const double widthPx = m_dataWidthnGC * gw;
  auto xCrowded = [&]() {
    int widest = 0;
    const int d = xTickDecimals();
    for (double v : m_xTickValues) widest = std::max(widest, textAdvance(p, xTickText(v, d)));
    return m_xTickValues.size() > 1 && m_xTickValues.size() * (widest + 2 * a) > widthPx;
  };
  for (int n = m_numXTicks - 1; n >= 2 && xCrowded(); --n)
    makeNiceTickValues(m_xScaleType, m_xScaleMin, m_xScaleMax, n, m_xTickValues, m_xTickLabels);
}

void CGraph::dataBox(int& xl, int& xr, int& yb, int& yt) const {
  xl = roundPixel(m_width * (m_areaX + m_areaWidth * (m_xOffnGC + m_xPadnGC))) - 1;
  xr = roundPixel(m_width * (m_areaX + m_areaWidth * (m_xOffnGC + m_xPadnGC + m_dataWidthnGC))) +
       1;
  yb = nGC2WCy(m_yOffnGC + m_yPadnGC) + 1;
  yt = nGC2WCy(m_yOffnGC + m_yPadnGC + m_dataHeightnGC) - 1;
}

void CGraph::drawAxes(QPainter* p) {
  const QGradientStops stops = m_background.stops();
  const QColor last = stops.isEmpty() ? QColor(Qt::black) : stops.last().second;
  p->setPen(QPen(getContrastedColor(last)));

  int xl, xr, yb, yt;
  dataBox(xl, xr, yb, yt);
  int ya = yb;
  if (m_xAxisCrossing)
    ya = nGC2WCy(DC2nPCy(m_xAxisCrossingValue) * m_dataHeightnGC + m_yOffnGC + m_yPadnGC);

  const QFontMetrics fm = p->fontMetrics();
  const int a = fm.averageCharWidth();
  const int y1 = nGC2WCy(m_yOffnGC);
  const int decimals = xTickDecimals();
  // The lines in one pen; each text in the one its background asks for
  // (white numbers read on the dark end of a gradient, not on its pale one).
  const QPen linePen = p->pen();
  const auto text = [&](int x, int y, const QString& s, int middle) {
    p->setPen(QPen(textColourAt(middle)));
    p->drawText(x, y, s);
    p->setPen(linePen);
  };
  for (double v : m_xTickValues) {
    const int px = DC2WCx(v);
    p->drawLine(px, y1, px, yb);
    const QString s = xTickText(v, decimals);
    text(px - textAdvance(p, s) / 2, y1 + fm.ascent(), s, y1 + fm.height() / 2);
    if (m_xGrids) drawGrid(p, px, yb, px, yt);
  }
  if (!m_xAxisTitle.isEmpty()) {
    const int w = fm.horizontalAdvance(m_xAxisTitle), t = fm.height();
    const int x = m_xTitleCentred ? xr - (w / 2 + (xr - xl) / 2) : xr - w;
    text(x, yb + 2 * t, m_xAxisTitle, yb + 2 * t - fm.ascent() / 2);
  }
  int m = 0;
  const int x0 = roundPixel(m_width * (m_areaX + m_areaWidth * m_xOffnGC));
  for (int i = 0; i < m_yTickValues.size(); ++i) {
    const int py = DC2WCy(m_yTickValues[i]);
    p->drawLine(x0, py, xl, py);
    const QString s = m_yTickLabels.value(i);
    const int w = textAdvance(p, s) + a / 2;
    text(x0 - w, py + fm.ascent() / 2, s, py);
    m = std::max(m, w);
    if (m_yGrids) drawGrid(p, xl, py, xr, py);
  }
  m_shownYAxisTitle.clear();
  if (!m_yAxisTitle.isEmpty()) {
    // A title longer than a short axis (a residuals graph's) is read whole:
    // it takes the graph's height beside the axis, then a smaller type, and
    // only below 7 points is it shortened rather than run off the graph.
    p->save();
    int top = yt, bottom = yb;
    QFontMetrics tm = fm;
    int w = tm.horizontalAdvance(m_yAxisTitle);
    if (w + a > yb - yt) {
      top = nGC2WCy(1);
      bottom = nGC2WCy(0);
      QFont small = p->font();
      const qreal size = small.pointSizeF();
      if (size > 0 && w + a > bottom - top) {
        small.setPointSizeF(std::max(7.0, size * (bottom - top - a) / std::max(1, w)));
        p->setFont(small);
        tm = p->fontMetrics();
        w = tm.horizontalAdvance(m_yAxisTitle);
      }
    }
    QString title = tm.elidedText(m_yAxisTitle, Qt::ElideRight, std::max(0, bottom - top));
    if (title.size() < 3) title.clear();
    w = tm.horizontalAdvance(title);
    const int Y = xl - fm.ascent() - m;
    const bool centred = m_yTitleCentred || bottom - top != yb - yt;
    const int X = centred ? -((bottom + top) / 2) - (a + w) / 2 : -(a + w + top);
    // Turned on top of the painter's own transform, so that printers and
    // high-DPI painters keep their scaling.
    m_shownYAxisTitle = title;
    m_shownYAxisTitleSize = p->font().pointSizeF();
    p->setPen(QPen(textColourAt(-X - w / 2)));
    p->rotate(-90);
    p->drawText(X, Y, title);
    p->restore();
  }
  p->drawLine(xl, ya, xr, ya);
  p->drawLine(xl, yb, xl, yt);
  if (m_box) {
    p->drawLine(xr, yb, xr, yt);
    p->drawLine(xl, yt, xr, yt);
  }
}
