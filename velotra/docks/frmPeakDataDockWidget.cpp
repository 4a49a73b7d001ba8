/*
 * Shows the peaks of one document as a table sorted by centroid, with optional columns for ROI,
 * fit, identification and activity. updateFromDocument reads the peaks through gx into held rows
 * and decides which result columns the document can fill; content turns those rows into headers
 * and cells, for the screen or for the export. The option boxes and the column menu only change
 * flags in columns and call setPeakTable, which rebuilds from the held rows. Selecting and
 * deleting go out as signals carrying the centroid that the first cell of each row keeps as user
 * data.
 */
#include "frmPeakDataDockWidget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>
#include <algorithm>

#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_frmPeakDataDockWidget.h"

namespace {

// Loading and saving both walk this list, so a flag missing here is neither restored nor stored.
// The last two values are the default and keptInMcs, which no column of this dock sets.
const ColumnKey<PeakTableSettings> kPeakColumns[] = {
    {"usePeakLabel", &PeakTableSettings::usePeakLabel, true, false},
    {"useRoiLabel", &PeakTableSettings::useRoiLabel, true, false},
    {"usePeakLimits", &PeakTableSettings::usePeakLimits, true, false},
    {"usePeakPos", &PeakTableSettings::usePeakPos, true, false},
    {"usePeakFitPos", &PeakTableSettings::usePeakFitPos, true, false},
    {"usePeakFitFwhm", &PeakTableSettings::usePeakFitFwhm, true, false},
    {"usePeakFitFwhmInPercent", &PeakTableSettings::usePeakFitFwhmInPercent, false, false},
    {"usePeakFitNetArea", &PeakTableSettings::usePeakFitNetArea, true, false},
    {"useRoiTotalBackground", &PeakTableSettings::useRoiTotalBackground, true, false},
    {"usePeakNID", &PeakTableSettings::usePeakNID, false, false},
    {"usePeakActivity", &PeakTableSettings::usePeakActivity, false, false},
    {"usePeakMass", &PeakTableSettings::usePeakMass, false, false},
    {"cps", &PeakTableSettings::cps, false, false},
    {"std", &PeakTableSettings::std, false, false},
    {"stdPerc", &PeakTableSettings::stdPerc, false, false},
    {"kev", &PeakTableSettings::kev, false, false}};

// A cell whose value does not exist (a peak the fit left without results).
const QString kNoValue = QStringLiteral("--");

}  // namespace

// The order matters: the widgets must exist before anything connects to them, and columns must be
// allocated and loaded before the option boxes take their first state from it.
frmPeakDataDockWidget::frmPeakDataDockWidget(QWidget* parent)
    : ResultTableDock(parent, QStringLiteral("preferences/dataDockWidget/peakDataView"),
                      velotra::DocumentChange::RoisPeaks | velotra::DocumentChange::Analysis |
                          velotra::DocumentChange::Calibrations |
                          velotra::DocumentChange::Spectrum | velotra::DocumentChange::Saved),
      ui(new Ui::frmPeakDataDockWidget),
      titlePrefix(tr("Peaks data: ")) {
  ui->setupUi(this);
  hide();
  columns = new PeakTableSettings;
  loadSettings();
  setupValueOptions();
  createColumnActions();
  setWindowTitle(QStringLiteral("Velotra ") + tr("Peaks Results:") + QStringLiteral(" "));
  setUpTable(ui->tableWidgetPeaks, ui->spinBoxPrecision, ui->buttonBox);
  connect(ui->tableWidgetPeaks, &QTableView::customContextMenuRequested, this, &frmPeakDataDockWidget::showColumnMenu);
}

// The settings are written first because saveSettings reads columns, which is deleted here. The
// dock owns both ui and columns.
frmPeakDataDockWidget::~frmPeakDataDockWidget() {
  saveSettings();
  delete ui;
  delete columns;
}

void frmPeakDataDockWidget::loadSettings() { loadColumns(columns, kPeakColumns); }

// The false means the dock never counts as showing an MCS spectrum, so every flag of the list is
// written.
void frmPeakDataDockWidget::saveSettings() const { saveColumns(*columns, kPeakColumns, false); }

// Puts the loaded flags into the boxes, then connects them. The spin box is connected after its
// first value is set, so that value does not call setPeakTable before the constructor has handed
// the table to the base class.
void frmPeakDataDockWidget::setupValueOptions() {
  setUpValueOptions({ui->checkBoxEnergy, ui->checkBoxStd, ui->checkBoxStdPerc, ui->checkBoxCPS,
                     ui->spinBoxPrecision},
                    columns->kev, columns->std, columns->stdPerc, columns->cps);
  // clicked comes only from the user, so setting a box from code does not run these handlers.
  connect(ui->checkBoxEnergy, &QCheckBox::clicked, this, &frmPeakDataDockWidget::kevCheckBoxClicked);
  connect(ui->checkBoxStd, &QCheckBox::clicked, this, &frmPeakDataDockWidget::stdCheckBoxClicked);
  connect(ui->checkBoxStdPerc, &QCheckBox::clicked, this, &frmPeakDataDockWidget::stdpercCheckBoxClicked);
  connect(ui->checkBoxCPS, &QCheckBox::clicked, this, &frmPeakDataDockWidget::cpsCheckBoxClicked);
  // toggled, unlike clicked, also follows changes made from code, so the percentage box is enabled
  // exactly when the uncertainty box is switched on, whoever switches it.
  connect(ui->checkBoxStd, &QCheckBox::toggled, ui->checkBoxStdPerc, &QCheckBox::setEnabled);
  connect(ui->spinBoxPrecision, QOverload<int>::of(&QSpinBox::valueChanged), this, &frmPeakDataDockWidget::setPeakTable);
}

// Makes one checkable action per column. Their positions are used as numbers in
// updateFromDocument: 4 to 7 are the fit columns, 8 the ROI continuum, 9 the identification and 10
// the activity. An entry inserted or moved here must be followed there.
void frmPeakDataDockWidget::createColumnActions() {
  const std::pair<const char*, bool PeakTableSettings::*> list[] = {
      {"Peak label", &PeakTableSettings::usePeakLabel},
      {"ROI label", &PeakTableSettings::useRoiLabel},
      {"Peak limits", &PeakTableSettings::usePeakLimits},
      {"Peak position", &PeakTableSettings::usePeakPos},
      {"Fitted position", &PeakTableSettings::usePeakFitPos},
      {"Fitted FWHM", &PeakTableSettings::usePeakFitFwhm},
      {"Fitted FWHM in %", &PeakTableSettings::usePeakFitFwhmInPercent},
      {"Fitted area", &PeakTableSettings::usePeakFitNetArea},
      {"ROI total continuum", &PeakTableSettings::useRoiTotalBackground},
      {"Peak identification", &PeakTableSettings::usePeakNID},
      {"Peak activity", &PeakTableSettings::usePeakActivity},
      {"Peak mass", &PeakTableSettings::usePeakMass}};
  for (const auto& entry : list) {
    auto* a = new QAction(tr(entry.first), this);
    a->setCheckable(true);
    // Copied into a local so that the lambda holds the member pointer itself; entry is gone once
    // the loop ends.
    const auto flag = entry.second;
    connect(a, &QAction::triggered, this, [this, a, flag](bool use) {
      columns->*flag = use;
      a->setChecked(use);
      setPeakTable();
    });
    actions.push_back({a, flag});
  }
  // The peak label cannot be switched off: content adds that column without asking its flag, and
  // its cell carries the centroid that identifies the row.
  actions.front().action->setEnabled(false);
}

// Compares the shown, translated text, so callers must pass tr() of the very source text used in
// createColumnActions. A text that matches nothing gives a null pointer.
QAction* frmPeakDataDockWidget::action(const QString& text) const {
  for (const ColumnAction& a : actions)
    if (a.action->text() == text) return a.action;
  return nullptr;
}

void frmPeakDataDockWidget::showColumnMenu(const QPoint& pos) {
  QMenu menu(this);
  for (const char* t : {"Peak limits", "Peak position", "ROI label", "ROI total continuum", "", "Fitted position",
                        "Fitted FWHM", "Fitted FWHM in %", "Fitted area", "", "Peak identification", "Peak activity"}) {
    // An empty text in the list stands for a separator between groups of columns.
    if (!*t)
      menu.addSeparator();
    else
      menu.addAction(action(tr(t)));
  }
  // updateFromDocument changes flags without touching the check marks, so the marks are taken from
  // the flags each time before the menu opens.
  for (size_t i = 0; i + 1 < actions.size(); ++i) actions[i].action->setChecked(columns->*actions[i].flag);
  menu.exec(ui->tableWidgetPeaks->mapToGlobal(pos));
  // exec returns only when the menu has closed, so a choice just made is already in the flags.
  saveSettings();
}

// The rows keep channels and counts whatever the options are, and content converts while it builds
// the cells. A change of unit therefore needs a rebuild, not a new reading of the peaks.
void frmPeakDataDockWidget::kevCheckBoxClicked(bool use) {
  columns->kev = use;
  setPeakTable();
}
void frmPeakDataDockWidget::stdCheckBoxClicked(bool use) {
  columns->std = use;
  setPeakTable();
}
void frmPeakDataDockWidget::stdpercCheckBoxClicked(bool use) {
  columns->stdPerc = use;
  setPeakTable();
}
void frmPeakDataDockWidget::cpsCheckBoxClicked(bool use) {
  columns->cps = use;
  setPeakTable();
}

// Every change of flags, decimals or rows ends here. The decimals are copied into each row first
// because content reads them from the row, not from the spin box.
void frmPeakDataDockWidget::setPeakTable() {
  for (PeakRow& r : columns->rows) r.precision = ui->spinBoxPrecision->value();
  rebuildTable(true);
  if (columns->usePeakNID) {
    // The identification column: a little room beside its coloured text.
    QTableView* t = ui->tableWidgetPeaks;
    // The position of this column depends on which optional columns stand before it, so it is
    // found by its header. The text must be the same as the one content writes.
    const int c = tableModel()->content().headers.indexOf(general("Identification"));
    if (c >= 0) t->setColumnWidth(c, t->columnWidth(c) + 4);
  }
}

// Reads the document again and returns true only when it had peaks and the table was rebuilt from
// them. A null handle or an empty name keeps the one already held.
bool frmPeakDataDockWidget::updateFromDocument(const QString& name, HANDLE gxHandle) {
  if (gxHandle) handle = gxHandle;
  if (!name.isEmpty()) documentName = name;
  setWindowTitle(titlePrefix + documentName);
  // The title is already up to date here, but during a fit the old rows stay as they are and no
  // peak is read.
  if (busy) return false;
  try {
    // Taken before setPeakTable rebuilds the table, and put back by reselect at the end.
    const QVector<QPair<int, int>> remembered = selectedCells();
    columns->rows.clear();
    // The result columns start switched off and come back below only for results the document has,
    // so a document without a fit shows no fit columns.
    for (auto f : {&PeakTableSettings::usePeakFitPos, &PeakTableSettings::usePeakFitFwhm,
                   &PeakTableSettings::usePeakFitFwhmInPercent, &PeakTableSettings::usePeakFitNetArea,
                   &PeakTableSettings::usePeakNID, &PeakTableSettings::usePeakActivity, &PeakTableSettings::usePeakMass})
      columns->*f = false;
    // Action 8, the ROI continuum, stays enabled because it comes from the ROI and needs no fit.
    for (size_t i = 4; i < actions.size(); ++i)
      if (i != 8) actions[i].action->setEnabled(false);
    int n = 0;
    std::vector<stDataHolder> centroids;
    if (handle && gxPEAKGetNumber(handle, &n) == 0 && n > 0) {
      centroids.assign(size_t(n), stDataHolder());
      if (gxPEAKGetCentroidsN(handle, centroids.data(), n, &n) != 0) n = 0;
      // The call may have changed n, so it is limited to the buffer: with 12 entries allocated, 15
      // reported gives 12, and a failed call gives 0.
      centroids.resize(size_t(qMax(0, qMin(n, int(centroids.size())))));
    }
    // Without peaks the table is still rebuilt, now empty, so the rows of the previous state do
    // not stay on show.
    if (centroids.empty()) {
      setPeakTable();
      return false;
    }
    double live = 0, real = 0;
    // A live time of 0 makes perSecond return 0 instead of dividing by it.
    if (gxSPCGetAcqTimes(handle, &live, &real) != 0) live = real = 0;
    int count = 0;
    const bool fitted = gxPEAKGetNumberFitted(handle, &count) == 0 && count > 0;
    bool identified = false;
    if (gxNIDgetIsdone(handle, &identified) != 0) identified = false;
    // count still holds the number of fitted peaks, so it is cleared before it is used again for
    // the quantified ones.
    count = 0;
    // Activities need both a fit and an identification; the number of quantified peaks is not even
    // asked for without them.
    const bool quantified = fitted && identified && gxPEAKGetNumberQuantified(handle, &count) == 0 && count > 0;
    for (auto f : {&PeakTableSettings::usePeakFitPos, &PeakTableSettings::usePeakFitFwhm,
                   &PeakTableSettings::usePeakFitFwhmInPercent, &PeakTableSettings::usePeakFitNetArea})
      columns->*f = fitted;
    for (size_t i = 4; i <= 7; ++i) actions[i].action->setEnabled(fitted);
    columns->usePeakNID = identified;
    actions[9].action->setEnabled(identified);
    columns->usePeakActivity = quantified;
    actions[10].action->setEnabled(quantified);

    for (const stDataHolder& c : centroids) {
      PeakRow row;
      row.document = handle;
      row.liveTime = live;
      row.centroid = c.value;
      row.centroidUnc = c.uncertainty;
      // status adds up the return codes of the calls a row cannot do without. The ROI calls below
      // stay out of it, so a peak whose ROI cannot be read keeps its row.
      int status = gxPEAKGetLabel(handle, c.value, &row.peakLabel);
      void* roi = nullptr;
      if (gxPEAKGetRoiHandler(handle, c.value, &roi) == 0 && roi) {
        gxROIGetLabel(handle, roi, &row.roiLabel);
        if (row.roiLabel.isEmpty()) row.roiLabel = QStringLiteral("ROI");
        bool multiplet = false;
        if (gxPEAKGetIfMultiplet(handle, c.value, &multiplet) == 0 && multiplet)
          row.roiLabel += QStringLiteral(" ") + tr("(Mult.)");
        if (gxROIGetAllData(handle, roi, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &row.continuum,
                            &row.continuumUnc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr) != 0)
          row.continuum = row.continuumUnc = 0;
      }
      status += gxPEAKGetLimits(handle, c.value, &row.low, &row.high);
      if (fitted) {
        stFitResults fit;
        status += gxPEAKGetFitResults(handle, c.value, &fit);
        // A peak without a fitted area stays in the table, and content shows its fit columns as
        // missing values.
        row.fitted = fit.hasArea();
        row.fitCentroid = fit.centroid.value;
        row.fitCentroidUnc = fit.centroid.uncertainty;
        row.fitEnergy = fit.energy.value;
        row.fitEnergyUnc = fit.energy.uncertainty;
        row.fwhm = fit.fwhm.value;
        row.fwhmUnc = fit.fwhm.uncertainty;
        row.netArea = fit.area.value;
        row.netAreaUnc = fit.area.uncertainty;
      }
      stNucLib line;
      if (identified) {
        bool assigned = false;
        status += gxPEAKGetNucLibData(handle, c.value, &assigned, &line);
        if (assigned) row.identification = line.label;
      }
      // Only a peak whose library line is marked analytical gets an activity; for the others
      // content relies on hasActivity being unset.
      if (quantified && line.analytical) {
        stDataHolder a;
        status += gxPEAKGetActivity(handle, c.value, &a);
        row.hasActivity = true;
        row.activity = a.value;
        row.activityUnc = a.uncertainty;
      }
      // One failed call drops the whole row, so no half-read peak is shown.
      if (status == 0) columns->rows.push_back(row);
    }
    // Peaks with equal centroids keep the order in which gx gave them.
    std::stable_sort(columns->rows.begin(), columns->rows.end(),
                     [](const PeakRow& a, const PeakRow& b) { return a.centroid < b.centroid; });
    setPeakTable();
    if (remembered.isEmpty())
      emit clearHighlightPeak();
    else
      reselect(remembered);
    return true;
  } catch (...) {
    return false;
  }
}

// Builds headers and rows from the flags and the held rows. Both are matched by position, so each
// column must be added under the same condition and in the same order in the header part and in
// the row loop.
TableContent frmPeakDataDockWidget::content(const QLocale& l) const {
  const PeakTableSettings& s = *columns;
  const QString E = QStringLiteral("\n") + (s.kev ? general("[keV]") : general("[chn]"));
  const QString C = QStringLiteral("\n") + (s.cps ? general("[cps]") : general("[cnts]"));
  const QString P = QStringLiteral("\n[%]");
  stActivitySettings activity;
  // Without a document the call is skipped. Then, or when it fails, unit 0 gives both the header's
  // name and the factor below.
  if (!handle || gxPEAKGetActivitySettings(handle, &activity) != 0) activity.unit = 0;
  const QString A = QStringLiteral("\n[%1]").arg(activityUnitName(activity.unit));
  const QString delta = QStringLiteral("Δ");

  TableContent t;
  t.headers << general("Peak label");
  if (s.useRoiLabel) t.headers << general("ROI label");
  if (s.usePeakLimits) t.headers << general("Limits") + E;
  // Adds a header and, when uncertainties are shown, a second one for them, which carries [%] in
  // place of the unit if they are relative.
  auto withUnc = [&](bool on, const QString& header, const QString& shortName, const QString& suffix) {
    if (!on) return;
    t.headers << header + suffix;
    if (s.std) t.headers << delta + shortName + (s.stdPerc ? P : suffix);
  };
  withUnc(s.usePeakPos, general("Position"), general("Position"), E);
  withUnc(s.usePeakFitPos, general("Fitted position"), general("Fit pos"), E);
  withUnc(s.usePeakFitFwhm, general("Fitted FWHM"), general("FWHM"), E);
  if (s.usePeakFitFwhmInPercent) t.headers << general("Fitted FWHM") + P;
  withUnc(s.usePeakFitNetArea, general("Fitted area"), general("Area"), C);
  withUnc(s.useRoiTotalBackground, general("ROI continuum"), general("Cont"), C);
  if (s.usePeakNID) t.headers << general("Identification");
  if (s.usePeakActivity) {
    t.headers << general("Activity") + A;
    if (s.std) t.headers << delta + general("Activity") + A;
  }

  const QColor green(QStringLiteral("#E6FFE6")), red(QStringLiteral("#FFF0F0"));
  // Activities and their uncertainties are divided by this, so the numbers fit the unit in the
  // header: with a factor of 1000, 2500 is shown as 2.5.
  const double factor = activityUnitFactor(activity.unit);
  for (const PeakRow& r : s.rows) {
    const int p = r.precision;
    QVector<TableCell> row;
    auto add = [&row](const QString& text) { row.push_back(TableCell{text, QColor(), QVariant(), false}); };
    // A value and, when asked for, its uncertainty, absolute or relative.
    auto pair = [&](double value, double unc, bool blank, bool relZero) {
      add(cellNumber(l, value, p, blank));
      if (!s.std) return;
      if (s.stdPerc && value > 0)
        add(cellNumber(l, 100.0 * unc / value, p, true));
      else if (s.stdPerc && relZero)
        add(cellNumber(l, 0.0, p, true));
      else
        add(cellNumber(l, unc, p, blank));
    };
    // The centroid kept here is what rowData returns for selection and deletion, so this cell must
    // stay the first of the row. It is also the only editable one.
    row.push_back(TableCell{r.peakLabel.trimmed(), QColor(), r.centroid, true});
    if (s.useRoiLabel) add(r.roiLabel.trimmed());
    if (s.usePeakLimits) {
      if (s.kev) {
        double lo = 0, hi = 0;
        // The limits are held as channels. One that cannot be converted shows as 0, not as a
        // channel number under a keV header.
        if (gxCALEnGetEnOfChn(r.document, r.low, &lo) != 0) lo = 0;
        if (gxCALEnGetEnOfChn(r.document, r.high, &hi) != 0) hi = 0;
        add(cellNumber(l, lo, p) + QStringLiteral(" - ") + cellNumber(l, hi, p));
      } else {
        add(cellInteger(l, r.low) + QStringLiteral(" - ") + cellInteger(l, r.high));
      }
    }
    if (s.usePeakPos) {
      double v = r.centroid, u = r.centroidUnc;
      if (s.kev) {
        if (gxCALEnGetEnOfChn(r.document, r.centroid, &v) != 0) v = 0;
        double e = 0;
        // Only the uncertainty is taken from this call; e receives the energy a second time and is
        // dropped.
        if (gxCALEnGetEnOfChnWithUnc(r.document, r.centroid, r.centroidUnc, &e, &u) != 0) u = 0;
      }
      pair(v, u, false, false);
    }
    // A column with its uncertainty column when those are shown.
    auto none = [&](bool withUnc) {
      add(kNoValue);
      if (withUnc && s.std) add(kNoValue);
    };
    if (s.usePeakFitPos) {
      if (r.fitted)
        pair(s.kev ? r.fitEnergy : r.fitCentroid, s.kev ? r.fitEnergyUnc : r.fitCentroidUnc, false,
             false);
      else
        none(true);
    }
    // The width in keV is also needed for the percentage column when the table shows channels, so
    // it is worked out for either case. If the conversion fails it is 0, and the percentage then
    // shows as missing.
    double fwhmKev = 0, fwhmKevUnc = 0;
    if (r.fitted && (s.kev || s.usePeakFitFwhmInPercent))
      if (gxCALEnGetFwhmEnFromFwhmChan(r.document, r.fitCentroid, r.fitCentroidUnc, r.fwhm, r.fwhmUnc, &fwhmKev,
                                       &fwhmKevUnc) != 0)
        fwhmKev = fwhmKevUnc = 0;
    if (s.usePeakFitFwhm) {
      if (r.fitted)
        pair(s.kev ? fwhmKev : r.fwhm, s.kev ? fwhmKevUnc : r.fwhmUnc, false, false);
      else
        none(true);
    }
    // Relative to the fitted energy: 1.5 keV at 600 keV gives 0.25. Both must be above 0, which
    // also rules out a division by zero.
    if (s.usePeakFitFwhmInPercent)
      add(r.fitted && r.fitEnergy > 0 && fwhmKev > 0
              ? cellNumber(l, 100.0 * fwhmKev / r.fitEnergy, p)
              : kNoValue);
    // Areas per second when asked; the relative uncertainty is of the counts.
    auto area = [&](double value, double unc) {
      // With 400 counts, an uncertainty of 20 and a live time of 100 s, the cells show 4 and 0.2
      // per second, or 5 % when relative. A value of 0 or less gives 0 %.
      add(cellNumber(l, s.cps ? perSecond(value, r.liveTime) : value, p, true));
      if (!s.std) return;
      if (s.stdPerc)
        add(cellNumber(l, value > 0 ? 100.0 * unc / value : 0.0, p, true));
      else
        add(cellNumber(l, s.cps ? perSecond(unc, r.liveTime) : unc, p, true));
    };
    if (s.usePeakFitNetArea) {
      if (r.fitted)
        area(r.netArea, r.netAreaUnc);
      else
        none(true);
    }
    if (s.useRoiTotalBackground) area(r.continuum, r.continuumUnc);
    if (s.usePeakNID) {
      const QString id = r.identification.trimmed();
      row.push_back(TableCell{id.isEmpty() ? general("not identified") : id, id.isEmpty() ? red : green, QVariant(), false});
    }
    if (s.usePeakActivity && !r.hasActivity) {
      // No activity: marked as a missing one is.
      row.push_back(TableCell{kNoValue, red, QVariant(), false});
      // The second cell keeps the row as long as the header line when uncertainties are shown.
      if (s.std) row.push_back(TableCell{kNoValue, red, QVariant(), false});
    } else if (s.usePeakActivity) {
      row.push_back(TableCell{cellNumber(l, r.activity / factor, p, true, 'E'), r.activity > 0 ? QColor() : red, QVariant(), false});
      if (s.std) {
        const QString text = s.stdPerc ? cellNumber(l, r.activity > 0 ? 100.0 * r.activityUnc / r.activity : 0.0, p, true)
                                       : cellNumber(l, r.activityUnc / factor, p, true, 'E');
        row.push_back(TableCell{text, r.activityUnc > 0 ? QColor() : red, QVariant(), false});
      }
    }
    t.rows.push_back(row);
  }
  return t;
}

// Clears the old marks, then sends one signal per selected cell, so a row with three selected
// cells sends its centroid three times. Rows without a numeric centroid are passed over.
void frmPeakDataDockWidget::onSelectionChanged() {
  emit clearHighlightPeak();
  for (const QModelIndex& i : ui->tableWidgetPeaks->selectionModel()->selectedIndexes()) {
    bool ok = false;
    const double x = rowData(i.row()).toDouble(&ok);
    if (ok) emit setHighlightPeak(true, x);
  }
}

void frmPeakDataDockWidget::deleteSelection() {
  const QModelIndexList indexes = ui->tableWidgetPeaks->selectionModel()->selectedIndexes();
  if (indexes.isEmpty()) return;
  int lastRow = -1;
  for (int i = 0; i < indexes.size(); ++i) {
    // Neighbouring indexes of the same row ask for its removal once.
    if (i > 0 && indexes[i].row() == lastRow) continue;
    lastRow = indexes[i].row();
    bool ok = false;
    const double x = rowData(lastRow).toDouble(&ok);
    // The receiver gets the centroid rounded to a whole channel, so 812.6 is sent as 813.
    if (ok) emit removePeak_fmr(qRound(x), handle);
  }
  // The held rows still contain the removed peaks, so the document is read again after the last
  // signal.
  refreshFromDocument();
}
