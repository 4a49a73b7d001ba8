// What the QA/QC dialog, its alert and the main window share about a QA/QC
// definition's timing: the repeat units of its interval, how an interval in
// seconds is shown as a count of one unit, and the schedule map
// (preferences/qualityassurance/timers: ID -> the date it is next due).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <QVector>

struct QaRepeatUnit {
  int code;              // the item data of the unit list
  qint64 seconds;        // seconds per unit
  int minimum, maximum;  // the count range of the spin box
  const char* name;      // translated in the context "QObject"
};

// days 4, weeks 7, months 5 (four weeks), years 6 (52 weeks), in list order.
const QVector<QaRepeatUnit>& qaRepeatUnits();
// Null for a code not in the list.
const QaRepeatUnit* qaRepeatUnit(int code);

struct QaPeriod {
  int unitCode = 4;
  qint64 count = 0;
};
// An interval as a count of one unit. The unit the thresholds give (up to
// a week days, up to four weeks weeks, up to 52 weeks months, else years)
// when the interval is a whole number of it within its count range; else
// the largest unit that is; else the thresholds' unit with the truncated
// count. So every interval the form can make reads back as it was saved.
QaPeriod qaPeriodOf(qint64 seconds);
// "7 days", "1 week", "2 years": the count and the translated unit, which
// loses its last letter for a count below 2.
QString qaPeriodText(qint64 seconds);

// The schedule map, empty when the key is absent.
QVariantMap readQaSchedule();
void writeQaSchedule(const QVariantMap& schedule);
// The first key equal to id when case is ignored, or an empty text.
QString qaScheduleKey(const QVariantMap& schedule, const QString& id);
// The date a definition is next due after a save or a run at now.
QDate qaNextDate(const QDateTime& now, qint64 intervalSeconds);
// Due from 00:00 local time of the scheduled date on; a value that is not
// a valid date is due.
bool qaIsDue(const QVariant& scheduled, const QDateTime& now);
// After a run: the definition's entry (made when it had none) moves to
// qaNextDate(now, interval).
void rescheduleQaDefinition(const QString& id, qint64 intervalSeconds, const QDateTime& now);
