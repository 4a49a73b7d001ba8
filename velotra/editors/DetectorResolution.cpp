// The detector editor's resolution points: FWHM values at the radiations the
// nuclear library tags "DetRes", one point per radiation, kept in keV.
#include <QListWidget>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <vector>

#include "CNumberText.h"
#include "DetectorDialog.h"
#include "JNUC.h"
#include "cNukeLib.h"
#include "gx.h"
#include "ui_DetectorDialog.h"

namespace {
const QString kResolutionTag = QStringLiteral("DetRes");

// The row of a point: its radiation key and FWHM in keV.
QPointF pointOf(const QListWidgetItem* row) { return row->data(Qt::UserRole).toPointF(); }
// Keys are stored as doubles in the point's x and convert back to int without loss.
int keyOf(const QListWidgetItem* row) { return static_cast<int>(pointOf(row).x()); }
}  // namespace

// The label variable carries the format in and the finished text out. An empty result means
// failure: loadDetectorFromDoc() then shows "#" and the key, while addResolutionPoint() refuses
// the point.
QString DetectorDialog::radiationLabel(int radiationKey) const {
  QString label = QStringLiteral("%s-%a [%e]");
  if (!doc || gxNUKGetNucLibLabelFormatted(doc, radiationKey, 1, &label) != 0) return QString();
  return label;
}

// Finds the tag's id by name, fetches its radiations and lists them by energy. Each early return
// comes before the widgets are enabled, so without a usable radiation they stay as initDialog()
// left them.
void DetectorDialog::loadResolutionEnergies(void* document) {
  if (!document) return;
  QComboBox* energies = ui->comboBoxDetResEn;
  const QString missing = tr("No radiations have been tagged as detector resolution reference") +
                          QStringLiteral(" \"#") + kResolutionTag + QLatin1Char('"');
  // Asked for the number first, so the tag is found wherever it stands.
  int count = 0;
  if (gxNUKGetTagsN(document, nullptr, nullptr, nullptr, 0, &count) != 0 || count <= 0) {
    energies->setToolTip(missing);
    return;
  }
  std::vector<int> ids(static_cast<size_t>(count), 0);
  std::vector<QString> names(static_cast<size_t>(count));
  int filled = 0;
  if (gxNUKGetTagsN(document, ids.data(), names.data(), nullptr, count, &filled) != 0) {
    energies->setToolTip(missing);
    return;
  }
  int tag = 0;
  // Bounded by both numbers, so a larger count reported by the second call cannot run past the
  // arrays.
  for (int i = 0; i < std::min(count, filled); ++i) {
    if (names[static_cast<size_t>(i)].compare(kResolutionTag, Qt::CaseInsensitive) == 0) {
      tag = ids[static_cast<size_t>(i)];
      break;
    }
  }
  // Covers a tag that was not found, for which the id is still 0.
  if (tag < 1) {
    energies->setToolTip(missing);
    return;
  }
  std::vector<stALibRadiation> lines(cNukeLib::kTagSearchMax);
  int found = 0;
  if (gxNUKGetRadiationsFromTag(document, tag, &lines, &found) != 0 || lines.empty()) return;
  std::stable_sort(lines.begin(), lines.end(),
                   [](const stALibRadiation& a, const stALibRadiation& b) {
                     // Sorted by magnitude, so -50 stands between 40 and 60. Equal energies fall
                     // back to spare1, and a remaining tie keeps the library's order.
                     const double ea = std::fabs(a.energy.value), eb = std::fabs(b.energy.value);
                     if (ea != eb) return ea < eb;
                     return a.spare1 < b.spare1;
                   });
  energies->clear();
  for (const stALibRadiation& r : lines) {
    if (r.type != 0 && r.type != 1) continue;
    QString label = QStringLiteral("%s-%a [%e]");
    if (gxNUKGetNucLibLabelFormatted(document, r.radKey, r.type, &label) != 0) continue;
    // The key goes into x and the type into y; the readers of this combo look the entry up by x.
    energies->addItem(label, QPoint(r.radKey, r.type));
  }
  // Reached with an empty combo when no radiation had an accepted type and a label.
  if (energies->count() == 0) return;
  for (QWidget* w :
       std::initializer_list<QWidget*>{ui->toolButtonDetResAdd, ui->lineEditDetResFwhm,
                                       ui->comboBoxDetResFwhmUnit, ui->listWidgetDetResLines})
    w->setEnabled(true);
}

// One percent of the radiation's energy: 662 keV gives 6.62 keV per percent. The negated
// comparison also turns away a NaN energy.
double DetectorDialog::percentFactor(int radiationKey) const {
  void* library = nullptr;
  if (!doc || gxNUKgetMainNukeLib(doc, &library) != 0 || !library) return -1;
  double energy = 0;
  if (JNUCGetRadiation(static_cast<CNUC*>(library), radiationKey, nullptr, nullptr, nullptr,
                       nullptr, nullptr, &energy, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr) != 0 ||
      !(energy > 0))
    return -1;
  return energy * 0.01;
}

double DetectorDialog::fwhmUnitFactor(int radiationKey, int unitCode) const {
  switch (unitCode) {
    case 0: return percentFactor(radiationKey);
    case 1: return 0.001;
    default: return 1.0;
  }
}

// Converts the value to keV and keeps one row per radiation, replacing the row that already has
// the key. Input that gives no usable width or label is dropped without a message.
void DetectorDialog::addResolutionPoint(int radiationKey, double value) {
  QListWidget* list = ui->listWidgetDetResLines;
  QListWidgetItem* match = nullptr;
  for (int i = 0; i < list->count() && !match; ++i)
    if (keyOf(list->item(i)) == radiationKey) match = list->item(i);

  int unit = ui->comboBoxDetResFwhmUnit->currentData().toInt();
  if (unit != 0 && unit != 1) unit = 2;
  // 7 % at 662 keV becomes 7 * 6.62 = 46.34 keV, and 500 eV becomes 0.5 keV. A percent factor of
  // -1 makes the result negative, so the next test drops it.
  const double fwhm = value * fwhmUnitFactor(radiationKey, unit);
  if (!(fwhm > 0) || !std::isfinite(fwhm)) return;
  const QString label = radiationLabel(radiationKey);
  if (label.isEmpty()) return;
  const QString unitText = unit == 0 ? QStringLiteral("%") : unit == 1 ? tr("eV") : tr("keV");
  // The text shows the value as entered, in its own unit, while the item data holds keV. The unit
  // must stay the last word after a space, because resolutionRowSelected() splits it off there.
  const QString text = tr("FWHM") + QStringLiteral("@(") + label +
                       QStringLiteral(") = %L1 %2").arg(value, 0, 'f', 2).arg(unitText);
  if (!match) {
    auto* row = new QListWidgetItem(text);
    row->setData(Qt::UserRole, QPointF(radiationKey, fwhm));
    list->addItem(row);
    return;
  }
  // Replaced in place; the selection handler must not see half a row.
  const bool was = list->blockSignals(true);
  // Changing the current row's text would call resolutionRowSelected() with the new unit beside
  // the old keV value. Only the widget's own signals are blocked; its model still updates the
  // view.
  match->setText(text);
  match->setData(Qt::UserRole, QPointF(radiationKey, fwhm));
  list->blockSignals(was);
}

// Reached from Enter and from the add button. Empty, unreadable, zero or negative input is ignored
// without a message.
void DetectorDialog::addResolutionPointFromInput() {
  const QString text = ui->lineEditDetResFwhm->text().trimmed();
  if (text.isEmpty()) return;
  const int key = ui->comboBoxDetResEn->currentData().toPoint().x();
  double value = 0;
  if (!editors::readCNumber(text, &value) || !(value > 0)) return;
  addResolutionPoint(key, value);
}

// Takes the keV values from the item data, so neither the unit nor the rounding of the row text
// reaches the document.
std::vector<QPointF> DetectorDialog::resolutionPoints() const {
  std::vector<QPointF> points;
  const QListWidget* list = ui->listWidgetDetResLines;
  for (int i = 0; i < list->count(); ++i) points.push_back(pointOf(list->item(i)));
  return points;
}

// Puts a row back into the input fields for editing, undoing the conversion of
// addResolutionPoint(): 46.34 keV in a percent row at 662 keV gives 46.34 / 6.62 = 7. All lookups
// finish before the first widget is changed, so a failed one leaves the input alone.
void DetectorDialog::resolutionRowSelected() {
  const QListWidgetItem* row = ui->listWidgetDetResLines->currentItem();
  if (!row) return;
  const int key = keyOf(row);
  const double fwhm = pointOf(row).y();
  // Matched by key alone, so a point of a type-0 radiation finds its entry too.
  int energy = -1;
  for (int i = 0; i < ui->comboBoxDetResEn->count() && energy < 0; ++i)
    if (ui->comboBoxDetResEn->itemData(i).toPoint().x() == key) energy = i;
  if (energy < 0) return;
  // Rows loaded from a document end in keV; rows added by hand end in the unit they were entered
  // in.
  const QString unitText = row->text().split(QLatin1Char(' ')).last();
  const int unit = ui->comboBoxDetResFwhmUnit->findText(unitText, Qt::MatchExactly);
  if (unit < 0) return;
  const double factor = fwhmUnitFactor(key, ui->comboBoxDetResFwhmUnit->itemData(unit).toInt());
  // A factor of -1, for percent without a radiation energy, ends in the return below instead of a
  // negative width.
  const double value = factor > 0 ? fwhm / factor : -1;
  if (!(value > 0)) return;
  ui->comboBoxDetResEn->setCurrentIndex(energy);
  ui->comboBoxDetResFwhmUnit->setCurrentIndex(unit);
  ui->lineEditDetResFwhm->setText(QStringLiteral("%L1").arg(value, 0, 'g', 6));
}

// Edits the list alone; the document keeps its points until "Save".
void DetectorDialog::showResolutionMenu(const QPoint& pos) {
  QListWidget* list = ui->listWidgetDetResLines;
  if (list->count() == 0) return;
  QMenu menu(this);
  QAction* remove = menu.addAction(tr("Remove point"));
  remove->setEnabled(list->currentItem() != nullptr);
  QAction* clear = menu.addAction(tr("Clear points"));
  // The position arrives in viewport coordinates and the runner expects global ones. A dismissed
  // menu returns null, which matches neither action.
  QAction* chosen = runMenu_(&menu, list->viewport()->mapToGlobal(pos));
  if (chosen == remove) {
    // Deleting an item also takes it out of its list widget. selectedItems() returns a separate
    // list, so the deletions do not disturb the iteration.
    qDeleteAll(list->selectedItems());
  } else if (chosen == clear) {
    list->clear();
  }
}
