// A graph's markers: stamped from sprites wherever the painter only moves
// and scales, drawn as shapes elsewhere, and lines of one colour together.
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "CGraph.h"
#include "GrapherMath.h"
#include "Segments.h"
#include "TextStamps.h"

using grapher::truncPixel;

namespace {

// The shapes that look the same wherever they stand: drawn once into a
// small picture and stamped, which is many times quicker than drawing
// thousands of antialiased ellipses.
bool stampable(CGrapher::enMarkerType t) {
  return t == CGrapher::MT_Dot || t == CGrapher::MT_Plus || t == CGrapher::MT_Cross ||
         t == CGrapher::MT_Square || t == CGrapher::MT_Circle || t == CGrapher::MT_FilledSquare ||
         t == CGrapher::MT_FilledCircle || t == CGrapher::MT_TriangleUp ||
         t == CGrapher::MT_TriangleDown;
}

// Which pixels have had a marker stamped on them in a colour: a bit a pixel
// of the picture, and a set for any that lies outside it.
class StampedPixels {
 public:
  StampedPixels(int width, int height)
      : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {}
  // False when (x, y) already has one in this colour.
  bool firstAt(QRgb colour, int x, int y) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
      QSet<qint64>& done = m_outside[colour];
      const qint64 at = (qint64(x) << 32) | quint32(y);
      if (done.contains(at)) return false;
      done.insert(at);
      return true;
    }
    if (colour != m_lastColour || m_last == nullptr) {
      std::vector<quint64>& bits = m_bits[colour];
      if (bits.empty()) bits.assign((size_t(m_width) * size_t(m_height) + 63) / 64, 0);
      m_last = &bits;
      m_lastColour = colour;
    }
    const size_t k = size_t(y) * size_t(m_width) + size_t(x);
    quint64& word = (*m_last)[k / 64];
    const quint64 bit = quint64(1) << (k % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  int m_width, m_height;
  std::map<QRgb, std::vector<quint64>> m_bits;
  QHash<QRgb, QSet<qint64>> m_outside;
  std::vector<quint64>* m_last = nullptr;
  QRgb m_lastColour = 0;
};

void drawShape(QPainter* p, CGrapher::enMarkerType type, int px, int py, int s) {
  const QRect r(px - s, py - s, 2 * s, 2 * s);
  switch (type) {
    case CGrapher::MT_Dot: p->drawPoint(px, py); break;
    case CGrapher::MT_Plus:
      p->drawLine(px - s, py, px + s, py);
      p->drawLine(px, py - s, px, py + s);
      break;
    case CGrapher::MT_Cross:
      p->drawLine(px - s, py + s, px + s, py - s);
      p->drawLine(px - s, py - s, px + s, py + s);
      break;
    case CGrapher::MT_Square: p->drawRect(r); break;
    case CGrapher::MT_Circle: p->drawEllipse(r); break;
    case CGrapher::MT_FilledSquare: p->fillRect(r, p->brush()); break;
    case CGrapher::MT_FilledCircle: p->drawEllipse(r); break;
    case CGrapher::MT_TriangleUp:
      p->drawLine(px - s, py + s, px + s, py + s);
      p->drawLine(px + s, py + s, px, py - s);
      p->drawLine(px, py - s, px - s, py + s);
      break;
    case CGrapher::MT_TriangleDown:
      p->drawLine(px - s, py - s, px + s, py - s);
      p->drawLine(px + s, py - s, px, py + s);
      p->drawLine(px, py + s, px - s, py - s);
      break;
    default: break;
  }
}

// The sprites of markers of one shape, size, scale, render hints and brush,
// by colour and phase. They are kept from picture to picture: a batch's
// reports draw the same markers at the same scale for every spectrum. A
// brush of a gradient or a texture is not compared: its sprites are kept
// for one curve's drawing alone.
QHash<quint64, grapher::Sprite>& spritesFor(CGrapher::enMarkerType type, int size,
                                            const QTransform& world, QPainter::RenderHints hints,
                                            const QBrush& brush) {
  using Key = std::tuple<int, int, double, double, int, int, QRgb>;
  thread_local std::map<Key, QHash<quint64, grapher::Sprite>> kept;
  thread_local QHash<quint64, grapher::Sprite> alone;
  const Qt::BrushStyle style = brush.style();
  if (style != Qt::NoBrush && style != Qt::SolidPattern) {
    alone.clear();
    return alone;
  }
  const Key key{int(type),
                size,
                world.m11(),
                world.m22(),
                int(hints),
                int(style),
                style == Qt::NoBrush ? 0u : brush.color().rgba()};
  if (kept.size() > 16 && kept.find(key) == kept.end()) kept.clear();
  QHash<quint64, grapher::Sprite>& sprites = kept[key];
  if (sprites.size() > 256) sprites.clear();
  return sprites;
}

}  // namespace

void CGraph::drawMarkerCurve(CCurve* c, QPainter* p) {
  const QPen keptPen = p->pen();
  const QBrush keptBrush = p->brush();
  const CGrapher::enMarkerType type = c->markerType();
  if (type == CGrapher::MT_FilledSquare || type == CGrapher::MT_FilledCircle)
    p->setBrush(QBrush(c->markerColor(), Qt::SolidPattern));
  // Stamped in the device's pixels wherever the painter only moves and
  // scales: a sprite for each colour and quarter-pixel phase, drawn as the
  // painter would draw the shape there.
  const QTransform world = p->transform();
  const bool stamps = stampable(type) && world.type() <= QTransform::TxScale;
  const int s = std::max(1, static_cast<int>(c->markerWeight() + 0.5));
  const int m = int(std::ceil((s + 2) * std::max(std::fabs(world.m11()), std::fabs(world.m22()))));
  const PixelMap map = pixelMap();
  QHash<quint64, grapher::Sprite>& sprites =
      spritesFor(type, s, world, p->renderHints(), p->brush());
  bool inDevice = false;  // the painter set to the device's pixels
  const auto toWorld = [&]() {
    if (inDevice) p->setWorldTransform(world);
    inDevice = false;
  };
  StampedPixels stamped(m_width, m_height);
  // Markers that are lines, of one colour in a row, drawn in one go.
  const bool lineMarkers = type == CGrapher::MT_LineFromBottom ||
                           type == CGrapher::MT_LineFromTop || type == CGrapher::MT_FullLine;
  QVector<QLine> lines;
  QColor linesColour;
  auto drawLines = [&]() {
    if (lines.isEmpty()) return;
    p->setPen(QPen(linesColour, 1));
    if (grapher::strokesOnTheGrid(*p))
      grapher::drawOnTheGrid(*p, lines);
    else if (grapher::strokesOnAScaledGrid(*p))
      grapher::drawOnAScaledGrid(*p, lines);
    else
      p->drawLines(lines);
    lines.clear();
  };
  const double* xs = c->xs().constData();
  const double* ys = c->ys().constData();
  const int n = std::min(c->xs().size(), c->ys().size());
  // Kept at hand: most points of a marker curve of every channel are gaps.
  const double xMin = m_xScaleMin, xMax = m_xScaleMax, yMin = m_yScaleMin, yMax = m_yScaleMax;
  for (int i = n - 1; i >= 0; --i) {
    const double x = xs[i];
    const double y = std::min(ys[i], yMax);
    if (!(x >= xMin && x <= xMax && y >= yMin)) continue;
    const QColor colour = c->markerColor(i);
    CLabel* label = c->getCustomLabel(i);
    // A highlighted marker is drawn larger, in its own colour; any other
    // is stamped, a labelled one before its label is placed.
    if (stamps && !(label && label->getHighLighted())) {
      const int px = map.x(x);
      const int py = map.y(y > yMin ? y : yMin);
      // A second marker on the same pixel in the same colour adds nothing.
      if (stamped.firstAt(colour.rgba(), px, py)) {
        const QPointF d = world.map(QPointF(px, py));
        const int qx = int(std::lround(4.0 * d.x())), qy = int(std::lround(4.0 * d.y()));
        const int ix = qx >> 2, iy = qy >> 2, phase = ((qx & 3) << 2) | (qy & 3);
        const quint64 key = (quint64(colour.rgba()) << 4) | quint64(phase);
        auto it = sprites.find(key);
        if (it == sprites.end()) {
          QImage sprite(2 * m + 2, 2 * m + 2, QImage::Format_ARGB32_Premultiplied);
          sprite.fill(Qt::transparent);
          QPainter sp(&sprite);
          sp.setRenderHints(p->renderHints());
          sp.setTransform(
              QTransform(world.m11(), 0, 0, world.m22(), m + 0.25 * (qx & 3), m + 0.25 * (qy & 3)));
          sp.setPen(QPen(colour, 1));
          sp.setBrush(p->brush());
          drawShape(&sp, type, 0, 0, s);
          sp.end();
          it = sprites.insert(key, grapher::spriteOf(sprite));
        }
        if (!inDevice && !world.isIdentity()) {
          p->setWorldTransform(QTransform());
          inDevice = true;
        }
        if (!grapher::laySprite(*p, QPoint(ix - m, iy - m), it.value()))
          p->drawImage(ix - m, iy - m, it->image);
      }
      if (label) {
        toWorld();
        p->setPen(QPen(colour, 1));
        drawMarker(x, y, c, CGrapher::MT_None, p, label);
      }
      continue;
    }
    toWorld();
    if (lineMarkers && !(label && label->getHighLighted())) {
      if (colour != linesColour) drawLines();
      linesColour = colour;
      drawMarker(x, y, c, type, p, label, &lines);
      continue;
    }
    drawLines();
    p->setPen(QPen(colour, 1));
    drawMarker(x, y, c, type, p, label);
  }
  toWorld();
  drawLines();
  p->setPen(keptPen);
  p->setBrush(keptBrush);
}

void CGraph::drawMarker(double x, double y, CCurve* curve, CGrapher::enMarkerType type, QPainter* p,
                        CLabel* label, QVector<QLine>* lines) {
  const int px = DC2WCx(x);
  const int py = y > m_yScaleMin ? DC2WCy(y) : DC2WCy(m_yScaleMin);
  int ly = py - 10;

  int s = 2;
  if (curve) s = std::max(1, static_cast<int>(curve->markerWeight() + 0.5));
  if (label && label->getHighLighted()) {
    s *= 2;
    // Without a curve the label's own highlight colour stands in.
    const QColor hc = curve ? curve->getHighLightColor() : label->getHighLightColor();
    QPen pen = p->pen();
    pen.setColor(hc);
    p->setPen(pen);
  }
  const bool yInScale = y >= m_yScaleMin && y <= m_yScaleMax;
  const bool later = lines && !(label && label->getHighLighted());
  auto line = [&](const QLine& l) {
    if (later)
      *lines << l;
    else
      p->drawLine(l);
  };
  if (stampable(type)) drawShape(p, type, px, py, s);
  switch (type) {
    case CGrapher::MT_Arrow: {
      QPainterPath path;
      path.moveTo(px, py);
      path.lineTo(px - 5.019237886466841, py - 15);
      path.lineTo(px, py - 10.98076211353316);
      path.lineTo(px + 5.019237886466841, py - 15);
      path.closeSubpath();
      p->drawPath(path);
      ly = truncPixel(ly - 15);
      break;
    }
    case CGrapher::MT_LineFromBottom:
      if (yInScale) line(QLine(px, DC2WCy(m_yScaleMin), px, py));
      break;
    case CGrapher::MT_LineFromTop:
      if (yInScale) line(QLine(px, DC2WCy(m_yScaleMax), px, py));
      break;
    case CGrapher::MT_FullLine:
      if (yInScale) {
        line(QLine(px, DC2WCy(m_yScaleMax), px, DC2WCy(m_yScaleMin)));
        ly = DC2WCy(m_yScaleMax) - 5;
      }
      break;
    default: break;
  }
  if (!label) return;
  // A label lifted away from its point is tied to the top of its marker;
  // a line over the whole height is its own link.
  const int top = type == CGrapher::MT_FullLine ? -1 : ly + 10;
  if (m_deferLabels) {
    m_pendingLabels.push_back({x, y, px, ly, top, curve, label});
    return;
  }
  placeMarkerLabel(x, y, px, ly, curve, p, label, top);
}
