// A graph's labels: the markers' labels placed clear of each other and of
// the data and tied to their markers by leaders, their texts measured and
// laid out once and laid down as pictures when drawn again, and the free
// labels.
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <vector>

#include "CGraph.h"
#include "GrapherMath.h"
#include "LabelOverlap.h"
#include "Segments.h"
#include "TextStamps.h"

using grapher::labelOverlap;
using grapher::ratio;
using grapher::truncPixel;

namespace {

// How a label of several lines sits in its box.
constexpr int kLinesFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter;
// A label that stands this much further from its marker than the usual
// gap of ten pixels is lifted, and gets its leader.
constexpr int kLeaderSlack = 14;
// The least room between two labels: texts that touch read as one.
constexpr int kLabelGap = 2;

QString markerValue(double v, int precision, bool scientific) {
  const int d = precision < 0 ? 6 : precision;
  if (scientific && v > 0 && (v < 0.1 || v >= 10000))
    return QStringLiteral("%L1").arg(v, 0, 'E', d, QLatin1Char(' '));
  return QStringLiteral("%L1").arg(v, 0, 'f', d, QLatin1Char(' '));
}

}  // namespace

// ---------------------------------------------------- marker labels

void CGraph::buildDataSkyline() {
  int xl = 0, xr = 0, yb = 0, yt = 0;
  dataBox(xl, xr, yb, yt);
  m_dataSkyline.reset(xl, xr);
  // Columns of every point, the rows of the columns' tops only: a spectrum
  // of 32768 channels has a few thousand columns.
  const PixelMap m = pixelMap();
  for (auto it = m_curves.constBegin(); it != m_curves.constEnd(); ++it) {
    const CCurve& c = it.value();
    // The curves drawn as lines are the data; a curve of labels or of
    // markers only is not.
    const int type = c.lineType();
    if (c.isCurveHidden() || type < CGrapher::LT_Solid || type > CGrapher::LT_FilledBand) continue;
    bool have = false;
    int px = 0;
    double py = 0;
    for (int i = 0; i < c.size(); ++i) {
      const double x = c.xValue(i), y = c.yValue(i);
      if (y == -1.0) {  // a gap
        have = false;
        continue;
      }
      const int qx = m.x(x);
      m_dataSkyline.addSegment(have ? px : qx, have ? py : y, qx, y);
      px = qx;
      py = y;
      have = true;
      if (x > m_xScaleMax) break;
    }
  }
  const double low = m_yScaleMin, high = m_yScaleMax;
  m_dataSkyline.finish([&](double v) { return v > high ? yt : (v > low ? m.y(v) : yb); });
}

void CGraph::placeCurveLabels(QPainter* p) {
  if (!m_pendingLabels.isEmpty()) buildDataSkyline();
  // The labels of every curve, over all the curves, the most important
  // placed first so that it is they that find room.
  std::stable_sort(m_pendingLabels.begin(), m_pendingLabels.end(),
                   [](const PendingLabel& a, const PendingLabel& b) {
                     // A highlighted label is the one the user looks for.
                     const bool ha = a.label->getHighLighted(), hb = b.label->getHighLighted();
                     if (ha != hb) return ha;
                     return a.label->priority() > b.label->priority();
                   });
  // A label that says again what a label placed at the same point already
  // says (a calibration point's over its peak's) is left out: one set of
  // labels per draw.
  struct Said {
    int px;
    QString text;
  };
  QVector<Said> said;
  const QPen keptPen = p->pen();
  m_collectLabels = true;
  m_placedLabels.clear();
  for (const PendingLabel& l : m_pendingLabels) {
    const QString text = markerLabelText(l.x, l.y, *l.label);
    const bool repeated = std::any_of(said.begin(), said.end(), [&](const Said& o) {
      return std::abs(o.px - l.px) <= 2 && !text.isEmpty() &&
             (o.text.contains(text) || text.contains(o.text));
    });
    if (repeated) continue;
    if (placeMarkerLabel(l.x, l.y, l.px, l.ly, l.curve, p, l.label, l.leaderFrom) &&
        !text.isEmpty())
      said.push_back({l.px, text});
  }
  m_collectLabels = false;
  // Every leader under every label: a link never crosses a text.
  paintLeaders(p, m_placedLabels);
  for (const PlacedLabel& l : m_placedLabels) paintPlacedLabel(p, l, false);
  m_placedLabels.clear();
  p->setPen(keptPen);
  m_pendingLabels.clear();
}

bool CGraph::placeMarkerLabel(double x, double y, int px, int ly, CCurve* curve, QPainter* p,
                              CLabel* label, int leaderFrom) {
  const int flags = label->getLabelType();
  const QString text = markerLabelText(x, y, *label);
  if (text.isEmpty()) return true;

  TextShape& shape = textShape(p, text);
  const int w = shape.size.width(), h = shape.size.height();
  const double a = label->getRotationAngle();
  const double th = a * M_PI / 180.0;
  const int e = truncPixel(w * std::cos(-th) + h * std::sin(-th));
  const int xEnd = DC2WCx(m_xScaleMax);
  const int ax = px + e > xEnd ? xEnd - e : px;
  const int H = (text.count(QLatin1Char('\n')) + 1) * h;

  // The label's own turn about its anchor, and the same on top of whatever
  // the painter brought (a printer's scale): the first tells where the box
  // lies on the plot, the second is what the outlines are kept in.
  QTransform turn;
  turn.translate(ax, ly);
  turn.rotate(a);
  turn.translate(-ax, -ly);
  p->save();
  p->setTransform(turn, true);
  const QTransform tr = p->transform();
  const QTransform inv = tr.inverted();
  const QTransform unturn = turn.inverted();

  int xl, xr, yb, yt;
  dataBox(xl, xr, yb, yt);
  const QRect area(QPoint(xl + 1, yt + 1), QPoint(xr - 1, yb - 1));
  auto onPlot = [&](const QRect& b) { return turn.mapRect(b); };

  const int t = a == 0 ? -H : truncPixel(H * std::cos(th) + H / 2 - H);
  QRect box(ax, ly + t, w, H);
  // A label that starts outside the data area (a peak at the top of the
  // scale, a line marker over the whole height) is moved in, when it fits.
  {
    const QRect r = onPlot(box);
    int dx = 0, dy = 0;
    if (r.left() < area.left()) dx = area.left() - r.left();
    if (r.right() > area.right()) dx = area.right() - r.right();
    if (r.top() < area.top()) dy = area.top() - r.top();
    if (r.bottom() > area.bottom()) dy = area.bottom() - r.bottom();
    if (dx || dy) {
      const QPointF d = unturn.map(QPointF(dx, dy)) - unturn.map(QPointF(0, 0));
      box.translate(qRound(d.x()), qRound(d.y()));
    }
  }
  // A marker label of the curve pass stands above the data, never over
  // the spectrum beside its marker (a cursor's tag goes with its cursor):
  // it is lifted clear of them, and one that no room is left for above
  // them is not drawn.
  const bool aboveData = m_collectLabels && !m_dataSkyline.empty();
  const auto overData = [&] {
    if (!aboveData) return false;
    const QRect r = onPlot(box);
    return r.bottom() + kLabelGap >= m_dataSkyline.top(r.left(), r.right());
  };
  // Up by as much as it reaches into them (a turned label's rounding may
  // leave a pixel: a second step takes it).
  for (int lifts = 0; lifts < 3 && overData(); ++lifts) {
    const QRect r = onPlot(box);
    const int dy = r.bottom() + kLabelGap - m_dataSkyline.top(r.left(), r.right()) + 1;
    const QPointF d = unturn.map(QPointF(0, -dy)) - unturn.map(QPointF(0, 0));
    box.translate(qRound(d.x()), qRound(d.y()));
  }
  bool free = area.contains(onPlot(box)) && !overData();
  // What must not meet another label: the box with its margin, wider to
  // the sides, where two labels in a row would read as one text (on a
  // printed page above all).
  const int side = std::max(kLabelGap, 2 * p->fontMetrics().averageCharWidth());
  const auto reachOf = [&] {
    return tr.map(QPolygon(box.adjusted(-side, -kLabelGap, side, kLabelGap)));
  };
  // Under a plain scale (a report's picture) the reach is an upright
  // rectangle on the device too, met as two corners: a polygon made, mapped
  // and clipped for each of a stack's dozens of moves cost most of placing.
  const bool scaled = grapher::isPlainScale(tr);
  QPolygon reach = scaled ? QPolygon() : reachOf();
  const auto nearOf = [&] {
    return scaled ? grapher::scaledOutlineBounds(tr, box.adjusted(-side, -kLabelGap, side, kLabelGap))
                  : reach.boundingRect();
  };

  // Step aside from the labels already placed in this pass: up first, down
  // when there is no room above, never out of the data area.
  // A label that is not turned moves up and down only: those placed that
  // share none of its columns can never meet it, and are not looked at
  // again for each of its moves (a stack of labels takes dozens).
  std::vector<const PlacedOutline*> others;
  others.reserve(m_placedOutlines.size());
  {
    const QRect near = nearOf();
    const bool upright = tr.type() <= QTransform::TxScale;
    for (const PlacedOutline& o : m_placedOutlines)
      if (!upright || (o.bounds.left() <= near.right() && o.bounds.right() >= near.left()))
        others.push_back(&o);
  }
  // Where the painter paints as the plot lies, an outline is the box itself,
  // and two such meet as labelOverlap has them meet, without polygons.
  const bool plain = tr.type() == QTransform::TxNone;
  bool up = true;
  for (int moves = 0; free && moves < 100;) {
    bool moved = false;
    const QRect near = nearOf();
    for (const PlacedOutline* o : others) {
      // Outlines whose boxes are apart cannot meet; the polygon clip is the
      // costly part of a pass with hundreds of labels.
      if (!near.intersects(o->bounds)) continue;
      int top = 0, bottom = 0;  // of the part they share, as the label lies
      if (plain && o->axis) {
        const int l = std::max(box.left() - side, o->l),
                  r = std::min(box.left() + box.width() + side, o->r);
        const int t = std::max(box.top() - kLabelGap, o->t),
                  b = std::min(box.top() + box.height() + kLabelGap, o->b);
        if (l >= r || t >= b) continue;
        top = t;
        bottom = b;
      } else if (scaled && o->axis) {
        if (!grapher::scaledOverlapRows(inv, near, o->l, o->t, o->r, o->b, &top, &bottom)) continue;
      } else {
        if (reach.isEmpty()) reach = reachOf();
        const QPolygon inter = labelOverlap(reach, o->outline);
        if (inter.isEmpty()) continue;
        const QRect B = inv.map(inter).boundingRect();
        top = B.top();
        bottom = B.bottom();
      }
      if (up) {
        box.moveBottom(top - 3);
        if (!area.contains(onPlot(box))) {
          up = false;
          box.moveTop(bottom + 3);
        }
      } else {
        box.moveTop(bottom + 3);
      }
      // Stepped down beside another label, it may come onto the data.
      if (!area.contains(onPlot(box)) || overData()) free = false;
      if (plain)
        reach.translate(0, box.top() - kLabelGap - reach.boundingRect().top());
      else if (scaled)
        reach = QPolygon();  // made again only where an outline needs it
      else
        reach = reachOf();
      moved = true;
      ++moves;
      break;
    }
    if (!moved) break;
    if (moves == 100) free = false;
  }
  if (!free) {
    // Stacking it off the plot would hide the axes; the text stays at hand
    // for the pointer instead.
    p->restore();
    m_hiddenLabels.push_back({x, px, text});
    return false;
  }

  PlacedLabel placed;
  placed.transform = tr;
  placed.box = box;
  placed.textColour = label->color();
  if (label->getHighLighted() || (flags & CGrapher::ML_Highlighted)) {
    const QColor hc = curve ? curve->getHighLightColor() : label->getHighLightColor();
    placed.fill = QBrush(hc, Qt::SolidPattern);
    placed.textColour = QColor(255 - hc.red(), 255 - hc.green(), 255 - hc.blue());
  } else {
    // The background itself behind the text hides the lines under it: the
    // graph's own brush over the box as the plot lies, the pixels the
    // background has there, with one colour table for every label.
    placed.fill = QBrush(m_background);
    placed.fillOnPlot = true;
    placed.fillArea = turn.map(QPolygon(box));
  }

  QRect used;
  if (text.contains(QLatin1Char('\n'))) {
    placed.lines = text;
    used = p->boundingRect(box, kLinesFlags, text);
  } else {
    // One line fills the box's width; centred in its height.
    used = QRect(box.left(), box.top() + (box.height() - h) / 2, w, h);
    placed.line = laidOutText(p, text, shape);
    if (tr.type() <= QTransform::TxTranslate && p->paintEngine() &&
        p->paintEngine()->type() == QPaintEngine::Raster) {
      // Only for a text drawn again (a redraw of the plot), not for one
      // picture of it drawn once.
      TextShape& drawn = textShapes(p).shapes[text];
      if (++drawn.placed > 1) {
        if (drawn.picture.isNull() || drawn.pictureColour != placed.textColour.rgba()) {
          drawn.pictureColour = placed.textColour.rgba();
          drawn.picture = textPicture(drawn.text, p->font(), placed.textColour, &drawn.pictureAt);
        }
        placed.picture = drawn.picture;
        placed.pictureAt = drawn.pictureAt;
      }
    }
  }
  placed.textAt = used.topLeft();
  {
    const QPolygon kept = tr.map(QPolygon(used));
    m_pendingLabelOutlines.insert(x, kept);
    auto at = std::lower_bound(m_placedOutlines.begin(), m_placedOutlines.end(), x,
                               [](const PlacedOutline& o, double v) { return o.x < v; });
    PlacedOutline o{x, kept, kept.boundingRect()};
    o.axis = grapher::axisRect(kept, &o.l, &o.t, &o.r, &o.b);
    if (at != m_placedOutlines.end() && at->x == x)
      *at = o;
    else
      m_placedOutlines.insert(at, o);
  }
  p->restore();

  placed.plotTransform = p->transform();
  // The link to the marker's top, from the near edge of the label as it
  // lies on the plot, once the label stands clear of its usual place.
  if (leaderFrom >= 0) {
    const QRect r = onPlot(box);
    const bool above = r.bottom() < leaderFrom;
    const QPoint end(std::clamp(px, r.left(), r.right()), above ? r.bottom() + 1 : r.top() - 1);
    const int gap = above ? leaderFrom - end.y() : end.y() - leaderFrom;
    if (gap > kLeaderSlack || px < r.left() || px > r.right()) {
      placed.hasLeader = true;
      placed.leader = QLine(QPoint(px, leaderFrom), end);
      placed.leaderColour = label->color();
    }
  }
  if (m_collectLabels)
    m_placedLabels.push_back(placed);
  else
    paintPlacedLabel(p, placed, true);
  return true;
}

void CGraph::paintPlacedLabel(QPainter* p, const PlacedLabel& l, bool withLeader) {
  if (withLeader && l.hasLeader) paintLeader(p, l);
  p->save();
  if (l.fillOnPlot) {
    p->setTransform(l.plotTransform);
    const QRect r = l.fillArea.boundingRect();
    const bool upright = std::all_of(l.fillArea.begin(), l.fillArea.end(), [&](const QPoint& c) {
      return (c.x() == r.left() || c.x() == r.right()) && (c.y() == r.top() || c.y() == r.bottom());
    });
    if (upright) {
      p->fillRect(r, l.fill);
    } else {
      p->setPen(Qt::NoPen);
      p->setBrush(l.fill);
      p->drawPolygon(l.fillArea);
    }
  }
  p->setTransform(l.transform);
  if (!l.fillOnPlot && l.fill.style() != Qt::NoBrush) p->fillRect(l.box, l.fill);
  p->setPen(QPen(l.textColour));
  if (!l.lines.isEmpty())
    p->drawText(l.box, kLinesFlags, l.lines);
  else if (!l.picture.isNull() && p->transform().type() <= QTransform::TxTranslate)
    p->drawImage(l.textAt + l.pictureAt, l.picture);
  else if (!grapher::drawKeptText(*p, l.textAt, l.line))
    p->drawStaticText(l.textAt, l.line);
  p->restore();
}

void CGraph::paintLeader(QPainter* p, const PlacedLabel& l) {
  QVector<PlacedLabel> one{l};
  paintLeaders(p, one);
}

void CGraph::paintLeaders(QPainter* p, const QVector<PlacedLabel>& labels) {
  // Each line is stroked on its own however many go in one call.
  QVector<QLine> lines;
  for (int i = 0; i < labels.size(); ++i) {
    const PlacedLabel& l = labels[i];
    if (!l.hasLeader) continue;
    lines << l.leader;
    m_labelLeaders << l.leader;
    int next = i + 1;
    while (next < labels.size() && !labels[next].hasLeader) ++next;
    if (next < labels.size() && labels[next].leaderColour == l.leaderColour &&
        labels[next].plotTransform == l.plotTransform)
      continue;
    p->save();
    p->setTransform(l.plotTransform);
    QColor c = l.leaderColour;
    c.setAlpha(160);
    QPen pen(c, 0);
    pen.setCosmetic(true);
    p->setPen(pen);
    // Thin lines along a column blended as rectangles: a stroked line is
    // blended pixel by pixel.
    if (grapher::thinLinesOnTheGrid(*p))
      grapher::drawOnTheGrid(*p, lines);
    else
      p->drawLines(lines);
    p->restore();
    lines.clear();
  }
}

// ------------------------------------------------------ label texts

// A line of text drawn once on a transparent picture, the picture cut to
// the pixels the text touched: a label drawn again and again is then one
// picture laid on the plot, not a glyph at a time. *at is where the
// picture's top left lies from where the text is drawn.
QImage CGraph::textPicture(const QStaticText& text, const QFont& font, const QColor& colour,
                           QPoint* at) {
  const QSize size = text.size().toSize();
  const int margin = std::max(size.height(), 4);
  QImage picture(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    QPainter ip(&picture);
    ip.setFont(font);
    ip.setPen(colour);
    ip.drawStaticText(QPoint(margin, margin), text);
  }
  QRect used;
  for (int y = 0; y < picture.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if (qAlpha(row[x]) != 0) used |= QRect(x, y, 1, 1);
  }
  if (used.isEmpty()) used = QRect(margin, margin, 1, 1);
  *at = used.topLeft() - QPoint(margin, margin);
  return picture.copy(used);
}

CGraph::TextShapes& CGraph::textShapes(QPainter* p) {
  const QPaintDevice* d = p->device();
  const int dpiX = d ? d->logicalDpiX() : 0, dpiY = d ? d->logicalDpiY() : 0;
  const QFont& font = p->font();
  int k = 0;
  while (k < m_textShapeSets.size() &&
         !(m_textShapeSets[k].dpiX == dpiX && m_textShapeSets[k].dpiY == dpiY &&
           m_textShapeSets[k].font == font))
    ++k;
  if (k == m_textShapeSets.size()) {
    // A few fonts at a time; the one unused longest makes room.
    if (m_textShapeSets.size() == 4) m_textShapeSets.removeLast();
    m_textShapeSets.prepend({font, dpiX, dpiY, {}, {}});
  } else if (k > 0) {
    m_textShapeSets.move(k, 0);
  }
  return m_textShapeSets.first();
}

int CGraph::textAdvance(QPainter* p, const QString& text) {
  QHash<QString, int>& advances = textShapes(p).advances;
  if (advances.size() > 4096) advances.clear();
  auto it = advances.constFind(text);
  if (it != advances.constEnd()) return it.value();
  const int w = p->fontMetrics().horizontalAdvance(text);
  advances.insert(text, w);
  return w;
}

namespace {

// A label's text measured once in the thread for every graph that shows it
// in that font on such a device (a batch makes a graph for each spectrum,
// with the same labels), and laid out once when first drawn: of a dense
// spectrum's hundreds of labels most find no room and are never drawn.
struct LaidText {
  QSize size;
  QStaticText text;
  bool laid = false;
};

LaidText& laidText(QPainter* p, const QString& text) {
  const QFont& font = p->font();
  const QPaintDevice* d = p->device();
  const int dpiX = d ? d->logicalDpiX() : 0, dpiY = d ? d->logicalDpiY() : 0;
  struct Laid {
    QFont font;
    int dpiX, dpiY;
    QHash<QString, LaidText> texts;
  };
  thread_local std::vector<Laid> laid;
  auto kept = std::find_if(laid.begin(), laid.end(), [&](const Laid& l) {
    return l.font == font && l.dpiX == dpiX && l.dpiY == dpiY;
  });
  if (kept == laid.end()) {
    if (laid.size() >= 8) laid.clear();
    laid.push_back({font, dpiX, dpiY, {}});
    kept = laid.end() - 1;
  }
  auto it = kept->texts.find(text);
  if (it == kept->texts.end()) {
    if (kept->texts.size() > 4096) kept->texts.clear();
    LaidText t;
    t.size = p->fontMetrics().size(0, text);
    it = kept->texts.insert(text, t);
  }
  return it.value();
}

}  // namespace

CGraph::TextShape& CGraph::textShape(QPainter* p, const QString& text) {
  QHash<QString, TextShape>& shapes = textShapes(p).shapes;
  // A graph that has shown a great many texts starts its set again.
  if (shapes.size() > 4096) shapes.clear();
  auto it = shapes.find(text);
  if (it == shapes.end()) {
    const LaidText& t = laidText(p, text);
    TextShape shape;
    shape.size = t.size;
    shape.text = t.text;
    shape.laid = t.laid;
    it = shapes.insert(text, shape);
  }
  return it.value();
}

const QStaticText& CGraph::laidOutText(QPainter* p, const QString& text, TextShape& shape) {
  if (!shape.laid) {
    LaidText& t = laidText(p, text);
    if (!t.laid) {
      QStaticText laidOut(text);
      laidOut.setTextFormat(Qt::PlainText);
      laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
      laidOut.prepare(QTransform(), p->font());
      t.text = laidOut;
      t.laid = true;
    }
    shape.text = t.text;
    shape.laid = true;
  }
  return shape.text;
}

QStringList CGraph::hiddenLabelsNear(int px) const {
  QStringList texts;
  for (const HiddenLabel& l : m_hiddenLabels)
    if (std::abs(l.px - px) <= 3) texts << l.text;
  return texts;
}

QString CGraph::markerLabelText(double x, double y, const CLabel& label) const {
  const int flags = label.getLabelType();
  QString text;
  if (flags & CGrapher::ML_Text) text += label.text();
  if (flags & (CGrapher::ML_XY | CGrapher::ML_X | CGrapher::ML_Y)) {
    const double xv = ratio(x == -1.0 ? 0.0 : x, m_xAxisDataFactor);
    const bool yGap = y == -1.0;
    text += QLatin1Char('(');
    if (flags & (CGrapher::ML_XY | CGrapher::ML_X))
      text += markerValue(xv, m_xFixPrecision, m_xAxisType == CGrapher::XA_Scientific);
    if (flags & CGrapher::ML_XY) text += QLatin1String("; ");
    if (flags & (CGrapher::ML_XY | CGrapher::ML_Y))
      text += markerValue(yGap ? 0.0 : y, m_yFixPrecision,
                          !yGap && m_yAxisType == CGrapher::YA_Scientific);
    text += QLatin1Char(')');
  }
  return text;
}

// ------------------------------------------------------- free labels

void CGraph::drawLabels(QPainter* p) {
  if (m_labels.isEmpty()) return;
  const QFont keptFont = p->font();
  const QPen keptPen = p->pen();
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(plotFontSize());
  p->setFont(f);
  const QFontMetrics fm = p->fontMetrics();
  for (int k = 0; k < m_labels.size(); ++k) {
    const CLabel l = m_labels[k];
    if (l.text().isEmpty()) continue;
    if (!(l.xPos() >= m_xScaleMin && l.xPos() <= m_xScaleMax && l.yPos() >= m_yScaleMin))
      continue;
    p->setPen(l.color());
    const QSize ts = fm.size(0, l.text());
    const int w = ts.width(), h = ts.height();
    const int H = (l.text().count(QLatin1Char('\n')) + 1) * h;
    const int px = DC2WCx(l.xPos()), py = DC2WCy(l.yPos());
    int dx = -(w / 2), dy = -H;
    const double angle = l.getRotationAngle();
    if (angle != 0) {
      const double a = angle * M_PI / 180.0;
      dx = truncPixel(dx - 0.5 * w * std::sin(a) + H * std::cos(a));
      dy = truncPixel(dy + 0.5 * H * std::cos(a) + H / 2);
    }
    p->save();
    p->translate(px, py);
    p->rotate(angle);
    p->translate(-px, -py);
    p->drawText(QRect(px + dx, py + dy, w, h), Qt::AlignCenter, l.text());
    p->restore();
  }
  p->setFont(keptFont);
  p->setPen(keptPen);
}
