// The filter between the log book's rows and their table: a user id, an
// action id and an inclusive date-time range, each of which may be open.
#pragma once

#include <QDateTime>
#include <QSortFilterProxyModel>

class MySortFilterProxyModel : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  // Ids that let every row through.
  static constexpr int kAll = -99;
  // Column 1 may carry the row's date and time in one value under this
  // role, so that a filter pass reads one value per row.
  static constexpr int kDateTimeRole = Qt::UserRole + 1;

  explicit MySortFilterProxyModel(QObject* parent = nullptr);
  ~MySortFilterProxyModel() override;

  void setFilterMinimumDateTime(const QDateTime& value);
  void setFilterMaximumDateTime(const QDateTime& value);
  void setFilterUserId(int id);
  void setFilterActionId(int id);
  int filterUserId() const { return userIdFilter; }
  int filterActionId() const { return actionIdFilter; }
  QDateTime filterMinimumDateTime() const { return minimumDateTime; }
  QDateTime filterMaximumDateTime() const { return maximumDateTime; }

  // Within the range; the ends may be given in either order.
  bool dateTimeInRange(const QDateTime& value) const;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  int userIdFilter = kAll;
  int actionIdFilter = kAll;
  QDateTime minimumDateTime;
  QDateTime maximumDateTime;
};
