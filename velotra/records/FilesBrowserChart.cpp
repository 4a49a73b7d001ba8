/*
 * Draws a bubble with a pointer over the chart, and handles the mouse for zooming. A view creates
 * one bubble on first use and then moves it, handing it text and colour, then the anchor, then a
 * call to place it. The anchor is in the chart's coordinates, while the outline and bounding
 * rectangle map it into the bubble's own, so both depend on where the bubble was last placed.
 */
#include "FilesBrowserChart.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace QtCharts;

bool calloutPointerBase(const QRectF& bubble, QPointF anchor, QPointF* first, QPointF* second) {
  const double l = bubble.left(), t = bubble.top(), w = bubble.width(), h = bubble.height();
  const double cx = bubble.center().x(), cy = bubble.center().y();
  const double ax = anchor.x(), ay = anchor.y();
  // One flag per axis is 1 and the rest 0, so the sums below pick offsets without branches.
  const int above = ay <= t;
  const int aboveCenter = ay > t && ay <= cy;
  const int belowCenter = ay > cy && ay <= t + h;
  const int below = ay > t + h;
  const int onLeft = ax <= l;
  const int leftOfCenter = ax > l && ax <= cx;
  const int rightOfCenter = ax > cx && ax <= l + w;
  const int onRight = ax > l + w;
  if (!(above || below || onLeft || onRight)) return false;
  // The corner or edge nearest the anchor.
  const double x = l + (onRight + rightOfCenter) * w;
  const double y = t + (below + belowCenter) * h;
  const int corner = (above || below) && (onLeft || onRight);
  // Past a corner, the pointer's base lies on the side edge if the anchor is farther off
  // horizontally than vertically, else on the top or bottom. Bubble 100 x 24 at (0, 0), anchor
  // (-10, 50): 10 against 26, so the base runs from (10, 24) to (20, 24).
  const int vertical = std::abs(ax - x) > std::abs(ay - y);
  *first = QPointF(
      x + 10 * leftOfCenter - 20 * rightOfCenter +
          corner * !vertical * (10 * onLeft - 20 * onRight),
      y + 10 * aboveCenter - 20 * belowCenter + corner * vertical * (10 * above - 20 * below));
  *second = QPointF(
      x + 20 * leftOfCenter - 10 * rightOfCenter +
          corner * !vertical * (20 * onLeft - 10 * onRight),
      y + 20 * aboveCenter - 10 * belowCenter + corner * vertical * (20 * above - 10 * below));
  return true;
}

Callout::Callout(QChart* chart)
    : QGraphicsItem(chart), font_(QApplication::font()) {}

void Callout::setText(const QString& text, const QColor& colour) {
  text_ = text;
  colour_ = colour;
  const QFontMetricsF metrics(font_);
  const QRectF measured = metrics.boundingRect(QRectF(0, 0, 150, 150), Qt::AlignLeft, text_);
  // Must precede the change of rect_, which boundingRect() reads.
  prepareGeometryChange();
  textRect_ = measured.translated(5, 5);
  rect_ = textRect_.adjusted(-5, -5, 5, 5);
}

void Callout::updateGeometry() {
  prepareGeometryChange();
  setPos(anchor_ + QPointF(10, -50));
}

QRectF Callout::boundingRect() const {
  // Stretched to the anchor, since the pointer is drawn outside rect_ and its tip would otherwise
  // be clipped or leave traces.
  const QPointF a = mapFromParent(anchor_);
  QRectF r;
  r.setLeft(qMin(rect_.left(), a.x()));
  r.setRight(qMax(rect_.right(), a.x()));
  r.setTop(qMin(rect_.top(), a.y()));
  r.setBottom(qMax(rect_.bottom(), a.y()));
  return r;
}

QPainterPath Callout::outline() const {
  QPainterPath path;
  path.addRoundedRect(rect_, 5, 5);
  const QPointF a = mapFromParent(anchor_);
  QPointF first, second;
  if (calloutPointerBase(rect_, a, &first, &second)) {
    QPainterPath pointer;
    pointer.moveTo(first);
    pointer.lineTo(a);
    pointer.lineTo(second);
    // Merged into one shape so that no border line crosses the pointer's base.
    path = path.united(pointer).simplified();
  }
  return path;
}

void Callout::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setPen(QPen(colour_));
  painter->setBrush(QColor(255, 255, 255, 255));
  painter->drawPath(outline());
  painter->setFont(font_);
  painter->drawText(textRect_, Qt::AlignLeft, text_);
}

ChartView::ChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
  setRubberBand(QChartView::RectangleRubberBand);
}

ChartView::~ChartView() = default;

void ChartView::showTooltip(QPointF anchor, bool show, QString text, const QColor& colour) {
  // The chart, as parent item, owns the bubble, so the view never deletes it.
  if (!tooltip_) tooltip_ = new Callout(chart());
  if (!show) {
    tooltip_->hide();
    return;
  }
  if (text.isEmpty())
    text = QStringLiteral("X: %1 \nY: %2 ").arg(anchor.x(), 0, 'g').arg(anchor.y(), 0, 'g');
  tooltip_->setText(text, colour);
  tooltip_->setAnchor(anchor);
  tooltip_->setZValue(11);
  tooltip_->updateGeometry();
  tooltip_->show();
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
  // The view would zoom out on a right release; the right button opens the
  // menu instead.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Undoes rubber-band zooming in one step, as a right release no longer zooms out.
  if (chart()) chart()->zoomReset();
  QGraphicsView::mouseDoubleClickEvent(event);
}
