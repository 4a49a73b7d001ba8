/*
 * Finds a combo box row by its item data, passing over rows flagged as not choosable, and tries a
 * second value when the first matches nothing.
 */
#include "PreferenceCombo.h"

#include <QStandardItemModel>

namespace {
bool selectable(const QComboBox* combo, int row) {
  // Qt's standard item model keeps an item's flags under UserRole - 1; no entry means ordinary
  // flags.
  const QVariant flags = combo->itemData(row, Qt::UserRole - 1);
  return !flags.isValid() || flags.toInt() != 0;
}

int findRow(const QComboBox* combo, const QVariant& value) {
  if (!value.isValid()) return -1;
  for (int row = 0; row < combo->count(); ++row) {
    if (!selectable(combo, row)) continue;
    const QVariant data = combo->itemData(row);
    if (data.type() == QVariant::String) {
      if (value.type() == QVariant::String &&
          data.toString().compare(value.toString(), Qt::CaseInsensitive) == 0)
        return row;
      continue;
    }
    bool ok = false;
    // A number kept as text still matches: "3" finds the item 3.
    const int n = value.toInt(&ok);
    // "1.5" or "abc" is no item's number.
    if (ok && n == data.toInt()) return row;
  }
  return -1;
}
}  // namespace

bool selectItemData(QComboBox* combo, const QVariant& stored, const QVariant& fallback) {
  const int row = findRow(combo, stored);
  if (row >= 0) {
    combo->setCurrentIndex(row);
    return true;
  }
  const int other = findRow(combo, fallback);
  if (other >= 0) combo->setCurrentIndex(other);
  return false;
}
