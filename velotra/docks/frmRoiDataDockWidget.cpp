/*
 * Reads the document's ROIs into rows and turns these into the headers and cells of the results
 * table. updateFromDocument() fetches the values, sorts the rows and ends in setRoiTable(), which
 * stamps the decimals and asks for a rebuild; content() then formats the rows according to the
 * flags in columns. Check boxes and menu actions set one flag and call setRoiTable(), so a change
 * of units or columns reads no ROI again. A selected row leads back to its ROI through the limits
 * kept in its first cell, and the ROI's peaks are then announced for highlighting.
 */
#include "frmRoiDataDockWidget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPoint>
#include <QTableView>
#include <algorithm>

#include "HarlinAdminRecords.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_frmRoiDataDockWidget.h"

namespace {

// loadSettings() and saveSettings() both walk this list, so a new flag in RoiTableSettings is
// stored and restored only once it has an entry here. The mcs flag has none, because it comes with
// each document update.
const ColumnKey<RoiTableSettings> kRoiColumns[] = {
    {"useRoiLabel", &RoiTableSettings::useRoiLabel, true, false},
    {"useRoiLiveTime", &RoiTableSettings::useRoiLiveTime, false, false},
    {"useRoiRealTime", &RoiTableSettings::useRoiRealTime, false, false},
    {"useRoiBoundaries", &RoiTableSettings::useRoiBoundaries, true, false},
    {"useRoiCentroid", &RoiTableSettings::useRoiCentroid, true, false},
    {"useRoiFwhm", &RoiTableSettings::useRoiFwhm, true, false},
    {"useRoiFwhmInPercent", &RoiTableSettings::useRoiFwhmInPercent, false, true},
    {"useRoiFw10m", &RoiTableSettings::useRoiFw10m, false, false},
    {"useRoiFw10mInPercent", &RoiTableSettings::useRoiFw10mInPercent, false, true},
    {"useRoiGaussRatio", &RoiTableSettings::useRoiGaussRatio, true, false},
    {"useRoiIntegral", &RoiTableSettings::useRoiIntegral, true, false},
    {"useRoiMaxIntensity", &RoiTableSettings::useRoiMaxIntensity, true, false},
    {"useRoiChnWithMaxIntensity", &RoiTableSettings::useRoiChnWithMaxIntensity, false, false},
    {"useRoiNetArea", &RoiTableSettings::useRoiNetArea, true, false},
    {"useRoiTotalBackground", &RoiTableSettings::useRoiTotalBackground, true, false},
    {"cps", &RoiTableSettings::cps, false, true},
    {"std", &RoiTableSettings::std, false, true},
    {"stdPerc", &RoiTableSettings::stdPerc, false, true},
    {"kev", &RoiTableSettings::kev, false, false}};

}  // namespace

// The mask names the document changes this table depends on. Device is among them because MCS mode
// and the dwell time come from the device settings and change the units shown.
frmRoiDataDockWidget::frmRoiDataDockWidget(QWidget* parent)
    : ResultTableDock(parent, QStringLiteral("preferences/dataDockWidget/roiDataView"),
                      velotra::DocumentChange::RoisPeaks | velotra::DocumentChange::Calibrations |
                          velotra::DocumentChange::Spectrum | velotra::DocumentChange::Device |
                          velotra::DocumentChange::Saved),
      ui(new Ui::frmRoiDataDockWidget),
      titlePrefix(tr("ROI data: ")) {
  ui->setupUi(this);
  hide();
  // The settings object must exist before loadSettings() fills it, and the loaded flags must be in
  // place before setupValueOptions() hands them to the check boxes.
  columns = new RoiTableSettings;
  loadSettings();
  setupValueOptions();
  createColumnActions();
  setWindowTitle(QStringLiteral("Velotra ") + tr("ROI Results:") + QStringLiteral(" "));
  setUpTable(ui->tableWidgetRoi, ui->spinBoxPrecision, ui->buttonBox);
  connect(ui->tableWidgetRoi, &QTableView::customContextMenuRequested, this, &frmRoiDataDockWidget::showColumnMenu);
}

frmRoiDataDockWidget::~frmRoiDataDockWidget() {
  // Saving reads *columns, so it has to come before the deletes.
  saveSettings();
  delete ui;
  delete columns;
}

void frmRoiDataDockWidget::loadSettings() { loadColumns(columns, kRoiColumns); }

void frmRoiDataDockWidget::saveSettings() const {
  saveColumns(*columns, kRoiColumns, columns->mcs);
}

void frmRoiDataDockWidget::setupValueOptions() {
  // The stored flags go to the controls before the handlers below are connected, so setting the
  // initial states does not reach setRoiTable() while the constructor is still running.
  setUpValueOptions({ui->checkBoxEnergy, ui->checkBoxStd, ui->checkBoxStdPerc, ui->checkBoxCPS,
                     ui->spinBoxPrecision},
                    columns->kev, columns->std, columns->stdPerc, columns->cps);
  connect(ui->checkBoxEnergy, &QCheckBox::clicked, this, [this](bool use) {
    columns->kev = use;
    setRoiTable();
  });
  // toggled also fires when code changes the box, unlike the clicked signal used for energy and
  // cps, so the flag follows the box in either case.
  connect(ui->checkBoxStd, &QCheckBox::toggled, this, [this](bool use) {
    columns->std = use;
    setRoiTable();
    // Percent is a way of showing the uncertainties, so its box can be used only while they are
    // on. Its own flag keeps its value meanwhile.
    ui->checkBoxStdPerc->setEnabled(use);
  });
  connect(ui->checkBoxStdPerc, &QCheckBox::toggled, this, [this](bool use) {
    columns->stdPerc = use;
    setRoiTable();
  });
  connect(ui->checkBoxCPS, &QCheckBox::clicked, this, [this](bool use) {
    columns->cps = use;
    setRoiTable();
  });
  connect(ui->spinBoxPrecision, QOverload<int>::of(&QSpinBox::valueChanged), this, &frmRoiDataDockWidget::setRoiTable);
}

// Each action's translated text doubles as its key: action() finds it by that text, so
// showColumnMenu() and applyMcsMode() must use exactly the strings listed here.
void frmRoiDataDockWidget::createColumnActions() {
  const std::pair<const char*, bool RoiTableSettings::*> list[] = {
      {"ROI label", &RoiTableSettings::useRoiLabel},
      {"Boundaries", &RoiTableSettings::useRoiBoundaries},
      {"Centroid", &RoiTableSettings::useRoiCentroid},
      {"Integral counts", &RoiTableSettings::useRoiIntegral},
      {"Channel with max counts", &RoiTableSettings::useRoiChnWithMaxIntensity},
      {"Max counts", &RoiTableSettings::useRoiMaxIntensity},
      {"Gaussian ratio", &RoiTableSettings::useRoiGaussRatio},
      {"FWHM", &RoiTableSettings::useRoiFwhm},
      {"FWHM in %", &RoiTableSettings::useRoiFwhmInPercent},
      {"FWTM", &RoiTableSettings::useRoiFw10m},
      {"FWTM in %", &RoiTableSettings::useRoiFw10mInPercent},
      {"Total continuum", &RoiTableSettings::useRoiTotalBackground},
      {"Net area", &RoiTableSettings::useRoiNetArea}};
  for (const auto& entry : list) {
    auto* a = new QAction(tr(entry.first), this);
    a->setCheckable(true);
    // The flag is copied because the lambda outlives this function, while entry refers to an
    // element of the local list.
    const auto flag = entry.second;
    connect(a, &QAction::triggered, this, [this, a, flag](bool use) {
      columns->*flag = use;
      a->setChecked(use);
      setRoiTable();
    });
    actions.push_back({a, flag});
  }
}

// Returns null when no action carries the text. Two texts with the same translation would both
// lead to the first action.
QAction* frmRoiDataDockWidget::action(const QString& text) const {
  for (const ColumnAction& a : actions)
    if (a.action->text() == text) return a.action;
  return nullptr;
}

void frmRoiDataDockWidget::showColumnMenu(const QPoint& pos) {
  QMenu menu(this);
  for (const char* t : {"ROI label", "", "Boundaries", "Centroid", "Channel with max counts", "Max counts", "",
                        "Integral counts", "Total continuum", "Net area", "", "Gaussian ratio", "", "FWHM", "FWHM in %",
                        "FWTM", "FWTM in %"}) {
    // An empty string in the list stands for a separator.
    if (!*t)
      menu.addSeparator();
    else
      menu.addAction(action(tr(t)));
  }
  // The ticks are taken from the flags each time the menu opens, since createColumnActions() does
  // not set them from the loaded settings.
  for (const ColumnAction& a : actions) a.action->setChecked(columns->*a.flag);
  // exec() returns only after the menu has closed and a chosen action has changed its flag, so the
  // save below stores the new choice.
  menu.exec(ui->tableWidgetRoi->mapToGlobal(pos));
  saveSettings();
}

// Only the controls are switched here. The cps, std and percent flags keep their values and
// content() ignores them in MCS mode, so the user's choice is back when a spectrum of the other
// kind is shown. The actions must have been created before the first call.
void frmRoiDataDockWidget::applyMcsMode() {
  const bool mcs = columns->mcs;
  ui->checkBoxEnergy->setText(mcs ? tr("Values in seconds") : tr("Values in keV"));
  ui->checkBoxEnergy->setToolTip(mcs ? tr("Show values in seconds") : tr("Show values in keV units"));
  ui->checkBoxCPS->setEnabled(!mcs);
  ui->checkBoxStd->setEnabled(!mcs);
  ui->checkBoxStdPerc->setEnabled(!mcs && ui->checkBoxStd->isChecked());
  action(tr("FWHM in %"))->setEnabled(!mcs);
  action(tr("FWTM in %"))->setEnabled(!mcs);
}

void frmRoiDataDockWidget::setRoiTable() {
  // content() takes the decimals from each row, so the spin box value is copied into the rows
  // before the rebuild. With no rows this still rebuilds, which empties the table.
  for (RoiRow& r : columns->rows) r.precision = ui->spinBoxPrecision->value();
  rebuildTable(false);
}

// An MCS spectrum (time bins) by the document's device settings.
void frmRoiDataDockWidget::showDocument(velotra::DocumentState* state) {
  stDevice device;
  // The mode is looked at only when the device could be read; otherwise the document counts as not
  // MCS.
  const bool mcs = gxDEVGetDevice(state->handle(), &device) == 0 && device.mcaMode != 0;
  updateFromDocument(state->title(), state->handle(), mcs);
}

// A null handle or an empty name keeps the current one, which is how refreshFromDocument() reads
// the same document again. Returns true only when at least one ROI was put in the table; while
// busy, the title changes but the rows stay.
bool frmRoiDataDockWidget::updateFromDocument(const QString& name, HANDLE gxHandle, bool mcs) {
  if (gxHandle) handle = gxHandle;
  if (!name.isEmpty()) documentName = name;
  setWindowTitle(titlePrefix + documentName);
  if (busy) return false;
  try {
    // The selection is taken before the rows are cleared, so that it can be put back after the
    // rebuild.
    const QVector<QPair<int, int>> remembered = selectedCells();
    columns->rows.clear();
    columns->mcs = mcs;
    applyMcsMode();
    int n = 0;
    std::vector<void*> rois;
    if (handle && gxROIGetNoOfRois(handle, &n) == 0 && n > 0) {
      rois.assign(size_t(n), nullptr);
      if (gxROIGetHandlersN(handle, rois.data(), n, &n) != 0) n = 0;
      // The second call overwrites n, so the list is cut to what was really delivered and never
      // grows past the buffer. With room for 5, a reported 3 leaves 3 entries, a reported 7 leaves
      // 5, and a failure leaves none.
      rois.resize(size_t(qMax(0, qMin(n, int(rois.size())))));
    }
    // Without ROIs the table is rebuilt empty and the remembered selection is dropped.
    if (rois.empty()) {
      setRoiTable();
      return false;
    }
    // The times belong to the whole spectrum, so they are read once and copied into each row.
    double live = 0, real = 0;
    if (gxSPCGetAcqTimes(handle, &live, &real) != 0) live = real = 0;
    for (void* roi : rois) {
      RoiRow row;
      row.document = handle;
      row.liveTime = live;
      row.realTime = real;
      double percent = 0, percentUnc = 0;
      int32_t integral = 0, maxCounts = 0;
      row.bad = gxROIGetAllData(handle, roi, &integral, &maxCounts, &row.maxChannel, &row.centroid, &row.centroidUnc,
                                &row.netArea, &row.netAreaUnc, &row.continuum, &row.continuumUnc, &row.fwhm,
                                &row.fwhmUnc, &percent, &percentUnc, &row.fwtm, &row.fwtmUnc, &row.gaussRatio,
                                &row.gaussRatioUnc, &row.label) != 0;
      row.integral = integral;
      row.maxCounts = maxCounts;
      if (row.bad) {
        // A fresh row replaces whatever the failed call may have filled in. The label is then
        // asked for separately, and the limits below are still read, as sorting and selection need
        // them.
        RoiRow empty;
        empty.document = handle;
        empty.bad = true;
        gxROIGetLabel(handle, roi, &empty.label);
        row = empty;
      }
      // The fallback comes before the suffixes, so an unnamed ROI with two peaks and no values
      // reads "ROI (Mult.) BAD".
      if (row.label.isEmpty()) row.label = QStringLiteral("ROI");
      gxROIGetLimits(handle, roi, &row.lower, &row.upper);
      int peaks = 0;
      if (gxROIGetType(handle, roi, &peaks) == 0 && peaks > 1) row.label += QStringLiteral(" ") + tr("(Mult.)");
      if (row.bad) row.label += QStringLiteral(" ") + tr("BAD");
      columns->rows.push_back(row);
    }
    std::stable_sort(columns->rows.begin(), columns->rows.end(),
                     [](const RoiRow& a, const RoiRow& b) { return a.lower < b.lower; });
    setRoiTable();
    // Restoring the selection needs the rebuilt rows, so it comes after setRoiTable(). With
    // nothing to restore, old highlights are cleared instead.
    if (remembered.isEmpty())
      emit clearHighlightPeak();
    else
      reselect(remembered);
    return true;
  } catch (...) {
    return false;
  }
}

// Builds the headers first and then the cells of each row. Both passes must test the same
// conditions in the same order, or values end up under the wrong header; a new column needs a
// matching step in each.
TableContent frmRoiDataDockWidget::content(const QLocale& l) const {
  const RoiTableSettings& s = *columns;
  const bool m = s.mcs;
  // MCS mode overrides the stored flags here, so neither uncertainties nor rates appear in it.
  const bool d = s.std && !m;
  const bool cps = s.cps && !m;
  const QString X = QStringLiteral("\n") + (!s.kev ? general("[chn]") : m ? general("[sec]") : general("[keV]"));
  const QString Y = QStringLiteral("\n") + (cps ? general("[cps]") : general("[cnts]"));
  const QString P = QStringLiteral("\n[%]");
  const QString delta = QStringLiteral("Δ");
  // Used only for widths in seconds. If the device cannot be read it stays 0, the widths become 0
  // and widthCells() shows "--".
  double dwell = 0;
  if (handle) {
    stDevice device;
    if (gxDEVGetDevice(handle, &device) == 0) dwell = device.mcsDwellTime;
  }

  TableContent t;
  t.headers << general("ROI label");
  if (s.useRoiLiveTime) t.headers << general("Live time") + QStringLiteral("\n[s]");
  if (s.useRoiRealTime) t.headers << general("Real time") + QStringLiteral("\n[s]");
  if (s.useRoiBoundaries) t.headers << general("Boundaries") + X;
  // Adds one header, or two when uncertainties are on. Cells for such a column must come from
  // valueUnc(), widthCells() or area(), which add one or two in step with it.
  auto withUnc = [&](bool on, const QString& header, const QString& shortName, const QString& suffix) {
    if (!on) return;
    t.headers << header + suffix;
    if (d) t.headers << delta + shortName + (s.stdPerc ? P : suffix);
  };
  withUnc(s.useRoiCentroid, general("Centroid"), general("Centroid"), X);
  if (s.useRoiIntegral) t.headers << general("Integral") + Y;
  if (s.useRoiChnWithMaxIntensity)
    t.headers << (!s.kev ? general("Channel with") : m ? general("Time with") : general("Energy with")) +
                     QStringLiteral("\n") + general("max counts") + X;
  if (s.useRoiMaxIntensity) t.headers << general("Max counts") + Y;
  withUnc(s.useRoiFwhm, general("FWHM"), general("FWHM"), X);
  if (s.useRoiFwhmInPercent && !m) t.headers << general("FWHM") + P;
  withUnc(s.useRoiFw10m, general("FWTM"), general("FWTM"), X);
  if (s.useRoiFw10mInPercent && !m) t.headers << general("FWTM") + P;
  if (s.useRoiGaussRatio) {
    t.headers << general("Gaussian\nratio");
    if (d) t.headers << (s.stdPerc ? delta + general("Gaussian ratio") + P : delta + general("Gaussian\nratio"));
  }
  withUnc(s.useRoiTotalBackground, general("Total continuum"), general("Cont"), Y);
  withUnc(s.useRoiNetArea, general("Net area"), general("Area"), Y);

  for (const RoiRow& r : s.rows) {
    const int p = r.precision;
    QVector<TableCell> row;
    // The first cell carries the ROI's limits as its data; highlightRoiPeaks() needs them to find
    // the ROI again.
    row.push_back(TableCell{r.label.trimmed(), QColor(), QPoint(r.lower, r.upper), false});
    if (r.bad) {
      // The row is padded with blank cells to the number of headers, so it stays as wide as the
      // others.
      row.resize(t.headers.size());
      t.rows.push_back(row);
      continue;
    }
    auto add = [&row](const QString& text) { row.push_back(TableCell{text, QColor(), QVariant(), false}); };
    // A position in channels, or converted to keV (seconds in MCS mode).
    auto position = [&](double channel, bool* ok) {
      double out = channel;
      *ok = true;
      if (!s.kev) return out;
      *ok = (m ? gxDEVGetMcsTimeFromChannel(r.document, channel, &out) : gxCALEnGetEnOfChn(r.document, channel, &out)) == 0;
      return *ok ? out : 0.0;
    };
    // With percent on, a value of 50 with an uncertainty of 2 gives the cells 50 and 4. The test
    // for a positive value keeps the division away from zero.
    auto valueUnc = [&](double value, double unc) {
      add(cellNumber(l, value, p));
      if (!d) return;
      add(s.stdPerc && value > 0 ? cellNumber(l, 100.0 * unc / value, p, true) : cellNumber(l, unc, p));
    };
    bool ok = false;
    if (s.useRoiLiveTime) add(cellNumber(l, r.liveTime, p));
    if (s.useRoiRealTime) add(cellNumber(l, r.realTime, p));
    if (s.useRoiBoundaries) {
      if (s.kev)
        add(cellNumber(l, position(r.lower, &ok), p) + QStringLiteral(" - ") + cellNumber(l, position(r.upper, &ok), p));
      else
        add(cellInteger(l, r.lower) + QStringLiteral(" - ") + cellInteger(l, r.upper));
    }
    // The centroid's energy is worked out once per row; widthPercent() divides by it, for both
    // FWHM and FWTM.
    double energy = 0;
    const bool energyOk = gxCALEnGetEnOfChn(r.document, r.centroid, &energy) == 0;
    if (s.useRoiCentroid) {
      double u = r.centroidUnc;
      const double v = position(r.centroid, &ok);
      // The uncertainty in keV comes from the calibration together with the centroid, and is 0
      // when that fails. In MCS mode u stays in channels, but it is not shown there.
      if (s.kev && !m) {
        double e = 0;
        if (gxCALEnGetEnOfChnWithUnc(r.document, r.centroid, r.centroidUnc, &e, &u) != 0) u = 0;
      }
      valueUnc(v, u);
    }
    auto counts = [&](qint64 value) {
      add(cps ? cellNumber(l, perSecond(double(value), r.liveTime), p, true) : cellInteger(l, value, true));
    };
    if (s.useRoiIntegral) counts(r.integral);
    if (s.useRoiChnWithMaxIntensity)
      add(s.kev ? cellNumber(l, position(r.maxChannel, &ok), p) : cellInteger(l, r.maxChannel));
    if (s.useRoiMaxIntensity) counts(r.maxCounts);
    // A width in channels, in keV through the energy calibration, or in
    // seconds: the width in channels times the dwell time.
    auto width = [&](double w, double wu, bool fwtm, double* out, double* outUnc) {
      *out = w;
      *outUnc = wu;
      // The calibration calls below take the centroid as well as the width, because the same
      // number of channels can span a different energy elsewhere on a curved calibration. In MCS
      // mode the factor is constant: 3 bins of 0.5 s make 1.5 s.
      if (!s.kev) return;
      if (m) {
        *out = w * dwell;
        *outUnc = wu * dwell;
        return;
      }
      const int st = fwtm ? gxCALEnGetFwtmEnFromFwtmChan(r.document, r.centroid, r.centroidUnc, w, wu, out, outUnc)
                          : gxCALEnGetFwhmEnFromFwhmChan(r.document, r.centroid, r.centroidUnc, w, wu, out, outUnc);
      // A zero width is the sign of failure that widthCells() turns into "--".
      if (st != 0) *out = *outUnc = 0;
    };
    // A width that could not be had (none measured, or no position to
    // relate it to) shows "--", never a zero.
    const QString none = QStringLiteral("--");
    // The width relative to the position, both in the same unit. In channels, a width of 10 at
    // centroid 500 gives 2; in keV, a width of 1.5 at energy 600 gives 0.25.
    auto widthPercent = [&](double w, double wu, bool fwtm) {
      if (!(w > 0)) return add(none);
      if (!s.kev) return add(r.centroid > 0 ? cellNumber(l, 100.0 * w / r.centroid, p) : none);
      double kev = 0, kevUnc = 0;
      const int st = fwtm ? gxCALEnGetFwtmEnFromFwtmChan(r.document, r.centroid, r.centroidUnc, w, wu, &kev, &kevUnc)
                          : gxCALEnGetFwhmEnFromFwhmChan(r.document, r.centroid, r.centroidUnc, w, wu, &kev, &kevUnc);
      add(st == 0 && energyOk && energy > 0 && kev > 0 ? cellNumber(l, 100.0 * kev / energy, p)
                                                       : none);
    };
    double w = 0, wu = 0;
    auto widthCells = [&](double value, double unc, bool fwtm) {
      width(value, unc, fwtm, &w, &wu);
      if (w > 0) return valueUnc(w, wu);
      // The placeholder fills the uncertainty column too, so the cells after it stay under their
      // headers.
      add(none);
      if (d) add(none);
    };
    if (s.useRoiFwhm) widthCells(r.fwhm, r.fwhmUnc, false);
    if (s.useRoiFwhmInPercent && !m) widthPercent(r.fwhm, r.fwhmUnc, false);
    if (s.useRoiFw10m) widthCells(r.fwtm, r.fwtmUnc, true);
    if (s.useRoiFw10mInPercent && !m) widthPercent(r.fwtm, r.fwtmUnc, true);
    if (s.useRoiGaussRatio) {
      add(cellNumber(l, r.gaussRatio, p));
      if (d)
        add(s.stdPerc && r.gaussRatio > 0 ? cellNumber(l, 100.0 * r.gaussRatioUnc / r.gaussRatio, p)
                                          : cellNumber(l, r.gaussRatioUnc, p));
    }
    // The percentage uses the plain counts even when rates are shown, since dividing both by the
    // live time would not change it: 5000 with an uncertainty of 100 gives 2 either way. An area
    // that is not positive gets 0 percent.
    auto area = [&](double value, double unc) {
      add(cellNumber(l, cps ? perSecond(value, r.liveTime) : value, p, true));
      if (!d) return;
      if (s.stdPerc)
        add(cellNumber(l, value > 0 ? 100.0 * unc / value : 0.0, p, true));
      else
        add(cellNumber(l, s.cps ? perSecond(unc, r.liveTime) : unc, p, true));
    };
    if (s.useRoiTotalBackground) area(r.continuum, r.continuumUnc);
    if (s.useRoiNetArea) area(r.netArea, r.netAreaUnc);
    t.rows.push_back(row);
  }
  return t;
}

void frmRoiDataDockWidget::onSelectionChanged() {
  // Highlights are cleared first, so peaks of rows that are no longer selected do not stay marked.
  emit clearHighlightPeak();
  for (const QModelIndex& i : ui->tableWidgetRoi->selectionModel()->selectedIndexes()) highlightRoiPeaks(true, i.row());
}

// Rows keep no ROI handle, so the ROI is looked up again by its limits in the current document. If
// the lookup fails or the ROI has no peaks, nothing is emitted.
void frmRoiDataDockWidget::highlightRoiPeaks(bool state, int row) {
  const QVariant data = rowData(row);
  if (!data.isValid() || !handle) return;
  const QPoint limits = data.toPoint();
  void* roi = nullptr;
  int n = 0;
  // The order matters: the first call supplies the roi the second one needs, and n must be
  // positive before it sizes the buffer.
  if (gxROIHandler(handle, limits.x(), limits.y(), &roi) != 0 || gxROIGetType(handle, roi, &n) != 0 || n <= 0) return;
  std::vector<stDataHolder> peaks(static_cast<size_t>(n));
  int count = 0;
  if (gxROIGetPeaksN(handle, roi, peaks.data(), n, &count) != 0) return;
  // The reported count may differ from n, so the loop stays within the n entries of the buffer.
  for (int i = 0; i < qMin(n, count); ++i) emit setHighlightPeak(state, peaks[size_t(i)].value);
}
