// Choosing a list item by the value a preference stores.
#pragma once

#include <QComboBox>
#include <QVariant>

// Makes current the item whose data equals the stored value (a number, or a
// text compared without regard to case), skipping items that cannot be
// chosen (headings). A value no item carries selects the default's item, so
// the combo box never shows nothing and a save never writes an invalid
// value. Returns false when the stored value was not found.
bool selectItemData(QComboBox* combo, const QVariant& stored, const QVariant& fallback);
