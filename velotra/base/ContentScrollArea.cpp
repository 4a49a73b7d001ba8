#include "ContentScrollArea.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QSplitter>
#include <algorithm>

ContentScrollArea::ContentScrollArea(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QSize ContentScrollArea::sizeHint() const {
  if (!widget()) return QScrollArea::sizeHint();
  const int frame = 2 * frameWidth();
  const QSize content = widget()
                            ->sizeHint()
                            .expandedTo(widget()->minimumSizeHint())
                            .expandedTo(widget()->minimumSize());
  // Room for the vertical bar too, so that where it must show it hides
  // nothing of the width.
  return content + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
}

QSize ContentScrollArea::minimumSizeHint() const {
  const QSize least = QScrollArea::minimumSizeHint();
  if (!widget() || horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) return least;
  const int content = widget()->minimumSizeHint().expandedTo(widget()->minimumSize()).width();
  return QSize(
      std::max(least.width(), content + 2 * frameWidth() + verticalScrollBar()->sizeHint().width()),
      least.height());
}

bool ContentScrollArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

ContentScrollArea* ContentScrollArea::wrap(QWidget* content) {
  QWidget* parent = content ? content->parentWidget() : nullptr;
  if (!parent) return nullptr;
  auto* splitter = qobject_cast<QSplitter*>(parent);
  QLayout* layout = parent->layout();
  if (!splitter && !layout) return nullptr;
  // Without a parent yet: a splitter refuses to put a child of its own in
  // the place of another.
  auto* area = new ContentScrollArea(splitter ? nullptr : parent);
  area->setObjectName(content->objectName() + QStringLiteral("Scroll"));
  if (splitter) {
    // The splitter hides the widget it gives back; the area shows as the
    // content did.
    const bool hidden = content->isHidden();
    splitter->replaceWidget(splitter->indexOf(content), area);
    area->setHidden(hidden);
    content->show();
  } else {
    delete layout->replaceWidget(content, area);
  }
  area->setWidget(content);
  return area;
}
