// The files browser's chart view and the bubble it shows over a hovered
// point or line.
#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

// The two points where the pointer of a bubble meets it, for an anchor in
// the bubble's coordinates; false when the anchor lies inside the bubble
// (on an edge counts as outside, so the pointer still shows).
bool calloutPointerBase(const QRectF& bubble, QPointF anchor, QPointF* first, QPointF* second);

class Callout : public QGraphicsItem {
 public:
  explicit Callout(QtCharts::QChart* chart);

  void setText(const QString& text, const QColor& colour);
  void setAnchor(QPointF point) { anchor_ = point; }
  // Puts the bubble 10 px right of and 50 px above the anchor.
  void updateGeometry();

  QString text() const { return text_; }
  QColor colour() const { return colour_; }
  QPointF anchor() const { return anchor_; }
  QRectF bubble() const { return rect_; }
  // The outline that paint() draws, in item coordinates.
  QPainterPath outline() const;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QString text_;
  QColor colour_;
  QRectF textRect_;
  QRectF rect_;
  QPointF anchor_;
  QFont font_;
};

class ChartView : public QtCharts::QChartView {
  Q_OBJECT
 public:
  ChartView(QtCharts::QChart* chart, QWidget* parent);
  ~ChartView() override;

  // An empty text shows the anchor's coordinates.
  void showTooltip(QPointF anchor, bool show, QString text, const QColor& colour);
  // Null until the first hover.
  Callout* tooltip() const { return tooltip_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  Callout* tooltip_ = nullptr;
};
