// The rows of the two radiation tables: their header layouts, the cells of
// each row layout, the intensity filter, "select all" and the check column
// through which a library line goes into or out of the document table.
#include <QCheckBox>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <set>

#include "CNumberText.h"
#include "IconsColours.h"
#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "elements.h"
#include "gx.h"
#include "ui_NuclideLibraryDialog.h"

namespace {

// Column of each content per row layout; -1 where the layout has none.
struct Columns {
  // writeRow writes check, nuclide, halfLife, type, energy and intensity without testing for -1,
  // so a layout must give each of them a column. The others are tested first, except tcs, which is
  // written together with selfAbs and must be present whenever selfAbs is.
  int check, label, nuclide, halfLife, type, energy, energyUnc, intensity, intensityUnc, dose,
      decayMode, branching, selfAbs, tcs;
};
// The numbers must follow the header order in setupRadiationTable. Intensity stands at 6 here and
// at 2 in the energy layout, and filterLibraryTable repeats both numbers as literals, so a moved
// column has to be changed in all three places.
constexpr Columns kLibraryColumns{0, -1, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1};
constexpr Columns kEnergyColumns{0, -1, 3, 4, 7, 1, -1, 2, -1, -1, 5, 6, -1, -1};
constexpr Columns kDocumentColumns{0, 1, 5, 6, 9, 2, 3, 4, -1, -1, 7, 8, 10, 11};

// Layouts without a case of their own share the library columns. This is why showTagTreeRadiations
// can set headers for TagLayout and then write its rows as IsotopeLayout.
const Columns& columnsOf(int layout) {
  switch (layout) {
    case dialogNukeLib::EnergyLayout: return kEnergyColumns;
    case dialogNukeLib::DocumentLayout: return kDocumentColumns;
    default: return kLibraryColumns;
  }
}

// Both ends belong to the range: 2 and 7 count, 1 and 8 do not. With "gammas only" on,
// fillRadiationTable drops just these types, so any type outside the range stays in the table.
bool isXray(int type) { return type >= 2 && type <= 7; }

// The default flags leave out ItemIsEditable, so these cells are read-only unless the caller
// passes other flags, as writeRow does for the label.
QTableWidgetItem* plain(const QString& text,
                        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(flags);
  return item;
}

// The text is rounded or carries a unit, so the exact number is kept beside it in UserRole for
// code that needs the value rather than its display.
QTableWidgetItem* valueCell(const QString& text, double value) {
  auto* item = new myQTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setData(Qt::UserRole, value);
  return item;
}

// The value is stored as a double, not as text. With sorted set it also goes into UserRole, where
// filterLibraryTable looks for the intensity; without that copy the filter would read 0 and hide
// the row at any positive threshold.
QTableWidgetItem* numberCell(double value, bool sorted) {
  QTableWidgetItem* item = sorted ? new myQTableWidgetItem : new QTableWidgetItem;
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setData(Qt::DisplayRole, value);
  if (sorted) item->setData(Qt::UserRole, value);
  return item;
}

// Rows appended to a table that has rows: a column only widens to fit them.
// Measuring every row again (resizeColumnsToContents) costs tens of
// milliseconds at 500 rows, on every line checked in the library table.
void growColumns(QTableWidget* table, int firstRow) {
  QStyleOptionViewItem option;
  option.initFrom(table->viewport());
  option.font = table->font();
  for (int c = 0; c < table->columnCount(); ++c) {
    // The present width is the starting point, so a column never shrinks. A column of 80 pixels
    // whose new cells need 95 becomes 96 with the grid shown, because the grid line takes one
    // pixel; if they need 60 it stays at 80.
    int width = table->columnWidth(c);
    for (int r = firstRow; r < table->rowCount(); ++r)
      width = std::max(
          width, table->itemDelegate()->sizeHint(option, table->model()->index(r, c)).width() +
                     (table->showGrid() ? 1 : 0));
    if (width > table->columnWidth(c)) table->setColumnWidth(c, width);
  }
}

}  // namespace

// Headers only: rows are written later by fillRadiationTable. The style part does not depend on
// the layout, so callers that merely switch the layout of a table pass false and keep its look and
// sort settings.
void dialogNukeLib::setupRadiationTable(QTableWidget* table, bool style, int layout) {
  // Removes the items and header texts but keeps the row count, so the old rows stay as empty ones
  // until the next fill sets a new count.
  table->clear();
  if (style) {
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    table->setMinimumSize(100, 50);
    table->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    table->horizontalHeader()->setDefaultSectionSize(100);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(true);
    table->setGridStyle(Qt::SolidLine);
    table->setSortingEnabled(true);
    // Unsorted until the user picks a column.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  }
  const QString kev = QStringLiteral("\n[keV]"), percent = QStringLiteral("\n[%]");
  const QString energy = tr("Energy") + kev, intensity = tr("Intensity") + percent;
  const QString branching =
      tr("Decay") + QLatin1Char('\n') + tr("branching") + QStringLiteral(" [%]");
  const QString radiationType = tr("Radiation") + QLatin1Char('\n') + tr("type");
  const QString deltaE = QStringLiteral("\u0394En \n[keV]");
  QStringList headers;
  // The order of the texts is the other half of the Columns constants. In EnergyLayout, for
  // example, Intensity is the third text, which matches intensity = 2 in kEnergyColumns.
  switch (layout) {
    case EnergyLayout:
      headers << tr("To Lib") << energy << intensity << tr("Nuclide") << tr("Half life")
              << tr("Decay mode") << branching << radiationType;
      break;
    case DocumentLayout:
      headers << tr("Analytical") << tr("Label") << energy << deltaE << intensity << tr("Nuclide")
              << tr("Half life") << tr("Decay mode") << branching << radiationType
              << tr("Self abs.") + QLatin1Char('\n') + tr("factor")
              << tr("TCS") + QLatin1Char('\n') + tr("factor");
      break;
    default:
      headers << tr("To Lib") << tr("Nuclide") << tr("Half life") << tr("Type") << energy << deltaE
              << intensity << QStringLiteral("\u0394Int \n[%]")
              << tr("Dose") + QStringLiteral("\n[MeV/Bq-s]");
  }
  // The count comes from the list, giving 8, 12 or 9 columns. It has to be set before the labels,
  // because labels beyond the existing columns are ignored.
  table->setColumnCount(headers.size());
  table->setHorizontalHeaderLabels(headers);
  table->resizeColumnsToContents();
}

// Both texts get the same format and number of decimals, chosen from the size of the uncertainty.
// For 661.657 with 0.03, the logarithm rounds down to -2, so p is 3 and the texts are 661.657 and
// 0.030 in a locale with a decimal point. Without a usable uncertainty both have one decimal.
QPair<QString, QString> dialogNukeLib::valueUncertaintyTexts(double value, double uncertainty) {
  // A negative, infinite or undefined uncertainty is shown like none.
  char format = 'f';
  int precision = 1;
  if (uncertainty > 0 && std::isfinite(uncertainty)) {
    const int eu = static_cast<int>(std::floor(std::log10(uncertainty)));
    // A zero, negative or non-finite value has no usable logarithm. It counts as magnitude 0,
    // which keeps the fixed format.
    const int ev =
        value > 0 && std::isfinite(value) ? static_cast<int>(std::floor(std::log10(value))) : 0;
    const int p = std::abs(eu) + 1;
    // Exponents are used only when the value is far from 1 and many decimals would be needed. For
    // 12345 with 0.002, ev is 4 and p is 4, giving 1.23e+04 and 2.00e-03. For 661.657 with 0.002,
    // ev is only 2, so four fixed decimals are used.
    if (std::abs(ev) > 3 && p > 3) {
      format = 'e';
      precision = 2;
    } else {
      precision = p;
    }
  }
  return {QStringLiteral("%L1").arg(value, 0, format, precision),
          QStringLiteral("%L1").arg(uncertainty, 0, format, precision)};
}

// Fills one existing row from one record, replacing the items it had; the table takes ownership of
// the new ones. The caller must have sorting switched off and the table's signals blocked, as
// fillRadiationTable does. fromDocument decides only where the tick of a document row comes from.
void dialogNukeLib::writeRow(QTableWidget* table, int row, int layout, const stALibRadiation& r,
                             bool fromDocument) {
  const Columns& c = columnsOf(layout);
  const bool document = layout == DocumentLayout;
  const QString symbol = QString::fromLatin1(getChemicalSymbol(r.z)).trimmed();

  cLibRadiation held;
  // held has contents only when this is true, so each later use of it is guarded by inDocument.
  // Rows of the library layouts never ask the document here.
  const bool inDocument = document && documentHandle &&
                          gxNUKGetNucLibRadiationRadKey(documentHandle, r.radKey, &held) == 0;
  // Ordered by its key, so that ticking a box never moves its row in a
  // table sorted by this column.
  auto* check = new myQTableWidgetItem;
  check->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  check->setTextAlignment(Qt::AlignCenter);
  check->setData(Qt::UserRole, r.radKey);
  bool checked = false;
  if (!document) {
    // In the library table a tick means that the line is in the document table, so a refilled
    // table shows the right ticks from the key list alone.
    checked = documentKeys_.contains(r.radKey);
  } else if (fromDocument) {
    bool analytical = false;
    // Three things must hold for the tick: the line was found in the document, its flag could be
    // read, and the flag is set.
    checked = inDocument && held.bGetIsAnalytical(&analytical) && analytical;
  } else {
    // A line just taken from the library has no stored choice yet: type 1 starts as analytical,
    // every other type does not.
    checked = r.type == 1;
  }
  check->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  table->setItem(row, c.check, check);

  // The pattern goes in and the finished text comes back in the same string. Without a document,
  // or when the call fails, the name is built by hand instead: symbol Cs and at 137 give Cs-137.
  QString nuclide = QStringLiteral("%s-%a");
  if (!documentHandle ||
      gxNUKGetNucLibLabelFormatted(documentHandle, r.radKey, r.type, &nuclide) != 0)
    nuclide = symbol + QStringLiteral("-%L1").arg(r.at);
  auto* nuclideItem = plain(nuclide);
  nuclideItem->setData(Qt::UserRole, r.nucKey);
  table->setItem(row, c.nuclide, nuclideItem);

  if (c.label >= 0) {
    QString label;
    // Three sources are tried in turn: the label kept for this line, a label formatted from a
    // pattern, and last a plain text from the record, such as Cs-137 [661.66] for an energy of
    // 661.657. The pattern for types above 1 also has the %r part.
    if (!documentHandle || gxNUKGetRadLabel(documentHandle, r.radKey, &label) != 0) {
      label = r.type <= 1 ? QStringLiteral("%s-%a [%e]") : QStringLiteral("%s-%a %r [%e]");
      if (!documentHandle ||
          gxNUKGetNucLibLabelFormatted(documentHandle, r.radKey, r.type, &label) != 0)
        label = symbol + QStringLiteral("-%L1 [%L2]").arg(r.at).arg(r.energy.value, 0, 'f', 2);
    }
    auto* labelItem = plain(label, Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    labelItem->setData(Qt::UserRole, r.radKey);
    table->setItem(row, c.label, labelItem);
  }

  table->setItem(row, c.halfLife, valueCell(r.hlText, r.hlInSec.value));
  QString typeText;
  cNukeLib::bGetRadiationType(r.type, &typeText);
  auto* typeItem = plain(typeText);
  typeItem->setData(Qt::UserRole, r.type);
  table->setItem(row, c.type, typeItem);

  const QPair<QString, QString> energy =
      valueUncertaintyTexts(r.energy.value, r.energy.uncertainty);
  table->setItem(row, c.energy, valueCell(energy.first, r.energy.value));
  if (c.energyUnc >= 0)
    table->setItem(row, c.energyUnc, valueCell(energy.second, r.energy.uncertainty));
  // Passing true puts the intensity into UserRole as well, which filterLibraryTable depends on.
  table->setItem(row, c.intensity, numberCell(r.intensity.value, true));
  if (c.intensityUnc >= 0)
    table->setItem(row, c.intensityUnc, numberCell(r.intensity.uncertainty, false));
  if (c.dose >= 0) table->setItem(row, c.dose, numberCell(r.dose.value, false));
  if (c.decayMode >= 0) {
    QString mode;
    cNukeLib::bGetDecayMode(r.decayMode, &mode);
    auto* modeItem = plain(mode);
    modeItem->setData(Qt::UserRole, r.decayMode);
    table->setItem(row, c.decayMode, modeItem);
  }
  if (c.branching >= 0)
    table->setItem(row, c.branching, plain(QStringLiteral("%L1").arg(r.decayBranch, 0, 'f', 2)));
  if (c.selfAbs >= 0) {
    // A factor of 1 leaves a result unchanged, so it is the starting value for a line that the
    // document does not hold.
    double selfAbs = 1.0, tcs = 1.0;
    if (inDocument) held.bGetCorrFactors(&selfAbs, &tcs);
    for (const auto& f : {qMakePair(c.selfAbs, selfAbs), qMakePair(c.tcs, tcs)}) {
      // Made without setFlags, so unlike the plain cells these keep Qt's default flags and can be
      // edited. factorCellChanged then brings UserRole into line with the typed text.
      auto* item = new QTableWidgetItem(QStringLiteral("%L1").arg(f.second, 0, 'f', 3));
      item->setData(Qt::UserRole, f.second);
      table->setItem(row, f.first, item);
    }
  }

  // Runs last because it needs the cells to exist. On the weight scale of Qt 5, 75 is bold and 50
  // is normal, so key lines stand out across the whole row.
  for (int column = 0; column < table->columnCount(); ++column) {
    QTableWidgetItem* item = table->item(row, column);
    if (!item) continue;
    QFont font = item->data(Qt::FontRole).isValid() ? item->font() : QFont();
    font.setWeight(r.isKeyLine ? 75 : 50);
    item->setFont(font);
  }
}

// Rows for the document table are appended, while rows for the library table replace the old ones.
// With no records it returns false and leaves the rows as they are.
bool dialogNukeLib::fillRadiationTable(QTableWidget* table, int layout,
                                       const stALibRadiation* records, int count, bool gammaOnly,
                                       bool fromDocument) {
  // With sorting on, setting a cell in the sort column could move the row at once, and the
  // remaining cells would land in another line's row.
  table->setSortingEnabled(false);
  if (count < 1 || !records) return false;
  const bool document = table == ui->tableWidgetRadToTovrin;
  // The factor-cell handler must not run on rows being written.
  const QSignalBlocker quiet(table);
  // The filter runs before any row is made, so the final row count is known and no empty rows are
  // left for skipped X-rays.
  std::vector<int> indices;
  for (int i = 0; i < count; ++i)
    if (!gammaOnly || !isXray(records[i].type)) indices.push_back(i);
  int row = 0;
  if (document) {
    // The key list is built again from the check column, so it matches the rows really present;
    // the loop below then adds a key for each new row.
    documentKeys_.clear();
    for (int r = 0; r < table->rowCount(); ++r)
      if (QTableWidgetItem* key = table->item(r, DocCheck))
        documentKeys_.append(key->data(Qt::UserRole).toInt());
    row = table->rowCount();
    const int total = row + static_cast<int>(indices.size());
    // The limit only brings up a warning. The rows are added all the same.
    if (total > kMaxRows)
      prompts().warning(ui->tableWidgetLibRadiations, QString(),
                        tr("Nuclide library...") + QStringLiteral("\n\n") +
                            tr("Found radiations reached the maximum number") + QLatin1Char(' ') +
                            QString::number(total) + QStringLiteral(".\n") +
                            tr("We recommend that you constraint your search."));
    table->setRowCount(total);
  } else {
    table->setRowCount(static_cast<int>(indices.size()));
  }
  const int firstNew = row;
  for (int i : indices) {
    writeRow(table, row++, layout, records[i], fromDocument);
    if (document) documentKeys_.append(records[i].radKey);
  }
  // firstNew is above 0 only when the document table already had rows. Widths must be settled
  // before sorting comes back on, while the new rows still stand together from firstNew to the
  // end.
  if (firstNew > 0)
    growColumns(table, firstNew);
  else
    table->resizeColumnsToContents();
  // Switching sorting on sorts the table at once by the chosen column, so row numbers from before
  // this line no longer hold.
  table->setSortingEnabled(true);
  table->viewport()->update();
  if (document)
    updateDocumentLinesSummary();
  else
    filterLibraryTable();
  return true;
}

// The intensity column depends on libraryTableMode_, so callers must set the mode before they call
// fillRadiationTable, which ends here. Rows are only hidden, not removed, so a lower threshold can
// bring them back.
void dialogNukeLib::filterLibraryTable() {
  int column = -1;
  if (libraryTableMode_ == 0 || libraryTableMode_ == 2)
    column = 6;
  else if (libraryTableMode_ == 1)
    column = 2;
  else
    return;
  QTableWidget* table = ui->tableWidgetLibRadiations;
  const double threshold = ui->doubleSpinBoxFilterIntensity->value();
  int shown = 0;
  bool allChecked = true;
  for (int r = 0; r < table->rowCount(); ++r) {
    const QTableWidgetItem* intensity = table->item(r, column);
    if (!intensity) continue;
    // An intensity equal to the threshold stays visible: at 5, a line of 5 is shown and one of
    // 4.99 is hidden.
    if (threshold > intensity->data(Qt::UserRole).toDouble()) {
      table->hideRow(r);
      continue;
    }
    table->showRow(r);
    ++shown;
    const QTableWidgetItem* check = table->item(r, 0);
    if (allChecked && (!check || check->checkState() != Qt::Checked)) allChecked = false;
  }
  ui->labelNoLibRadiations->setText(tr("Radiations found:") + QStringLiteral(" %L1").arg(shown));
  // The box is only being brought into line with the rows. Its signal would look like a click by
  // the user.
  const QSignalBlocker quiet(ui->checkBoxSelectAll);
  ui->checkBoxSelectAll->setChecked(allChecked);
}

void dialogNukeLib::libraryItemChanged(QTableWidgetItem* item) {
  // Only the check column has a bearing on the "select all" box.
  if (!item || item->column() != 0) return;
  QTableWidget* table = ui->tableWidgetLibRadiations;
  int visible = 0, checked = 0;
  for (int r = 0; r < table->rowCount(); ++r) {
    if (!table->isRowHidden(r)) ++visible;
    const QTableWidgetItem* c = table->item(r, 0);
    if (c && c->checkState() == Qt::Checked) ++checked;
  }
  const QSignalBlocker quiet(ui->checkBoxSelectAll);
  ui->checkBoxSelectAll->setChecked(visible == checked);
}

// Each visible row takes the same path as a single click. Rows whose line is already in the wanted
// state return early there, so selecting all twice adds nothing twice.
void dialogNukeLib::selectAllToggled(bool on) {
  QTableWidget* table = ui->tableWidgetLibRadiations;
  for (int r = 0; r < table->rowCount(); ++r) {
    if (table->isRowHidden(r)) continue;
    QTableWidgetItem* check = table->item(r, 0);
    if (!check) continue;
    // The state must be set first, because libraryCellClicked reads it from the cell to choose
    // between adding and removing.
    check->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    libraryCellClicked(r, 0);
  }
}

// Acts on the difference between the tick and documentKeys_, not on the click itself. When the two
// already agree, nothing is stored and no signal is sent, so repeated calls do no harm.
void dialogNukeLib::libraryCellClicked(int row, int column) {
  QTableWidget* library = ui->tableWidgetLibRadiations;
  QTableWidget* lines = ui->tableWidgetRadToTovrin;
  const QTableWidgetItem* check = column == 0 ? library->item(row, 0) : nullptr;
  if (!check) return;
  const int key = check->data(Qt::UserRole).toInt();
  if (check->checkState() == Qt::Checked) {
    if (documentKeys_.contains(key)) return;
    stALibRadiation r;
    // The buffer is a single record, so just one key is asked for. A failed lookup or a record
    // with another key leaves the document alone.
    if (nukeLib->getRadiationsFromKeys(QList<int>{key}, &r) != 1 || r.radKey != key) return;
    // gammaOnly is false so that an X-ray line the user ticked is not filtered out. The call also
    // enters the key in documentKeys_, which is why only the removing branch changes that list
    // itself.
    fillRadiationTable(lines, DocumentLayout, &r, 1, false, false);
  } else if (check->checkState() == Qt::Unchecked) {
    if (!documentKeys_.contains(key)) return;
    // The row has to be searched by key, since sorting can put the line anywhere. The loop stops
    // after removal, when the later rows have moved up.
    for (int r = 0; r < lines->rowCount(); ++r) {
      const QTableWidgetItem* k = lines->item(r, DocCheck);
      if (k && k->data(Qt::UserRole).toInt() == key) {
        lines->removeRow(r);
        break;
      }
    }
    documentKeys_.removeAll(key);
  } else {
    return;
  }
  // Reached only after a line was really added or removed. The lines are stored before the signal
  // goes out, so that receivers run after the update.
  storeDocumentLines();
  updateDocumentLinesSummary();
  emit updateNUKlines();
}

void dialogNukeLib::factorCellChanged(QTableWidgetItem* item) {
  if (!item || (item->column() != DocSelfAbs && item->column() != DocTcs)) return;
  double value = 0;
  // Text that is not a number leaves the last good value in UserRole.
  if (!editors::readCNumber(item->text(), &value)) return;
  // Set without a new notice: the text stays as typed.
  const QSignalBlocker quiet(ui->tableWidgetRadToTovrin);
  item->setData(Qt::UserRole, value);
}
