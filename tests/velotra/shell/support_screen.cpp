#include "support_screen.h"

#include <QCoreApplication>
#include <QEvent>

void settleLayouts() {
  for (int turn = 0; turn < 3; ++turn) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

QString rectText(const QRect& r) {
  return QStringLiteral("%1x%2%3%4%5%6")
      .arg(r.width())
      .arg(r.height())
      .arg(r.x() < 0 ? "" : "+")
      .arg(r.x())
      .arg(r.y() < 0 ? "" : "+")
      .arg(r.y());
}
