// The frame of the dialog: construction, document binding, control states,
// menus, closing and geometry.
#include "EnergyCalibrationDialog.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTableWidget>

#include "DoubleSlider.h"
#include "EnergyCalibrationPlotWidget.h"
#include "IconsColours.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_EnergyCalibrationDialog.h"

namespace {
const char* const kGeometryKey = "preferences/energycalibrationdialog/geometry";
}

EnergyCalibrationDialog::EnergyCalibrationDialog(void* doc, QWidget* parent)
    : QDialog(parent), ui(new Ui::EnergyCalibrationDialog) {
  // An accepted close also deletes the dialog, so no pointer to it may be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  ui->setupUi(this);
  follower = new velotra::DocumentFollower(this, velotra::DocumentChange::Calibrations);
  // The follower reports the start and end of a fit through this hook; setDocumentBusy then locks
  // or frees the dialog.
  follower->hold = [this](bool fitted) { setDocumentBusy(document, fitted); };
  updateLocale();
  setWindowFlags(Qt::Window);
  resize(725, 550);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  restoreWindowGeometry();

  document = doc;
  // Starting values: with offset 0, slope 1 and no quadratic term, the energy equals the channel
  // number until a calibration is read.
  energyCoefficients[1].value = 1.0;
  // Index 2 is the coefficient displayed in second place, which is why the matching calls further
  // down pass 1.5 as their second argument.
  fwhmCoefficients[2].value = 1.5;
  fwhmEnCoefficients[2].value = 1.5;
  // Menus open through this replaceable function, so a caller can answer them without a popup on
  // screen.
  menuRunner = [](QMenu* menu, const QPoint& pos) { return menu->exec(pos); };

  ui->tabgroupCal->setTabEnabled(0, true);
  ui->tabgroupCal->setTabEnabled(1, true);
  ui->labelEnCalChi2->hide();
  for (QLineEdit* e : {ui->lineEditEnCalOffSet, ui->lineEditEnCalSlope, ui->lineEditEnCalQuad}) {
    e->setReadOnly(true);
    e->show();
  }

  // Pointers to the members, so that one loop can create the three sliders and store each in its
  // own field. They share the grid cells with the read-only edits and stay hidden until manual
  // adjustment is switched on.
  DoubleSliderLabel** sliders[] = {&offsetSlider, &slopeSlider, &quadSlider};
  for (int i = 0; i < 3; ++i) {
    auto* s = new DoubleSliderLabel(this);
    s->hide();
    s->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    s->setContentsMargins(0, 0, 0, 0);
    ui->gridLayoutEnCal->addWidget(s, i, 1);
    *sliders[i] = s;
  }
  slopeSlider->nonNegative = true;

  ui->checkBoxEnCalManual->setEnabled(true);
  ui->checkBoxEnCalManual->setCheckable(true);
  // The signals are not connected yet, so the toggled handler does not run here; the Accept and
  // Revert buttons are therefore hidden by hand.
  ui->checkBoxEnCalManual->setChecked(false);
  ui->pushButtonEnCalManualAccept->hide();
  ui->pushButtonEnCalManualRevert->hide();
  for (QLineEdit* e : {ui->lineEditFwhmCalOffSet, ui->lineEditFwhmCalSqrt, ui->lineEditFwhmCalSlope})
    e->setReadOnly(true);
  ui->checkBoxEnCalIncWeight->setEnabled(true);
  ui->checkBoxEnCalIncWeight->setChecked(false);

  autoMenu = new QMenu(this);
  QAction* basic = autoMenu->addAction(tr("Basic calculation"));
  QAction* withNid = autoMenu->addAction(tr("Calculation + NID"));
  connect(basic, &QAction::triggered, this, [this] {
    if (mayChange()) calculateEnergiesFromDocument();
  });
  // The right is checked once for both steps. The energies are calculated first, so that the
  // search entry starts from current values.
  connect(withNid, &QAction::triggered, this, [this] {
    if (!mayChange()) return;
    calculateEnergiesFromDocument();
    startNidSearchEntry();
  });
  ui->pushbuttonAutoEnCal->setMenu(autoMenu);

  QLineEdit* search = ui->lineEditAutoEnCal;
  search->setToolTip(tr("Type option to use...") + QStringLiteral(" (e.g. %1)").arg(search->placeholderText()));
  // Accepts an empty text, one or two letters with an optional hyphen and one to three digits, the
  // word lib, or # followed by word characters. "Cs-137" and "Co60" pass; "Cs-137m" does not,
  // because nothing may follow the digits.
  search->setValidator(new QRegExpValidator(
      QRegExp(QStringLiteral("^$|[A-Za-z]{1,2}\\-?\\d{1,3}|lib|#\\w+"), Qt::CaseSensitive, QRegExp::RegExp), this));
  search->hide();
  // Needed for Escape, which eventFilter handles while the search field has the focus.
  search->installEventFilter(this);
  connect(search, &QLineEdit::returnPressed, this, &EnergyCalibrationDialog::runNidSearch);
  // The search field and the Auto button take turns in the same place: finishing the entry hides
  // the field and brings the button back.
  connect(search, &QLineEdit::editingFinished, this, [this] {
    ui->lineEditAutoEnCal->hide();
    ui->pushbuttonAutoEnCal->show();
  });

  ui->rbFwhmCalModelSqrt->setChecked(true);
  // Read from the buttons by hand, since setFwhmModel is not connected at this point.
  fwhmSqrtOnly = ui->rbFwhmCalModelSqrt->isChecked();
  fwhmLinearTerm = ui->rbFwhmCalModelSqrtLinear->isChecked();
  ui->labelFwhmCalEq->hide();
  ui->labelFwhmCalChi2->hide();
  ui->labelFwhmEnCalChi2->hide();
  showFwhmModel();
  ui->checkBoxFwhmCalIncWeight->setEnabled(true);
  ui->checkBoxFwhmCalIncWeight->setChecked(false);
  ui->tabgroupCal->setCurrentIndex(0);

  ui->doubleSpinBoxEvalChan->setDecimals(3);
  // The range must come before the value: a new QDoubleSpinBox ends at 99.99, and 500 would be cut
  // down to that.
  ui->doubleSpinBoxEvalChan->setRange(1, 32768);
  ui->doubleSpinBoxEvalChan->setValue(500);
  ui->doubleSpinBoxEvalEn->setDecimals(3);
  ui->doubleSpinBoxEvalEn->setRange(0, 20000);
  ui->doubleSpinBoxEvalEn->setGroupSeparatorShown(false);
  ui->lineEditEvalFwhm->setReadOnly(true);
  for (QLabel* l : {ui->labelEvaluate, ui->labelEvalChan, ui->labelEvalEn, ui->labelEvalFwhm})
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* load = new QPushButton(tr("&Load"));
  auto* save = new QPushButton(tr("&Save"));
  ui->buttonBoxLoadSave->addButton(load, QDialogButtonBox::ActionRole);
  ui->buttonBoxLoadSave->addButton(save, QDialogButtonBox::ActionRole);
  // The buttons move into the layout next to OK and Cancel but remain listed in buttonBoxLoadSave,
  // where connectSignals and updateControls look them up.
  ui->hLayoutOkCancel->insertWidget(0, load);
  ui->hLayoutOkCancel->insertWidget(1, save);

  ui->splitterMain->setStretchFactor(0, 1);
  ui->splitterMain->setStretchFactor(1, 2);

  showEnergyCoefficients({0, 0}, {1, 0}, {0, 0}, 0, 0, 0);
  showFwhmChannelCoefficients({0, 0}, {1.5, 0}, {0, 0}, 0, 0, 0);
  showFwhmEnergyCoefficients({0, 0}, {1.5, 0}, {0, 0}, 0, 0, 0);

  setupPointsTable();

  for (QPushButton* b : {ui->pushbuttonTableFill, ui->pushbuttonTableFillFromROIs, ui->pushbuttonTableFillFromPeaks,
                         ui->pushbuttonTableSort})
    b->hide();
  ui->pushbuttonTableDelLine->setToolTip(tr("Remove selected row from table"));
  ui->pushbuttonTableClear->setToolTip(tr("Remove all rows from table"));

  // Fill menus.
  auto* current = new QMenu(this);
  // Entries 0 and 1 fill from the current document, 2 and 3 from all open ones; the even entries
  // use stored points, the odd ones ROIs.
  fillActions[0] = current->addAction(tr("Fill table from current calibration points"));
  fillActions[1] = current->addAction(tr("Fill table from current available ROIs"));
  ui->pushbuttonTableFillFromCurrent->setMenu(current);
  ui->pushbuttonTableFillFromCurrent->setToolTip(tr("Fill table from current document"));
  auto* all = new QMenu(this);
  fillActions[2] = all->addAction(tr("Fill table from stored calibration points within all open documents"));
  fillActions[3] = all->addAction(tr("Fill table from available ROIs within all open documents"));
  ui->pushbuttonTableFillFromAll->setMenu(all);
  ui->pushbuttonTableFillFromAll->setToolTip(tr("Fill table from all open documents"));
  connect(fillActions[0], &QAction::triggered, this, &EnergyCalibrationDialog::fillFromCurrentPoints);
  connect(fillActions[1], &QAction::triggered, this, &EnergyCalibrationDialog::fillFromCurrentRois);
  connect(fillActions[2], &QAction::triggered, this, [this] {
    // The window count is tested first, so that a single open window does not lead to a warning
    // from mayChange. The false asks for stored points, the true below for ROIs, matching bForRois
    // in setWindowsList.
    if (openWindowCount > 1 && mayChange()) emit getWindowsList(false);
  });
  connect(fillActions[3], &QAction::triggered, this, [this] {
    if (openWindowCount > 1 && mayChange()) emit getWindowsList(true);
  });

  // The plot must exist before setCalibrationFileName and connectSignals, which both use it.
  createPlot();
  fitPointsTableToScreen();
  busyNote = new QLabel(tr("The document is being fitted; the calibration waits until the fit has finished."), this);
  busyNote->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
  busyNote->hide();
  ui->vLayoutDialog->insertWidget(0, busyNote);
  setCalibrationFileName(QString());
  // Connected only after the starting values are set, so that filling the widgets does not set off
  // calculations.
  connectSignals();
  updateControls();
  updateTableControls();
}

// The lines this dialog had drawn in the view are withdrawn first. Deleting ui frees only the
// struct of pointers; the widgets go with the dialog as its children.
EnergyCalibrationDialog::~EnergyCalibrationDialog() {
  emit removeNUKLines();
  delete ui;
}

QTableWidget* EnergyCalibrationDialog::table() const { return ui->tableWidget; }

// Index 0 is the offset and 1 the slope; any other index gives the quadratic slider.
DoubleSliderLabel* EnergyCalibrationDialog::slider(int index) const {
  return index == 0 ? offsetSlider : index == 1 ? slopeSlider : quadSlider;
}

void EnergyCalibrationDialog::createPlot() {
  plot = new EnergyCalibrationPlotWidget(this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  policy.setHorizontalStretch(2);
  policy.setVerticalStretch(2);
  plot->setSizePolicy(policy);
  plot->setMinimumSize(200, 200);
  plot->clearAll();
  // Matches the energy tab, which is the one selected at the start; onTabChanged swaps the graphs
  // later.
  plot->setEnergyGraphHidden(false);
  plot->setFwhmGraphsHidden(true);
  // The label only marks the place in the form; the plot takes its place in the splitter.
  ui->labelPlot->hide();
  ui->splitterTop->insertWidget(0, plot);
}

void EnergyCalibrationDialog::connectSignals() {
  connect(ui->pushbuttonApplyEnCal, &QPushButton::clicked, this, &EnergyCalibrationDialog::applyEnergy);
  connect(ui->pushbuttonApplyToAllEnCal, &QPushButton::clicked, this, &EnergyCalibrationDialog::applyEnergyToAll);
  connect(ui->pushbuttonApplyFwhmCal, &QPushButton::clicked, this, &EnergyCalibrationDialog::applyFwhm);
  connect(ui->pushbuttonApplyToAllFwhmCal, &QPushButton::clicked, this, &EnergyCalibrationDialog::applyFwhmToAll);
  for (DoubleSliderLabel* s : {offsetSlider, slopeSlider, quadSlider})
    connect(s, &DoubleSliderLabel::doubleValueChanged, this, &EnergyCalibrationDialog::onManualValueChanged);
  connect(ui->pushButtonEnCalManualAccept, &QPushButton::clicked, this,
          &EnergyCalibrationDialog::acceptManualAdjustment);
  connect(ui->pushButtonEnCalManualRevert, &QPushButton::clicked, this,
          &EnergyCalibrationDialog::revertManualAdjustment);
  connect(ui->tabgroupCal, &QTabWidget::currentChanged, this, &EnergyCalibrationDialog::onTabChanged);
  connect(ui->pushbuttonTableSort, &QPushButton::clicked, this, &EnergyCalibrationDialog::sortTable);
  connect(ui->tableWidget, &QTableWidget::customContextMenuRequested, this,
          &EnergyCalibrationDialog::showTableContextMenu);
  // One connection is enough for both models, because toggled is sent when this button is switched
  // on and also when it is switched off.
  connect(ui->rbFwhmCalModelSqrt, &QRadioButton::toggled, this, &EnergyCalibrationDialog::setFwhmModel);
  connect(ui->checkBoxEnCalManual, &QCheckBox::toggled, this, [this](bool checked) {
    // The mode changes first; after that the edits and the sliders with their two buttons swap
    // places.
    setManualAdjust(checked);
    for (QLineEdit* e : {ui->lineEditEnCalOffSet, ui->lineEditEnCalSlope, ui->lineEditEnCalQuad})
      e->setVisible(!checked);
    for (QWidget* w : std::initializer_list<QWidget*>{offsetSlider, slopeSlider, quadSlider,
                                                       ui->pushButtonEnCalManualAccept,
                                                       ui->pushButtonEnCalManualRevert})
      w->setVisible(checked);
    // A slider value has no weighted fit behind it, so the option is cleared and hidden. If it was
    // checked, clearing it triggers recalculate.
    ui->checkBoxEnCalIncWeight->setChecked(false);
    ui->checkBoxEnCalIncWeight->setVisible(!checked);
  });
  connect(ui->checkBoxEnCalIncWeight, &QCheckBox::toggled, this, &EnergyCalibrationDialog::recalculate);
  connect(ui->checkBoxFwhmCalIncWeight, &QCheckBox::toggled, this, &EnergyCalibrationDialog::recalculate);
  connect(ui->doubleSpinBoxEvalChan, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &EnergyCalibrationDialog::evaluateChannel);
  connect(ui->doubleSpinBoxEvalEn, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &EnergyCalibrationDialog::evaluateEnergy);
  // Relies on the constructor adding Load before Save to the box.
  const QList<QAbstractButton*> loadSave = ui->buttonBoxLoadSave->buttons();
  connect(loadSave.at(0), &QAbstractButton::clicked, this, &EnergyCalibrationDialog::loadCalibration);
  connect(loadSave.at(1), &QAbstractButton::clicked, this, &EnergyCalibrationDialog::saveCalibration);
  connect(ui->buttonBoxOkCancel, &QDialogButtonBox::accepted, this, [this] {
    // closeEvent reads this flag, so it has to be set before close() is called. Only a close by OK
    // insists on a selected point.
    closeByOk = true;
    close();
  });
  connect(ui->buttonBoxOkCancel, &QDialogButtonBox::rejected, this, [this] {
    closeByOk = false;
    close();
  });
  connect(ui->tableWidget, &QTableWidget::cellChanged, this, &EnergyCalibrationDialog::pointsTableCellChanged);
  connect(ui->tableWidget, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { showCurrentPoint(row); });
  connect(ui->tableWidget, &QTableWidget::currentItemChanged, this, &EnergyCalibrationDialog::lineHighlight);
  connect(ui->pushbuttonTableDelLine, &QPushButton::clicked, this, &EnergyCalibrationDialog::removeSelectedRow);
  connect(ui->pushbuttonTableClear, &QPushButton::clicked, this, &EnergyCalibrationDialog::clearTable);
  connect(plot, &EnergyCalibrationPlotWidget::dataPointRemoved, this, &EnergyCalibrationDialog::removePoint);
  connect(plot, &EnergyCalibrationPlotWidget::mouseMoveInPlot, this, &EnergyCalibrationDialog::showPlotPosition);
}

void EnergyCalibrationDialog::restoreWindowGeometry() {
  VelotraSettings s;
  // Without a stored geometry the 725 by 550 size from the constructor remains.
  if (s.contains(QLatin1String(kGeometryKey))) restoreGeometry(s.value(QLatin1String(kGeometryKey)).toByteArray());
}

void EnergyCalibrationDialog::saveWindowGeometry() {
  VelotraSettings s;
  s.setValue(QLatin1String(kGeometryKey), saveGeometry());
}

void EnergyCalibrationDialog::updateLocale() {
  locale = QLocale();
  setLocale(locale);
}

QAction* EnergyCalibrationDialog::runMenu(QMenu* menu, const QPoint& pos) { return menuRunner(menu, pos); }

// Every command that writes into the document asks here first: not while
// the view fits it on the worker thread, and only for a user who may
// calibrate (the dialog outlives a sign-out).
bool EnergyCalibrationDialog::mayChange() {
  velotra::DocumentState* state = follower->state();
  // The shared state is asked only if it belongs to the document bound here; its refusal ends the
  // check without a second message from this function.
  if (state && state->handle() == document &&
      !state->requireChange(this, velotra::DocumentChange::Calibrations))
    return false;
  if (documentBusy) {
    prompts().warning(this, QString(), tr("The document is being fitted; try again when the fit has finished."));
    return false;
  }
  // The right is looked up on every call and not remembered, because the user can change while the
  // dialog is open.
  if (!UserSession::instance().hasRight(UserAction::EnergyFwhm)) {
    prompts().warning(this, QString(), tr("You have no right to change the energy and FWHM calibration."));
    return false;
  }
  return true;
}

// Locks the dialog during a fit. Reports about other documents are ignored, so setDocument has to
// store the new handle before it calls this.
void EnergyCalibrationDialog::setDocumentBusy(void* doc, bool busy) {
  if (doc != document) return;
  documentBusy = busy;
  busyNote->setVisible(busy);
  ui->splitterMain->setEnabled(!busy);
  ui->buttonBoxLoadSave->setEnabled(!busy);
  // Load and Save now sit outside the button box, so disabling the box does not reach them and
  // each is set by itself.
  for (QAbstractButton* b : ui->buttonBoxLoadSave->buttons()) b->setEnabled(!busy);
  ui->buttonBoxOkCancel->setEnabled(!busy);
}

// Binds the dialog to another document. Open changes are not asked about here;
// confirmChangesOnSwitch is the function for that and belongs before this call, while the old
// document is still bound.
void EnergyCalibrationDialog::setDocument(void* doc, const QString& filePath, int windows) {
  updateLocale();
  // Ends manual adjustment while the old document is still the bound one.
  ui->checkBoxEnCalManual->setChecked(false);
  document = doc;
  // A fit running on the previous document must not keep the dialog locked for the new one.
  setDocumentBusy(doc, false);
  pendingFileNote.clear();
  setCalibrationFileName(filePath);
  openWindowCount = windows;
  loadFromDocument(doc);
}

// The old document is about to go, so Cancel is not offered; a box closed without an answer
// discards the changes.
bool EnergyCalibrationDialog::confirmChangesOnSwitch() {
  confirmWithoutCancel = true;
  const bool ok = confirmChanges();
  if (ok) confirmWithoutCancel = false;
  return ok;
}

// Fills the dialog from the bound document or from the scratch document of a calibration file.
// Coefficients are read first, then the points, and the table and plot are built from both.
void EnergyCalibrationDialog::loadFromDocument(void* source) {
  readEnergyCalibration(source);
  readFwhmCalibration(source);
  if (!loadingFromFile) {
    bool done = false;
    boundEnergyDone = gxCALEnIsDone(source, &done, nullptr) == 0 && done;
    // Reset so that the energy answer cannot leak into the FWHM one if the second query succeeds
    // without touching the variable.
    done = false;
    boundFwhmDone = gxCALFwhmIsDone(source, &done, nullptr) == 0 && done;
  }
  // The scales come from the bound document even when a file is loaded, since the spectrum on view
  // is still that one.
  plot->setScalesFromDocument(document);
  points.clear();
  loadPointsFromDocument(source);
  // Copied before any editing; Discard and Revert both go back to this state.
  pointsBackup = points;
  refillTableFromPoints();
  redrawEnergyFit();
  energyConfirmed = true;
  updateControls();
  updateTableControls();
  resendNUKLines();
}

// Collects the points of several documents into one table. pointsBackup is not touched, so Discard
// still returns to the points of the bound document.
void EnergyCalibrationDialog::setWindowsList(const QList<QPair<void*, QString>>& windows, bool bForRois) {
  // With fewer than two windows nothing is cleared and the table stays as it is.
  if (windows.size() < 2) return;
  openWindowCount = windows.size();
  points.clear();
  clearTable();
  for (const auto& w : windows) {
    if (!w.first) continue;
    if (bForRois)
      loadPointsFromRois(w.first, w.second);
    else
      loadPointsFromDocument(w.first);
  }
  // Does more than sort: it refills the table from the collected points and recalculates the fits.
  sortTable();
  updateControls();
  updateTableControls();
}

bool EnergyCalibrationDialog::isEnergyTab() const { return ui->tabgroupCal->currentIndex() == 0; }
bool EnergyCalibrationDialog::isFwhmTab() const { return ui->tabgroupCal->currentIndex() == 1; }

// Sets the state of buttons and fields from the points, the fit results and the mode flags. It can
// be called at any time and has to follow every change to one of these.
void EnergyCalibrationDialog::updateControls() {
  int fwhmPoints = 0, energyPoints = 0;
  for (const stCalibrationPoint& p : points) {
    fwhmPoints += p.fwhmUse ? 1 : 0;
    energyPoints += p.energyUse ? 1 : 0;
  }
  const bool tableEmpty = isTableEmpty();
  // Apply needs a finished adjustment, a table with points, an open window, a valid fit and a real
  // difference from the applied set.
  const bool applyEn = !manualAdjust && !tableEmpty && openWindowCount >= 1 && energyFitValid &&
                       energyCalibrationChanged();
  ui->pushbuttonApplyEnCal->setEnabled(applyEn);
  ui->pushbuttonApplyToAllEnCal->setEnabled(applyEn && openWindowCount > 1);
  // Auto is for rows with a channel that are not yet used in the energy fit: with 5 such rows and
  // 3 used points it is on, with 5 used it is off. An outstanding Apply comes first.
  const bool autoOn = !applyEn && countRowsWithChannel() > energyPoints;
  ui->pushbuttonAutoEnCal->setEnabled(autoOn);
  ui->pushbuttonAutoEnCal->setToolTip(autoOn    ? tr("Auto calculate not-selected points from the table")
                                      : applyEn ? tr("You must apply the calibration first...")
                                                : tr("There are no (unchecked) points to be calculated..."));
  const bool applyFw = !tableEmpty && fwhmFitValid && openWindowCount >= 1 && fwhmCalibrationChanged();
  ui->pushbuttonApplyFwhmCal->setEnabled(applyFw);
  ui->pushbuttonApplyToAllFwhmCal->setEnabled(applyFw && openWindowCount > 1);

  const bool fwhmTab = isFwhmTab();
  ui->rbFwhmCalModelSqrt->setEnabled(fwhmTab);
  ui->lineEditFwhmCalOffSet->setEnabled(fwhmTab);
  ui->lineEditFwhmCalSqrt->setEnabled(fwhmTab);
  // The model with the linear term has three coefficients, so it is offered from four points on;
  // with exactly three the curve would simply pass through them.
  const bool linearOn = fwhmTab && fwhmPoints > 3;
  ui->rbFwhmCalModelSqrtLinear->setEnabled(linearOn);
  // During an internal update the choice is kept, as the number of points may be only temporary.
  if (fwhmTab && !points.empty() && fwhmPoints <= 3 && !internalUpdate) fwhmLinearTerm = false;
  if (!linearOn && ui->rbFwhmCalModelSqrtLinear->isChecked() && !fwhmLinearTerm) {
    // Blocked so that setFwhmModel does not run from inside this function; the flag is set by hand
    // instead.
    const QSignalBlocker block(ui->rbFwhmCalModelSqrt);
    ui->rbFwhmCalModelSqrt->setChecked(true);
    fwhmSqrtOnly = true;
  }
  showFwhmModel();

  for (QWidget* w : std::initializer_list<QWidget*>{ui->labelEvaluate, ui->labelEvalChan, ui->doubleSpinBoxEvalChan,
                                                     ui->labelEvalEn, ui->doubleSpinBoxEvalEn})
    w->setEnabled(energyFitValid);
  ui->labelEvalFwhm->setEnabled(energyFitValid && fwhmFitValid);
  ui->lineEditEvalFwhm->setEnabled(energyFitValid && fwhmFitValid);
  for (DoubleSliderLabel* s : {offsetSlider, slopeSlider, quadSlider}) s->setEnabled(manualAdjust);
  // There is nothing to accept or revert until a slider has been moved.
  ui->pushButtonEnCalManualAccept->setEnabled(manualAdjust && !manualUnchanged);
  ui->pushButtonEnCalManualRevert->setEnabled(manualAdjust && !manualUnchanged);
  // During manual adjustment the document holds a trial, so loading, saving and OK wait for Accept
  // or Revert.
  for (QAbstractButton* b : ui->buttonBoxLoadSave->buttons()) b->setEnabled(!manualAdjust && !documentBusy);
  if (QPushButton* ok = ui->buttonBoxOkCancel->button(QDialogButtonBox::Ok)) ok->setEnabled(!manualAdjust);
}

// Recalculates for the tab that comes to the front and shows only its graphs.
void EnergyCalibrationDialog::onTabChanged(int index) {
  if (index == 0) {
    int used = 0;
    for (const stCalibrationPoint& p : points) used += p.energyUse ? 1 : 0;
    if (used > 0) recalculate();
    plot->setFwhmGraphsHidden(true);
    plot->setEnergyGraphHidden(false);
    // A straight line through two points leaves no residuals, so they appear from three points on.
    if (used > 2) plot->setResidualsHidden(false);
  } else if (index == 1) {
    int used = 0;
    for (const stCalibrationPoint& p : points) used += p.fwhmUse ? 1 : 0;
    if (!points.empty()) {
      if (used > 3) {
        recalculate();
      } else {
        // Three points or fewer cannot carry the linear term, so it is dropped before the fit: 4
        // used points keep the chosen model, 3 fall back to the square root one.
        if (!internalUpdate) fwhmLinearTerm = false;
        if (used >= 1) recalculate();
      }
    }
    // With no point in use nothing was recalculated above, so the curve is redrawn from the
    // present coefficients.
    if (used == 0) redrawFwhmFit();
    plot->setEnergyGraphHidden(true);
    plot->setResidualsHidden(true);
    plot->setFwhmGraphsHidden(false);
  }
  updateControls();
}

// Moves the highlight in the view from the previous row to the current one. Row i stands for point
// i; empty rows past the last point have no line and are skipped.
void EnergyCalibrationDialog::lineHighlight(QTableWidgetItem* current, QTableWidgetItem* previous) {
  const QSignalBlocker block(ui->tableWidget);
  const int n = static_cast<int>(points.size());
  // An item already taken out of the table has no table widget, and its row would mean nothing.
  if (previous && previous->tableWidget() && previous->row() < n) {
    const stCalibrationPoint& p = points[static_cast<size_t>(previous->row())];
    // Its marker was drawn only to be highlighted.
    if (labelledByView(p))
      resendNUKLines();
    else
      emit highLightNUKLineFromEnCal(p.energy.value, pointLabel(p), false);
  }
  if (current && current->row() < n) {
    const stCalibrationPoint& p = points[static_cast<size_t>(current->row())];
    emit highLightNUKLineFromEnCal(p.energy.value, pointLabel(p), true);
  }
}

// The caller deletes the menu; the dialog as parent is only the fallback. Entries are enabled from
// the counts at the time of building, so the menu is built anew for each opening.
QMenu* EnergyCalibrationDialog::buildTableContextMenu() {
  auto* menu = new QMenu(this);
  const QString icons = toolbarIconFolder();
  QTableWidgetItem* item = ui->tableWidget->currentItem();
  const int row = item ? item->row() : -1;
  int total = 0, used = 0, identified = 0, identifiedUsed = 0;
  countPoints(&total, &used, &identified, &identifiedUsed);
  const bool clearOn = !isTableEmpty() && row >= 0;
  auto add = [&](const char* icon, const QString& text, bool enabled, std::function<void()> f) {
    QAction* a = menu->addAction(QIcon(icons + QLatin1String(icon)), text);
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, f);
  };
  add("Add-Row.png", tr("Add new row"), row >= 0 && row <= kMaxRows - 1, [this] { addTableRow(); });
  add("Delete.png", tr("Remove selected row"), row >= 0 && !isRowEmpty(row), [this] { removeSelectedRow(); });
  add("Clean.png", tr("Clear table"), clearOn, [this] { clearTable(); });
  menu->addSeparator();
  add("Check-All.png", tr("Select all points"), clearOn && used < total, [this] { selectAllPoints(true); });
  add("Uncheck-All.png", tr("Unselect all points"), clearOn && used > 0, [this] { selectAllPoints(false); });
  // Offered only while some identified point is unused: with 4 identified and 3 of them used it is
  // on, with 4 used it is off.
  add("Check-All.png", tr("Select all identified points"), clearOn && identifiedUsed < identified,
      [this] { selectIdentifiedPoints(true); });
  // The difference is the number of used points without identification: 6 used, 4 of them
  // identified, leaves 2 to unselect.
  add("Uncheck-All.png", tr("Unselect all non-identified points"), clearOn && used - identifiedUsed > 0,
      [this] { selectIdentifiedPoints(false); });
  return menu;
}

void EnergyCalibrationDialog::showTableContextMenu(const QPoint& pos) {
  QMenu* menu = buildTableContextMenu();
  // The entries act through their own connections, so the returned action is not needed.
  runMenu(menu, ui->tableWidget->viewport()->mapToGlobal(pos));
  delete menu;
}

// An extra empty row is only ever the next one: rows below the last point
// that never received a value would part row i from point i.
void EnergyCalibrationDialog::addTableRow() {
  QTableWidget* t = ui->tableWidget;
  // An empty last row is reused by moving the cursor there; otherwise a new one is added, up to
  // kMaxRows.
  if (t->rowCount() > static_cast<int>(points.size()) && isRowEmpty(t->rowCount() - 1)) {
    t->setCurrentCell(t->rowCount() - 1, ColChannel);
  } else {
    appendEmptyRow(t, kMaxRows);
  }
  updateControls();
}

void EnergyCalibrationDialog::selectAllPoints(bool on) {
  if (points.empty()) return;
  // The tab in front decides which flag changes, so the choice for energy and the one for FWHM
  // stay independent.
  for (stCalibrationPoint& p : points) (isFwhmTab() ? p.fwhmUse : p.energyUse) = on;
  refillTableFromPoints();
  recalculate();
}

// Each direction touches only its own group: selecting leaves unidentified points as they are, and
// unselecting leaves identified ones as they are.
void EnergyCalibrationDialog::selectIdentifiedPoints(bool on) {
  if (points.empty()) return;
  for (stCalibrationPoint& p : points) {
    bool& use = isFwhmTab() ? p.fwhmUse : p.energyUse;
    if (on && p.libraryAssigned) use = true;
    if (!on && !p.libraryAssigned) use = false;
  }
  refillTableFromPoints();
  recalculate();
}

// The points are sorted and not the table rows, and the refill then keeps row i on point i. Points
// with equal energies may end up in either order.
void EnergyCalibrationDialog::sortTable() {
  std::sort(points.begin(), points.end(), [](const stCalibrationPoint& a, const stCalibrationPoint& b) {
    return a.energy.value < b.energy.value;
  });
  refillTableFromPoints();
  recalculate();
}

void EnergyCalibrationDialog::fillFromCurrentPoints() {
  if (!mayChange()) return;
  // Replaces the points in the table with those stored in the document, so edits not yet written
  // there are lost.
  points.clear();
  loadPointsFromDocument(document);
  refillTableFromPoints();
  updateControls();
  updateTableControls();
  recalculate();
}

void EnergyCalibrationDialog::fillFromCurrentRois() {
  if (!mayChange()) return;
  points.clear();
  loadPointsFromRois(document, calibrationFileName);
  refillTableFromPoints();
  updateControls();
  updateTableControls();
  recalculate();
}

// Decides whether the dialog may close: an OK without points, a running fit or a Cancel each keep
// it open. Otherwise the points are written, the peaks get their library lines, and the view is
// told.
void EnergyCalibrationDialog::closeEvent(QCloseEvent* event) {
  saveWindowGeometry();
  const int used = isTableEmpty() ? 0 : countEnergyPoints();
  if (used == 0 && closeByOk) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      tr("You have no points selected in table.") + QStringLiteral("\n\n") +
                          tr("You must select at least one point for a valid calibration."));
    // Cleared so that a later close by the window frame is not taken for another OK.
    closeByOk = false;
    event->ignore();
    return;
  }
  if (documentBusy) {
    prompts().warning(this, QString(), tr("The document is being fitted; try again when the fit has finished."));
    event->ignore();
    return;
  }
  if (!confirmChanges()) {
    event->ignore();
    return;
  }
  // Comes after confirmChanges, because Discard may have put the old points back.
  writePointsToDocument(document);
  assignLibraryLinesToPeaks();
  // Only a state that belongs to this document is notified; the peaks are included because
  // assignLibraryLinesToPeaks has just run.
  if (velotra::DocumentState* state = follower->state(); state && state->handle() == document)
    state->notify(velotra::DocumentChange::Calibrations | velotra::DocumentChange::RoisPeaks);
  event->accept();
  emit closing();
}

// QDialog would dismiss itself on Escape, past the checks in closeEvent. The other keys are not
// handed to the base class either, so Enter in a field does not press a default button.
void EnergyCalibrationDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) event->ignore();
}

// Escape works in two steps in the search field: with "Cs-137" typed, the first press clears the
// text and the second hides the field.
bool EnergyCalibrationDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->lineEditAutoEnCal && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    if (!ui->lineEditAutoEnCal->text().isEmpty())
      ui->lineEditAutoEnCal->clear();
    else
      ui->lineEditAutoEnCal->hide();
  }
  return QDialog::eventFilter(watched, event);
}
