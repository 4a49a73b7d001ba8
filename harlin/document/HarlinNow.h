// The local time now, as QDateTime::currentDateTime() gives it, for the
// parts of a new document that each note when they were made. The
// conversion to local time reads the zone's file each time; the value of a
// millisecond is kept, so that the parts of one document pay for it once.
#pragma once

#include <QDateTime>

namespace harlin {

QDateTime localNow();
// Today's date at 00:00:00 local time.
QDateTime localMidnight();

}  // namespace harlin
