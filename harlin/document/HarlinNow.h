// The local time now, as QDateTime::currentDateTime() gives it, for the
// parts of a new document that each note when they were made. The
// conversion to local time reads the zone's file each time; the value of a
// millisecond is kept, so that the parts of one document pay for it once.
#pragma once

#include <QDateTime>
#include <ctime>

#include "HarlinExport.h"

namespace harlin {

// The local time of the clock's date and time where that is the instant ms
// since the epoch, or an invalid time. Each local time Qt makes looks at the
// zone's file again: one made from a clock and checked costs two looks,
// where Qt's own conversion of an instant costs three, and Qt's sum of
// seconds four.
inline QDateTime localTimeIfAt(const QDate& date, const QTime& time, qint64 ms) {
  const QDateTime t(date, time, Qt::LocalTime);
  return t.isValid() && t.toMSecsSinceEpoch() == ms ? t : QDateTime();
}

// QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime): the clock from the C
// library, checked as above (the C library may still hold the zone as it
// was at Qt's last look), else Qt's conversion.
inline QDateTime localTimeAt(qint64 ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((999 - ms) / 1000));
  std::tm c{};
  if (::localtime_r(&seconds, &c)) {
    const QDateTime t = localTimeIfAt(
        QDate(c.tm_year + 1900, c.tm_mon + 1, c.tm_mday),
        QTime(c.tm_hour, c.tm_min, c.tm_sec, static_cast<int>(ms - qint64(seconds) * 1000)), ms);
    if (t.isValid()) return t;
  }
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// Inline, so that records made by value outside this library (whose
// members start at this time) need nothing it keeps hidden.
inline QDateTime localNow() {
  thread_local qint64 keptMs = -1;
  thread_local QDateTime kept;
  const qint64 ms = QDateTime::currentMSecsSinceEpoch();
  if (ms != keptMs || !kept.isValid()) {
    kept = localTimeAt(ms);
    keptMs = ms;
  }
  return kept;
}

// Today's date at 00:00:00 local time.
HARLIN_EXPORT QDateTime localMidnight();

}  // namespace harlin
