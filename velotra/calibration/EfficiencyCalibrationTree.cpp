// The points table and the source tree of the tab on show, kept in step
// with the sources, the current source and the plot.
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "EfficiencyCalibrationDialog.h"
#include "EfficiencyCalibrationPlotWidget.h"
#include "IconsColours.h"
#include "gx.h"
#include "ui_EfficiencyCalibrationDialog.h"

namespace {

// Columns not named here hold numbers and are set to the right.
Qt::Alignment columnAlignment(int column) {
  const Qt::Alignment h = column == EfficiencyCalibrationDialog::ColInclude ||
                                  column == EfficiencyCalibrationDialog::ColLabel
                              ? Qt::AlignHCenter
                          : column == EfficiencyCalibrationDialog::ColFile ? Qt::AlignLeft
                                                                           : Qt::AlignRight;
  return h | Qt::AlignVCenter;
}

// The integer division drops the point part of the key: point key 3005 in group 2 gives 20000 +
// 3000 = 23000. fileColours and fileNames are indexed by this number, and the plot adds its
// carrier constant to it.
int fullFileKey(int pointKey, int group) { return group * 10000 + (pointKey / 1000) * 1000; }

// An efficiency (a fraction, as the cells keep it) as the table shows it:
// in per cent, in the table's E-notation.
QString percentText(double fraction) { return QStringLiteral("%L1").arg(100.0 * fraction, 0, 'E', 3); }

}  // namespace

// Builds the header and the behaviour of the table, then adds the hidden waiting row that
// fillPointRow needs before it can write anything.
void EfficiencyCalibrationDialog::setupPointsTable() {
  QTableWidget* t = ui->tableWidget;
  t->setColumnCount(ColumnCount);
  const QString nl = QStringLiteral("\n");
  // Efficiencies in per cent, as the plot and the computed value give them.
  const QString percent = nl + QStringLiteral("[%]");
  t->setHorizontalHeaderLabels(
      {tr("Inc?"), tr("File"), tr("Nuclide/Point label"), tr("Energy") + nl + tr("[keV]"),
       tr("Area") + nl + tr("[cnts/s]"), tr("Calculated") + nl + tr("efficiency") + percent,
       QStringLiteral("Δ ") + tr("Calc.Eff.") + percent, tr("Fitted") + nl + tr("efficiency") + percent,
       QStringLiteral("Δ ") + tr("Fit.Eff.") + percent, tr("Deviation") + nl + tr("(Calc. - Fit.)") + percent});
  t->horizontalHeader()->setMinimumHeight(40);
  t->horizontalHeader()->setHighlightSections(false);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setShowGrid(true);
  t->setGridStyle(Qt::SolidLine);
  t->setContextMenuPolicy(Qt::CustomContextMenu);
  // Rows have to stay in the order they were filled, because updateFittedColumns walks them in
  // step with the points of the source.
  t->setSortingEnabled(false);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  appendEmptyRow();
}

// Even a cleared table keeps one row: the last row is the waiting one, and the loops over points
// stop before it.
void EfficiencyCalibrationDialog::clearPointsTable() {
  ui->tableWidget->setRowCount(0);
  appendEmptyRow();
}

// Gives every column of the new row an item, so that later code can use the cells without testing
// for null. The flag keeps onPointRowChanged from taking the setup of the row for a click by the
// user.
void EfficiencyCalibrationDialog::appendEmptyRow() {
  appendingRow = true;
  QTableWidget* t = ui->tableWidget;
  const int row = t->rowCount();
  t->setRowCount(row + 1);
  for (int c = 0; c < ColumnCount; ++c) {
    auto* item = new QTableWidgetItem;
    item->setTextAlignment(columnAlignment(c));
    if (c == ColInclude) {
      // The box is not enabled yet; fillPointRow enables it once the row holds a usable point.
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    } else {
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    t->setItem(row, c, item);
  }
  // The row waiting for the next point is no point: it is not shown, so an
  // empty table shows no numbered row with a box.
  t->setRowHidden(row, true);
  t->setCurrentCell(row, 0);
  t->viewport()->update();
  appendingRow = false;
}

int EfficiencyCalibrationDialog::includedPointCount() const {
  const QTableWidget* t = ui->tableWidget;
  int n = 0;
  // The bound r + 1 leaves out the waiting row, here and in the other loops over the table.
  for (int r = 0; r + 1 < t->rowCount(); ++r)
    if (t->item(r, ColInclude)->checkState() == Qt::Checked) ++n;
  return n;
}

// Fills tree and table anew from the source list. Items carry their keys under kDataRole: a group
// its index, a file the pair (n * 1000, group), a point the pair (n * 1000 + j + 1, group). Table
// rows carry the point's pair too, which is how the two views find each other. Group indices
// change when a source is removed, so the whole tree has to be rebuilt then.
void EfficiencyCalibrationDialog::rebuildSources(int tab) {
  QTreeWidget* t = tree(tab);
  clearPointsTable();
  t->clear();
  fileColours.clear();
  fileNames.clear();
  showSetupInfo();
  EfficiencySourceList& list = tab == 0 ? documentSources : fileSources;
  if (list.isEmpty()) {
    // With no sources there is no current one, and the function leaves before any flag is set or
    // signal blocked.
    currentIndex = -1;
    return;
  }
  rebuilding = true;
  // Stays blocked for the whole fill; otherwise each new row could set off the handling of a
  // changed check box.
  const bool tableBlocked = ui->tableWidget->blockSignals(true);
  for (int g = 0; g < list.size(); ++g) {
    stEfficiencySource* s = list.at(g);
    // Moves along with the loop, so that after it the last group is the current source.
    currentIndex = g;
    // Blocked so that showing the source's setting does not count as the user changing it.
    const bool weightBlocked = ui->checkBoxIncWeight->blockSignals(true);
    ui->checkBoxIncWeight->setChecked(s->weightWithUncertainty);
    ui->checkBoxIncWeight->blockSignals(weightBlocked);

    const bool treeBlocked = t->blockSignals(true);
    auto* group = new QTreeWidgetItem(t, GroupItem);
    // A group read from a document has no file of its own: its setup names it.
    const QString name =
        s->fileName.trimmed().isEmpty() ? s->setupLabel.trimmed() : s->fileName.trimmed();
    group->setText(0, name);
    group->setToolTip(0, name);
    group->setData(0, kDataRole, g);
    group->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    group->setExpanded(true);
    t->blockSignals(treeBlocked);
    QColor background = Qt::transparent, foreground = Qt::black;

    for (int j = 0; j < static_cast<int>(s->points.size()); ++j) {
      stEfficiencyPoint& p = s->points[static_cast<size_t>(j)];
      // The label is written back into the source, not just shown. The first point, at 661.657 keV
      // with efficiency 0.0123, becomes "Point-1 [661.66, 1.23E-02]". A given label such as
      // "Cs-137" becomes "Cs-137 [661.66]", and the test for the bracket keeps a later rebuild
      // from appending the energy again.
      if (p.label.isEmpty()) {
        p.label = tr("Point") + QStringLiteral("-%1 [%2, %3]")
                                    .arg(j + 1)
                                    .arg(p.energy.value, 0, 'F', 2)
                                    .arg(p.efficiency.value, 0, 'E', 2);
      } else if (!p.label.contains(QLatin1String("Point")) && !p.label.contains(QLatin1Char('['))) {
        p.label += QStringLiteral(" [%L1]").arg(p.energy.value, 0, 'F', 2);
      }
      // A point that cannot enter the log fit is never included.
      if (!(p.energy.value > 0 && p.efficiency.value > 0)) p.include = false;

      const bool blocked = t->blockSignals(true);
      const QString path = p.fileName.trimmed();
      QTreeWidgetItem* file = nullptr;
      // Points of one path share a file item even when they are not next to each other in the
      // source.
      for (int i = 0; i < group->childCount() && !file; ++i)
        if (group->child(i)->text(0) == path) file = group->child(i);
      int n = 0;
      if (file) {
        n = file->data(0, kDataRole).toPoint().x() / 1000;
        background = file->background(0).color();
        foreground = file->foreground(0).color();
      } else {
        // File numbers start at 1, so a full file key is not 0 even in group 0; fileKeyOf uses 0
        // for no match.
        n = group->childCount() + 1;
        file = new QTreeWidgetItem(group, FileItem);
        file->setText(0, path);
        file->setData(0, kDataRole, QPoint(n * 1000, g));
        file->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        background = nextFileColour();
        foreground = contrastTextColor(background);
        file->setBackground(0, background);
        file->setForeground(0, foreground);
        fileColours[g * 10000 + n * 1000] = background;
        // The name goes in untrimmed, unlike the tree's text, because the plot compares it with
        // the point's own fileName character by character.
        fileNames[g * 10000 + n * 1000] = p.fileName;
        file->setExpanded(true);
      }
      // The fifth point of the source (j = 4) in file 2 gets key 2005. Adding 1 to j keeps the
      // remainder by 1000 above zero, which sets points apart from files; the readers of the key
      // subtract it again.
      const int key = n * 1000 + j + 1;
      auto* point = new QTreeWidgetItem(file, PointItem);
      point->setText(0, p.label);
      point->setData(0, kDataRole, QPoint(key, g));
      point->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
      point->setCheckState(0, p.include ? Qt::Checked : Qt::Unchecked);
      point->setBackground(0, background);
      point->setForeground(0, foreground);
      t->blockSignals(blocked);

      // Each point's counts over the live time of its own spectrum; a point
      // of unknown time shows counts per 1 s.
      double live = s->liveTimeOf(j);
      if (!(live > 0) && !documentFileName.isEmpty() && p.fileName == documentFileName) {
        double real = 0;
        if (gxSPCGetAcqTimes(document, &live, &real) != 0) live = 0;
      }
      if (!(live > 0)) live = 1;
      const stDataHolder rate{p.secondPair.value / live, p.secondPair.uncertainty / live};
      // No fit is known at this stage, so the fitted cells show zero and the deviation equals the
      // whole efficiency until updateFittedColumns runs.
      fillPointRow(key, g, p.include, QFileInfo(path).fileName(), p.label, p.energy, rate,
                   p.efficiency, {0, 0});
    }
  }
  rebuilding = false;
  loadFitControls();
  ui->tableWidget->blockSignals(tableBlocked);
  // The last group is the one in use now: its setup is the one shown.
  showSetupInfo();
}

// Writes one point into the waiting row at the end of the table, shows that row and appends a new
// waiting one, so calls add rows in order. The signals of both trees are blocked meanwhile, and
// the earlier states are put back rather than cleared, so a caller that had already set them is
// not disturbed.
void EfficiencyCalibrationDialog::fillPointRow(int pointKey, int group, bool include,
                                               const QString& fileName, const QString& label,
                                               stDataHolder energy, stDataHolder rate,
                                               stDataHolder efficiency, stDataHolder fitted) {
  const bool docBlocked = ui->treeWidgetFilesTovrin->blockSignals(true);
  const bool effBlocked = ui->treeWidgetFilesEff->blockSignals(true);
  const bool wasFilling = fillingTable;
  fillingTable = true;
  QTableWidget* t = ui->tableWidget;
  const int row = t->rowCount() - 1;
  t->setRowHidden(row, false);
  QTableWidgetItem* inc = t->item(row, ColInclude);
  inc->setData(kDataRole, QPoint(pointKey, group));
  // A point without positive energy and efficiency gets a box that is unchecked and cannot be
  // clicked. checkTableRows reads the enabled flag to leave such rows alone.
  if (energy.value > 0 && efficiency.value > 0) {
    inc->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    inc->setCheckState(include ? Qt::Checked : Qt::Unchecked);
  } else {
    inc->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    inc->setCheckState(Qt::Unchecked);
  }
  QColor colour = fileColours.value(fullFileKey(pointKey, group));
  // Excluded points keep their file's colour but fade to an alpha of 50 out of 255;
  // updateRowColour applies the same rule later.
  if (inc->checkState() != Qt::Checked) colour.setAlpha(50);
  QTableWidgetItem* file = t->item(row, ColFile);
  file->setText(fileName);
  file->setData(kDataRole, fileName);
  file->setBackground(colour);
  file->setForeground(contrastTextColor(colour));
  t->item(row, ColLabel)->setText(label);
  t->item(row, ColLabel)->setData(kDataRole, label);
  // The text is rounded for display, while the full value goes under kDataRole for code that reads
  // the cell back, as showRowTracer does with the energy.
  auto number = [&](int column, const QString& text, const QVariant& data) {
    t->item(row, column)->setText(text);
    t->item(row, column)->setData(kDataRole, data);
  };
  number(ColEnergy, QStringLiteral("%L1").arg(energy.value, 0, 'F', 3),
         QPointF(energy.value, energy.uncertainty));
  // Rates below 0.1 switch to E-notation: 0.05 reads 5.000E-02 instead of losing its digits.
  number(ColArea, QStringLiteral("%L1").arg(rate.value, 0, rate.value < 0.1 ? 'E' : 'F', 3),
         QPointF(rate.value, rate.uncertainty));
  number(ColEfficiency, percentText(efficiency.value), efficiency.value);
  number(ColEfficiencyUnc, percentText(efficiency.uncertainty), efficiency.uncertainty);
  number(ColFitted, percentText(fitted.value), fitted.value);
  number(ColFittedUnc, percentText(fitted.uncertainty), fitted.uncertainty);
  const double deviation = efficiency.value - fitted.value;
  number(ColDeviation, percentText(deviation), deviation);
  t->viewport()->update();
  t->resizeColumnsToContents();
  appendEmptyRow();
  fillingTable = wasFilling;
  ui->treeWidgetFilesTovrin->blockSignals(docBlocked);
  ui->treeWidgetFilesEff->blockSignals(effBlocked);
}

// Copies the fit results of the current source into its rows without rebuilding them. It relies on
// rebuildSources having written the groups one after another, with rows in point order.
void EfficiencyCalibrationDialog::updateFittedColumns() {
  const stEfficiencySource* s = currentSource();
  if (!s) return;
  QTableWidget* t = ui->tableWidget;
  int row = 0;
  // Looks for the first row of the current group; the y of a row's key is its group. Reaching the
  // waiting row means the group has no rows, and nothing is written.
  while (row + 1 < t->rowCount() &&
         t->item(row, ColInclude)->data(kDataRole).toPoint().y() != currentIndex)
    ++row;
  if (row + 1 >= t->rowCount()) return;
  fillingTable = true;
  for (const stEfficiencyPoint& p : s->points) {
    // Ends at the waiting row or at the next group, should the source hold more points than the
    // table has rows for it.
    if (row + 1 >= t->rowCount() ||
        t->item(row, ColInclude)->data(kDataRole).toPoint().y() != currentIndex)
      break;
    auto number = [&](int column, double v) {
      t->item(row, column)->setText(percentText(v));
      t->item(row, column)->setData(kDataRole, v);
    };
    number(ColFitted, p.fittedEfficiency.value);
    number(ColFittedUnc, p.fittedEfficiency.uncertainty);
    // Takes the stored residual, the same number that setResiduals plots, instead of subtracting
    // the cells.
    number(ColDeviation, p.residual);
    ++row;
  }
  t->viewport()->update();
  t->resizeColumnsToContents();
  fillingTable = false;
}

// ---- Check states ----

void EfficiencyCalibrationDialog::updateRowColour(QTableWidgetItem* item) {
  if (!item || item->column() != ColInclude || fillingTable) return;
  const QPoint key = item->data(kDataRole).toPoint();
  QColor colour = fileColours.value(fullFileKey(key.x(), key.y()));
  if (item->checkState() != Qt::Checked) colour.setAlpha(50);
  // Changing the colours makes the table report a changed item again; the flag turns those reports
  // away.
  fillingTable = true;
  QTableWidgetItem* file = ui->tableWidget->item(item->row(), ColFile);
  if (file) {
    file->setBackground(colour);
    file->setForeground(contrastTextColor(colour));
  }
  fillingTable = false;
}

// Carries a changed box from the table into the source, the plot, the tree and the crossover list.
// The result says whether the point's inclusion really changed, so setting a state it already had
// gives false.
bool EfficiencyCalibrationDialog::onPointRowChanged(QTableWidgetItem* item) {
  if (!item || item->column() != ColInclude || fillingTable || appendingRow) return false;
  if (item->row() + 1 >= ui->tableWidget->rowCount()) return false;
  // The box already has its new state here, so the count includes this change. With fewer than two
  // points left the fit display is reset.
  if (includedPointCount() < 2) resetFitDisplay();
  const bool checked = item->checkState() == Qt::Checked;
  const QPoint key = item->data(kDataRole).toPoint();
  // Undoes the key built in rebuildSources: 2005 gives index 4.
  const int j = key.x() % 1000 - 1;
  bool changed = false;
  stEfficiencySource* s = sourcesOfTab().at(key.y());
  if (s && j >= 0 && j < static_cast<int>(s->points.size())) {
    stEfficiencyPoint& p = s->points[static_cast<size_t>(j)];
    // Compared before the assignment on the next line; after it the answer would be false each
    // time.
    changed = p.include != checked;
    p.include = checked;
    if (const stEfficiencySource* current = currentSource())
      plot->setPoints(current->points, fileColours, fileNames);
  }
  checkTreePoint(key.x(), key.y(), checked);
  fillCrossoverList();
  return changed;
}

void EfficiencyCalibrationDialog::onTreeItemChanged(QTreeWidgetItem* item, int column) {
  // A state pushed through the tree reaches many rows: they are fitted once,
  // when the outermost change is done.
  ++treeDepth;
  // The source is chosen before the state spreads, so that currentIndex is already right when
  // table rows start to change.
  selectSourceItem(item);
  propagateCheckState(item, column);
  onTreePointChanged(item);
  // Setting states inside propagateCheckState can call this function again, and treeDepth counts
  // those levels. Only the level that brings it back to zero runs the fit, and just once, however
  // many points asked for it.
  if (--treeDepth == 0 && refitPending) {
    refitPending = false;
    fitCurrentSource(false);
  }
}

// Acts on groups only, which are the items without a parent. A checked or partly checked group
// becomes the current source and the others are unchecked, so no two groups are in use together.
// Unchecking a group leaves no current source.
void EfficiencyCalibrationDialog::selectSourceItem(QTreeWidgetItem* item) {
  if (item && !item->parent()) {
    if (item->checkState(0) != Qt::Unchecked) {
      QTreeWidget* t = item->treeWidget();
      for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = t->topLevelItem(i);
        if (other == item) continue;
        other->setCheckState(0, Qt::Unchecked);
        QFont f = other->font(0);
        f.setWeight(50);
        other->setFont(0, f);
      }
      QFont f = item->font(0);
      f.setWeight(75);
      item->setFont(0, f);
      // Has to follow the loop: unchecking another group can lead back into this function, whose
      // last branch sets currentIndex to -1.
      currentIndex = item->data(0, kDataRole).toInt();
      refreshFitControls();
    } else {
      currentIndex = -1;
    }
  }
  showSetupInfo();
}

// A state given to an item's children goes down the whole branch; a point's
// own state goes up to its file and group. While a state goes down, the
// points it reaches do not send theirs up: halfway through, their parents
// would look partly checked, and a partly checked group takes over as the
// current source.
void EfficiencyCalibrationDialog::propagateCheckState(QTreeWidgetItem* item, int column) {
  if (!item || column != 0) return;
  const Qt::CheckState state = item->checkState(0);
  if (item->childCount() > 0) {
    // A partly checked state is the result of mixed children; pushing it down would wipe out their
    // own states.
    if (state == Qt::PartiallyChecked) return;
    ++pushingDown;
    for (int i = 0; i < item->childCount(); ++i) item->child(i)->setCheckState(0, state);
    --pushingDown;
    return;
  }
  if (pushingDown > 0) return;
  for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
    // Compares the children with the state just set. With one of three points unchecked the file
    // becomes partly checked, and so does the group above it; if they agree, the parent takes
    // their state and the climb goes on.
    bool same = true;
    for (int i = 0; i < parent->childCount() && same; ++i)
      same = parent->child(i)->checkState(0) == state;
    ++pushingDown;
    parent->setCheckState(0, same ? state : Qt::PartiallyChecked);
    --pushingDown;
    if (!same) {
      // Above a partly checked item everything is partly checked.
      for (QTreeWidgetItem* up = parent->parent(); up; up = up->parent()) {
        ++pushingDown;
        up->setCheckState(0, Qt::PartiallyChecked);
        --pushingDown;
      }
      // The ancestors are done at this point, so going on with the outer loop would only compare
      // them again.
      return;
    }
  }
}

// Groups are left out because their data is a plain index, not a pair. File items do pass;
// checkTableRows tells them from points by the key.
void EfficiencyCalibrationDialog::onTreePointChanged(QTreeWidgetItem* item) {
  if (!item || !item->parent()) return;
  const QPoint key = item->data(0, kDataRole).toPoint();
  checkTableRows(key.x(), key.y(), item->checkState(0) == Qt::Checked);
}

void EfficiencyCalibrationDialog::checkTableRows(int key, int group, bool checked) {
  QTableWidget* t = ui->tableWidget;
  if (t->rowCount() <= 1) return;
  // A remainder of zero is a file's key, which has no row of its own: its points arrive one by one
  // as the state goes down. Such a call just refreshes the controls.
  if (key % 1000 != 0)
    for (int r = 0; r + 1 < t->rowCount(); ++r) {
      QTableWidgetItem* inc = t->item(r, ColInclude);
      // Both key and group must match, since point keys start over in each group. Rows whose box
      // is disabled stay unchecked even if the tree item is checked.
      if (inc->data(kDataRole).toPoint() == QPoint(key, group) &&
          (inc->flags() & Qt::ItemIsEnabled))
        inc->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
  refreshFitControls();
}

// The way back from table to tree: goes down by group index, then by file key, then by point key.
// Nothing happens if the shown tree has no such point.
void EfficiencyCalibrationDialog::checkTreePoint(int key, int group, bool checked) {
  QTreeWidget* t = shownTree();
  for (int i = 0; i < t->topLevelItemCount(); ++i) {
    QTreeWidgetItem* g = t->topLevelItem(i);
    if (g->data(0, kDataRole).toInt() != group) continue;
    for (int f = 0; f < g->childCount(); ++f) {
      QTreeWidgetItem* file = g->child(f);
      // Cuts the point part off the key: 2005 belongs to the file with key 2000.
      if (file->data(0, kDataRole).toPoint().x() != (key / 1000) * 1000) continue;
      for (int p = 0; p < file->childCount(); ++p)
        if (file->child(p)->data(0, kDataRole).toPoint().x() == key) {
          file->child(p)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
          return;
        }
    }
  }
}

void EfficiencyCalibrationDialog::selectRowsOfItem(QTreeWidgetItem* item) {
  if (!item || item->type() != PointItem) return;
  QTableWidget* t = ui->tableWidget;
  const QPoint key = item->data(0, kDataRole).toPoint();
  // The whole pair is compared, so the same point number in another group is not selected.
  for (int r = 0; r + 1 < t->rowCount(); ++r)
    if (t->item(r, ColInclude)->data(kDataRole).toPoint() == key) t->selectRow(r);
}

// ---- Markers ----

void EfficiencyCalibrationDialog::showRowTracer(bool on, QTableWidgetItem* item) {
  if (!item) return;
  QTableWidget* t = ui->tableWidget;
  const int row = item->row();
  QTableWidgetItem* inc = t->item(row, ColInclude);
  // Unchecked points are not drawn by setPoints, so there is nothing to mark. This also turns away
  // the waiting row, whose box is unchecked.
  if (!inc || inc->checkState() == Qt::Unchecked) return;
  const double energy = t->item(row, ColEnergy)->data(kDataRole).toPointF().x();
  if (!(energy > 0)) return;
  const QPoint key = inc->data(kDataRole).toPoint();
  plot->showLineMarker(
      on, energy, t->item(row, ColLabel)->data(kDataRole).toString(),
      fullFileKey(key.x(), key.y()) + EfficiencyCalibrationPlotWidget::PointsCarrier);
}

void EfficiencyCalibrationDialog::showEfficiencyAtCursor(double x) {
  const stEfficiencySource* s = currentSource();
  if (!curveValid || !s) return;
  // The energy snaps to whole keV, so 661.66 is evaluated and marked at 662. An efficiency that is
  // not positive shows no marker.
  const double e = std::round(x);
  const stDataHolder eff = s->efficiencyAt(e, 0);
  if (!(eff.value > 0)) return;
  plot->showLineMarker(true, e,
                       QStringLiteral("[%L1 keV, %L2%]")
                           .arg(e, 0, 'F', 2)
                           .arg(eff.value * 100, 0, eff.value < 0.001 ? 'E' : 'F', 2),
                       EfficiencyCalibrationPlotWidget::EfficiencyCurve);
}

void EfficiencyCalibrationDialog::uncheckRemovedPoint(double energy, double efficiencyPercent) {
  const stEfficiencySource* s = currentSource();
  if (!s) return;
  for (int j = 0; j < static_cast<int>(s->points.size()); ++j) {
    const stEfficiencyPoint& p = s->points[static_cast<size_t>(j)];
    // The values come back from the plot in per cent, and scaling by 100 and back can alter the
    // last digits. So they are matched to a relative 0.00001, which is 0.01 keV at 1000 keV,
    // instead of by equality.
    if (std::fabs(1 - energy / p.energy.value) > 0.00001 ||
        std::fabs(1 - efficiencyPercent * 0.01 / p.efficiency.value) > 0.00001)
      continue;
    QTableWidget* t = ui->tableWidget;
    for (int r = 0; r + 1 < t->rowCount(); ++r) {
      const QPoint key = t->item(r, ColInclude)->data(kDataRole).toPoint();
      // The table holds the rows of all groups, so the group is checked along with the point
      // index.
      if (key.x() % 1000 - 1 == j && key.y() == currentIndex) {
        // Only the box is changed here; the source, plot and tree follow from the handling of a
        // changed row.
        t->item(r, ColInclude)->setCheckState(Qt::Unchecked);
        break;
      }
    }
    // The first matching point ends the search, so of two equal points one call unchecks one.
    return;
  }
}

// Offers the included energies that can serve as crossover and picks one of them, for curve model
// 1 only. With four or fewer included points none has two neighbours on both sides, and the list
// stays as it was.
void EfficiencyCalibrationDialog::fillCrossoverList() {
  const stEfficiencySource* s = currentSource();
  if (fitCurveModel != 1 || !s) return;
  std::vector<double> energies;
  for (const stEfficiencyPoint& p : s->points)
    if (p.include) energies.push_back(p.energy.value);
  if (energies.size() <= 4) return;
  std::sort(energies.begin(), energies.end());
  // Drops the two lowest and two highest energies: seven included points leave the third to the
  // fifth. The size test above guarantees that at least one remains.
  energies = std::vector<double>(energies.begin() + 2, energies.end() - 2);
  QComboBox* c = ui->comboBoxCrossoverPoint;
  // Clearing and refilling the box moves its current index; blocked, this does not count as a
  // choice by the user.
  const bool blocked = c->blockSignals(true);
  c->clear();
  for (double e : energies) {
    c->addItem(QStringLiteral("%L1 keV").arg(e, 0, 'g'));
    c->setItemData(c->count() - 1, e, kDataRole);
  }
  int chosen = 0;
  const double placed = plot->crossoverEnergyPlaced();
  // Starts from the entry nearest to the marker in the plot, so that excluding the crossover point
  // moves it to a neighbour and not to the start of the list.
  if (placed != 0.0) {
    double best = 1e300;
    for (size_t i = 0; i < energies.size(); ++i)
      if (std::fabs(energies[i] - placed) < best) {
        best = std::fabs(energies[i] - placed);
        chosen = static_cast<int>(i);
      }
  }
  // An entry equal to the dialog's own crossover energy takes precedence over the nearest one.
  for (size_t i = 0; i < energies.size(); ++i)
    if (energies[i] == crossoverEnergy) chosen = static_cast<int>(i);
  // Dialog, combo box and plot are set together from the same entry, so the three agree. The plot
  // takes the energy only while its marker is shown.
  crossoverEnergy = energies[static_cast<size_t>(chosen)];
  crossoverIndex = chosen;
  c->setCurrentIndex(chosen);
  plot->setCrossoverPoint(crossoverEnergy);
  c->blockSignals(blocked);
}

// ---- Context menu ----

QMenu* EfficiencyCalibrationDialog::buildSourceContextMenu(const QPoint& pos) {
  QTreeWidget* t = shownTree();
  QTreeWidgetItem* item = t->itemAt(pos);
  if (!item || item->type() == PointItem) return nullptr;
  auto* menu = new QMenu(this);
  const QString icons = toolbarIconFolder();
  if (item->type() == FileItem) {
    QPixmap swatch(100, 100);
    swatch.fill(item->background(0).color());
    QAction* a = new QAction(QIcon(swatch), tr("Set file data color"), t);
    connect(a, &QAction::triggered, this, [this, item] { chooseFileColour(item); });
    menu->addAction(a);
    return menu;
  }
  const int g = item->data(0, kDataRole).toInt();
  QAction* remove =
      new QAction(QIcon(icons + QStringLiteral("Delete.png")), tr("Remove selected group"), t);
  remove->setEnabled(g >= 0);
  // Stores the position, not the item; removeSelectedGroup finds the item there again, so the tree
  // must not scroll or change before the action runs.
  remove->setData(pos);
  connect(remove, &QAction::triggered, this, [this, remove] { removeSelectedGroup(remove); });
  menu->addAction(remove);
  // Files can be added on tab 1 only, and only to the group in use, because
  // addFilesToCurrentSource takes no group and works on the current source.
  if (shownTab() == 1 && g == currentIndex) {
    menu->addSeparator();
    QAction* add =
        new QAction(QIcon(icons + QStringLiteral("Add.png")), tr("Add file to group"), t);
    add->setEnabled(g >= 0);
    connect(add, &QAction::triggered, this, [this] { addFilesToCurrentSource(); });
    menu->addAction(add);
  }
  return menu;
}

void EfficiencyCalibrationDialog::showSourceContextMenu(const QPoint& pos) {
  QMenu* menu = buildSourceContextMenu(pos);
  if (!menu) return;
  // The position is in viewport coordinates, as itemAt expects, so it is mapped from the viewport
  // and not from the tree widget.
  menu->exec(shownTree()->viewport()->mapToGlobal(pos));
  delete menu;
}

void EfficiencyCalibrationDialog::removeSelectedGroup(QAction* action) {
  if (!action) return;
  QTreeWidget* t = shownTree();
  QTreeWidgetItem* item = t->itemAt(action->data().toPoint());
  if (!item || item->type() != GroupItem) return;
  const int g = item->data(0, kDataRole).toInt();
  EfficiencySourceList& list = sourcesOfTab();
  // The index has to be valid for both the tree and the list, since it is used on the list next.
  if (g < 0 || g >= t->topLevelItemCount() || g >= list.size()) return;
  stEfficiencySource* s = list.at(g);
  // The file name is read while the source is still in the list; after removeSource, s should no
  // longer be used.
  loadedFiles.removeAll(s->fileName);
  list.removeSource(*s);
  // The groups behind the removed one move down by one, so their stored keys no longer fit. The
  // rebuild numbers them anew and makes the last group current, which is the one the fit below
  // then works on.
  rebuildSources(shownTab());
  refreshFitControls();
  fitCurrentSource(false);
}
