// Overlap of two label outlines, as the label placement uses it.
#pragma once

#include <QPainterPath>
#include <QPolygon>
#include <QTransform>
#include <algorithm>

namespace grapher {

// Reads a polygon made by QPolygon(QRect): four corners clockwise from the
// top left, at x, x + width and y, y + height. Unrotated labels have outlines
// of this shape.
inline bool axisRect(const QPolygon& p, int* l, int* t, int* r, int* b) {
  if (p.size() != 4) return false;
  const QPoint a = p[0], c = p[2];
  if (p[1] != QPoint(c.x(), a.y()) || p[3] != QPoint(a.x(), c.y())) return false;
  if (a.x() > c.x() || a.y() > c.y()) return false;
  *l = a.x();
  *t = a.y();
  *r = c.x();
  *b = c.y();
  return true;
}

// The area two outlines share (empty when they only touch or are apart).
// Two rectangles are met without the general polygon clip, which costs most
// of a pass with hundreds of overlapping labels; the result is the same.
inline QPolygon labelOverlap(const QPolygon& a, const QPolygon& b) {
  int al, at, ar, ab, bl, bt, br, bb;
  if (axisRect(a, &al, &at, &ar, &ab) && axisRect(b, &bl, &bt, &br, &bb)) {
    const int l = std::max(al, bl), r = std::min(ar, br);
    const int t = std::max(at, bt), bo = std::min(ab, bb);
    if (l >= r || t >= bo) return QPolygon();
    return QPolygon(QRect(l, t, r - l, bo - t));
  }
  return a.intersected(b);
}

// Under a scale alone, both factors positive, tr.map(QPolygon(r)) is again
// an upright rectangle; its bounding box is made here from two corners
// mapped as the polygon's are, without a polygon.
inline bool isPlainScale(const QTransform& tr) {
  return tr.type() == QTransform::TxScale && tr.m11() > 0 && tr.m22() > 0;
}
inline QRect scaledOutlineBounds(const QTransform& tr, const QRect& r) {
  return QRect(tr.map(QPoint(r.x(), r.y())), tr.map(QPoint(r.x() + r.width(), r.y() + r.height())));
}

// The rows, as the label lies (through inv, a plain scale), of the area an
// outline of bounds `reach` (as scaledOutlineBounds gives) shares with the
// upright outline l, t to r, b: the top and bottom of
// inv.map(labelOverlap(...)).boundingRect(). False when they share none.
inline bool scaledOverlapRows(const QTransform& inv, const QRect& reach, int l, int t, int r, int b,
                              int* top, int* bottom) {
  const int il = std::max(reach.left(), l), ir = std::min(reach.right(), r);
  const int it = std::max(reach.top(), t), ib = std::min(reach.bottom(), b);
  if (il >= ir || it >= ib) return false;
  *top = inv.map(QPoint(il, it)).y();
  *bottom = inv.map(QPoint(il, ib)).y();
  return true;
}

}  // namespace grapher
