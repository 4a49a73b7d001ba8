// The three sources of the library table: a decay of the isotope tree, an
// item of the tag tree and the energy search, and the refresh when "View
// gammas only" changes.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTreeWidget>
#include <vector>

#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "cNukeLib.h"
#include "ui_NuclideLibraryDialog.h"

namespace {
// Must stay equal to RadiationItem in the tag tree's TreeLevel, the type given to its lowest
// items. With another value no keys would be collected.
constexpr int kRadiationItem = 4;

// A month counts as 30 days and a year as 365, so 2 years become 63072000 seconds. Any code not
// listed is taken as seconds.
double secondsPerUnit(int code) {
  switch (code) {
    case 2: return 60.0;
    case 3: return 3600.0;
    case 4: return 86400.0;
    case 5: return 30.0 * 86400.0;
    case 6: return 365.0 * 86400.0;
    default: return 1.0;
  }
}

// Walks the item and everything below it, so an upper item yields all of its lines and a single
// line yields just itself. The type test matters because UserRole holds other numbers on the upper
// levels, which must not be taken for radiation keys.
void collectRadiations(const QTreeWidgetItem* item, QList<int>* keys) {
  if (item->type() == kRadiationItem) keys->append(item->data(0, Qt::UserRole).toInt());
  for (int i = 0; i < item->childCount(); ++i) collectRadiations(item->child(i), keys);
}
}  // namespace

// The result is never negative, so a half life from the form cannot be confused with the -1 that
// searchEnergy passes for a limit that is off. Missing widgets also give 0.
double dialogNukeLib::halfLifeInSeconds(const QDoubleSpinBox* value, const QComboBox* unit) const {
  if (!value || !unit) return 0;
  const double seconds = value->value() * secondsPerUnit(unit->currentData().toInt());
  return seconds > 0 ? seconds : 0;
}

void dialogNukeLib::showDecayRadiations(QTreeWidgetItem* item, int) {
  // Decays stand two levels down: element, nuclide, decay.
  if (!item || item->childCount() > 0 || !item->parent() || !item->parent()->parent()) return;
  const int decayKey = item->data(0, Qt::UserRole).toInt();
  const int nuclideKey = static_cast<int>(item->parent()->data(0, Qt::UserRole).toUInt());
  // If either key is 0 no lookup is made, and the table keeps its contents.
  if (decayKey != 0 && nuclideKey != 0) {
    // The buffer has kMaxRows records and the same number is passed as the limit, so the two must
    // change together.
    std::vector<stALibRadiation> records(kMaxRows);
    const int n = nukeLib->getNuclideRadiation(nuclideKey, decayKey, records.data(), kMaxRows);
    if (n > 0) {
      // The headers are laid out again only when the table last showed another source. The mode is
      // then set before the fill, because the intensity filter picks its column by it.
      if (libraryTableMode_ != 0)
        setupRadiationTable(ui->tableWidgetLibRadiations, false, IsotopeLayout);
      libraryTableMode_ = 0;
      fillRadiationTable(ui->tableWidgetLibRadiations, IsotopeLayout, records.data(), n,
                         ui->checkBoxViewGammasOnly->isChecked(), false);
    }
  }
  updateSaveButton();
}

// Works for an item on any level: the lines of the whole branch are shown, read from the library
// by their keys.
void dialogNukeLib::showTagTreeRadiations(QTreeWidgetItem* item) {
  if (!item) return;
  QList<int> keys;
  collectRadiations(item, &keys);
  // getRadiationsFromKeys is given no buffer size, so there must be room for one record per key.
  std::vector<stALibRadiation> records(static_cast<size_t>(keys.size()));
  if (!keys.isEmpty()) nukeLib->getRadiationsFromKeys(keys, records.data());
  if (libraryTableMode_ != 2) setupRadiationTable(ui->tableWidgetLibRadiations, false, TagLayout);
  libraryTableMode_ = 2;
  // The rows use IsotopeLayout under TagLayout headers. Both fall to the same default columns,
  // with the intensity at 6, where the filter expects it in mode 2.
  fillRadiationTable(ui->tableWidgetLibRadiations, IsotopeLayout, records.data(), keys.size(),
                     ui->checkBoxViewGammasOnly->isChecked(), false);
  updateSaveButton();
}

void dialogNukeLib::searchEnergy() {
  if (libraryTableMode_ != 1)
    setupRadiationTable(ui->tableWidgetLibRadiations, false, EnergyLayout);
  const double e = ui->doubleSpinBoxEnergySearch->value(),
               de = ui->doubleSpinBoxEnergySearchDelta->value();
  const bool second = ui->groupBoxEnergySearch2nd->isChecked();
  const double e2 = ui->doubleSpinBoxEnergySearch2nd->value(),
               de2 = ui->doubleSpinBoxEnergySearch2ndDelta->value();
  const bool withMin = ui->groupBoxSrchMin->isChecked(), withMax = ui->groupBoxSrchMax->isChecked();
  std::vector<stALibRadiation> found;
  QString failure;
  int n = 0;
  if (!withMin && !withMax) {
    // With both limit groups off, the search for two energies still takes four limits, and -1 is
    // passed for each.
    n = second ? nukeLib->getRadiationsFromTwoEnergies(&found, e, de, e2, de2, -1, -1, -1, -1)
               : nukeLib->getRadiations(e, de, &found);
  } else {
    // Each group box switches an intensity limit and a half-life limit together. The side that is
    // off is passed as -1.
    const double iMin = withMin ? ui->doubleSpinBoxSrchMinInt->value() : -1;
    const double hlMin =
        withMin ? halfLifeInSeconds(ui->doubleSpinBoxSrchMinHL, ui->comboBoxHLMinUnits) : -1;
    const double iMax = withMax ? ui->doubleSpinBoxSrchMaxInt->value() : -1;
    const double hlMax =
        withMax ? halfLifeInSeconds(ui->doubleSpinBoxSrchMaxHL, ui->comboBoxHLMaxUnits) : -1;
    // The order of the limits can be wrong only when both groups are on. Equal limits pass. Half
    // lives are compared in seconds, so units may differ: 90 minutes is 5400 and 2 hours is 7200,
    // which is accepted.
    if (withMin && withMax && iMin > iMax)
      failure = tr("Intensity: Minimum value should be less than maximum");
    else if (withMin && withMax && hlMin > hlMax)
      failure = tr("Half life: Minimum value should be less than maximum");
    else
      n = second ? nukeLib->getRadiationsFromTwoEnergies(&found, e, de, e2, de2, iMin, iMax, hlMin,
                                                         hlMax)
                 : nukeLib->getRadiationsExt(e, de, iMin, iMax, hlMin, hlMax, &found);
  }
  // A message about wrong limits is kept, although n is still 0 because no search was run. The
  // user thus sees the real reason rather than "nothing found".
  if (failure.isEmpty() && n < 1) failure = tr("No radiations found for current search parameters");
  if (!failure.isEmpty()) {
    prompts().information(
        this, QString(),
        tr("Nuclides library search constraints") + QStringLiteral("\n\n") + failure);
    return;
  }
  // Set before the fill, so that the filter at its end reads the intensity from column 2.
  libraryTableMode_ = 1;
  fillRadiationTable(ui->tableWidgetLibRadiations, EnergyLayout, found.data(),
                     static_cast<int>(found.size()), ui->checkBoxViewGammasOnly->isChecked(),
                     false);
  updateSaveButton();
}

// Fetches the lines again from their source instead of filtering the rows, because lines left out
// by "gammas only" are not in the table at all. The bool is not needed, as the fills read the
// check box themselves.
void dialogNukeLib::refreshLibraryTable(bool) {
  if (libraryTableMode_ != 0 && libraryTableMode_ != 2) {
    searchEnergy();
    return;
  }
  // For the two trees the open page decides which selection is used. With nothing selected there,
  // the table stays as it is.
  const int page = ui->toolBox->currentIndex();
  if (page == 0) {
    const QList<QTreeWidgetItem*> selected = ui->treeWidgetIsotopes->selectedItems();
    if (!selected.isEmpty()) showDecayRadiations(selected.first(), 0);
  } else if (page == 2) {
    const QList<QTreeWidgetItem*> selected = ui->treeWidgetLibs->selectedItems();
    if (!selected.isEmpty()) showTagTreeRadiations(selected.first());
  }
}
