// Local times as Qt makes them, for the parts of a new document that each
// note when they were made and for the times a spectrum file gives. Each
// local time Qt makes looks at the zone's file (a system call, and the
// zone's rules again); the C library's localtime_r reads the zone as it was
// at the last look, at no cost. So a time is found from localtime_r, made
// once by Qt, and kept only where the C library, asked again once Qt has
// looked at the zone, agrees with Qt in its date, time and daylight saving:
// then it is the very value Qt's own conversion gives. Elsewhere (a zone
// changed meanwhile, a time that exists twice or not at all, years where
// Qt has rules of its own) Qt's conversion is used.
#pragma once

#include <QDateTime>
#include <atomic>
#include <ctime>
#include <mutex>
#include <new>

#include "HarlinExport.h"

namespace harlin {

// A clock's reading: its date and time as milliseconds from 1970-01-01
// 00:00 on that clock, and its offset from UTC and daylight saving there.
struct ClockReading {
  qint64 wall = 0;
  long offset = 0;
  bool daylight = false;
};

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr qint64 daysFromEpoch(qint64 y, int m, int d) {
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

inline qint64 wallOf(const QDate& date, const QTime& time) {
  return (date.toJulianDay() - 2440588) * 86400000LL + time.msecsSinceStartOfDay();
}

// Between 1970 and 2037 Qt converts local times through the C library's
// mktime and localtime_r; outside, by rules of its own. A day to spare on
// either side, for the clock's offset.
constexpr qint64 kFirstClockMs = 2 * 86400000LL;
constexpr qint64 kLastClockMs = (2145916799LL - 2 * 86400) * 1000;

// The C library's clock at the instant ms since the epoch; false outside
// the years above or at a leap second.
inline bool cClockAt(qint64 ms, ClockReading* r) {
  if (ms < kFirstClockMs || ms > kLastClockMs) return false;
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm c{};
  if (!::localtime_r(&seconds, &c) || c.tm_sec > 59) return false;
  const qint64 days = daysFromEpoch(c.tm_year + 1900LL, c.tm_mon + 1, c.tm_mday);
  r->wall = ((days * 24 + c.tm_hour) * 60 + c.tm_min) * 60000LL + c.tm_sec * 1000LL + ms % 1000;
  r->offset = c.tm_gmtoff;
  r->daylight = c.tm_isdst > 0;
  return true;
}

// The one instant at which the C library's clock reads wall with that
// daylight saving, or false: none (the clock skipped it), two (the clock
// read it twice with the same daylight saving), or outside the years above.
// No zone is more than 15 hours from UTC, so every instant whose clock can
// read wall lies within 15 hours of it; the offsets there are read every
// 7.5 hours, and no zone changes its offset twice within so short a time.
inline bool cInstantOf(qint64 wall, bool daylight, qint64* ms) {
  constexpr long kFarthest = 15 * 3600;
  constexpr qint64 kStep = kFarthest * 500LL;
  long offsets[5];
  int n = 0;
  for (int k = -2; k <= 2; ++k) {
    ClockReading r;
    if (!cClockAt(wall + k * kStep, &r) || r.offset > kFarthest || r.offset < -kFarthest)
      return false;
    int i = 0;
    while (i < n && offsets[i] != r.offset) ++i;
    if (i == n) offsets[n++] = r.offset;
  }
  int found = 0;
  for (int i = 0; i < n; ++i) {
    const qint64 at = wall - offsets[i] * 1000LL;
    ClockReading r;
    if (cClockAt(at, &r) && r.wall == wall && r.daylight == daylight) {
      *ms = at;
      ++found;
    }
  }
  return found == 1;
}

// Qt's local time of a clock's reading: this looks at the zone's file.
inline QDateTime qtLocalTime(qint64 wall) {
  const qint64 days = wall >= 0 ? wall / 86400000 : -((86399999 - wall) / 86400000);
  return QDateTime(QDate::fromJulianDay(days + 2440588),
                   QTime::fromMSecsSinceStartOfDay(static_cast<int>(wall - days * 86400000)),
                   Qt::LocalTime);
}

// QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime), with one look at the
// zone's file where Qt's conversion makes three.
inline QDateTime localTimeAt(qint64 ms) {
  ClockReading r, again;
  if (cClockAt(ms, &r)) {
    const QDateTime t = qtLocalTime(r.wall);
    if (t.isValid() && t.isDaylightTime() == r.daylight && cClockAt(ms, &again) &&
        again.wall == r.wall && again.daylight == r.daylight)
      return t;
  }
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// QDateTime::currentMSecsSinceEpoch(), from the same clock without a call
// into Qt (whose first call binds the C library's clock lazily).
inline qint64 currentMs() {
  std::timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A local time kept for every thread of the process, and never destroyed,
// so that a thread's first use registers nothing to run at its end or at
// the process's.
struct KeptTime {
  std::mutex mutex;
  qint64 key = -1;
  QDateTime value;
};

inline KeptTime& keptNow() {
  alignas(KeptTime) static unsigned char storage[sizeof(KeptTime)];
  static KeptTime* const kept = new (storage) KeptTime;
  return *kept;
}

// The local time now: within one millisecond every call gives the same
// value. Inline, so that records made by value outside this library (whose
// members start at this time) need nothing it keeps hidden.
inline QDateTime localNow() {
  KeptTime& kept = keptNow();
  const qint64 ms = currentMs();
  std::lock_guard<std::mutex> lock(kept.mutex);
  if (ms != kept.key || !kept.value.isValid()) {
    kept.value = localTimeAt(ms);
    kept.key = ms;
  }
  return kept.value;
}

// A date and time that starts as 00:00:00 local time of the day it was made
// on, worked out when it is first read: a sample's date is mostly set before
// anyone reads it, and working it out looks at the zone's file. Every
// reader, and every copy, gets the value that first read made.
class HARLIN_EXPORT MidnightOfMaking {
 public:
  MidnightOfMaking() : day_(localNow().date().toJulianDay()), pending_(true) {}
  MidnightOfMaking(const MidnightOfMaking& other) : value_(other.get()) {}
  MidnightOfMaking& operator=(const MidnightOfMaking& other) {
    if (this != &other) set(other.get());
    return *this;
  }

  QDateTime get() const {
    if (pending_.load(std::memory_order_acquire)) make();
    return value_;
  }
  void set(const QDateTime& value) {
    value_ = value;
    pending_.store(false, std::memory_order_release);
  }

 private:
  void make() const;

  mutable QDateTime value_;
  qint64 day_ = 0;  // the Julian day, while the value is not made
  mutable std::atomic<bool> pending_{false};
};

}  // namespace harlin
