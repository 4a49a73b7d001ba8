/*
 * Creates the widget's own grapher with graph 0 cleared and draws it at the widget's current size.
 */
#include "PlotWidget.h"

#include <QPainter>

#include "CGrapher.h"

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent), plotGrapher(std::make_unique<CGrapher>()) {
  plotGrapher->clearGraph(0);
}

// Defaulted here because unique_ptr needs the complete CGrapher to delete it, and the header only
// declares the class.
PlotWidget::~PlotWidget() = default;

void PlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  plotGrapher->draw(&painter, width(), height());
}
