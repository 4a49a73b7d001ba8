// The last row of a table that a new entry is typed into is no entry yet:
// its header stays blank, so an empty table does not read as holding row 1.
#pragma once

#include <QTableWidget>

// After the input row was appended (appended true) the row above it gets
// its number back; at the table's limit, when no row could be appended, the
// last row is an entry and numbered too.
inline void markInputRow(QTableWidget* t, bool appended) {
  const int last = t->rowCount() - 1;
  if (last < 0) return;
  if (!appended) {
    delete t->takeVerticalHeaderItem(last);
    return;
  }
  if (last > 0) delete t->takeVerticalHeaderItem(last - 1);
  t->setVerticalHeaderItem(last, new QTableWidgetItem(QString()));
}
