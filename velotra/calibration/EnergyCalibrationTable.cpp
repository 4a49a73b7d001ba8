// The points table: its cells, rows, formats, the rebuild from the point
// list with the matching marks, and what a cell edit does.
#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "DialogPlacement.h"
#include "EnergyCalibrationDialog.h"
#include "EnergyCalibrationPlotWidget.h"
#include "InputRow.h"
#include "Prompts.h"
#include "gx.h"
#include "ui_EnergyCalibrationDialog.h"

namespace {
const QColor kMarkRed(255, 0, 0, 127);
// Both setupPointsTable and fitPointsTableToScreen count from this number, so the height given and
// the height taken back agree.
constexpr int kVisibleRows = 10;

QString multipletMark() { return EnergyCalibrationDialog::tr("multiplet"); }
QString notGammaMark() { return EnergyCalibrationDialog::tr("not") + QStringLiteral(" \u03b3"); }
const QString kJoiner = QStringLiteral(" & ");
}  // namespace

void EnergyCalibrationDialog::setupPointsTable() {
  QTableWidget* t = ui->tableWidget;
  t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  t->setMinimumSize(100, 20);
  t->setMaximumSize(16777215, 16777215);
  t->setAlternatingRowColors(true);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setShowGrid(true);
  t->setGridStyle(Qt::SolidLine);
  t->setContextMenuPolicy(Qt::CustomContextMenu);
  t->setColumnCount(ColumnCount);
  // Row i shows points[i] throughout this dialog. Sorting by a header click would break that link,
  // so order is changed only by sorting the list and refilling.
  t->setSortingEnabled(false);
  const QString delta = QStringLiteral("\u0394");
  const QString nl = QStringLiteral("\n");
  const QStringList headers = {
      tr("Use"),
      tr("Channel"),
      delta + tr("Channel"),
      tr("Energy") + nl + tr("[keV]"),
      delta + tr("Energy") + nl + tr("[keV]"),
      tr("Nuclide"),
      tr("Energy Diff.") + nl + tr("[keV]"),
      tr("Use") + nl + tr("FWHM"),
      tr("FWHM") + nl + tr("[chn]"),
      delta + tr("FWHM") + nl + tr("[chn]"),
      tr("FWHM") + nl + tr("[keV]"),
      delta + tr("FWHM") + nl + tr("[keV]"),
  };
  t->setHorizontalHeaderLabels(headers);
  t->horizontalHeader()->setMinimumHeight(40);
  t->horizontalHeader()->setHighlightSections(false);
  t->resizeColumnsToContents();
  // Ten points in sight however the dialog opens; below that the table
  // hides what the calibration is made of.
  const int head = std::max(40, t->horizontalHeader()->sizeHint().height());
  // Everything in the table's height that is not a row. With a header of 40, a frame of 1 and a
  // scroll bar of 15 this is 57; ten rows of 30 then make a minimum height of 357.
  const int frame = head + 2 * t->frameWidth() + t->horizontalScrollBar()->sizeHint().height();
  const int row = t->verticalHeader()->defaultSectionSize();
  t->setMinimumHeight(frame + kVisibleRows * row);
  // A table that already has rows keeps them; a new one gets the blank row in which the user types
  // the first point.
  if (t->rowCount() == 0) appendEmptyRow(t, kMaxRows);
}

void EnergyCalibrationDialog::fitPointsTableToScreen() {
  // A screen too small for ten rows and the rest of the dialog: the table
  // gives up rows (down to four) before the dialog leaves the screen.
  QTableWidget* t = ui->tableWidget;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Brings the layout up to date first, since minimumSizeHint below must already reflect the
  // table's minimum height.
  if (layout()) layout()->activate();
  const int room = screen->availableGeometry().height() - kFrameTop - kFrameSide;
  const int over = minimumSizeHint().height() - room;
  const int row = t->verticalHeader()->defaultSectionSize();
  if (over <= 0 || row <= 0) return;
  // The overflow is rounded up to whole rows. With 50 pixels too many and rows of 30, (50 + 29) /
  // 30 is 2 and eight rows stay; 300 too many would leave none, so the floor of four holds.
  const int rows = std::max(4, kVisibleRows - (over + row - 1) / row);
  // Subtracts from the present minimum, which must still be the ten-row height set by
  // setupPointsTable; the rows are counted down from kVisibleRows, not from an earlier result.
  t->setMinimumHeight(t->minimumHeight() - (kVisibleRows - rows) * row);
  // The splitters above the table keep its old size until shown: the
  // window's least size is worked out anew now, for its placement.
  ui->splitterMain->updateGeometry();
  layout()->activate();
}

// Adds the blank input row at the bottom. At maxRows it adds nothing, marks the input row as
// unavailable and returns false; callers that fill rows in a loop must then stop at rowCount.
bool EnergyCalibrationDialog::appendEmptyRow(QTableWidget* t, int maxRows) {
  const int n = t->rowCount();
  if (n < 0 || n >= maxRows) {
    markInputRow(t, false);
    return false;
  }
  // Keeps pointsTableCellChanged out while the row is built; setting data on an item already in
  // the table would otherwise arrive there as an edit. It is cleared outright at the end, not
  // restored, so a caller that needs filling on must set it again.
  filling = true;
  t->setSortingEnabled(false);
  t->setRowCount(n + 1);
  for (int c = 0; c < ColumnCount; ++c) {
    auto* item = new QTableWidgetItem;
    if (c == ColUse || c == ColUseFwhm) {
      // Without ItemIsEnabled the box cannot be ticked yet. Use is enabled once the row has a
      // channel and an energy, the width box once there is a width above zero.
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
      item->setCheckState(Qt::Unchecked);
    } else {
      // These three columns hold calculated values, so typing into them is shut off.
      const bool editable = c != ColEnergyDiff && c != ColFwhmKeV && c != ColFwhmKeVUnc;
      if (editable) item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
      else item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    t->setItem(n, c, item);
  }
  t->item(n, ColUse)->setData(kValueRole, -1);
  markInputRow(t, true);
  t->viewport()->update();
  filling = false;
  return true;
}

// Empty or unreadable text gives 0 with ok false, so a caller that passes no ok cannot tell it
// from a typed zero; the callers here test for a value above zero where that matters.
double EnergyCalibrationDialog::parseNumber(const QString& text, bool* ok) const {
  bool good = false;
  const double v = locale.toDouble(text.trimmed(), &good);
  if (ok) *ok = good;
  return good ? v : 0.0;
}

namespace {

// What is left of a fit's rounding ("1.1E-13") reads 0.000, never "-0.000".
QString energyDifferenceText(double keV) {
  return QStringLiteral("%L1").arg(std::fabs(keV) < 0.0005 ? 0.0 : keV, 0, 'f', 3);
}

}  // namespace

// Rewrites the text of a number cell to fixed decimals and leaves the number under kValueRole
// untouched. Empty or unreadable text stays as it is, as do the tick and nuclide columns.
void EnergyCalibrationDialog::formatNumberCell(QTableWidgetItem* item) {
  // The setText further down raises a change signal that leads back here; the guard stops that
  // second pass and is cleared by it. Without it the rounded text would be taken for a new edit.
  if (filling || formattingGuard) {
    formattingGuard = false;
    return;
  }
  const int c = item->tableWidget() ? item->column() : -1;
  if (c == ColUse || c == ColNuclide || c == ColUseFwhm) return;
  formattingGuard = true;
  bool ok = false;
  const QString text = item->text().trimmed();
  const double v = text.isEmpty() ? 0.0 : parseNumber(text, &ok);
  if (!ok) {
    formattingGuard = false;
    return;
  }
  // Energy differences in keV to the energies' own decimals, not in
  // exponent form.
  const int decimals = (c == ColEnergy || c == ColEnergyUnc) ? 3 : 2;
  const QString formatted =
      c == ColEnergyDiff ? energyDifferenceText(v) : QStringLiteral("%L1").arg(v, 0, 'f', decimals);
  if (formatted == item->text()) {
    // No change signal would come back to clear the guard.
    formattingGuard = false;
    return;
  }
  // A typed channel of 512.3456 becomes 512.35 on screen, while the role and the point keep
  // 512.3456.
  item->setText(formatted);
  // Cleared here as well, because the handler ignores signals while filling or cursorChannel is
  // set, and the guard would then survive and swallow the next edit.
  formattingGuard = false;
}

// Stores the full number under kValueRole and only a shortened text: 512.3456 is written as
// 512.346 and then formatted to 512.35. Both steps raise change signals, so callers set
// internalUpdate unless they want the write handled as an edit.
void EnergyCalibrationDialog::setCellNumber(int row, int column, double value) {
  QTableWidgetItem* item = ui->tableWidget->item(row, column);
  if (!item) return;
  item->setData(kValueRole, value);
  item->setText(QStringLiteral("%L1").arg(value, 0, 'g'));
}

// Reads the stored number, not the rounded text. A cell that never got a number gives 0 with valid
// false, which tells it from a stored zero.
double EnergyCalibrationDialog::cellValue(int row, int column, bool* valid) const {
  QTableWidgetItem* item = ui->tableWidget->item(row, column);
  const QVariant v = item ? item->data(kValueRole) : QVariant();
  if (valid) *valid = v.isValid();
  return v.isValid() ? v.toDouble() : 0.0;
}

// Puts back the last accepted number, which works because a refused entry is never written to
// kValueRole. A cell without one becomes blank. The old internalUpdate is restored, so this can
// run inside another update.
void EnergyCalibrationDialog::revertCell(QTableWidgetItem* item) {
  const bool old = internalUpdate;
  internalUpdate = true;
  const QVariant v = item->data(kValueRole);
  item->setText(v.isValid() ? QStringLiteral("%L1").arg(v.toDouble(), 0, 'g') : QString());
  internalUpdate = old;
}

// A channel or an energy alone is enough to make a row count as filled. Rows out of range, such as
// the -1 of no current row, count as empty, so callers need no test of their own.
bool EnergyCalibrationDialog::isRowEmpty(int row) const {
  const QTableWidget* t = ui->tableWidget;
  if (row < 0 || row >= t->rowCount()) return true;
  const QTableWidgetItem* c = t->item(row, ColChannel);
  const QTableWidgetItem* e = t->item(row, ColEnergy);
  if (!c || !e) return true;
  return c->text().trimmed().isEmpty() && e->text().trimmed().isEmpty();
}

bool EnergyCalibrationDialog::isEnergyEmpty(int row) const {
  const QTableWidget* t = ui->tableWidget;
  if (row < 0 || row >= t->rowCount()) return true;
  const QTableWidgetItem* e = t->item(row, ColEnergy);
  return !e || e->text().trimmed().isEmpty();
}

bool EnergyCalibrationDialog::isTableEmpty() const {
  for (int r = 0; r < ui->tableWidget->rowCount(); ++r)
    if (!isRowEmpty(r)) return false;
  return true;
}

// Counts table rows and not points: the Use box must be enabled and the stored channel above zero,
// whether or not the box is ticked.
int EnergyCalibrationDialog::countRowsWithChannel() const {
  int n = 0;
  const QTableWidget* t = ui->tableWidget;
  for (int r = 0; r < t->rowCount(); ++r) {
    const QTableWidgetItem* use = t->item(r, ColUse);
    const QTableWidgetItem* ch = t->item(r, ColChannel);
    if (use && (use->flags() & Qt::ItemIsEnabled) && ch && !ch->text().trimmed().isEmpty() &&
        cellValue(r, ColChannel) > 0)
      ++n;
  }
  return n;
}

// Used means used on the tab in view, so the same points can give different numbers on the FWHM
// tab and elsewhere. Each output may be null.
void EnergyCalibrationDialog::countPoints(int* total, int* used, int* identified, int* identifiedUsed) const {
  const bool fwhm = isFwhmTab();
  int t = 0, u = 0, i = 0, iu = 0;
  for (const stCalibrationPoint& p : points) {
    ++t;
    const bool isUsed = fwhm ? p.fwhmUse : p.energyUse;
    u += isUsed ? 1 : 0;
    i += p.libraryAssigned ? 1 : 0;
    iu += p.libraryAssigned && isUsed ? 1 : 0;
  }
  if (total) *total = t;
  if (used) *used = u;
  if (identified) *identified = i;
  if (identifiedUsed) *identifiedUsed = iu;
}

int EnergyCalibrationDialog::countEnergyPoints() const {
  int n = 0;
  for (const stCalibrationPoint& p : points) n += p.energyUse ? 1 : 0;
  return n;
}

// Compares exactly, so the caller must pass the numbers as the point holds them; values read back
// from the rounded cell texts would miss. The index is also the table row, and of two equal points
// the first is returned.
int EnergyCalibrationDialog::findPoint(double channel, double energy) const {
  for (size_t i = 0; i < points.size(); ++i)
    if (points[i].channel.value == channel && points[i].energy.value == energy) return static_cast<int>(i);
  return -1;
}

QString EnergyCalibrationDialog::pointLabel(const stCalibrationPoint& p) const {
  return p.libraryAssigned ? p.library.label : p.label;
}

// Works out afresh what may be pressed, so it has to run after each change to rows, selection or
// manualAdjust. Manual adjustment locks the table and all its buttons.
void EnergyCalibrationDialog::updateTableControls() {
  int nPoints = 0, nRois = 0;
  // A count that cannot be read is treated as zero, which disables the matching fill action.
  if (gxCALPointsGetNoOfPoints(document, &nPoints) != 0) nPoints = 0;
  if (gxROIGetNoOfRois(document, &nRois) != 0) nRois = 0;
  fillActions[1]->setEnabled(nRois != 0 && !manualAdjust);
  fillActions[0]->setEnabled(nPoints != 0 && !manualAdjust);
  ui->pushbuttonTableFillFromCurrent->setEnabled(fillActions[0]->isEnabled() || fillActions[1]->isEnabled());
  // Filling from all documents makes sense only with a second window open.
  const bool all = openWindowCount >= 2 && !manualAdjust;
  ui->pushbuttonTableFillFromAll->setEnabled(all);
  fillActions[2]->setEnabled(all);
  fillActions[3]->setEnabled(all);
  QTableWidget* t = ui->tableWidget;
  ui->pushbuttonTableDelLine->setEnabled(!t->selectedItems().isEmpty() && !isRowEmpty(t->currentRow()) &&
                                         !manualAdjust);
  ui->pushbuttonTableClear->setEnabled(!isTableEmpty() && !manualAdjust);
  t->setEnabled(!manualAdjust);
}

// Writes the cursor's channel into a row that has no energy yet: the current one if it qualifies,
// otherwise the last. If neither does, nothing happens, so a finished row is never overwritten.
void EnergyCalibrationDialog::setChannelFromCursor(int channel) {
  QTableWidget* t = ui->tableWidget;
  // The handler returns at once while this is set, so no point is made or changed here. A row
  // without a point gets one later, when an energy is entered or a library line is assigned.
  cursorChannel = true;
  int row = -1;
  if (t->currentRow() >= 0 && isEnergyEmpty(t->currentRow()))
    row = t->currentRow();
  else if (t->rowCount() > 0 && isEnergyEmpty(t->rowCount() - 1))
    row = t->rowCount() - 1;
  if (row >= 0) {
    QTableWidgetItem* ch = t->item(row, ColChannel);
    if (ch) {
      ch->setData(kValueRole, static_cast<double>(channel));
      ch->setText(QStringLiteral("%L1").arg(channel));
      t->setCurrentItem(ch, QItemSelectionModel::Select);
      // Formatting normally follows from the change signal; with that ignored, it has to be called
      // directly.
      formatNumberCell(ch);
    }
    QTableWidgetItem* unc = t->item(row, ColChannelUnc);
    if (unc && unc->text().isEmpty()) {
      unc->setData(kValueRole, 0.0);
      unc->setText(QStringLiteral("%L1").arg(0.0, 0, 'g'));
      formatNumberCell(unc);
    }
  }
  cursorChannel = false;
}

// Works on the current item and takes out row and point together, which keeps row i on point i.
// The last, blank row has no point behind it, so there only the row goes.
void EnergyCalibrationDialog::removeSelectedRow() {
  QTableWidget* t = ui->tableWidget;
  QTableWidgetItem* item = t->currentItem();
  if (!item || item->row() < 0 || item->row() >= t->rowCount()) return;
  const int row = item->row();
  t->removeRow(row);
  if (row < static_cast<int>(points.size())) points.erase(points.begin() + row);
  if (t->rowCount() > 0) {
    // The input row itself may have been the one removed, so a new blank one is added when the
    // last row now has an energy.
    if (!isEnergyEmpty(t->rowCount() - 1)) appendEmptyRow(t, kMaxRows);
    resendNUKLines();
    recalculate();
    updateTableControls();
  } else {
    appendEmptyRow(t, kMaxRows);
    plot->clearAll();
  }
}

// Takes out a point named by its values instead of by the selection; findPoint's index serves for
// both the row and the list. Unknown values change nothing.
void EnergyCalibrationDialog::removePoint(double channel, double energy) {
  const int i = findPoint(channel, energy);
  if (i < 0) return;
  QTableWidget* t = ui->tableWidget;
  t->removeRow(i);
  points.erase(points.begin() + i);
  if (t->rowCount() > 0) {
    sortTable();
    recalculate();
    updateTableControls();
  } else {
    appendEmptyRow(t, kMaxRows);
    plot->clearAll();
  }
}

void EnergyCalibrationDialog::clearTable() {
  emit removeNUKLines();
  QTableWidget* t = ui->tableWidget;
  t->setRowCount(0);
  appendEmptyRow(t, kMaxRows);
  plot->clearAll();
  // refillTableFromPoints calls this with internalUpdate set and still needs the points; only a
  // clearing from elsewhere empties the list too.
  if (!internalUpdate) points.clear();
  updateControls();
  updateTableControls();
}

// The width in keV depends on the document's energy calibration, so it has to be converted again
// when that changes. The points are updated even where the table has no row for them.
void EnergyCalibrationDialog::updateFwhmKeV() {
  if (points.empty()) return;
  internalUpdate = true;
  const int rows = ui->tableWidget->rowCount();
  for (size_t i = 0; i < points.size(); ++i) {
    stCalibrationPoint& p = points[i];
    if (!(p.energy.value > 0 && p.fwhmChannels.value > 0)) continue;
    double k = 0, ku = 0;
    gxCALEnGetFwhmEnFromFwhmChan(document, p.channel.value, p.channel.uncertainty, p.fwhmChannels.value,
                                 p.fwhmChannels.uncertainty, &k, &ku);
    p.fwhmEnergy = {k, ku};
    const int r = static_cast<int>(i);
    // The last row is the blank input row and must not receive numbers.
    if (r < rows - 1 && ui->tableWidget->item(r, ColFwhmKeV) && ui->tableWidget->item(r, ColFwhmKeVUnc)) {
      setCellNumber(r, ColFwhmKeV, k);
      setCellNumber(r, ColFwhmKeVUnc, ku);
    }
  }
  internalUpdate = false;
}

// Tells whether the document's deviation pairs belong to the curve now in the dialog. They do only
// while all three coefficients are exactly equal to the document's; a new fit, however close,
// switches them off until the document holds it. No pairs, or a failed read, also means false.
bool EnergyCalibrationDialog::documentPairsApply() const {
  std::vector<double> energies, offsets;
  double c[3] = {0, 0, 0};
  if (!document || gxCALEnGetDeviationPairs(document, &energies, &offsets) != 0 ||
      energies.empty() ||
      gxCALEnGetCoeff(document, &c[0], nullptr, &c[1], nullptr, &c[2], nullptr) != 0)
    return false;
  for (int i = 0; i < 3; ++i)
    if (c[i] != energyCoefficients[i].value) return false;
  return true;
}

// With matching pairs the document does the conversion, pairs included; otherwise, or if that call
// fails, the bare polynomial is used. For coefficients 1, 0.5 and 0.0001, channel 100 gives 1 +
// 100 * (0.5 + 0.01) = 52.
double EnergyCalibrationDialog::energyAtChannel(double ch) const {
  double e = 0;
  if (documentPairsApply() && gxCALEnGetEnOfChn(document, ch, &e) == 0) return e;
  return energyCoefficients[0].value + ch * (energyCoefficients[1].value + ch * energyCoefficients[2].value);
}

// Positive when the point's energy lies above the curve.
double EnergyCalibrationDialog::energyResidual(double ch, double energy) const {
  return energy - energyAtChannel(ch);
}

// Adds the coefficient terms and the channel term in quadrature, as if independent. With u0 = 0.1,
// u1 = 0.001, u2 = 0, a slope of 0.5, channel 100 and a channel uncertainty of 0.2, each of the
// three remaining terms is 0.1 and the result is about 0.173.
stDataHolder EnergyCalibrationDialog::energyWithUncertainty(double ch, double chUnc) const {
  const double c1 = energyCoefficients[1].value, c2 = energyCoefficients[2].value;
  const double u0 = energyCoefficients[0].uncertainty, u1 = energyCoefficients[1].uncertainty,
               u2 = energyCoefficients[2].uncertainty;
  // The channel's uncertainty turned into energy by the derivative of the polynomial, also when
  // the energy itself comes with deviation pairs.
  const double slope = (c1 + 2 * c2 * ch) * chUnc;
  return {energyAtChannel(ch), std::sqrt(u0 * u0 + (ch * u1) * (ch * u1) + (ch * ch * u2) * (ch * ch * u2) +
                                         slope * slope)};
}

// Unlike calculateEnergiesFromDocument this also overwrites ticked points, and it uses the
// dialog's coefficients. Points without a channel, or for which the curve gives no energy above
// zero, keep what they have.
void EnergyCalibrationDialog::recomputeEnergiesFromCoefficients() {
  if (points.empty()) return;
  internalUpdate = true;
  for (size_t i = 0; i < points.size(); ++i) {
    stCalibrationPoint& p = points[i];
    if (!(p.channel.value > 0)) continue;
    const stDataHolder e = energyWithUncertainty(p.channel.value, p.channel.uncertainty);
    if (!(e.value > 0)) continue;
    p.energy = e;
    // A calculated energy is no library energy, so the identification is dropped in full; a
    // leftover would still count the point as identified.
    p.library = stNucLib();
    p.libraryAssigned = false;
    p.libraryKey = 0;
    p.radiationType = 0;
    const int r = static_cast<int>(i);
    setCellNumber(r, ColEnergy, e.value);
    setCellNumber(r, ColEnergyUnc, e.uncertainty);
    if (QTableWidgetItem* n = ui->tableWidget->item(r, ColNuclide)) n->setText(p.label);
  }
  internalUpdate = false;
}

// Removes all markers and sends the whole set again, so the views need no tracking of single
// changes. Call it after points has its final content.
void EnergyCalibrationDialog::resendNUKLines() {
  emit removeNUKLines();
  for (const stCalibrationPoint& p : points) {
    if (labelledByView(p)) continue;
    QString text = pointLabel(p);
    emit addNUKLine(p.channel.value, p.energy.value, text, 1.0);
  }
}

// A point on one of the document's peaks whose text is what the spectrum
// view writes at that peak (its line's label when identified, else its own)
// is labelled there already; a marker would write it a second time.
bool EnergyCalibrationDialog::labelledByView(const stCalibrationPoint& p) const {
  const QString text = pointLabel(p);
  if (text.isEmpty()) return false;
  bool identified = false;
  stNucLib line;
  // Once the peak is identified its line's label alone decides; the peak's own label is not looked
  // at any more.
  if (gxPEAKGetNucLibData(document, p.channel.value, &identified, &line) == 0 && identified)
    return line.label == text;
  QString own;
  return gxPEAKGetLabel(document, p.channel.value, &own) == 0 && own == text;
}

// A new background raises a change signal like any other, so callers set internalUpdate around it.
void EnergyCalibrationDialog::colourFwhmCells(int row, const QColor& colour, int firstColumn) {
  for (int c = firstColumn; c <= ColFwhmKeVUnc; ++c)
    if (QTableWidgetItem* item = ui->tableWidget->item(row, c)) item->setBackground(QBrush(colour, Qt::SolidPattern));
}

// Sets tick, text and colour of the width cells from the point, the later tests overruling the
// earlier. An unused width is grey, a multiplet or a line that is no gamma red, and both together
// read "multiplet & not γ". Run it with internalUpdate set, or the ticks set here would be handled
// as the user's.
void EnergyCalibrationDialog::setColumn7Marks(int row, const stCalibrationPoint& p) {
  QTableWidgetItem* cell = ui->tableWidget->item(row, ColUseFwhm);
  if (!cell) return;
  QColor colour = Qt::white;
  QString text;
  if (p.fwhmUse) {
    cell->setCheckState(Qt::Checked);
  } else {
    cell->setCheckState(Qt::Unchecked);
    colour = Qt::lightGray;
  }
  if (p.fwhmSecondFlag) {
    text = multipletMark();
    colour = kMarkRed;
  }
  // Type 1 is the one taken as gamma. The type means something only with a line assigned, since it
  // is reset to 0 when the line is dropped.
  if (p.libraryAssigned && p.radiationType != 1) {
    text = text.contains(multipletMark()) ? text + kJoiner + notGammaMark() : notGammaMark();
    colour = kMarkRed;
  }
  // Without a width nothing can be fitted: the box is unticked and locked whatever fwhmUse says,
  // and the hint replaces the other marks.
  if (p.fwhmChannels.value > 0) {
    cell->setFlags(cell->flags() | Qt::ItemIsEnabled);
  } else {
    cell->setFlags(cell->flags() & ~Qt::ItemIsEnabled);
    cell->setCheckState(Qt::Unchecked);
    text = tr("check FWHM");
    colour = kMarkRed;
  }
  cell->setText(text);
  colourFwhmCells(row, colour, ColUseFwhm);
}

// Builds the table anew in order of energy. An empty list returns at once and leaves the table as
// it is; clearTable is the way to empty it.
void EnergyCalibrationDialog::refillTableFromPoints() {
  if (points.empty()) return;
  // Must be set before clearTable, which would otherwise delete the very points to be shown. It
  // also reduces the handler to formatting while the cells are filled.
  internalUpdate = true;
  clearTable();
  // Sorts the list itself, so indices and rows noted before this call are void. Points of equal
  // energy, such as several at 0, come in no fixed order.
  std::sort(points.begin(), points.end(), [](const stCalibrationPoint& a, const stCalibrationPoint& b) {
    return a.energy.value < b.energy.value;
  });
  QTableWidget* t = ui->tableWidget;
  for (size_t i = 0; i < points.size(); ++i) {
    const int r = static_cast<int>(i);
    // Once the table is full no further blank row was added; the remaining points stay in the list
    // without a row.
    if (r >= t->rowCount()) break;
    const stCalibrationPoint& p = points[i];
    if (QTableWidgetItem* use = t->item(r, ColUse)) {
      use->setFlags(use->flags() | Qt::ItemIsEnabled);
      use->setCheckState(p.energyUse ? Qt::Checked : Qt::Unchecked);
    }
    if (t->item(r, ColChannel)) {
      setCellNumber(r, ColChannel, p.channel.value);
      setCellNumber(r, ColChannelUnc, p.channel.uncertainty);
    }
    if (t->item(r, ColEnergy)) {
      setCellNumber(r, ColEnergy, p.energy.value);
      setCellNumber(r, ColEnergyUnc, p.energy.uncertainty);
    }
    if (QTableWidgetItem* n = t->item(r, ColNuclide)) {
      if (p.libraryAssigned) n->setText(p.library.label);
      else if (!p.label.isEmpty()) n->setText(p.label);
    }
    if (t->item(r, ColFwhm)) {
      setCellNumber(r, ColFwhm, p.fwhmChannels.value);
      setCellNumber(r, ColFwhmUnc, p.fwhmChannels.uncertainty);
      setCellNumber(r, ColFwhmKeV, p.fwhmEnergy.value);
      setCellNumber(r, ColFwhmKeVUnc, p.fwhmEnergy.uncertainty);
      setColumn7Marks(r, p);
    }
    // Each pass fills the blank row and adds the next, so the loop ends with a blank input row
    // unless the limit is reached.
    appendEmptyRow(t, kMaxRows);
  }
  resendNUKLines();
  t->viewport()->update();
  t->resizeColumnsToContents();
  internalUpdate = false;
}

void EnergyCalibrationDialog::assignLibraryLine(stNucLib line) {
  QTableWidget* t = ui->tableWidget;
  const int r = t->currentRow();
  if (r >= 0 && t->item(r, ColEnergy)) {
    // The cell writes below still run through pointsTableCellChanged. This flag makes it skip the
    // warnings on energy and uncertainties, the default uncertainty and the search by nuclide
    // name.
    assigningLine = true;
    setCellNumber(r, ColEnergy, line.energy.value);
    setCellNumber(r, ColEnergyUnc, line.energy.uncertainty);
    if (QTableWidgetItem* n = t->item(r, ColNuclide)) n->setText(line.label);
    if (QTableWidgetItem* c7 = t->item(r, ColUseFwhm)) {
      QString text = c7->text();
      if (line.radiationType == 1) {
        // "multiplet & not γ" first becomes "multiplet & " and then, without the joiner,
        // "multiplet".
        text.remove(notGammaMark());
        text.remove(kJoiner);
        c7->setText(text);
        c7->setBackground(QBrush(Qt::white, Qt::SolidPattern));
      } else {
        c7->setText(text.contains(multipletMark()) ? text + kJoiner + notGammaMark() : notGammaMark());
        c7->setBackground(QBrush(kMarkRed, Qt::SolidPattern));
      }
    }
    // Set before the line is copied into the point, so that the point's copy carries it.
    line.manual = true;
    // Tested only now, because writing the cells above can already have made the row a point
    // through the handler.
    if (r < static_cast<int>(points.size())) {
      stCalibrationPoint& p = points[static_cast<size_t>(r)];
      p.library = line;
      p.libraryAssigned = true;
      p.libraryKey = line.radiationKey;
      p.radiationType = line.radiationType;
      p.energy = line.energy;
      if (line.radiationType != 1) p.fwhmUse = false;
    } else {
      stCalibrationPoint p;
      p.library = line;
      p.libraryAssigned = true;
      p.libraryKey = line.radiationKey;
      p.radiationType = line.radiationType;
      p.energy = line.energy;
      QTableWidgetItem* ch = t->item(r, ColChannel);
      // A channel already in the row is kept; only without one is it worked out backwards from the
      // line's energy.
      if (ch && !ch->text().trimmed().isEmpty())
        p.channel.value = parseNumber(ch->text());
      else
        p.channel.value = channelFromEnergy(line.energy.value);
      p.peakId = static_cast<int>(std::trunc(p.channel.value));
      QTableWidgetItem* chu = t->item(r, ColChannelUnc);
      p.channel.uncertainty = chu ? parseNumber(chu->text()) : 0.0;
      // Has to come before push_back: the rows to drop start at the present number of points.
      compactRowsBefore(r);
      points.push_back(p);
      const int row = static_cast<int>(points.size()) - 1;
      if (QTableWidgetItem* c = t->item(row, ColChannel)) c->setText(QStringLiteral("%L1").arg(p.channel.value, 0, 'g'));
      if (QTableWidgetItem* c = t->item(row, ColChannelUnc))
        c->setText(QStringLiteral("%L1").arg(p.channel.uncertainty, 0, 'g'));
    }
    assigningLine = false;
  }
  t->viewport()->update();
  t->resizeColumnsToContents();
  resendNUKLines();
}

// Rows between the last point and a row that becomes a point hold nothing
// (a row becomes a point with its first accepted value); they go, so that
// row i keeps showing point i.
void EnergyCalibrationDialog::compactRowsBefore(int row) {
  const int n = static_cast<int>(points.size());
  // Row n is where the next point belongs, so there is nothing to remove before it.
  if (row <= n) return;
  const bool old = filling;
  filling = true;
  // From the bottom up, so that a removal does not shift the rows still to go. With 3 points and
  // row 6, rows 5, 4 and 3 are removed and row 6 becomes row 3.
  for (int r = row - 1; r >= n; --r) ui->tableWidget->removeRow(r);
  filling = old;
}

// Takes a cell edit into the point behind the row, makes a point of a row that has none, and
// refits where the edit matters to the fit. Its own writes to cells raise signals that call it
// again, so each write either sets internalUpdate or is meant to be handled as an edit.
void EnergyCalibrationDialog::pointsTableCellChanged(int row, int column) {
  if (filling || cursorChannel) return;
  QTableWidget* t = ui->tableWidget;
  QTableWidgetItem* changed = t->item(row, column);
  if (!changed) return;
  // Cells written by the program need only their number format; their points are already right.
  if (internalUpdate) {
    formatNumberCell(changed);
    return;
  }
  if (column == ColEnergyDiff) return;
  if (formattingGuard) {
    // The reformatting of a typed number comes back here; it ends there.
    formatNumberCell(changed);
    return;
  }
  // Both lambdas see row by reference and so follow it when the row moves up further down.
  auto isPoint = [&] { return row < static_cast<int>(points.size()); };
  auto useUnchecked = [&] {
    QTableWidgetItem* use = t->item(row, ColUse);
    return !use || use->checkState() == Qt::Unchecked;
  };
  bool refit = false;
  if (column >= ColChannel && column <= ColEnergyUnc) {
    QTableWidgetItem* chItem = t->item(row, ColChannel);
    QTableWidgetItem* enItem = t->item(row, ColEnergy);
    if (!chItem || !enItem) return;
    const double ch = parseNumber(chItem->text());
    const double en = parseNumber(enItem->text());
    // An emptied or unreadable cell parses to 0 and is refused as well, so an accepted channel
    // cannot be blanked, only replaced.
    if (column == ColChannel && !(ch > 0)) {
      prompts().warning(t, QString(), tr("You have entered non-valid channel value..."));
      revertCell(chItem);
      return;
    }
    if (column == ColEnergy && !(en > 0) && !assigningLine) {
      prompts().warning(t, QString(), tr("You have entered non-valid energy value..."));
      revertCell(enItem);
      return;
    }
    if (column == ColChannelUnc || column == ColEnergyUnc) {
      const double base = column == ColChannelUnc ? ch : en;
      // An uncertainty without its channel or energy has no meaning and is blanked.
      if (!(base > 0)) {
        const bool old = internalUpdate;
        internalUpdate = true;
        changed->setText(QString());
        internalUpdate = old;
      } else if (!assigningLine) {
        const double u = parseNumber(changed->text());
        if (u < 0) {
          prompts().warning(t, QString(), tr("You have entered non-valid uncertainty value..."));
          revertCell(changed);
          return;
        }
        changed->setData(kValueRole, u);
        if (isPoint()) {
          stCalibrationPoint& p = points[static_cast<size_t>(row)];
          (column == ColChannelUnc ? p.channel.uncertainty : p.energy.uncertainty) = u;
        }
      }
    }
    if (column == ColChannel) {
      // Keeps the number as typed before formatting rounds the text. This raises a signal too, but
      // the nested call stores the same value, which changes nothing, and the recursion ends
      // there.
      chItem->setData(kValueRole, ch);
      if (isPoint()) {
        points[static_cast<size_t>(row)].channel.value = ch;
        // The peak number follows the channel, otherwise a library line would later go to the old
        // peak.
        points[static_cast<size_t>(row)].peakId = static_cast<int>(std::trunc(ch));
      }
      QTableWidgetItem* unc = t->item(row, ColChannelUnc);
      if (unc && unc->text().isEmpty()) {
        unc->setData(kValueRole, 0.0);
        unc->setText(QStringLiteral("%L1").arg(0.0));
      }
    }
    if (column == ColEnergy && en > 0 && !assigningLine) {
      enItem->setData(kValueRole, en);
      if (isPoint()) points[static_cast<size_t>(row)].energy.value = en;
      QTableWidgetItem* unc = t->item(row, ColEnergyUnc);
      if (unc && unc->text().isEmpty()) {
        // An energy entered without an uncertainty gets 0.5 keV. Writing the text comes back here
        // as an edit of the uncertainty, and that hands the value on to the point.
        unc->setData(kValueRole, 0.5);
        unc->setText(QStringLiteral("%L1").arg(0.5));
      }
    }
    if (QTableWidgetItem* use = t->item(row, ColUse)) {
      // Only a row with both a channel and an energy above zero can be ticked. Setting the flags
      // raises a change on the Use column, whose branch below makes a point of a row that has
      // none.
      const Qt::ItemFlags flags = ch > 0 && en > 0 ? use->flags() | Qt::ItemIsEnabled : use->flags() & ~Qt::ItemIsEnabled;
      use->setFlags(flags);
    }
    // The Use change above may have made the row a point and moved it up.
    row = changed->row();
    refit = !useUnchecked();
  } else if (column == ColUse) {
    QTableWidgetItem* use = changed;
    refit = true;
    const bool checked = use->checkState() == Qt::Checked;
    if (!checked) {
      if (QTableWidgetItem* d = t->item(row, ColEnergyDiff)) {
        const bool old = internalUpdate;
        internalUpdate = true;
        // An invalid value and not 0, so that a point outside the fit shows no difference instead
        // of a perfect one.
        d->setData(kValueRole, QVariant());
        d->setText(QString());
        internalUpdate = old;
      }
    }
    QTableWidgetItem* c7 = t->item(row, ColUseFwhm);
    const bool fwhmChecked = c7 && c7->checkState() == Qt::Checked;
    if (isPoint()) {
      points[static_cast<size_t>(row)].energyUse = checked;
      points[static_cast<size_t>(row)].fwhmUse = fwhmChecked;
    } else {
      stCalibrationPoint p;
      // Built from the stored numbers; cells that never got one read 0, so a row with only a
      // channel becomes a point with energy 0.
      p.channel = {cellValue(row, ColChannel), cellValue(row, ColChannelUnc)};
      p.peakId = static_cast<int>(std::trunc(p.channel.value));
      p.energy = {cellValue(row, ColEnergy), cellValue(row, ColEnergyUnc)};
      p.fwhmChannels = {cellValue(row, ColFwhm), cellValue(row, ColFwhmUnc)};
      if (QTableWidgetItem* n = t->item(row, ColNuclide)) p.label = n->text().trimmed();
      p.energyUse = checked;
      p.fwhmUse = fwhmChecked;
      // With 3 points and an edit in row 5, rows 3 and 4 go and the new point gets index 3, which
      // is then also its row. The row number and the changed item must be fetched anew after that.
      compactRowsBefore(row);
      points.push_back(p);
      row = static_cast<int>(points.size()) - 1;
      changed = t->item(row, column);
      resendNUKLines();
    }
  } else if (column == ColNuclide) {
    // A name written by assignLibraryLine already belongs to a chosen line and needs no search.
    if (!assigningLine) searchNuclideCell(row);
    refit = !useUnchecked();
  } else if (column == ColUseFwhm) {
    const Qt::CheckState state = changed->checkState();
    if (state != Qt::PartiallyChecked) {
      QColor colour = Qt::white;
      // An unticked width is grey when nothing is marked, but stays red when the cell carries a
      // mark such as "multiplet". Ticking turns the cells white even then.
      if (state == Qt::Unchecked) colour = changed->text().isEmpty() ? QColor(Qt::lightGray) : kMarkRed;
      const bool old = internalUpdate;
      internalUpdate = true;
      colourFwhmCells(row, colour, ColUseFwhm);
      internalUpdate = old;
    }
    if (isPoint()) points[static_cast<size_t>(row)].fwhmUse = state == Qt::Checked;
    refit = true;
  } else if (column == ColFwhm || column == ColFwhmUnc) {
    QTableWidgetItem* f = t->item(row, ColFwhm);
    QTableWidgetItem* fu = t->item(row, ColFwhmUnc);
    if (!f || !fu) return;
    if (!f->text().trimmed().isEmpty() && fu->text().trimmed().isEmpty()) {
      fu->setData(kValueRole, 0.0);
      fu->setText(QStringLiteral("%L1").arg(0.0));
    }
    double fwhm = 0, unc = 0;
    bool lastValid = false;
    if (column == ColFwhm) {
      fwhm = parseNumber(f->text());
      f->setData(kValueRole, fwhm);
      unc = cellValue(row, ColFwhmUnc, &lastValid);
    } else {
      // The width comes from its stored number, as its text may be rounded to two decimals.
      fwhm = cellValue(row, ColFwhm);
      unc = parseNumber(fu->text(), &lastValid);
      fu->setData(kValueRole, unc);
    }
    if (isPoint()) points[static_cast<size_t>(row)].fwhmChannels = {fwhm, unc};
    // The box changes only when the uncertainty is a readable number too.
    if (lastValid) {
      QTableWidgetItem* c7 = t->item(row, ColUseFwhm);
      if (c7 && fwhm > 0) {
        c7->setFlags(c7->flags() | Qt::ItemIsEnabled);
      } else if (c7) {
        // A width of zero takes the point out of the width fit: the box is cleared and locked, and
        // the keV cells show zero, since the conversion in the common tail runs only for a width
        // above zero.
        c7->setCheckState(Qt::Unchecked);
        c7->setFlags(c7->flags() & ~Qt::ItemIsEnabled);
        const bool old = internalUpdate;
        internalUpdate = true;
        setCellNumber(row, ColFwhmKeV, 0.0);
        setCellNumber(row, ColFwhmKeVUnc, 0.0);
        internalUpdate = old;
        if (isPoint()) points[static_cast<size_t>(row)].fwhmUse = false;
      }
    }
    refit = !useUnchecked();
  }

  // Common tail.
  if (!t->item(row, ColEnergy)) return;
  if (isPoint()) {
    stCalibrationPoint& p = points[static_cast<size_t>(row)];
    // A changed channel or width changes the width in keV, so it is converted here for every kind
    // of edit. A failed conversion shows 0 and not the old number.
    if (p.channel.value > 0 && p.fwhmChannels.value > 0) {
      double k = 0, ku = 0;
      if (gxCALEnGetFwhmEnFromFwhmChan(document, p.channel.value, p.channel.uncertainty, p.fwhmChannels.value,
                                       p.fwhmChannels.uncertainty, &k, &ku) != 0)
        k = ku = 0;
      if (t->item(row, ColFwhmKeV) && t->item(row, ColFwhmKeVUnc)) {
        internalUpdate = true;
        setCellNumber(row, ColFwhmKeV, k);
        setCellNumber(row, ColFwhmKeVUnc, ku);
        internalUpdate = false;
      }
      p.fwhmEnergy = {k, ku};
    }
  }
  // Formatting comes after the full number has been stored, as it replaces the typed text by a
  // rounded one.
  if (changed) formatNumberCell(changed);
  // As soon as the last row has an energy it is no longer the input row, and a new blank one
  // follows.
  if (t->rowCount() > 0 && !isEnergyEmpty(t->rowCount() - 1)) appendEmptyRow(t, kMaxRows);
  t->viewport()->update();
  updateTableControls();
  updateControls();
  // Left to the end, so the fit sees points and rows in their final state.
  if (refit) recalculate();
}

// Needs a finished fit, since each difference is taken against energyAtChannel. Only ticked points
// get one; the cells of the others are not touched here.
void EnergyCalibrationDialog::updateEnergyDifferences() {
  QTableWidget* t = ui->tableWidget;
  std::vector<std::pair<double, double>> residuals;
  const bool old = internalUpdate;
  internalUpdate = true;
  for (size_t i = 0; i < points.size(); ++i) {
    const int r = static_cast<int>(i);
    // The last row is the blank input row, or the limit has been reached and later points have no
    // row.
    if (r >= t->rowCount() - 1) break;
    const stCalibrationPoint& p = points[i];
    if (!p.energyUse) continue;
    const double fit = energyAtChannel(p.channel.value);
    const double diff = energyResidual(p.channel.value, p.energy.value);
    if (QTableWidgetItem* d = t->item(r, ColEnergyDiff)) {
      d->setData(kValueRole, diff);
      d->setText(energyDifferenceText(diff));
    }
    // The plot gets the difference in percent of the point's energy: 0.5 keV at 1000 keV is 0.05.
    // Points where the curve gives no energy above zero are left out of the plot but still have
    // their difference in the table.
    if (fit > 0) residuals.emplace_back(p.channel.value, 100.0 * diff / p.energy.value);
  }
  internalUpdate = old;
  // Fewer than three residuals are not drawn, nor are they on the FWHM tab; the table's
  // differences are written in either case.
  if (residuals.size() < 3 || isFwhmTab())
    plot->setResidualsHidden(true);
  else
    plot->setResiduals(residuals);
}
