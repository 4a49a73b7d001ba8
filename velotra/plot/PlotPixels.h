// A pointer's position in whole pixels of the plot: the nearest pixel,
// halves up, as the grapher's pixel grid counts them.
#pragma once

#include <QMouseEvent>
#include <QPoint>
#include <cmath>

inline int roundPixel(double v) { return int(std::floor(v + 0.5)); }
inline QPoint roundedPos(const QMouseEvent* e) {
  return QPoint(roundPixel(e->localPos().x()), roundPixel(e->localPos().y()));
}
