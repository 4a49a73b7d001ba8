// The certificate editor's lines table: typed nuclide lookups with their
// menu of radiation lines, the lines of the document's certificate and of
// its library, activity units and the activity at a requested date.
#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "CCertificate.h"
#include "InputRow.h"
#include "Prompts.h"
#include "UnitsTexts.h"
#include "cLibRadiation.h"
#include "dialogCertificates.h"
#include "elements.h"
#include "gx.h"
#include "ui_dialogCertificates.h"

namespace {

// True for a value that is there and converts to a number. It turns away the QPointF of the
// half-life column and cells with nothing stored yet.
bool isNumber(const QVariant& v) {
  bool ok = false;
  v.toDouble(&ok);
  return v.isValid() && ok;
}

}  // namespace

// The unit in brackets is the text now chosen in the combo box, so the headers have to be set
// again after a unit change; updateActivityHeaders does this. A column outside the first three
// cases gets the heading of the uncertainty at the requested date.
QString dialogCertificates::activityHeader(int column) const {
  const QString unit = ui->comboBoxCertificateActivityUnit->currentText();
  const QString nl = QStringLiteral("\n");
  switch (column) {
    case ColActivity: return tr("Activity") + QStringLiteral("\nRef.\n[%1]").arg(unit);
    case ColActivityUnc:
      return QStringLiteral("Δ") + tr("Activity") + QStringLiteral("\nRef.\n[%1]").arg(unit);
    case ColActivityAtDate:
      return tr("Activity") + nl + tr("as requested") + QStringLiteral("\n[%1]").arg(unit);
    default:
      return QStringLiteral("Δ") + tr("Activity") + nl + tr("as requested") +
             QStringLiteral("\n[%1]").arg(unit);
  }
}

void dialogCertificates::setupTable(bool firstTime) {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  // clear() takes away the items and headers but leaves the row count, so the headers are set
  // again below and an input row is added only when there are no rows at all.
  t->clear();
  if (firstTime) {
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    t->setMinimumSize(100, 50);
    t->horizontalHeader()->setDefaultSectionSize(60);
    t->setAlternatingRowColors(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setShowGrid(true);
    t->setGridStyle(Qt::SolidLine);
    // An empty certificate's table shows its one row, the input row, with
    // nothing in it: said so, it does not read as a line gone blank.
    emptyTableHint = new QLabel(
        tr("No lines yet: type a nuclide into the first cell (Co60, Cs-137, ...), or take the "
           "document's lines with \"Radiation lines\"."),
        t->viewport());
    emptyTableHint->setObjectName(QStringLiteral("labelEmptyTableHint"));
    emptyTableHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    {
      // In the grey of a text that is not the table's own.
      QPalette grey = emptyTableHint->palette();
      grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
      emptyTableHint->setPalette(grey);
      // Its own role: a child of the table's viewport takes the table's text.
      emptyTableHint->setForegroundRole(QPalette::WindowText);
    }
    // Connected once, under firstTime; a second round would place the hint several times for one
    // change. Between them the signals cover rows coming and going, edited cells and a reset.
    QAbstractItemModel* m = t->model();
    for (const auto& changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
      connect(m, changed, this, [this] { placeEmptyTableHint(); });
    connect(m, &QAbstractItemModel::dataChanged, this, [this] { placeEmptyTableHint(); });
    connect(m, &QAbstractItemModel::modelReset, this, [this] { placeEmptyTableHint(); });
  }
  t->setColumnCount(ColumnCount);
  const QString nl = QStringLiteral("\n");
  QStringList headers = {
      tr("Nuclide"),
      tr("Type"),
      tr("Half life") + QStringLiteral("\n[") + tr("as published") + QStringLiteral("]"),
      tr("Energy") + nl + tr("[keV]"),
      QStringLiteral("Δ") + tr("En") + nl + tr("[keV]"),
      tr("Intensity") + QStringLiteral("\n[%]"),
      QStringLiteral("Δ") + tr("Int") + QStringLiteral("\n[%]")};
  const QString unit = ui->comboBoxCertificateActivityUnit->currentText();
  headers << tr("Activity") + nl + tr("Ref.") + QStringLiteral("\n[%1]").arg(unit)
          << QStringLiteral("Δ") + tr("Activity") + nl + tr("Ref.") +
                 QStringLiteral("\n[%1]").arg(unit)
          << activityHeader(ColActivityAtDate) << activityHeader(ColActivityAtDateUnc);
  t->setHorizontalHeaderLabels(headers);
  t->horizontalHeader()->setMinimumHeight(60);
  t->horizontalHeader()->setHighlightSections(false);
  t->resizeColumnsToContents();
  t->setContextMenuPolicy(Qt::CustomContextMenu);
  if (t->rowCount() == 0) appendInputRow(kMaxRows);
}

// Adds the empty row in which the next nuclide is typed. At maxRows nothing is added, the input
// mark is taken off and the caller gets false.
bool dialogCertificates::appendInputRow(int maxRows) {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  if (t->rowCount() >= maxRows) {
    markInputRow(t, false);
    return false;
  }
  // addingRow makes lookUpNuclide and formatCell return at once while the new items are set.
  // Sorting is switched off because row r of the table and lines[r] must stay the same line.
  addingRow = true;
  t->setSortingEnabled(false);
  const int row = t->rowCount();
  t->insertRow(row);
  for (int c = 0; c < ColumnCount; ++c) {
    auto* item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignCenter);
    if (c == ColNuclide) {
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
      item->setToolTip(tr("Type nuclide to look for:") + QStringLiteral(" Co60, Cs-137, ..."));
    } else {
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    t->setItem(row, c, item);
  }
  markInputRow(t, true);
  t->viewport()->update();
  addingRow = false;
  return true;
}

// A row counts as empty when its nuclide cell is missing or blank, whatever the other cells hold.
// A row out of range is empty too, so currentRow() can be passed in even when it is -1.
bool dialogCertificates::isRowEmpty(int row) const {
  const QTableWidget* t = ui->tableWidgetCertificateContents;
  if (row < 0 || row >= t->rowCount() || !t->item(row, ColNuclide)) return true;
  return t->item(row, ColNuclide)->text().trimmed().isEmpty();
}

bool dialogCertificates::hasNoLines() const {
  for (int r = 0; r < ui->tableWidgetCertificateContents->rowCount(); ++r)
    if (!isRowEmpty(r)) return false;
  return true;
}

// Makes a cell's text from the number under kValueRole, which itself stays unchanged. Energies and
// intensities get three decimals. Activities are stored in the base unit and divided by the
// current unit's factor, so with a factor of 1000 a stored 37000 shows as 3.700e+01.
void dialogCertificates::formatCell(QTableWidgetItem* cell) {
  if (!cell || addingRow || formatting || cell->column() <= ColHalfLife) return;
  const QVariant v = cell->data(kValueRole);
  if (!isNumber(v)) return;
  // setText reports a cell change of its own; the flag keeps that change from coming back here or
  // starting a lookup.
  formatting = true;
  const double value = v.toDouble();
  if (cell->column() <= ColIntensityUnc)
    cell->setText(QStringLiteral("%L1").arg(value, 0, 'f', 3));
  else
    cell->setText(QStringLiteral("%L1").arg(value / activityUnitFactor(activityUnit), 0, 'e', 3));
  formatting = false;
}

// The pattern goes in and the finished label comes back in the same string. A non-zero result
// means there is no label, and callers get an empty string.
QString dialogCertificates::lineLabel(int key, int type) const {
  QString pattern = QStringLiteral("%s-%a");
  return gxNUKGetNucLibLabelFormatted(document, key, type, &pattern) == 0 ? pattern : QString();
}

void dialogCertificates::setCell(int row, int column, const QVariant& value, const QString& text) {
  QTableWidgetItem* cell = ui->tableWidgetCertificateContents->item(row, column);
  if (!cell) return;
  cell->setData(kValueRole, value);
  cell->setText(text);
}

// Reacts to a changed cell. A change made by code, with writing set, is only formatted; a typed
// one counts in the nuclide column alone and leads through decoding and the library lookup to the
// menu of lines. Each failure on the way puts the old text back before its message is shown.
void dialogCertificates::lookUpNuclide(int row, int column) {
  if (addingRow || formatting) return;
  QTableWidget* t = ui->tableWidgetCertificateContents;
  if (writing) {
    formatCell(t->item(row, column));
    return;
  }
  if (column != ColNuclide) return;
  QTableWidgetItem* cell = t->item(row, column);
  if (!cell) return;
  const QString text = cell->text().trimmed();
  const QString previous =
      lineLabel(t->item(row, ColNuclide)->data(kValueRole).toInt(),
                t->item(row, ColType) ? t->item(row, ColType)->data(kValueRole).toInt() : 0);
  // A row with an entry in lines gets that line's own nuclide text, and a row beyond them gets the
  // label in previous. With writing set, putting the text back does not start another lookup.
  auto restore = [&] {
    writing = true;
    cell->setText(row < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(row)].nuclide
                                                       : previous);
    writing = false;
  };
  if (!text.isEmpty()) {
    std::string name;
    int z = -1, a = 0;
    if (!decodeNuclide(text.toStdString(), &name, &z, &a)) {
      restore();
      prompts().message(t, QMessageBox::Warning, QString(),
                        tr("Decoding nuclide...") + QStringLiteral("\n\n") +
                            tr("Nuclide not found or wrongly defined...") + QLatin1Char('\n') +
                            tr("try for example:") + QStringLiteral(" Co-60, Cs137, u 238"));
    } else {
      const QString element = QString::fromStdString(name).trimmed();
      writing = true;
      // The entry is rewritten in one form: with Co and 60 decoded, the cell reads Co-60. That
      // text is kept in shown because restore may replace the cell's text before a message names
      // the nuclide.
      cell->setText(QStringLiteral("%1-%2").arg(element).arg(a));
      writing = false;
      const QString shown = cell->text();
      lookupRadiations.clear();
      int count = 0;
      if (gxNUKGetRadiationsFromZA(document, z, a, &lookupRadiations, &count) != 0 || count < 1) {
        restore();
        prompts().message(t, QMessageBox::Warning, QString(),
                          tr("Looking for nuclide lines...") + QStringLiteral("\n\n") +
                              tr("No lines were found for") + QLatin1Char(' ') + shown);
      } else {
        // 0 means a line was taken, 1 that the menu had no entry to offer and -1 that it was
        // closed without a choice, which only puts the old text back.
        const int result = showLineMenu(row, a, element);
        if (result != 0) restore();
        if (result == 1)
          prompts().message(t, QMessageBox::Warning, QString(),
                            tr("Looking for nuclide lines...") + QStringLiteral("\n\n") +
                                tr("No lines to show for") + QLatin1Char(' ') + shown);
      }
    }
  }
  if (t->rowCount() > 0 && !isRowEmpty(t->rowCount() - 1)) appendInputRow(kMaxRows);
  t->viewport()->update();
}

int dialogCertificates::showLineMenu(int row, int a, const QString& name) {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  // Strongest lines first, and for equal intensity the longer half-life first; full ties keep
  // their order. The list itself is sorted, not a copy, because the menu entries point into it by
  // index.
  std::stable_sort(lookupRadiations.begin(), lookupRadiations.end(),
                   [](const stALibRadiation& x, const stALibRadiation& y) {
                     if (x.intensity.value != y.intensity.value)
                       return x.intensity.value > y.intensity.value;
                     return x.hlInSec.value > y.hlInSec.value;
                   });
  QMenu menu(this);
  QAction* title =
      menu.addAction(tr("Select line from") + (a >= 1 ? QStringLiteral(" %1-%2").arg(name).arg(a)
                                                      : QLatin1Char(' ') + name));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSize(12);
  title->setFont(bold);
  title->setEnabled(false);
  menu.addSeparator();
  int entries = 0;
  for (size_t i = 0; i < lookupRadiations.size(); ++i) {
    const stALibRadiation& r = lookupRadiations[i];
    // Without a mass number (a below 1) the lines of all masses found are offered, otherwise only
    // those of that mass. Types above 1 are left out in both cases.
    if (r.type > 1 || (a >= 1 && r.at != a)) continue;
    QString text = QStringLiteral("%s-%a : [En = %e keV] - [T1/2 = %H] - [Int = %i%]");
    if (gxNUKGetNucLibLabelFormatted(document, r.radKey, r.type, &text) != 0) text.clear();
    QAction* entry = menu.addAction(text);
    // Intensities are in percent, so lines above 1 % stand out in bold: 85 is bold, 0.5 is not.
    if (r.intensity.value > 1) {
      QFont f = entry->font();
      f.setBold(true);
      entry->setFont(f);
    }
    // x holds the index in lookupRadiations and y the table row. takeMenuLine relies on both, so
    // the list must not be sorted or filled again while the menu is open.
    entry->setData(QPoint(static_cast<int>(i), row));
    entry->setEnabled(row < kMaxRows);
    ++entries;
  }
  if (entries == 0) return 1;
  const QRect cell = t->visualItemRect(t->item(row, ColNuclide));
  const QPoint corner(cell.right() + t->verticalHeader()->width(),
                      cell.top() + t->horizontalHeader()->height());
  QAction* chosen = menuRunner(&menu, t->mapToGlobal(corner));
  if (!chosen || !chosen->data().isValid()) return -1;
  takeMenuLine(chosen);
  return 0;
}

void dialogCertificates::takeMenuLine(QAction* action) {
  const QPoint data = action->data().toPoint();
  if (data.x() < 0 || data.x() >= static_cast<int>(lookupRadiations.size())) return;
  const stALibRadiation& r = lookupRadiations[static_cast<size_t>(data.x())];
  // The library gives the physics and the input fields the activity. Reference date, serial number
  // and document keep the values a new stCertificateLine has until setActivityOnRows fills them
  // in.
  stCertificateLine line;
  line.libraryKey = r.radKey;
  line.radiationType = r.type;
  line.halfLifeText = r.hlText;
  line.halfLife = r.hlInSec;
  line.energy = r.energy;
  line.intensity = r.intensity;
  line.activity = activityFromFields();
  setRowFromLine(data.y(), line);
  markChanged();
  updateSaveState();
  ui->groupBoxLineData->setEnabled(true);
  ui->groupBoxActivityAtDate->setEnabled(true);
}

// Puts a line into the table and into lines under the same index. A row within lines is
// overwritten; the input row stands just past them, so its line is appended. The line is taken by
// value because its nuclide text may be replaced by the library's label.
void dialogCertificates::setRowFromLine(int row, stCertificateLine line) {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  if (row < 0 || row >= t->rowCount()) return;
  // A label the library cannot make keeps the line's own: a certificate
  // made with another library still shows its nuclides.
  const QString label = lineLabel(line.libraryKey, line.radiationType);
  if (!label.isEmpty()) line.nuclide = label;
  if (row < static_cast<int>(lines.size()))
    lines[static_cast<size_t>(row)] = line;
  else
    lines.push_back(line);
  const int index = std::min(row, static_cast<int>(lines.size()) - 1);
  writing = true;
  setCell(row, ColNuclide, line.libraryKey, line.nuclide);
  QString kind = QStringLiteral("%r");
  if (gxNUKGetNucLibLabelFormatted(document, line.libraryKey, line.radiationType, &kind) != 0 ||
      kind.isEmpty())
    kind = QStringLiteral("γ");
  setCell(row, ColType, line.radiationType, kind);
  // Value and uncertainty travel together as x and y of one point. They have to be in the cell
  // before updateActivityAtDate runs, since it takes the half-life from here.
  setCell(row, ColHalfLife, QPointF(line.halfLife.value, line.halfLife.uncertainty),
          line.halfLifeText);
  auto number = [&](int column, double v) {
    setCell(row, column, v, QStringLiteral("%L1").arg(v, 0, 'g'));
  };
  number(ColActivity, line.activity.value);
  number(ColActivityUnc, line.activity.uncertainty);
  writing = false;
  updateActivityAtDate(row, line.activity.value, line.activity.uncertainty);
  writing = true;
  number(ColEnergy, line.energy.value);
  number(ColEnergyUnc, line.energy.uncertainty);
  number(ColIntensity, line.intensity.value);
  number(ColIntensityUnc, line.intensity.uncertainty);
  writing = false;
  Q_UNUSED(index);
  t->viewport()->update();
  t->resizeColumnsToContents();
  // Filling the last row uses up the input row, so a new one follows. Callers that read many lines
  // count on this and pass rowCount() - 1 each time.
  if (row == t->rowCount() - 1) appendInputRow(kMaxRows);
  t->selectRow(row);
}

// The table goes back to a single input row and lines to empty; both have to be emptied, since
// they are matched by index. The buttons come last because they are worked out from the table's
// final state.
void dialogCertificates::clearTable() {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  t->setRowCount(0);
  appendInputRow(kMaxRows);
  lines.clear();
  markChanged();
  clearLineData();
  updateSaveState();
  updateLineButtons();
}

// The two buttons stay off until the end, also when there is no document or no line to read. A
// line that cannot be fetched is skipped and leaves no gap in the table.
void dialogCertificates::readCertificateLines() {
  ui->pushButtonRemoveLine->setEnabled(false);
  ui->pushButtonClearTable->setEnabled(false);
  QTableWidget* t = ui->tableWidgetCertificateContents;
  int count = 0;
  if (t->rowCount() == 0 || !document || gxCERTGetNoOfLines(document, &count) != 0 || count == 0)
    return;
  QStringList late;
  for (int i = 0; i < count; ++i) {
    stCertificateLine line;
    if (gxCERTGetLine(document, i, &line) != 0) continue;
    // A reference date after the measurement start is collected, not refused: the line is still
    // taken. Each nuclide is noted once, so two late Co-60 lines give one name in the warning.
    if (line.referenceDate > measurementStart && !late.contains(line.nuclide)) late << line.nuclide;
    setRowFromLine(t->rowCount() - 1, line);
  }
  updateSaveState();
  if (!late.isEmpty()) showDateWarning(late);
  updateLineButtons();
}

void dialogCertificates::readLibraryLines() {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  int count = 0;
  if (t->rowCount() == 0 || !document || gxNUKGetNucLines(document, &count) != 0 || count == 0)
    return;
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    cLibRadiation r;
    if (gxNUKGetNucLibRadiation(document, i, &r) != 0) continue;
    stCertificateLine line;
    bool analytical = false;
    r.bGetKey(&line.libraryKey);
    r.bGetType(&line.radiationType);
    r.bGetEnergy(&line.energy);
    r.bGetHLinSec(&line.halfLife);
    r.bGetPublishHL(&line.halfLifeText);
    r.bGetIntensity(&line.intensity);
    r.bGetIsAnalytical(&analytical);
    // Only type 1 lines marked analytical are taken. With 10 library lines of which none passes,
    // taken stays 0 and the message appears, while a document without library lines has already
    // returned silently above.
    if (line.radiationType != 1 || !analytical) continue;
    line.activity = activityFromFields();
    setRowFromLine(t->rowCount() - 1, line);
    ++taken;
  }
  if (taken == 0)
    prompts().message(this, QMessageBox::Information, QString(),
                      tr("Reading radiations from current document...") + QStringLiteral("\n\n") +
                          tr("No gamma or analytical radiations have been included yet in the "
                             "current document."));
  else
    updateSaveState();
}

void dialogCertificates::updatePopulateButtons() {
  bool isCertificate = false;
  int certificateLines = 0, libraryLines = 0;
  const bool certOk = document && gxCERTIsCertificate(document, &isCertificate) == 0 &&
                      gxCERTGetNoOfLines(document, &certificateLines) == 0;
  const bool withCertificate = certOk && isCertificate && certificateLines > 0;
  ui->pushButtonCertLines->setEnabled(withCertificate);
  const bool withLibrary =
      document && gxNUKGetNucLines(document, &libraryLines) == 0 && libraryLines > 0;
  ui->pushButtonRadLines->setEnabled(withLibrary);
  ui->pushButtonRadLines->setToolTip(
      withLibrary ? tr("Populate table with all (analytical) radiations from the current document "
                       "included library lines")
                  : tr("No radiations have been included yet in the current document"));
  ui->checkBoxMergeLines->setEnabled(withCertificate && withLibrary);
  if (ui->checkBoxMergeLines->isChecked()) {
    ui->pushButtonCertLines->setText(tr("Certificate + Radiation lines"));
    ui->pushButtonCertLines->setToolTip(
        tr("Populate table with all (analytical) radiations from the current document certificate "
           "and included "
           "library lines"));
  } else {
    ui->pushButtonCertLines->setText(tr("Certificate lines"));
    ui->pushButtonCertLines->setToolTip(
        tr("Populate table with all radiations from the current document certificate"));
  }
  if (!withCertificate)
    ui->pushButtonCertLines->setToolTip(
        tr("The current document does not contain a certificate or the certificate has no "
           "radiations"));
  updateLineButtons();
}

void dialogCertificates::clearLineData() {
  ui->comboBoxType->setCurrentIndex(0);
  ui->lineEditSourceSN->clear();
  ui->lineEditOriginalCertificate->clear();
  ui->lineEditCertificateActivity->clear();
  ui->lineEditCertificateActivityStd->clear();
}

void dialogCertificates::showLineData() {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  const int row = t->currentRow();
  if (addingRow || writing || isRowEmpty(row)) {
    clearLineData();
    ui->groupBoxLineData->setEnabled(false);
    return;
  }
  // The fields show the row's activity in the units chosen.
  const double activity = t->item(row, ColActivity)->data(kValueRole).toDouble();
  if (activity > 0) {
    // Stored numbers are in the base unit, so the activity is divided by the factor. The
    // percentage needs no factor, as it cancels out: 370 on 37000 is 1.000 whatever the unit.
    const double u = t->item(row, ColActivityUnc)->data(kValueRole).toDouble();
    const double f = activityUnitFactor(activityUnit);
    const QLocale locale = ui->lineEditCertificateActivity->locale();
    ui->lineEditCertificateActivity->setText(locale.toString(activity / f, 'e', 6));
    ui->lineEditCertificateActivityStd->setText(uncertaintyPercent
                                                    ? locale.toString(100.0 * u / activity, 'f', 3)
                                                    : locale.toString(u / f, 'e', 6));
  } else {
    ui->lineEditCertificateActivity->clear();
    ui->lineEditCertificateActivityStd->clear();
  }
  if (row < static_cast<int>(lines.size())) {
    const stCertificateLine& l = lines[static_cast<size_t>(row)];
    ui->dateTimeSource->setDateTime(l.referenceDate);
    const int type = ui->comboBoxType->findData(l.type);
    if (type >= 0) ui->comboBoxType->setCurrentIndex(type);
    ui->lineEditSourceSN->setText(l.serialNumber);
    ui->lineEditOriginalCertificate->setText(l.referenceDocument);
    checkReferenceDocument();
  }
  ui->groupBoxLineData->setEnabled(true);
}

// Runs from the model's signals, also while appendInputRow has a row without items; isRowEmpty
// takes such a row as empty, so the hint can be placed at that moment too. It sits 6 pixels below
// the last row.
void dialogCertificates::placeEmptyTableHint() {
  if (!emptyTableHint) return;
  QTableWidget* t = ui->tableWidgetCertificateContents;
  const bool shown = t->rowCount() > 0 && hasNoLines();
  if (shown) {
    const int below = t->rowViewportPosition(t->rowCount() - 1) + t->rowHeight(t->rowCount() - 1);
    emptyTableHint->adjustSize();
    emptyTableHint->move(6, below + 6);
  }
  emptyTableHint->setVisible(shown);
}

void dialogCertificates::updateLineButtons() {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  const int selected = t->selectionModel() ? t->selectionModel()->selectedRows().size() : 0;
  ui->pushButtonRemoveLine->setEnabled(!isRowEmpty(t->currentRow()) || selected >= 2);
  ui->pushButtonClearTable->setEnabled(!hasNoLines());
  ui->groupBoxActivityAtDate->setEnabled(ui->pushButtonClearTable->isEnabled());
}

// Reads the fields in the chosen unit and gives both numbers in the base unit. With a factor of
// 1000, 5 and 2 percent give 5000 and 100; 5 and 0.1 in the same unit give 5000 and 100 as well.
// Text that is no number reads as 0.
stDataHolder dialogCertificates::activityFromFields() const {
  const QLocale locale = ui->lineEditCertificateActivity->locale();
  const double a = locale.toDouble(ui->lineEditCertificateActivity->text());
  const double s = locale.toDouble(ui->lineEditCertificateActivityStd->text());
  const double f = activityUnitFactor(ui->comboBoxCertificateActivityUnit->currentData().toInt());
  const bool percent = ui->comboBoxCertificateActivityStdUnit->currentData().toInt() == 6;
  return {f * a, percent ? f * a * 0.01 * s : f * s};
}

// Rewrites the fields after a new choice of unit. The members still hold the old unit and the old
// form of the uncertainty, the combo boxes the new ones; comparing them tells what changed.
void dialogCertificates::convertActivityFields() {
  const int unit = ui->comboBoxCertificateActivityUnit->currentData().toInt();
  const bool percent = ui->comboBoxCertificateActivityStdUnit->currentData().toInt() == 6;
  const QLocale locale = ui->lineEditCertificateActivity->locale();
  const double a = locale.toDouble(ui->lineEditCertificateActivity->text());
  const double s = locale.toDouble(ui->lineEditCertificateActivityStd->text());
  if (a != 0) {
    if (unit == activityUnit) {
      // 50 with an uncertainty of 2 becomes 4 percent, and 4 percent of 50 goes back to 2.
      if (percent && !uncertaintyPercent)
        ui->lineEditCertificateActivityStd->setText(locale.toString(100.0 / a * s, 'f', 3));
      else if (!percent && uncertaintyPercent)
        ui->lineEditCertificateActivityStd->setText(locale.toString(s * (a * 0.01), 'e', 6));
    } else {
      // From a factor of 1000 to one of 1, k is 1000 and 5 becomes 5000. A percentage does not
      // depend on the unit and is kept.
      const double k = activityUnitFactor(activityUnit) / activityUnitFactor(unit);
      ui->lineEditCertificateActivity->setText(locale.toString(a * k, 'e', 6));
      ui->lineEditCertificateActivityStd->setText(percent ? locale.toString(s, 'f', 3)
                                                          : locale.toString(s * k, 'e', 6));
    }
  }
  // Updated also when the activity is 0 and nothing was converted; otherwise the next call would
  // start from an outdated unit.
  activityUnit = unit;
  uncertaintyPercent = percent;
}

// Shows the stored activities in a newly chosen unit; the numbers themselves stay. The headings
// take the unit from the combo box but formatCell divides by activityUnit, so
// convertActivityFields has to run first for the two to agree.
void dialogCertificates::updateActivityHeaders() {
  if (hasNoLines()) return;
  QTableWidget* t = ui->tableWidgetCertificateContents;
  for (int c = ColActivity; c <= ColActivityAtDateUnc; ++c) {
    if (!t->horizontalHeaderItem(c)) t->setHorizontalHeaderItem(c, new QTableWidgetItem);
    t->horizontalHeaderItem(c)->setText(activityHeader(c));
  }
  for (int r = 0; r + 1 < t->rowCount(); ++r) {
    if (!t->item(r, ColActivity)) continue;
    formatCell(t->item(r, ColActivity));
    formatCell(t->item(r, ColActivityUnc));
    updateActivityAtDate(r, t->item(r, ColActivity)->data(kValueRole).toDouble(),
                         t->item(r, ColActivityUnc)->data(kValueRole).toDouble());
    markChanged();
  }
  t->viewport()->update();
  t->resizeColumnsToContents();
}

// Carries a row's activity from its reference date to the requested date and keeps the result in
// the cells and in lines. The time is positive when the requested date is the later one. A row
// with no entry in lines has no reference date and is calculated with 0 seconds.
void dialogCertificates::updateActivityAtDate(int row, double activity, double uncertainty) {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  const bool stored = row >= 0 && row < static_cast<int>(lines.size());
  const double seconds = stored ? lines[static_cast<size_t>(row)].referenceDate.msecsTo(
                                      ui->dateTimeActAtDateTime->dateTime()) /
                                      1000.0
                                : 0.0;
  const QPointF hl = t->item(row, ColHalfLife)
                         ? t->item(row, ColHalfLife)->data(kValueRole).toPointF()
                         : QPointF();
  const stDataHolder at =
      CCertificate::calcActivityDecay({activity, uncertainty}, {hl.x(), hl.y()}, seconds);
  if (t->item(row, ColActivityAtDate)) {
    // Callers may already have writing set or not, so the earlier state is put back, not plain
    // false.
    const bool was = writing;
    writing = true;
    setCell(row, ColActivityAtDate, at.value, QString::number(at.value));
    setCell(row, ColActivityAtDateUnc, at.uncertainty, QString::number(at.uncertainty));
    writing = was;
  }
  if (stored) lines[static_cast<size_t>(row)].activityAtMeasurement = at;
}

void dialogCertificates::updateAllActivitiesAtDate() {
  if (hasNoLines()) return;
  QTableWidget* t = ui->tableWidgetCertificateContents;
  // Uses the numbers stored in the cells, not their rounded text, so repeated date changes do not
  // add up rounding errors.
  for (int r = 0; r + 1 < t->rowCount(); ++r)
    if (t->item(r, ColActivity))
      updateActivityAtDate(r, t->item(r, ColActivity)->data(kValueRole).toDouble(),
                           t->item(r, ColActivityUnc)->data(kValueRole).toDouble());
  t->viewport()->update();
  t->resizeColumnsToContents();
}

void dialogCertificates::setActivityToSelected() { setActivityOnRows(false); }
void dialogCertificates::setActivityToAll() { setActivityOnRows(true); }

void dialogCertificates::setActivityOnRows(bool all) {
  if (hasNoLines()) return;
  const QString title = tr("Setting the activity value...");
  if (ui->dateTimeSource->dateTime() > measurementStart) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      title + QStringLiteral("\n\n") +
                          tr("Source reference date/time MUST be prior to the measurement start, "
                             "please verify."));
    return;
  }
  const stDataHolder activity = activityFromFields();
  // Written as a negation so that a value that is not a number is refused along with 0 and
  // negative ones.
  if (!(activity.value > 0)) {
    prompts().message(
        this, QMessageBox::Warning, QString(),
        title + QStringLiteral("\n\n") + tr("You have entered a not valid value, please verify."));
    return;
  }
  QTableWidget* t = ui->tableWidgetCertificateContents;
  std::vector<int> rows;
  if (all) {
    for (int c = ColActivity; c <= ColActivityAtDateUnc; ++c)
      if (t->horizontalHeaderItem(c)) t->horizontalHeaderItem(c)->setText(activityHeader(c));
    for (int r = 0; r + 1 < t->rowCount(); ++r) rows.push_back(r);
  } else {
    for (const QModelIndex& i : t->selectionModel()->selectedRows()) rows.push_back(i.row());
  }
  for (int r : rows) {
    if (!t->item(r, ColActivity) || (!all && !t->item(r, ColActivityUnc)) || isRowEmpty(r))
      continue;
    // lines gets the new reference date first, because updateActivityAtDate below measures the
    // time from it.
    if (r < static_cast<int>(lines.size())) {
      stCertificateLine& l = lines[static_cast<size_t>(r)];
      l.activity = activity;
      l.referenceDate = ui->dateTimeSource->dateTime();
      l.type = ui->comboBoxType->currentData().toInt();
      l.referenceDocument = ui->lineEditOriginalCertificate->text().trimmed();
      l.serialNumber = ui->lineEditSourceSN->text().trimmed();
    }
    writing = true;
    setCell(r, ColActivity, activity.value, QString());
    setCell(r, ColActivityUnc, activity.uncertainty, QString());
    writing = false;
    formatCell(t->item(r, ColActivity));
    formatCell(t->item(r, ColActivityUnc));
    updateActivityAtDate(r, activity.value, activity.uncertainty);
    markChanged();
  }
  t->viewport()->update();
  t->resizeColumnsToContents();
}

void dialogCertificates::removeSelectedLines() {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  std::vector<int> rows;
  for (const QModelIndex& i : t->selectionModel()->selectedRows()) rows.push_back(i.row());
  if (!rows.empty()) {
    // Highest row first, so the rows still to go keep their numbers: removing 1 before 3 would
    // turn 3 into 2. Table row and lines entry go in step; the input row has no entry and only
    // leaves the table.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows) {
      if (r < 0) continue;
      if (r < t->rowCount()) t->removeRow(r);
      if (r < static_cast<int>(lines.size())) lines.erase(lines.begin() + r);
    }
    if (t->rowCount() == 0) appendInputRow(kMaxRows);
    markChanged();
    updateSaveState();
  }
  updateLineButtons();
}

// The remove and clear entries appear under the same conditions that enable the buttons in
// updateLineButtons. The result is null when neither applies, so the caller has to check it;
// otherwise the menu has the dialog as its parent.
QMenu* dialogCertificates::buildTableMenu() {
  QTableWidget* t = ui->tableWidgetCertificateContents;
  auto* menu = new QMenu(this);
  const bool current = t->currentItem() != nullptr && t->currentRow() < kMaxRows;
  const int selected = t->selectionModel()->selectedRows().size();
  if (!isRowEmpty(t->currentRow()) || selected >= 2) {
    QAction* a = menu->addAction(tr("Remove selected line(s)"));
    a->setEnabled(current);
    connect(a, &QAction::triggered, this, [this] { removeSelectedLines(); });
  }
  if (!hasNoLines()) {
    QAction* a = menu->addAction(tr("Clear table"));
    a->setEnabled(current);
    connect(a, &QAction::triggered, this, [this] { clearTable(); });
  }
  if (menu->isEmpty()) {
    delete menu;
    return nullptr;
  }
  return menu;
}
