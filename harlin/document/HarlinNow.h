// The local time now, as QDateTime::currentDateTime() gives it, for the
// parts of a new document that each note when they were made. The
// conversion to local time reads the zone's file each time; the value of a
// millisecond is kept, so that the parts of one document pay for it once.
#pragma once

#include <QDateTime>

#include "HarlinExport.h"

namespace harlin {

// Inline, so that records made by value outside this library (whose
// members start at this time) need nothing it keeps hidden.
inline QDateTime localNow() {
  thread_local qint64 keptMs = -1;
  thread_local QDateTime kept;
  const qint64 ms = QDateTime::currentMSecsSinceEpoch();
  if (ms != keptMs || !kept.isValid()) {
    kept = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    keptMs = ms;
  }
  return kept;
}

// Today's date at 00:00:00 local time.
HARLIN_EXPORT QDateTime localMidnight();

}  // namespace harlin
