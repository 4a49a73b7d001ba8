/*
 * Decides which log-book rows the table shows, by user id, action id and a date-time range. Each
 * setter stores its value and calls invalidateFilter(), which makes the base class ask
 * filterAcceptsRow() about the rows again. A row must pass all three tests.
 */
#include "MySortFilterProxyModel.h"

#include <QDate>
#include <QTime>

MySortFilterProxyModel::MySortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

MySortFilterProxyModel::~MySortFilterProxyModel() = default;

void MySortFilterProxyModel::setFilterMinimumDateTime(const QDateTime& value) {
  minimumDateTime = value;
  invalidateFilter();
}

void MySortFilterProxyModel::setFilterMaximumDateTime(const QDateTime& value) {
  maximumDateTime = value;
  invalidateFilter();
}

void MySortFilterProxyModel::setFilterUserId(int id) {
  userIdFilter = id;
  invalidateFilter();
}

void MySortFilterProxyModel::setFilterActionId(int id) {
  actionIdFilter = id;
  invalidateFilter();
}

bool MySortFilterProxyModel::dateTimeInRange(const QDateTime& value) const {
  QDateTime low = minimumDateTime, high = maximumDateTime;
  // Limits set the wrong way round mean the same span: 10:00 to 09:00 works as 09:00 to 10:00.
  // Both ends belong to the range, and an invalid limit leaves its side open.
  if (low.isValid() && high.isValid() && high < low) std::swap(low, high);
  return (!low.isValid() || !(value < low)) && (!high.isValid() || !(high < value));
}

bool MySortFilterProxyModel::filterAcceptsRow(int sourceRow,
                                              const QModelIndex& sourceParent) const {
  const QAbstractItemModel* m = sourceModel();
  // The column numbers used here are fixed by the order in which loadLogBook() appends its cells.
  if (userIdFilter != kAll &&
      m->index(sourceRow, 0, sourceParent).data(Qt::UserRole).toInt() != userIdFilter)
    return false;
  if (actionIdFilter != kAll &&
      m->index(sourceRow, 3, sourceParent).data(Qt::UserRole).toInt() != actionIdFilter)
    return false;
  if (!minimumDateTime.isValid() && !maximumDateTime.isValid()) return true;
  const QVariant both = m->index(sourceRow, 1, sourceParent).data(kDateTimeRole);
  if (both.isValid()) return dateTimeInRange(both.toDateTime());
  // The texts, for a model that carries no parsed values.
  QDate date = m->index(sourceRow, 1, sourceParent).data(Qt::UserRole).toDate();
  // Date and time each fall back on their own, from the typed value to the ISO text.
  if (!date.isValid())
    date = QDate::fromString(m->index(sourceRow, 1, sourceParent).data().toString(), Qt::ISODate);
  QTime time = m->index(sourceRow, 2, sourceParent).data(Qt::UserRole).toTime();
  if (!time.isValid())
    time = QTime::fromString(m->index(sourceRow, 2, sourceParent).data().toString(), Qt::ISODate);
  return dateTimeInRange(QDateTime(date, time));
}
