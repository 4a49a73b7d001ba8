#include "PageScrollArea.h"

#include <QEvent>
#include <QScrollBar>
#include <QShowEvent>

PageScrollArea::PageScrollArea(QWidget* parent) : QScrollArea(parent) {
  // The tab widget paints the page's background; a filled viewport would
  // cover it.
  viewport()->setAutoFillBackground(false);
}

void PageScrollArea::showEvent(QShowEvent* event) {
  // setWidget() makes the page fill its background with the window's
  // colour, which would hide the tab widget's lighter page; the form has set
  // it by the first showing.
  if (QWidget* page = widget()) page->setAutoFillBackground(false);
  QScrollArea::showEvent(event);
}

QSize PageScrollArea::sizeHint() const {
  const int frame = 2 * frameWidth();
  QSize page;
  if (QWidget* w = widget()) {
    page = (widgetResizable() ? w->sizeHint() : w->size()).expandedTo(w->minimumSize());
    // As wide as the page's controls need, not as its spacing would like:
    // docked, that width is taken from the documents beside the dock.
    if (widgetResizable()) page.setWidth(w->minimumSizeHint().expandedTo(w->minimumSize()).width());
  }
  return page.expandedTo(QSize(0, 0)) +
         QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
}

bool PageScrollArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

QSize PageScrollArea::minimumSizeHint() const {
  return QSize(QScrollArea::minimumSizeHint().width(),
               2 * fontMetrics().height() + 2 * frameWidth());
}
