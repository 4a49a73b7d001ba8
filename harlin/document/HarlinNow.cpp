#include "HarlinNow.h"

namespace harlin {

QDateTime localNow() {
  thread_local qint64 keptMs = -1;
  thread_local QDateTime kept;
  const qint64 ms = QDateTime::currentMSecsSinceEpoch();
  if (ms != keptMs || !kept.isValid()) {
    kept = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    keptMs = ms;
  }
  return kept;
}

QDateTime localMidnight() {
  thread_local QDateTime kept;
  const QDate today = localNow().date();
  if (!kept.isValid() || kept.date() != today) kept = QDateTime(today, QTime(0, 0, 0));
  return kept;
}

}  // namespace harlin
