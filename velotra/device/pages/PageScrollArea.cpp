#include "PageScrollArea.h"

PageScrollArea::PageScrollArea(QWidget* parent) : QScrollArea(parent) {
  // The tab widget paints the page's background; a filled viewport would
  // cover it.
  viewport()->setAutoFillBackground(false);
}

QSize PageScrollArea::sizeHint() const {
  const int frame = 2 * frameWidth();
  QSize page;
  if (QWidget* w = widget())
    page = (widgetResizable() ? w->sizeHint() : w->size()).expandedTo(w->minimumSize());
  return page.expandedTo(QSize(0, 0)) + QSize(frame, frame);
}

QSize PageScrollArea::minimumSizeHint() const {
  return QSize(QScrollArea::minimumSizeHint().width(),
               2 * fontMetrics().height() + 2 * frameWidth());
}
