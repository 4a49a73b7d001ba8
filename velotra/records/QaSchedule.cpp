/*
 * Keeps the repeat schedule of quality assurance checks in the application settings, as one map
 * from definition id to next due date. An interval in seconds is shown as a count of days, weeks,
 * months or years, and rescheduling turns it into a date that the due test later compares with the
 * clock. Each update reads the whole map, changes one entry and writes it all back.
 */
#include "QaSchedule.h"

#include <QCoreApplication>

#include "VelotraSettings.h"

namespace {

const QString kScheduleKey = QStringLiteral("preferences/qualityassurance/timers");

const QaRepeatUnit* thresholdUnit(qint64 seconds) {
  const QVector<QaRepeatUnit>& units = qaRepeatUnits();
  if (seconds <= 604800) return &units[0];
  if (seconds <= 2419200) return &units[1];
  if (seconds <= 31449600) return &units[2];
  return &units[3];
}

bool exactInRange(const QaRepeatUnit& u, qint64 seconds) {
  return seconds % u.seconds == 0 && seconds / u.seconds >= u.minimum &&
         seconds / u.seconds <= u.maximum;
}

}  // namespace

const QVector<QaRepeatUnit>& qaRepeatUnits() {
  // thresholdUnit picks by position, so the order must stay shortest first. A month is 28 days and
  // a year 364, which keeps both whole multiples of a week.
  static const QVector<QaRepeatUnit> units{
      {4, 86400, 1, 364, QT_TRANSLATE_NOOP("QObject", "days")},
      {7, 604800, 1, 51, QT_TRANSLATE_NOOP("QObject", "weeks")},
      {5, 2419200, 1, 11, QT_TRANSLATE_NOOP("QObject", "months")},
      {6, 31449600, 1, 5, QT_TRANSLATE_NOOP("QObject", "years")}};
  return units;
}

const QaRepeatUnit* qaRepeatUnit(int code) {
  for (const QaRepeatUnit& u : qaRepeatUnits())
    if (u.code == code) return &u;
  return nullptr;
}

QaPeriod qaPeriodOf(qint64 seconds) {
  const QaRepeatUnit* unit = thresholdUnit(seconds);
  // 364 days first gets months, but 13 exceeds the maximum of 11, so the search from the longest
  // unit down gives 1 year. If no unit fits, the first choice stays and the division truncates: 36
  // hours becomes 1 day.
  if (!exactInRange(*unit, seconds)) {
    const QVector<QaRepeatUnit>& units = qaRepeatUnits();
    for (int i = units.size() - 1; i >= 0; --i)
      if (exactInRange(units[i], seconds)) {
        unit = &units[i];
        break;
      }
  }
  return {unit->code, seconds / unit->seconds};
}

QString qaPeriodText(qint64 seconds) {
  const QaPeriod p = qaPeriodOf(seconds);
  QString name = QCoreApplication::translate("QObject", qaRepeatUnit(p.unitCode)->name);
  if (p.count < 2) name.chop(1);
  return QStringLiteral("%1 %2").arg(p.count).arg(name);
}

QVariantMap readQaSchedule() { return VelotraSettings().value(kScheduleKey).toMap(); }

void writeQaSchedule(const QVariantMap& schedule) {
  VelotraSettings().setValue(kScheduleKey, schedule);
}

QString qaScheduleKey(const QVariantMap& schedule, const QString& id) {
  for (auto it = schedule.cbegin(); it != schedule.cend(); ++it)
    if (QString::compare(it.key(), id, Qt::CaseInsensitive) == 0) return it.key();
  return QString();
}

QDate qaNextDate(const QDateTime& now, qint64 intervalSeconds) {
  return now.addSecs(intervalSeconds).date();
}

bool qaIsDue(const QVariant& scheduled, const QDateTime& now) {
  const QDate date = scheduled.toDate();
  if (!date.isValid()) return true;
  // Due from local midnight: a one-day interval started at 15:00 is due 9 hours later.
  return now.msecsTo(QDateTime(date, QTime(0, 0))) <= 0;
}

void rescheduleQaDefinition(const QString& id, qint64 intervalSeconds, const QDateTime& now) {
  QVariantMap schedule = readQaSchedule();
  const QString existing = qaScheduleKey(schedule, id);
  // Reusing the stored spelling avoids a second entry differing only in case.
  schedule[existing.isEmpty() ? id : existing] = qaNextDate(now, intervalSeconds);
  writeQaSchedule(schedule);
}
