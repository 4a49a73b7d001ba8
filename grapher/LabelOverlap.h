// Overlap of two label outlines, as the label placement uses it.
#pragma once

#include <QPainterPath>
#include <QPolygon>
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

}  // namespace grapher
