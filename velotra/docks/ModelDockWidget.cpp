/*
 * Shows a document's analysis settings in a dock and writes the user's changes back through the gx
 * calls, which return 0 on success. updateFromDocument fills the pages and keeps each value as
 * read beside its widget; a user change drops that kept value, and onModelEdited then writes all
 * pages and notifies the other views. Groups that could not be read are not written, and groups
 * the document refused are filled again. The flags filling, busy and telling keep fills, held
 * documents and the dock's own notifications from starting further writes.
 */
#include "ModelDockWidget.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <vector>

#include "ModelDockLists.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_ModelDockWidget.h"

using namespace modeldock;

namespace {

// Names of dynamic properties set on the widgets: the value as read from the document, and the
// number of the settings group the widget belongs to.
const char* const kHeld = "velotraHeld";
const char* const kGroup = "velotraGroup";
const QString kSearchIcon = QStringLiteral(":/main/icons/main/Search.png");

// Blocks a widget's notifications for a scope and gives back the state it had.
class Blocker {
 public:
  // blockSignals returns the previous state, and the destructor puts that back, so a Blocker
  // nested inside another on the same object does not unblock it early.
  explicit Blocker(QObject* o) : o_(o), was_(o->blockSignals(true)) {}
  ~Blocker() { o_->blockSignals(was_); }
  Blocker(const Blocker&) = delete;
  Blocker& operator=(const Blocker&) = delete;

 private:
  QObject* o_;
  bool was_;
};

void setRowEnabled(QComboBox* box, int row, bool enabled) {
  auto* model = qobject_cast<QStandardItemModel*>(box->model());
  // Row 0 is left alone, so a list keeps at least one row that can be chosen. The test also
  // catches the -1 that findData returns for a missing code.
  if (!model || row <= 0 || row >= model->rowCount()) return;
  model->item(row)->setFlags(enabled ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags);
}

// Selects the code or leaves the list without a current row.
void selectCodeOrNone(QComboBox* box, int code) {
  // An empty selection makes codeOf answer 0, but the fill functions hold the stored code as well,
  // so an unknown code still goes back unchanged on the next write.
  if (!selectCode(box, code)) box->setCurrentIndex(-1);
}

// The detection-limit library name crosses as UTF-8 of any length.
QString readMdaLibraryName(HANDLE h, bool* calc, bool* iso, int* method, double* e1, double* e2, double* e3,
                           bool* incLines, bool* incExt, int* results, int* norm, int* units, int* status) {
  // The buffer grows fourfold from 1024 bytes and the loop ends at 1 MiB at the latest, where the
  // name is taken as it is. All other settings are read again on each pass, so the out parameters
  // match the last call.
  std::vector<char> buffer(1024);
  for (;;) {
    buffer[0] = '\0';
    *status = gxMDAGetCalcSettingsN(h, calc, iso, method, e1, e2, e3, incLines, incExt, buffer.data(),
                                    static_cast<int>(buffer.size()), results, norm, units, nullptr);
    // On failure the caller must look at the status, because an empty name is also a valid answer.
    if (*status != 0) return QString();
    const size_t length = qstrnlen(buffer.data(), buffer.size());
    // A name that (nearly) filled the buffer may have been cut, before a whole
    // character: read it again in more room.
    if (length + 4 < buffer.size() || buffer.size() >= (1u << 20)) return QString::fromUtf8(buffer.data(), int(length));
    buffer.resize(buffer.size() * 4);
  }
}

// The detection-limit settings in the form the gx calls exchange them. e1 and e2 are the two
// decision errors and e3 the confidence error shown for ISO 11929; name is the external library
// and counts only with incExt.
struct MdaSettings {
  bool calculate = false, iso = false, incLines = false, incExt = false;
  int method = 0, results = 0, norm = 0, units = 0, precision = 0;
  double e1 = 0, e2 = 0, e3 = 0;
  QString name;
};

bool readMda(HANDLE h, MdaSettings* s) {
  int status = 0;
  s->name = readMdaLibraryName(h, &s->calculate, &s->iso, &s->method, &s->e1, &s->e2, &s->e3, &s->incLines,
                               &s->incExt, &s->results, &s->norm, &s->units, &status);
  if (status == 0) {
    bool c = false, i = false;
    // A second call fetches the precision alone; the pointers for everything else are null except
    // the two flags.
    gxMDAGetCalcSettingsN(h, &c, &i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                          nullptr, nullptr, &s->precision);
  }
  return status == 0;
}

QVector<int> readChosenTags(HANDLE h, bool* ok) {
  // Room for 256 tags is tried first. If the reported count is larger, the array is resized to
  // that count and the call repeated.
  std::vector<int> ids(256, 0);
  int count = 0;
  *ok = gxNIDgetNIDtagsN(h, ids.data(), int(ids.size()), &count) == 0;
  if (*ok && count > int(ids.size())) {
    ids.assign(size_t(count), 0);
    *ok = gxNIDgetNIDtagsN(h, ids.data(), int(ids.size()), &count) == 0;
  }
  QVector<int> out;
  // The count may differ between the two calls, so the copy is limited to what the array really
  // holds.
  if (*ok)
    for (int i = 0; i < qMin(count, int(ids.size())); ++i) out.push_back(ids[size_t(i)]);
  return out;
}

}  // namespace

ModelDockWidget::ModelDockWidget(QWidget* parent) : QDockWidget(parent, Qt::WindowFlags()), ui(new Ui::ModelDockWidget) {
  ui->setupUi(this);
  // This must come before the setUp functions. Qt runs slots in the order they were connected, so
  // the held value of a changed widget is dropped before onModelEdited writes. The other way
  // round, the write would send the old stored value and the user's change would be lost.
  trackUserChanges();
  // The follower has to exist before the pages are set up: their initial selections already fire
  // onModelEdited, which asks the follower for its state.
  follower_ = new velotra::DocumentFollower(
      this, velotra::DocumentChange::Records | velotra::DocumentChange::Analysis |
                velotra::DocumentChange::Calibrations | velotra::DocumentChange::Library |
                velotra::DocumentChange::Device | velotra::DocumentChange::Saved);
  follower_->show = [this](velotra::DocumentState* state) {
    // The dock's own write notifies the followers, this one included. Filling the pages again at
    // that point would disturb the widget the user is working in.
    if (telling) return;
    if (!state) {
      documentClosed(document);
      return;
    }
    stDevice device;
    // The third argument is the MCS flag. It is set only if the device could be read and reports a
    // mode other than 0; updatePageStates closes pages 2 to 5 with it.
    updateFromDocument(state->handle(), state->title(),
                       gxDEVGetDevice(state->handle(), &device) == 0 && device.mcaMode != 0);
  };
  // While the document is held the contents are disabled, and busy makes onModelEdited and
  // commitToDocument return without writing.
  follower_->hold = [this](bool fitted) {
    busy = fitted;
    widget()->setEnabled(!fitted);
  };

  ui->pushButtonModelImport->setToolTip(tr("Import model settings from file"));
  ui->pushButtonModelExport->setToolTip(tr("Export model settings into a file"));
  connect(ui->pushButtonModelImport, &QPushButton::clicked, this, [this]() { emit loadModelAtMW(); });
  connect(ui->pushButtonModelExport, &QPushButton::clicked, this, [this]() { emit exportModelAtMW(); });

  setUpMeasurementPage();
  setUpContinuumPage();
  setUpPeakSearchPage();
  setUpFittingPage();
  setUpIdentificationPage();
  setUpQuantificationPage();
  setUpDetectionLimits();

  ui->modeltoolBox->setCurrentIndex(0);
  // Connected after the first page is chosen, so the page rules run for later page changes;
  // without a document updatePageStates returns at once.
  connect(ui->modeltoolBox, &QToolBox::currentChanged, this, &ModelDockWidget::updatePageStates);
}

// The detector and the measurement and sample IDs.
void ModelDockWidget::setUpMeasurementPage() {
  fillDetectors(ui->comboBoxDetectors);
  connect(ui->comboBoxDetectors, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { onModelEdited(); });
  for (QLineEdit* id : {ui->lineEditMeasID, ui->lineEditSampleID}) {
    // A change of text or selection marks the IDs as being edited, and fillMeasurementPage then
    // leaves the page alone, so a refresh from elsewhere does not overwrite half-typed text.
    connect(id, &QLineEdit::textChanged, this, &ModelDockWidget::beginIdEdit);
    connect(id, &QLineEdit::selectionChanged, this, &ModelDockWidget::beginIdEdit);
    // The IDs are written when editing ends and not at each key. The editing mark is cleared after
    // the write, so an ordinary fill during it still skips the page.
    connect(id, &QLineEdit::editingFinished, this, [this]() {
      onModelEdited();
      idTextEditing = false;
    });
  }
  VelotraSettings settings;
  // The preference holds a detector code and not a row. Without a preference it is 1, NaI(Tl).
  if (!selectCode(ui->comboBoxDetectors, settings.value(QStringLiteral("preferences/model/defaultDetector"), 1).toInt()))
    ui->comboBoxDetectors->setCurrentIndex(0);
}

// The continuum methods and their averaging; the full-spectrum model and its
// background file are not offered.
void ModelDockWidget::setUpContinuumPage() {
  fillContinuumMethods(ui->comboContModelSinglet, ui->comboContModelMultiplet);
  ui->comboContModelFullSpct->clear();
  const QString aveTip = tr("Number of channels for ROI continuum averaging");
  ui->labelContModelAveChannels->setToolTip(aveTip);
  ui->spinBoxContModelAveChannels->setToolTip(aveTip);
  ui->spinBoxContModelAveChannels->setRange(1, 10);
  ui->spinBoxContModelAveChannels->setSingleStep(1);
  // The detector list must already be filled and selected, which is why the measurement page is
  // set up first. With NaI(Tl) chosen this gives 3 channels.
  ui->spinBoxContModelAveChannels->setValue(averagingChannelsForDetector(codeOf(ui->comboBoxDetectors)));
  // Switching between the two buttons toggles both, so the handler runs twice, once for the button
  // going off and once for the one going on.
  for (QRadioButton* kind : {ui->radioButtonContModelFullSpct, ui->radioButtoContModelIndPeaks})
    connect(kind, &QRadioButton::toggled, this, [this]() {
      updateContinuumModelWidgets();
      onModelEdited();
    });
  for (QComboBox* m : {ui->comboContModelMultiplet, ui->comboContModelSinglet})
    connect(m, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { onModelEdited(); });
  connect(ui->spinBoxContModelAveChannels, QOverload<int>::of(&QSpinBox::valueChanged), this, [this]() { onModelEdited(); });
  // Its text has no mnemonic: Alt+D is the Detector menu's, and a key that
  // opens a menu must not reset the page.
  connect(ui->toolButtonDefBackground, &QToolButton::clicked, this, &ModelDockWidget::restoreContinuumDefaults);
  // Hidden is not unused: writeContinuumPage still reads the background group and the
  // individual-peaks button, and the fill still sets the two buttons from the document.
  ui->groupBoxContBackgroundFile->hide();
  ui->radioButtonContModelFullSpct->hide();
  ui->radioButtoContModelIndPeaks->hide();
}

// The peak search and the marking of ROIs around the peaks found.
void ModelDockWidget::setUpPeakSearchPage() {
  fillPeakSearchMethods(ui->comboPeakSrchMethod);
  // The box shows one decimal, while the document may hold more. The value as read is therefore
  // held beside the widget and goes back unrounded until the user changes it.
  ui->doubleSpinBoxPeakSrchSensitivity->setRange(0.2, 500.0);
  ui->doubleSpinBoxPeakSrchSensitivity->setSingleStep(0.1);
  ui->doubleSpinBoxPeakSrchSensitivity->setDecimals(1);
  ui->spinBoxPeakSrchFilterWitdth->setRange(1, 500);
  ui->spinBoxPeakSrchFilterWitdth->setSuffix(QStringLiteral(" ") + tr("chn"));
  ui->toolbtPeakSrchDefaultMethod->setToolTip(tr("Use default peak search method for given detector type"));
  ui->toolbtPeakSrchDefaultParams->setToolTip(tr("Use default parameters for selected peak search method"));
  connect(ui->toolbtPeakSrchDefaultMethod, &QToolButton::clicked, this, &ModelDockWidget::setDefaultPeakSearchMethod);
  connect(ui->toolbtPeakSrchDefaultParams, &QToolButton::clicked, this, &ModelDockWidget::setDefaultPeakSearchParameters);
  connect(ui->comboPeakSrchMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { onModelEdited(); });
  connect(ui->doubleSpinBoxPeakSrchSensitivity, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this]() { onModelEdited(); });
  connect(ui->spinBoxPeakSrchFilterWitdth, QOverload<int>::of(&QSpinBox::valueChanged), this, [this]() { onModelEdited(); });
  fillPeakMarkingMethods(ui->comboPMarkMethod);
  ui->chkUseFixCalib->setEnabled(false);
  ui->chkUseFixCalib->hide();
  // The hidden overlap controls from here on still take part in the fill and the write of the peak
  // marking group, so the values of the document pass through them.
  ui->radiobuttonPMarkChannels->setChecked(true);
  ui->radiobuttonPMarkChannels->hide();
  ui->radiobuttonPMarkFwhm->hide();
  // The minimum is set before the value, and 1 is the smallest boundary the box accepts.
  ui->spinBoxPMarkBoundaryChan->setMinimum(1);
  ui->spinBoxPMarkBoundaryChan->setValue(3);
  ui->spinBoxPMarkBoundaryChan->hide();
  ui->doubleSpinBoxPMarkBoundaryFwhm->setValue(1.5);
  ui->doubleSpinBoxPMarkBoundaryFwhm->setSingleStep(0.1);
  ui->doubleSpinBoxPMarkBoundaryFwhm->hide();
  ui->doubleSpinBoxPMarkSigma->setValue(3.0);
  ui->doubleSpinBoxPMarkSigma->setSingleStep(0.1);
  ui->doubleSpinBoxPMarkSigma->setSuffix(QStringLiteral(" ") + tr("[x Sigma]"));
  // The default button changes the method list, and its change handler does the writing; the peak
  // button stores its settings itself before it asks for the search.
  connect(ui->toolbuttonPMarkDefault, &QToolButton::clicked, this, &ModelDockWidget::setDefaultPeakMarkingMethod);
  connect(ui->toolbuttonPMarkDoPeaks, &QToolButton::clicked, this, &ModelDockWidget::runPeakSearchCommand);
  connect(ui->toolbuttonPMarkClear, &QToolButton::clicked, this, [this]() { emit clearMarkedRois(); });
  connect(ui->comboPMarkMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { onModelEdited(); });
  connect(ui->chkUseFixCalib, &QCheckBox::toggled, this, [this]() { onModelEdited(); });
  connect(ui->doubleSpinBoxPMarkSigma, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this]() { onModelEdited(); });
}

// The fit method, its report and the reference spectrum of the area
// correction.
void ModelDockWidget::setUpFittingPage() {
  fillFitMethods(ui->comboBoxFitMethod);
  ui->radioButtonFittingReportUncAbs->setChecked(true);
  const QString decimalsTip = tr("Number of decimal places on the report");
  ui->labelFittingReportPrecision->setToolTip(decimalsTip);
  ui->spinBoxFittingReportPrecision->setToolTip(decimalsTip);
  ui->spinBoxFittingReportPrecision->setRange(0, 6);
  ui->spinBoxFittingReportPrecision->setValue(2);
  ui->groupBoxFittingReportShowUnc->setChecked(true);
  ui->checkBoxFittingReportRefCorrection->setChecked(false);
  ui->checkBoxFittingReportRefCorrection->setToolTip(tr("Show the report for ftting area correction with reference"));
  ui->checkBoxFittingReportRefCorrection->hide();
  connect(ui->toolButtonFittingDo, &QToolButton::clicked, this, &ModelDockWidget::runFitCommand);
  connect(ui->toolButtonFittingClear, &QToolButton::clicked, this, [this]() { emit clearFit(); });
  connect(ui->toolButtonFittingDefault, &QToolButton::clicked, this, &ModelDockWidget::setDefaultFitMethod);
  connect(ui->comboBoxFitMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { onModelEdited(); });
  // One button of the absolute and percent pair is enough here, as a switch in either direction
  // toggles it.
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(ui->radioButtonFittingReportUncAbs),
                             static_cast<QAbstractButton*>(ui->checkBoxFittingReportCPS)})
    connect(b, &QAbstractButton::toggled, this, [this]() { onModelEdited(); });
  connect(ui->spinBoxFittingReportPrecision, QOverload<int>::of(&QSpinBox::valueChanged), this, [this]() { onModelEdited(); });
  connect(ui->groupBoxFittingReportShowUnc, &QGroupBox::toggled, this, [this]() { onModelEdited(); });
  connect(ui->checkBoxFittingReportRefCorrection, &QCheckBox::toggled, this, [this]() { onModelEdited(); });
  ui->lineEditFittingReferenceFile->clear();
  // The path enters by the file chooser or the fill and cannot be typed, so there is no editing
  // state to guard as there is for the IDs.
  ui->lineEditFittingReferenceFile->setReadOnly(true);
  ui->lineEditFittingReferenceFile->setPlaceholderText(tr("must contain identified and fitted peaks..."));
  QAction* referenceSearch = ui->lineEditFittingReferenceFile->addAction(QIcon(kSearchIcon), QLineEdit::TrailingPosition);
  referenceSearch->setObjectName(QStringLiteral("actionChooseReferenceSpectrum"));
  connect(referenceSearch, &QAction::triggered, this, &ModelDockWidget::chooseReferenceSpectrum);
  // Connected before a document is shown, so that the fill's setText also enables or disables the
  // reload and clear buttons.
  connect(ui->lineEditFittingReferenceFile, &QLineEdit::textChanged, this, &ModelDockWidget::onReferenceTextChanged);
  connect(ui->groupBoxFittingReferenceFile, &QGroupBox::toggled, this, &ModelDockWidget::onReferenceGroupToggled);
  ui->toolButtonFittingReferenceFileRefresh->setToolTip(tr("Reload data from reference file..."));
  ui->toolButtonFittingReferenceFileRefresh->setIcon(QIcon(QStringLiteral(":/main/icons/main/Reload.png")));
  ui->toolButtonFittingReferenceFileRefresh->setEnabled(false);
  connect(ui->toolButtonFittingReferenceFileRefresh, &QToolButton::clicked, this, &ModelDockWidget::reloadReference);
  ui->toolButtonFittingReferenceFileClear->setToolTip(tr("Clear all the reference data from current document..."));
  ui->toolButtonFittingReferenceFileClear->setIcon(QIcon(QStringLiteral(":/main/icons/main/Clear.png")));
  ui->toolButtonFittingReferenceFileClear->setEnabled(false);
  // Clearing the text sets off a chain. onReferenceTextChanged unticks the group,
  // onReferenceGroupToggled calls onModelEdited, and writeFittingPage, finding the group off and
  // the path empty, removes the file name from the document.
  connect(ui->toolButtonFittingReferenceFileClear, &QToolButton::clicked, ui->lineEditFittingReferenceFile, &QLineEdit::clear);
  ui->radioButtonFittingReferenceFileByNuclides->setToolTip(tr("Reference file must contain identified and fitted spectrum"));
  ui->radioButtonFittingReferenceFileByPeaks->setToolTip(tr("Reference file must contain fitted spectrum"));
  ui->radioButtonFittingReferenceFileByNuclides->setChecked(true);
  for (QRadioButton* b : {ui->radioButtonFittingReferenceFileByNuclides, ui->radioButtonFittingReferenceFileByPeaks})
    connect(b, &QRadioButton::toggled, this, [this]() { onModelEdited(); });
}

// The identification, its tolerance, backup library and tag search; the
// matrix method's settings show only with it.
void ModelDockWidget::setUpIdentificationPage() {
  ui->radioButtonNIDTentative->setChecked(true);
  ui->labelNIDNuclideThreshold->hide();
  ui->doubleSpinBoxNIDNuclideThreshold->hide();
  ui->doubleSpinBoxNIDNuclideThreshold->setRange(0, 100);
  ui->doubleSpinBoxNIDNuclideThreshold->setSingleStep(1);
  ui->labelNIDCorrections->hide();
  for (QCheckBox* c : {ui->checkBoxNIDCorrectionsCounts, ui->checkBoxNIDCorrectionsYield, ui->checkBoxNIDCorrectionsDecay})
    c->hide();
  // The fill blocks this button's signals, so fillIdentificationPage repeats the visibility rule;
  // a widget added here must be added there too.
  connect(ui->radioButtonNIDMatrix, &QRadioButton::toggled, this, [this](bool on) {
    for (QWidget* w : {static_cast<QWidget*>(ui->labelNIDNuclideThreshold), static_cast<QWidget*>(ui->doubleSpinBoxNIDNuclideThreshold),
                       static_cast<QWidget*>(ui->labelNIDCorrections), static_cast<QWidget*>(ui->checkBoxNIDCorrectionsCounts),
                       static_cast<QWidget*>(ui->checkBoxNIDCorrectionsYield), static_cast<QWidget*>(ui->checkBoxNIDCorrectionsDecay)})
      w->setVisible(on);
    onModelEdited();
  });
  connect(ui->doubleSpinBoxNIDNuclideThreshold, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this]() { onModelEdited(); });
  for (QCheckBox* c : {ui->checkBoxNIDCorrectionsCounts, ui->checkBoxNIDCorrectionsYield, ui->checkBoxNIDCorrectionsDecay})
    connect(c, &QCheckBox::toggled, this, [this]() { onModelEdited(); });
  ui->checkBoxDocSearch->hide();
  fillToleranceUnits(ui->comboBoxNIDdelta);
  ui->checkBoxNIDfromRois->setToolTip(tr("Use FWHM values from ROIs and not from calibration (for singlets only)"));
  ui->checkBoxNIDfromRois->hide();
  ui->lineEditNIDbackupLib->setEnabled(false);
  ui->lineEditNIDbackupLib->setReadOnly(true);
  QAction* backupSearch = ui->lineEditNIDbackupLib->addAction(QIcon(kSearchIcon), QLineEdit::TrailingPosition);
  backupSearch->setObjectName(QStringLiteral("actionChooseNidBackupLibrary"));
  connect(backupSearch, &QAction::triggered, this, &ModelDockWidget::chooseNidBackupLibrary);
  connect(ui->toolbtDoNID, &QPushButton::clicked, this, &ModelDockWidget::runIdentifyCommand);
  connect(ui->toolbtnClearNID, &QPushButton::clicked, this, [this]() { emit clearNID(); });
  // A new tolerance unit goes its own way past onModelEdited, because the range and the value have
  // to change with it before the page is written.
  connect(ui->comboBoxNIDdelta, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ModelDockWidget::onNidToleranceModeChanged);
  connect(ui->checkBoxNIDfromRois, &QCheckBox::toggled, this, [this]() { onModelEdited(); });
  connect(ui->doubleSpinBoxNIDdelta, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this]() { onModelEdited(); });
  connect(ui->checkBoxNIDstructSearch, &QCheckBox::toggled, this, [this]() { onModelEdited(); });
  // updateStructuralSearch comes last because an active backup search can by itself allow the
  // structural search.
  connect(ui->checkBoxNIDbackupSearch, &QCheckBox::toggled, this, [this](bool on) {
    ui->lineEditNIDbackupLib->setEnabled(on);
    onModelEdited();
    updateStructuralSearch();
  });
  connect(ui->checkBoxNIDtagSearch, &QCheckBox::toggled, this, [this](bool on) {
    ui->comboBoxNIDtagSearch->setEnabled(on);
    onModelEdited();
    updateStructuralSearch();
  });
  connect(ui->comboBoxNIDtagSearch, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { onModelEdited(); });
}

// The activities on the quantification page: their method, units,
// normalisation and masses.
void ModelDockWidget::setUpQuantificationPage() {
  VelotraSettings settings;
  fillActivityMethods(ui->comboBoxQuantMethod);
  // Weighting applies to code 2, Weighted activity, so its label and the two weighting buttons
  // show with that method alone.
  connect(ui->comboBoxQuantMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() {
    const bool weighted = codeOf(ui->comboBoxQuantMethod) == 2;
    ui->labelQuantWeightBy->setVisible(weighted);
    ui->radioButtonQuantWeightByKeylines->setVisible(weighted);
    ui->radioButtonQuantWeightByIntensity->setVisible(weighted);
    onModelEdited();
  });
  // The list starts on row 0, so moving to row 1 fires the handler above, which shows the
  // weighting widgets. Setting the row before the connection would leave them in the state of the
  // form.
  ui->comboBoxQuantMethod->setCurrentIndex(1);
  connect(ui->radioButtonQuantWeightByKeylines, &QRadioButton::toggled, this, [this]() { onModelEdited(); });
  ui->radioButtonQuantWeightByKeylines->setChecked(true);
  ui->checkBoxQuantAtMeasurementStart->setToolTip(
      tr("Calculation will be done at measurement start (checked) or stop (unchecked) date"));
  ui->checkBoxQuantAtMeasurementStart->setChecked(true);
  ui->checkBoxQuantAtSampleDate->setToolTip(tr("Include decay correction up to the sample date"));
  connect(ui->checkBoxQuantAtMeasurementStart, &QCheckBox::toggled, this, [this]() { onModelEdited(); });
  // A decay correction to the sample date goes with the measurement start, so the start box is
  // ticked and locked. Its signals are blocked meanwhile, so one click leads to one write, the one
  // at the end of the handler.
  connect(ui->checkBoxQuantAtSampleDate, &QCheckBox::toggled, this, [this](bool on) {
    if (on) {
      Blocker b(ui->checkBoxQuantAtMeasurementStart);
      ui->checkBoxQuantAtMeasurementStart->setChecked(true);
    }
    ui->checkBoxQuantAtMeasurementStart->setEnabled(!on);
    onModelEdited();
  });
  fillResultGrouping(ui->comboBoxQuantResults);
  connect(ui->comboBoxQuantResults, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { onModelEdited(); });
  fillActivityUnits(ui->comboBoxQuantReportUnits);
  connect(ui->comboBoxQuantReportUnits, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { onModelEdited(); });
  // The preference is a code of fillActivityUnits and not a row; the default 0 is Bq.
  selectCode(ui->comboBoxQuantReportUnits, settings.value(QStringLiteral("preferences/model/units/activity"), 0).toInt());
  fillNormalisations(ui->comboBoxQuantNormFactor);
  connect(ui->comboBoxQuantNormFactor, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() {
    updateMassUnitFromNorm();
    onModelEdited();
  });
  const QString precisionTip = tr("Rounding precision for reporting results");
  ui->labelQuantPrecision->setToolTip(precisionTip);
  ui->spinBoxQuantPrecision->setRange(0, 6);
  ui->spinBoxQuantPrecision->setSingleStep(1);
  ui->spinBoxQuantPrecision->setValue(2);
  ui->spinBoxQuantPrecision->setToolTip(precisionTip);
  connect(ui->spinBoxQuantPrecision, QOverload<int>::of(&QSpinBox::valueChanged), this, [this]() { onModelEdited(); });
  fillMassUnits(ui->comboBoxQuantMassUnits);
  ui->comboBoxQuantMassUnits->setEnabled(false);
  ui->labelQuantMassUnit->setEnabled(false);
  // The new state is passed on to the unit rule, which also looks at the normalisation: either one
  // can need the mass unit.
  connect(ui->checkBoxQuantMassCalculation, &QCheckBox::toggled, this, [this](bool on) {
    updateMassUnitFromMassCalc(on);
    onModelEdited();
  });
  connect(ui->comboBoxQuantMassUnits, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() { onModelEdited(); });
  // The default code 0 is g, which stands on row 2 of the mass units, so it has to be selected by
  // code.
  selectCode(ui->comboBoxQuantMassUnits, settings.value(QStringLiteral("preferences/model/units/mass"), 0).toInt());
  connect(ui->pushButtonQuantCalculate, &QPushButton::clicked, this,
          &ModelDockWidget::runQuantifyCommand);
}

// The detection limits on the quantification page: Currie, DIN 32645 or
// ISO 11929, their decision errors and the library lines they include.
void ModelDockWidget::setUpDetectionLimits() {
  ui->groupBoxQuantMDA->setToolTip(tr("Include the determination of the minimum detectable activities"));
  ui->groupBoxQuantMDA->setCheckable(true);
  ui->groupBoxQuantMDA->setChecked(true);
  ui->radioButtonQuantMDACurie->setToolTip(QStringLiteral("L. A. Currie, Anal. Chem. 40 (1968) 586, doi:10.1021/ac60259a007"));
  ui->radioButtonQuantMDAKTA->setToolTip(tr("German Standard DIN 32645"));
  ui->radioButtonQuantMDACurie->setChecked(true);
  const QString alphaTip = QStringLiteral("α: ") + tr("deciding that the signal is present when it is not");
  const QString betaTip = QStringLiteral("β: ") + tr("failing to decide that the signal is present when it is");
  ui->labelQuantMDADecisionError1->setToolTip(alphaTip);
  ui->labelQuantMDADecisionError2->setToolTip(betaTip);
  // The three errors are percentages from 0 to 50 that start at 5.0. The range is set before the
  // value, since a spin box clamps to the range it has at that moment.
  for (QDoubleSpinBox* e : {ui->doubleSpinBoxQuantMDADecisionError1, ui->doubleSpinBoxQuantMDADecisionError2,
                            ui->doubleSpinBoxQuantMDAISOConfidenceError}) {
    e->setRange(0, 50);
    e->setSingleStep(1);
    e->setDecimals(1);
    e->setValue(5.0);
    e->setSuffix(QStringLiteral(" %"));
  }
  ui->doubleSpinBoxQuantMDADecisionError1->setToolTip(alphaTip);
  ui->doubleSpinBoxQuantMDADecisionError2->setToolTip(betaTip);
  ui->checkBoxQuantMDADecisionErrorSame->setToolTip(tr("both decision errors are equal"));
  ui->checkBoxQuantMDAIncRadLines->setToolTip(tr("Include library radiations which were not associated with any identified peak"));
  const QString externalTip = tr("Include radiations from an external library file");
  ui->checkBoxQuantMDAIncExternalLib->setToolTip(externalTip);
  ui->lineEditQuantMDAIncExternalLib->setToolTip(externalTip);
  ui->lineEditQuantMDAIncExternalLib->setEnabled(false);
  ui->lineEditQuantMDAIncExternalLib->setReadOnly(true);
  QAction* externalSearch = ui->lineEditQuantMDAIncExternalLib->addAction(QIcon(kSearchIcon), QLineEdit::TrailingPosition);
  externalSearch->setObjectName(QStringLiteral("actionChooseMdaExternalLibrary"));
  connect(externalSearch, &QAction::triggered, this, &ModelDockWidget::chooseMdaExternalLibrary);
  connect(ui->groupBoxQuantMDA, &QGroupBox::toggled, this, [this]() { onModelEdited(); });
  connect(ui->radioButtonQuantMDACurie, &QRadioButton::toggled, this, [this]() { onModelEdited(); });
  // This handler does no write of its own. Switching to or from DIN 32645 also toggles one of the
  // other two method buttons, and their handlers call onModelEdited.
  connect(ui->radioButtonQuantMDAKTA, &QRadioButton::toggled, this,
          [this](bool on) { ui->checkBoxQuantMDADecisionErrorSame->setEnabled(!on); });
  for (QDoubleSpinBox* e : {ui->doubleSpinBoxQuantMDADecisionError1, ui->doubleSpinBoxQuantMDADecisionError2})
    connect(e, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this]() { onModelEdited(); });
  // Its handler is connected further down, so the label and box of the second error are disabled
  // by hand to match.
  ui->checkBoxQuantMDADecisionErrorSame->setChecked(true);
  ui->labelQuantMDADecisionError2->setEnabled(false);
  ui->doubleSpinBoxQuantMDADecisionError2->setEnabled(false);
  connect(ui->checkBoxQuantMDADecisionErrorSame, &QCheckBox::toggled, this, [this](bool on) {
    ui->labelQuantMDADecisionError2->setEnabled(!on);
    ui->doubleSpinBoxQuantMDADecisionError2->setEnabled(!on);
    onModelEdited();
  });
  connect(ui->checkBoxQuantMDAIncRadLines, &QCheckBox::toggled, this, [this]() { onModelEdited(); });
  connect(ui->checkBoxQuantMDAIncExternalLib, &QCheckBox::toggled, this, [this](bool on) {
    ui->lineEditQuantMDAIncExternalLib->setEnabled(on);
    onModelEdited();
  });
  ui->radioButtonQuantMDAISO11929->setToolTip(
      QStringLiteral("Determination of the characteristic limits following the ISO-11929:2010 standard"));
  const QString gammaTip = QStringLiteral("γ: ") + tr("Bayesian confidence factor");
  ui->labelQuantMDAISOConfidenceError->setToolTip(gammaTip);
  ui->labelQuantMDAISOConfidenceError->hide();
  ui->doubleSpinBoxQuantMDAISOConfidenceError->setToolTip(gammaTip);
  ui->doubleSpinBoxQuantMDAISOConfidenceError->hide();
  connect(ui->doubleSpinBoxQuantMDAISOConfidenceError, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this]() { onModelEdited(); });
  // The confidence error belongs to ISO 11929 and is shown with that method only. The handler also
  // serves the write when the user leaves the method.
  connect(ui->radioButtonQuantMDAISO11929, &QRadioButton::toggled, this, [this](bool on) {
    ui->labelQuantMDAISOConfidenceError->setVisible(on);
    ui->doubleSpinBoxQuantMDAISOConfidenceError->setVisible(on);
    onModelEdited();
  });
}

ModelDockWidget::~ModelDockWidget() { delete ui; }

// ---- state ----

bool ModelDockWidget::hasRight(int code) const {
  // The rights are bits in three 32-bit words: code 32 is bit 0 of the second word and code 69 is
  // bit 5 of the third. The range test comes first, so a bad code gives false and does not index
  // past the words.
  return code >= 0 && code < 70 && (userRights[code / 32] >> (code % 32)) & 1u;
}

// Right 17 is needed for every group and a second right depends on the group. The detection limits
// also ask for right 24, which is tested in writeMdaGroup and fillMdaGroup, as a user without it
// may still change the units that are stored with them.
bool ModelDockWidget::mayEdit(Group g) const {
  if (!hasRight(17)) return false;
  switch (g) {
    case kMeasurement: return hasRight(32);
    case kQuantification:
    case kMda: return hasRight(23);
    default: return hasRight(16);
  }
}

void ModelDockWidget::setUserRights(uint32_t word0, uint32_t word1, uint32_t word2) {
  // Compared before the words are overwritten, so setting the same rights again does not refill
  // the pages.
  const bool same = userRights[0] == word0 && userRights[1] == word1 && userRights[2] == word2;
  userRights[0] = word0;
  userRights[1] = word1;
  userRights[2] = word2;
  // The window gives the rights after the dock has shown the document (the
  // first one after a start, or a new sign-in): what the rights open or
  // close is shown again, unless the worker holds the document.
  if (!same && document && !busy) updateFromDocument(document, windowTitle(), mcsMode);
}

void ModelDockWidget::setUserRights(const UserRights& rights) { setUserRights(rights.word(0), rights.word(1), rights.word(2)); }

void ModelDockWidget::documentClosed(HANDLE gxHandle) {
  // A call for a document other than the one shown is ignored. For the shown one busy is cleared
  // too, or the dock would stay disabled for the next document.
  if (!gxHandle || gxHandle != document) return;
  document = nullptr;
  busy = false;
  widget()->setEnabled(true);
}

// Repeating the current state does nothing. On release the pages are filled again, as the document
// may have changed while it was held.
void ModelDockWidget::setDocumentBusy(HANDLE gxHandle, bool isBusy) {
  if (!gxHandle || gxHandle != document || busy == isBusy) return;
  busy = isBusy;
  widget()->setEnabled(!busy);
  if (!busy) updateFromDocument(document, windowTitle(), mcsMode);
}

void ModelDockWidget::beginIdEdit() { idTextEditing = true; }

void ModelDockWidget::onModelEdited() {
  // Fills change widgets and so fire the same signals as the user; without this test a half-filled
  // dock would be written back over the document.
  if (filling || busy) return;
  // Code 4 is the theoretical method, the one method that has a fixed calibration setting.
  // Unticking the box for another method fires this function again; the inner call finds it clear
  // and does not recurse further.
  if (codeOf(ui->comboPMarkMethod) == 4) {
    ui->chkUseFixCalib->setEnabled(true);
    ui->chkUseFixCalib->show();
  } else {
    ui->chkUseFixCalib->setChecked(false);
    ui->chkUseFixCalib->setEnabled(false);
    ui->chkUseFixCalib->hide();
  }
  // The change is announced before anything is written, and only when the follower's state is for
  // the document shown here.
  velotra::DocumentState* state = follower_->state();
  const velotra::DocumentChanges written =
      velotra::DocumentChange::Analysis | velotra::DocumentChange::Records;
  if (state && state->handle() == document && !state->requireChange(this, written)) {
    // Not taken: the dock shows the document again.
    updateFromDocument(document, windowTitle(), mcsMode);
    return;
  }
  modelEdited = true;
  // All groups are written and not just the edited one. Held values make this harmless for the
  // untouched ones, because they go back as they were read.
  writeAllPages(document);
  if (state && state->handle() == document) {
    // Guards the follower's show callback: the dock already shows what it has just written.
    telling = true;
    state->notify(written);
    telling = false;
  }
}

// Every widget that shows a stored setting: a change by the user (outside a
// fill) drops the stored value kept behind it, and lets its group be written.
void ModelDockWidget::trackUserChanges() {
  // The line edits are not tracked, as they hold no stored value. A new settings widget must be
  // listed with its group here; otherwise its held value would outlive the user's change and be
  // written in its place.
  for (QWidget* w : {static_cast<QWidget*>(ui->comboBoxDetectors)}) track(w, kMeasurement);
  for (QWidget* w : std::initializer_list<QWidget*>{ui->radioButtonContModelFullSpct, ui->radioButtoContModelIndPeaks,
                                                     ui->comboContModelSinglet, ui->comboContModelMultiplet,
                                                     ui->spinBoxContModelAveChannels, ui->groupBoxContBackgroundFile})
    track(w, kContinuum);
  for (QWidget* w : std::initializer_list<QWidget*>{ui->comboPeakSrchMethod, ui->spinBoxPeakSrchFilterWitdth,
                                                     ui->doubleSpinBoxPeakSrchSensitivity})
    track(w, kPeakSearch);
  for (QWidget* w : std::initializer_list<QWidget*>{ui->comboPMarkMethod, ui->chkUseFixCalib, ui->doubleSpinBoxPMarkSigma,
                                                     ui->radiobuttonPMarkChannels, ui->radiobuttonPMarkFwhm,
                                                     ui->spinBoxPMarkBoundaryChan, ui->doubleSpinBoxPMarkBoundaryFwhm})
    track(w, kPeakMarking);
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->radioButtonNIDTentative, ui->radioButtonNIDMatrix, ui->doubleSpinBoxNIDNuclideThreshold,
           ui->checkBoxNIDCorrectionsCounts, ui->checkBoxNIDCorrectionsYield, ui->checkBoxNIDCorrectionsDecay,
           ui->checkBoxNIDbackupSearch, ui->checkBoxNIDtagSearch, ui->comboBoxNIDtagSearch, ui->checkBoxNIDstructSearch,
           ui->checkBoxNIDfromRois, ui->comboBoxNIDdelta, ui->doubleSpinBoxNIDdelta})
    track(w, kIdentification);
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->comboBoxFitMethod, ui->groupBoxFittingReferenceFile, ui->radioButtonFittingReferenceFileByNuclides,
           ui->radioButtonFittingReferenceFileByPeaks, ui->groupBoxFittingReportShowUnc, ui->radioButtonFittingReportUncAbs,
           ui->radioButtonFittingReportUncPerc, ui->checkBoxFittingReportCPS, ui->spinBoxFittingReportPrecision,
           ui->checkBoxFittingReportRefCorrection})
    track(w, kFitting);
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->comboBoxQuantMethod, ui->radioButtonQuantWeightByKeylines, ui->radioButtonQuantWeightByIntensity,
           ui->checkBoxQuantAtMeasurementStart, ui->checkBoxQuantAtSampleDate, ui->checkBoxQuantMassCalculation,
           ui->comboBoxQuantResults, ui->comboBoxQuantReportUnits, ui->comboBoxQuantNormFactor,
           ui->spinBoxQuantPrecision, ui->comboBoxQuantMassUnits})
    track(w, kQuantification);
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->groupBoxQuantMDA, ui->radioButtonQuantMDACurie, ui->radioButtonQuantMDAKTA, ui->radioButtonQuantMDAISO11929,
           ui->doubleSpinBoxQuantMDADecisionError1, ui->doubleSpinBoxQuantMDADecisionError2,
           ui->checkBoxQuantMDADecisionErrorSame, ui->doubleSpinBoxQuantMDAISOConfidenceError,
           ui->checkBoxQuantMDAIncRadLines, ui->checkBoxQuantMDAIncExternalLib})
    track(w, kMda);
}

// Connects the signal that fits the widget's class. A class not in the chain below is only
// labelled with its group and would not drop its held value.
void ModelDockWidget::track(QWidget* w, Group g) {
  w->setProperty(kGroup, int(g));
  auto changed = [this, w]() {
    // A value set by a fill is followed by hold, so it must not count as a change by the user.
    if (filling) return;
    forget(w);
  };
  if (auto* c = qobject_cast<QComboBox*>(w))
    connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
  else if (auto* s = qobject_cast<QSpinBox*>(w))
    connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, changed);
  else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
    connect(d, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, changed);
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    connect(b, &QAbstractButton::toggled, this, changed);
  else if (auto* gb = qobject_cast<QGroupBox*>(w))
    connect(gb, &QGroupBox::toggled, this, changed);
}

// An invalid QVariant removes the dynamic property. Taking the group out of unread allows it to be
// written again, although its values could not all be read.
void ModelDockWidget::forget(QWidget* w) {
  w->setProperty(kHeld, QVariant());
  unread.remove(w->property(kGroup).toInt());
}

// A widget can round, clamp or fail to show a stored value, and the held copy preserves it. A
// filter width of 600, for example, shows as 500 in a box with that maximum but is written back as
// 600 until the user changes the box.
QVariant ModelDockWidget::held(QWidget* w) const { return w->property(kHeld); }
void ModelDockWidget::hold(QWidget* w, const QVariant& v) { w->setProperty(kHeld, v); }

// The stored value wins over the shown one for as long as it is held; after a change by the user
// the shown one is used.
int ModelDockWidget::heldInt(QWidget* w, int shown) const {
  const QVariant v = held(w);
  return v.isValid() ? v.toInt() : shown;
}

double ModelDockWidget::heldDouble(QWidget* w, double shown) const {
  const QVariant v = held(w);
  return v.isValid() ? v.toDouble() : shown;
}

void ModelDockWidget::failed(Group g, int status) {
  // Collects one bit per group. writeAllPages reads the bits at the end and fills the refused
  // groups again.
  if (status != 0) refused |= 1u << g;
}

// ---- dock state ----

void ModelDockWidget::restoreDockState() {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/modelDockWidget"));
  const int page = s.value(QStringLiteral("modelToolBoxIndex"), 1).toInt();
  // The toolbox may have fewer pages than the number saved, so an index out of range leaves the
  // current page.
  if (page >= 0 && page < ui->modeltoolBox->count()) ui->modeltoolBox->setCurrentIndex(page);
  const bool visible = s.value(QStringLiteral("visible"), true).toBool();
  const bool floating = s.value(QStringLiteral("floating"), false).toBool();
  // On the first start there is no saved geometry, and the dock keeps the one it was given.
  if (s.contains(QStringLiteral("geometry"))) restoreGeometry(s.value(QStringLiteral("geometry")).toByteArray());
  s.endGroup();
  setVisible(visible);
  setFloating(floating);
}

void ModelDockWidget::saveDockState() {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/modelDockWidget"));
  s.setValue(QStringLiteral("modelToolBoxIndex"), ui->modeltoolBox->currentIndex());
  s.setValue(QStringLiteral("visible"), isVisible());
  s.setValue(QStringLiteral("floating"), isFloating());
  s.setValue(QStringLiteral("geometry"), saveGeometry());
  s.endGroup();
}

void ModelDockWidget::closeEvent(QCloseEvent* event) {
  saveDockState();
  event->accept();
  QDockWidget::closeEvent(event);
}

// ---- filling from the document ----

void ModelDockWidget::updateFromDocument(HANDLE gxHandle, const QString& title, bool mcs) {
  // Set before the first widget changes, and cleared only after the page states are updated, so no
  // handler takes the fill for an edit.
  filling = true;
  document = gxHandle;
  mcsMode = mcs;
  setWindowTitle(title);
  {
    // The ID fields would otherwise report their new text to beginIdEdit, and the next fill would
    // then skip the measurement page.
    Blocker b1(ui->lineEditMeasID), b2(ui->lineEditSampleID), b3(ui->lineEditNIDbackupLib),
        b4(ui->lineEditQuantMDAIncExternalLib);
    // Values and failures of the previous document must be gone before the fill, or a group that
    // cannot be read now would be written with the values of the other document.
    unread.clear();
    for (QWidget* w : findChildren<QWidget*>())
      if (w->property(kHeld).isValid()) w->setProperty(kHeld, QVariant());
    // An exception ends the filling of the pages but not this function: the flags below are still
    // reset. If filling stayed set, the dock would ignore all later edits.
    try {
      fillMeasurementPage(gxHandle);
      fillContinuumPage(gxHandle);
      fillPeakSearchGroup(gxHandle);
      fillPeakMarkingGroup(gxHandle);
      fillIdentificationPage(gxHandle);
      fillFittingPage(gxHandle);
      fillQuantificationPage(gxHandle);
      updatePageStates();
    } catch (...) {
    }
    modelEdited = false;
    filling = false;
    ui->pushButtonModelImport->setEnabled(hasRight(17));
    ui->pushButtonModelExport->setEnabled(hasRight(4) && hasRight(17));
  }
}

// After a write the document refused: the refused groups show what the
// document kept.
void ModelDockWidget::refill(HANDLE h, unsigned groups) {
  // Saved and restored, not simply cleared, because a refill can happen inside a fill or a write
  // that has set its own state.
  const bool wasFilling = filling;
  filling = true;
  Blocker b1(ui->lineEditMeasID), b2(ui->lineEditSampleID), b3(ui->lineEditNIDbackupLib),
      b4(ui->lineEditQuantMDAIncExternalLib);
  const bool wasEditing = idTextEditing;
  // A refused measurement group has to show the stored values even if the user is still in an ID
  // field, so the editing mark is lifted for this one call and put back.
  idTextEditing = false;
  if (groups & (1u << kMeasurement)) fillMeasurementPage(h);
  idTextEditing = wasEditing;
  if (groups & (1u << kContinuum)) fillContinuumPage(h);
  if (groups & (1u << kPeakSearch)) fillPeakSearchGroup(h);
  if (groups & (1u << kPeakMarking)) fillPeakMarkingGroup(h);
  if (groups & (1u << kIdentification)) fillIdentificationPage(h);
  if (groups & (1u << kFitting)) fillFittingPage(h);
  // fillQuantificationPage ends with the detection limits, so they are filled on their own only
  // when the quantification group was accepted.
  if (groups & (1u << kQuantification)) fillQuantificationPage(h);
  else if (groups & (1u << kMda)) fillMdaGroup(h);
  filling = wasFilling;
}

void ModelDockWidget::fillMeasurementPage(HANDLE h) {
  // The whole page is skipped during an ID edit, the detector included.
  if (idTextEditing) return;
  QString text;
  gxMESGetID(h, &text);
  ui->lineEditMeasID->setText(text);
  text.clear();
  gxSAMGetSampleID(h, &text);
  ui->lineEditSampleID->setText(text);
  int type = -1;
  // A type without a row leaves the list where it was, but it is held and so survives a write. If
  // the type cannot be read the group is marked, and writeMeasurementPage stores the IDs without
  // touching the detector.
  if (gxDETGetDetectorType(h, &type) == 0) {
    selectCode(ui->comboBoxDetectors, type);
    hold(ui->comboBoxDetectors, type);
  } else {
    unread.insert(kMeasurement);
  }
}

void ModelDockWidget::fillContinuumPage(HANDLE h) {
  int type = 0, singlet = -1, multiplet = -1, channels = 0;
  // The first failed read ends the fill and marks the group as unread. writeContinuumPage then
  // skips it, so settings that were not read are not overwritten with what the widgets happen to
  // show.
  if (gxBKGGetBackgroundType(h, &type) != 0) return void(unread.insert(kContinuum));
  (type == 0 ? ui->radioButtoContModelIndPeaks : ui->radioButtonContModelFullSpct)->setChecked(true);
  if (gxBKGGetBackMethodSinglet(h, &singlet) != 0) return void(unread.insert(kContinuum));
  selectCode(ui->comboContModelSinglet, singlet);
  hold(ui->comboContModelSinglet, singlet);
  if (gxBKGGetBackMethodMultiplet(h, &multiplet) != 0) return void(unread.insert(kContinuum));
  selectCode(ui->comboContModelMultiplet, multiplet);
  hold(ui->comboContModelMultiplet, multiplet);
  if (gxBKGGetBackNoAveChannels(h, &channels) != 0) return void(unread.insert(kContinuum));
  // The box takes 1 to 10; a stored number outside that is clamped for display and kept by hold.
  ui->spinBoxContModelAveChannels->setValue(channels);
  hold(ui->spinBoxContModelAveChannels, channels);
}

void ModelDockWidget::fillPeakSearchGroup(HANDLE h) {
  int method = 0, lower = 1, upper = 1024, width = 0;
  double sensitivity = 0;
  // All reads come before the first widget changes, so on failure the group keeps its previous
  // display as a whole. The region is read as part of this test but is not shown.
  if (gxPSGetMethod(h, &method) != 0 || gxPSGetRegion(h, &lower, &upper) != 0 || gxPSGetFilterWidth(h, &width) != 0 ||
      gxPSGetSensitivity(h, &sensitivity) != 0)
    return void(unread.insert(kPeakSearch));
  selectCode(ui->comboPeakSrchMethod, method);
  ui->spinBoxPeakSrchFilterWitdth->setValue(width);
  ui->doubleSpinBoxPeakSrchSensitivity->setValue(sensitivity);
  hold(ui->comboPeakSrchMethod, method);
  hold(ui->spinBoxPeakSrchFilterWitdth, width);
  hold(ui->doubleSpinBoxPeakSrchSensitivity, sensitivity);
}

void ModelDockWidget::fillPeakMarkingGroup(HANDLE h) {
  int method = -1, overlap = -1, channels = -1;
  bool fix = false;
  double sigma = 0, factor = -1.0;
  if (gxPMGetMethod(h, &method) != 0) return void(unread.insert(kPeakMarking));
  selectCode(ui->comboPMarkMethod, method);
  hold(ui->comboPMarkMethod, method);
  // The fixed calibration is read for method 4 only, matching writePeakMarkingGroup, which stores
  // it for that method only.
  if (method == 4) {
    if (gxPMGetFixCalib(h, &fix) != 0) return void(unread.insert(kPeakMarking));
    ui->chkUseFixCalib->setChecked(fix);
    hold(ui->chkUseFixCalib, fix);
  }
  if (gxPMGetSigmaCoeff(h, &sigma) != 0) return void(unread.insert(kPeakMarking));
  ui->doubleSpinBoxPMarkSigma->setValue(sigma);
  hold(ui->doubleSpinBoxPMarkSigma, sigma);
  if (gxPOGetMethod(h, &overlap) != 0) return void(unread.insert(kPeakMarking));
  if (overlap == 0) ui->radiobuttonPMarkChannels->setChecked(true);
  if (overlap == 2) ui->radiobuttonPMarkFwhm->setChecked(true);
  // Codes 0 and 2 have a button. Any other overlap code leaves the buttons as they are and is kept
  // on the channels button, so that writePeakMarkingGroup can send it back.
  hold(ui->radiobuttonPMarkChannels, overlap);
  if (gxPOGetChannels(h, &channels) != 0) return void(unread.insert(kPeakMarking));
  ui->spinBoxPMarkBoundaryChan->setValue(channels);
  hold(ui->spinBoxPMarkBoundaryChan, channels);
  if (gxPOGetFactor(h, &factor, nullptr) != 0) return void(unread.insert(kPeakMarking));
  ui->doubleSpinBoxPMarkBoundaryFwhm->setValue(factor);
  hold(ui->doubleSpinBoxPMarkBoundaryFwhm, factor);
}

namespace {
// What the tolerance box allows and proposes for one unit: its range, decimals, step and the value
// a newly chosen unit starts with.
struct ToleranceField {
  double minimum, maximum;
  int decimals;
  double step, value;
};
// The modes are the codes of fillToleranceUnits: 0 keV, 1 percent, 2 FWHM. The percent figures are
// as shown, so 10 here is stored as 0.1. For any other mode the field is left unset and must not
// be used.
bool toleranceField(int mode, ToleranceField* f) {
  switch (mode) {
    case 0: *f = {0.5, 100, 1, 1, 20}; return true;
    case 1: *f = {0, 200, 0, 1, 10}; return true;
    case 2: *f = {0, 10, 1, 0.5, 1.5}; return true;
    default: return false;
  }
}
void applyToleranceField(QDoubleSpinBox* box, const ToleranceField& f) {
  // Changing the range or the decimals can alter the current value, so callers set the value after
  // this.
  box->setMaximum(f.maximum);
  box->setMinimum(f.minimum);
  box->setDecimals(f.decimals);
  box->setSingleStep(f.step);
}
}  // namespace

void ModelDockWidget::fillIdentificationPage(HANDLE h) {
  std::vector<std::unique_ptr<Blocker>> blockers;
  // The filling flag is not enough on this page: a new tolerance unit leads to
  // applyNidToleranceMode, which resets the value and writes the page without looking at the flag.
  // Blocked signals prevent that during the fill.
  for (QObject* o : std::initializer_list<QObject*>{
           ui->radioButtonNIDTentative, ui->radioButtonNIDMatrix, ui->doubleSpinBoxNIDNuclideThreshold,
           ui->checkBoxNIDCorrectionsCounts, ui->checkBoxNIDCorrectionsYield, ui->checkBoxNIDCorrectionsDecay,
           ui->checkBoxNIDbackupSearch, ui->lineEditNIDbackupLib, ui->comboBoxNIDtagSearch, ui->checkBoxNIDtagSearch,
           ui->comboBoxNIDdelta, ui->doubleSpinBoxNIDdelta, ui->checkBoxNIDfromRois, ui->checkBoxNIDstructSearch})
    blockers.emplace_back(new Blocker(o));

  int method = 0, mode = 0;
  double tolerance = 0, threshold = 0;
  unsigned flags = 0, corrections = 0;
  if (gxNIDgetNIDsettings(h, &method, &mode, &tolerance, &threshold, &flags, &corrections) != 0) {
    method = mode = 0;
    unread.insert(kIdentification);
  } else {
    // The full flag and correction words are kept on this button, so that the write can carry over
    // bits for which the page has no widget.
    hold(ui->radioButtonNIDTentative, QVariantList{flags, corrections});
    hold(ui->doubleSpinBoxNIDNuclideThreshold, threshold);
    hold(ui->comboBoxNIDdelta, mode);
    hold(ui->doubleSpinBoxNIDdelta, tolerance);
  }
  (method == 1 ? ui->radioButtonNIDMatrix : ui->radioButtonNIDTentative)->setChecked(true);
  ui->doubleSpinBoxNIDNuclideThreshold->setValue(threshold);
  ui->checkBoxNIDCorrectionsCounts->setChecked(corrections & GX_NID_CORR_COUNTS);
  ui->checkBoxNIDCorrectionsYield->setChecked(corrections & GX_NID_CORR_YIELD);
  ui->checkBoxNIDCorrectionsDecay->setChecked(corrections & GX_NID_CORR_DECAY);
  // Done by hand because the matrix button's signals are blocked above.
  for (QWidget* w : {static_cast<QWidget*>(ui->labelNIDNuclideThreshold), static_cast<QWidget*>(ui->doubleSpinBoxNIDNuclideThreshold),
                     static_cast<QWidget*>(ui->checkBoxNIDCorrectionsCounts), static_cast<QWidget*>(ui->checkBoxNIDCorrectionsYield),
                     static_cast<QWidget*>(ui->checkBoxNIDCorrectionsDecay), static_cast<QWidget*>(ui->labelNIDCorrections)})
    w->setVisible(method == 1);

  const bool backup = flags & GX_NID_SEARCH_BACKUPLIB;
  ui->checkBoxNIDbackupSearch->setChecked(backup);
  QString backupName;
  if (!backup)
    ui->lineEditNIDbackupLib->clear();
  else if (gxNIDgetNIDbackupLibName(h, &backupName) == 0)
    ui->lineEditNIDbackupLib->setText(backupName);
  ui->lineEditNIDbackupLib->setEnabled(backup);

  // The main library's search tags, as many as it has.
  ui->comboBoxNIDtagSearch->clear();
  // As in readChosenTags, 256 entries are tried first and all three arrays grow together when the
  // library has more. If the second read fails the list stays empty.
  std::vector<int> ids(256, 0);
  std::vector<QString> names(256), descriptions(256);
  int count = 0;
  if (gxNUKGetTagsN(h, ids.data(), names.data(), descriptions.data(), int(ids.size()), &count) == 0 &&
      count > int(ids.size())) {
    ids.assign(size_t(count), 0);
    names.assign(size_t(count), QString());
    descriptions.assign(size_t(count), QString());
    if (gxNUKGetTagsN(h, ids.data(), names.data(), descriptions.data(), count, &count) != 0) count = 0;
  }
  for (int i = 0; i < qMin(count, int(ids.size())); ++i) ui->comboBoxNIDtagSearch->addItem(names[size_t(i)], ids[size_t(i)]);
  bool tagsRead = false;
  const QVector<int> chosen = readChosenTags(h, &tagsRead);
  // The list can show one tag while the document may have several. The first is shown and all are
  // held: with tags 3 and 7 stored, 3 is shown and both are written back until the user picks
  // another.
  if (!chosen.isEmpty()) selectCode(ui->comboBoxNIDtagSearch, chosen.first());
  if (tagsRead) {
    QVariantList all;
    for (int id : chosen) all.push_back(id);
    hold(ui->comboBoxNIDtagSearch, all);
  }
  const bool tags = flags & GX_NID_SEARCH_TAGS;
  ui->checkBoxNIDtagSearch->setChecked(tags);
  ui->comboBoxNIDtagSearch->setEnabled(tags);

  // The order matters: unit, then range, then value. A tolerance of 20 keV set while the box still
  // had the FWHM range of 0 to 10 would be cut to 10.
  selectCode(ui->comboBoxNIDdelta, mode);
  ToleranceField field;
  if (toleranceField(mode, &field)) applyToleranceField(ui->doubleSpinBoxNIDdelta, field);
  // A percent tolerance is stored as a fraction, so 0.1 shows as 10. The held value stays in the
  // stored form.
  ui->doubleSpinBoxNIDdelta->setValue(mode == 1 ? tolerance * 100.0 : tolerance);
  ui->checkBoxNIDfromRois->setVisible(mode == 2);
  ui->checkBoxNIDfromRois->setChecked(flags & GX_NID_FWHM_FROM_ROIS);
  ui->checkBoxNIDstructSearch->setChecked(flags & GX_NID_SEARCH_STRUCTURAL);
  // A structural search needs library lines, a backup library or a tag search.
  // updateStructuralSearch applies the same rule after a user change, so the two must stay alike.
  int lines = 0;
  gxNUKGetNucLines(h, &lines);
  ui->checkBoxNIDstructSearch->setEnabled(lines > 0 || ui->checkBoxNIDbackupSearch->isChecked() ||
                                          ui->checkBoxNIDtagSearch->isChecked());
}

void ModelDockWidget::fillFittingPage(HANDLE h) {
  int method = -1;
  if (gxPFGetMethod(h, &method) != 0) return void(unread.insert(kFitting));
  selectCode(ui->comboBoxFitMethod, method);
  hold(ui->comboBoxFitMethod, method);
  bool on = false, byNuclides = false;
  QString file;
  gxPFGetReferenceCorrection(h, &on, &byNuclides, &file);
  {
    // Without this the group's handler would set the report box to the state of the group and hide
    // the stored choice, which is read further down.
    Blocker b(ui->groupBoxFittingReferenceFile);
    ui->groupBoxFittingReferenceFile->setChecked(on);
    ui->checkBoxFittingReportRefCorrection->setVisible(on);
    // This signal is not blocked: onReferenceTextChanged enables the reload and clear buttons for
    // a named file.
    ui->lineEditFittingReferenceFile->setText(file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath());
    (byNuclides ? ui->radioButtonFittingReferenceFileByNuclides : ui->radioButtonFittingReferenceFileByPeaks)->setChecked(true);
    // loadReferenceFile may have disabled this button for an earlier file without identified
    // peaks.
    if (on && byNuclides) ui->radioButtonFittingReferenceFileByNuclides->setEnabled(true);
  }
  bool show = true, absolute = true, cps = false, refReport = false;
  int precision = 0;
  if (gxPFGetReportSettings(h, &show, &absolute, &cps, &precision, &refReport) != 0) return void(unread.insert(kFitting));
  ui->groupBoxFittingReportShowUnc->setChecked(show);
  (absolute ? ui->radioButtonFittingReportUncAbs : ui->radioButtonFittingReportUncPerc)->setChecked(true);
  ui->checkBoxFittingReportCPS->setChecked(cps);
  ui->spinBoxFittingReportPrecision->setValue(precision);
  hold(ui->spinBoxFittingReportPrecision, precision);
  Blocker b(ui->checkBoxFittingReportRefCorrection);
  // The report on the correction counts only while the correction itself is on.
  ui->checkBoxFittingReportRefCorrection->setChecked(on && refReport);
}

void ModelDockWidget::fillQuantificationPage(HANDLE h) {
  stActivitySettings a;
  a.method = 0;
  a.weightingMethod = 0;
  a.report = 1;
  a.unit = 0;
  a.normalisation = 0;
  a.decimals = 3;
  a.atSampleDate = false;
  a.atMeasurementStart = true;
  a.thirdFlag = false;
  // The detection limits are read at the end of this function, so leaving early marks their group
  // as unread too.
  if (gxPEAKGetActivitySettings(h, &a) != 0) {
    unread.insert(kQuantification);
    unread.insert(kMda);
    return;
  }
  double mass = 0, volume = 0, uncertainty = 0;
  int unit = 0;
  // A mass or volume that cannot be read counts as 0, which closes the matching normalisation row
  // below.
  if (gxSAMGetSampleMass(h, &mass, &uncertainty, &unit) != 0) mass = 0;
  if (gxSAMGetSampleVolume(h, &volume, &uncertainty, &unit) != 0) volume = 0;
  // The row of an unusable normalisation is greyed for the user, but code can still make it
  // current, so a stored choice shows even when the sample has no mass or volume.
  setRowEnabled(ui->comboBoxQuantNormFactor, ui->comboBoxQuantNormFactor->findData(1), mass > 0);
  setRowEnabled(ui->comboBoxQuantNormFactor, ui->comboBoxQuantNormFactor->findData(2), volume > 0);
  // These lists go blank for an unknown code, so that they do not suggest a setting the document
  // does not have.
  selectCodeOrNone(ui->comboBoxQuantMethod, a.method);
  selectCodeOrNone(ui->comboBoxQuantResults, a.report);
  selectCodeOrNone(ui->comboBoxQuantNormFactor, a.normalisation);
  selectCodeOrNone(ui->comboBoxQuantReportUnits, a.unit);
  (a.weightingMethod == 0 ? ui->radioButtonQuantWeightByKeylines : ui->radioButtonQuantWeightByIntensity)->setChecked(true);
  ui->spinBoxQuantPrecision->setValue(a.decimals);
  ui->checkBoxQuantAtMeasurementStart->setChecked(a.atMeasurementStart);
  // Set after the measurement start on purpose: when this turns on, its handler ticks and locks
  // the start box, and a later setChecked could undo the tick.
  ui->checkBoxQuantAtSampleDate->setChecked(a.atSampleDate);
  hold(ui->comboBoxQuantMethod, a.method);
  hold(ui->comboBoxQuantResults, a.report);
  hold(ui->comboBoxQuantNormFactor, a.normalisation);
  hold(ui->comboBoxQuantReportUnits, a.unit);
  // The weighting code is kept on the first button of the pair, which toggles whichever way the
  // user switches, so one held value is enough.
  hold(ui->radioButtonQuantWeightByKeylines, a.weightingMethod);
  hold(ui->spinBoxQuantPrecision, a.decimals);

  bool massCalc = false;
  unit = 0;
  // The activity settings have been read and held by now, so only the detection limits, which are
  // not reached, are marked.
  if (gxPEAKGetMassCalcSettings(h, &massCalc, nullptr, nullptr, &unit) != 0) {
    unread.insert(kMda);
    return;
  }
  // Shown as off to a user without right 23; writeQuantificationPage does not run for such a user,
  // so the stored flag is not affected.
  ui->checkBoxQuantMassCalculation->setChecked(massCalc && hasRight(23));
  selectCodeOrNone(ui->comboBoxQuantMassUnits, unit);
  hold(ui->comboBoxQuantMassUnits, unit);
  fillMdaGroup(h);
}

void ModelDockWidget::fillMdaGroup(HANDLE h) {
  MdaSettings m;
  if (!readMda(h, &m)) return void(unread.insert(kMda));
  const bool r = hasRight(24);
  // Without right 24 the group shows as off and is locked whatever the document holds.
  // writeMdaGroup then takes the stored settings and not these widgets.
  ui->groupBoxQuantMDA->setChecked(m.calculate && r);
  ui->groupBoxQuantMDA->setEnabled(r);
  // Method 2 is ISO 11929, 1 is DIN 32645 and any other code shows as Currie.
  QRadioButton* method = m.method == 2 ? ui->radioButtonQuantMDAISO11929
                         : m.method == 1 ? ui->radioButtonQuantMDAKTA
                                         : ui->radioButtonQuantMDACurie;
  method->setChecked(true);
  // setChecked emits nothing when the button was already on. The signal is sent by hand so that
  // the handlers set the visibility of the confidence error and the lock on the equal-errors box;
  // with filling set they do not write.
  emit method->toggled(true);
  ui->doubleSpinBoxQuantMDADecisionError1->setValue(m.e1);
  ui->doubleSpinBoxQuantMDADecisionError2->setValue(m.e2);
  ui->checkBoxQuantMDAIncRadLines->setChecked(m.incLines);
  {
    // The handler is silenced, so the line edit is enabled or disabled here directly.
    Blocker b(ui->checkBoxQuantMDAIncExternalLib);
    ui->checkBoxQuantMDAIncExternalLib->setChecked(m.incExt);
    ui->lineEditQuantMDAIncExternalLib->setText(m.name.trimmed());
    ui->lineEditQuantMDAIncExternalLib->setEnabled(m.incExt);
    ui->doubleSpinBoxQuantMDAISOConfidenceError->setValue(m.e3);
  }
  // The boxes show one decimal and stop at 50; the held errors keep the stored precision.
  hold(ui->doubleSpinBoxQuantMDADecisionError1, m.e1);
  hold(ui->doubleSpinBoxQuantMDADecisionError2, m.e2);
  hold(ui->doubleSpinBoxQuantMDAISOConfidenceError, m.e3);
}

void ModelDockWidget::updatePageStates() {
  if (!document) return;
  const int page = ui->modeltoolBox->currentIndex();
  if (QSpacerItem* spacer = ui->verticalSpacer) {
    // The spacer gives up its vertical stretch on page 5 and takes the free height on the other
    // pages. invalidate and updateGeometry make the layout notice the new size.
    spacer->changeSize(20, 20, QSizePolicy::Fixed, page == 5 ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    spacer->invalidate();
    ui->modeltoolBox->updateGeometry();
  }
  if (page == 3) {
    bool fwhm = false;
    gxCALFwhmIsDone(document, &fwhm, nullptr);
    // Removing and inserting the row changes the current index. Unblocked, that would count as a
    // new unit, reset the tolerance and write the page.
    Blocker b(ui->comboBoxNIDdelta);
    const int row = ui->comboBoxNIDdelta->currentIndex();
    if (ui->comboBoxNIDdelta->count() > 2) ui->comboBoxNIDdelta->removeItem(2);
    // The FWHM unit can be chosen only with an FWHM calibration. Without one the row stays visible
    // but greyed and has no code, so selectCode cannot find it; a stored mode 2 is still kept by
    // its held value.
    if (fwhm) {
      ui->comboBoxNIDdelta->insertItem(2, tr("FWHM"), 2);
    } else {
      ui->comboBoxNIDdelta->insertItem(2, tr("FWHM"));
      setRowEnabled(ui->comboBoxNIDdelta, 2, false);
    }
    // Selected by row, because the code may just have been taken away from the row.
    ui->comboBoxNIDdelta->setCurrentIndex(row);
  }
  bool efficiency = false;
  int peaks = 0, lines = 0;
  gxCALEffIsDone(document, &efficiency);
  gxPEAKGetNumber(document, &peaks);
  gxNUKGetNucLines(document, &lines);
  // Pages 3 and 4 need at least one peak. Page 5 needs right 23, an efficiency calibration and
  // either peaks or library lines: with 0 peaks and 12 lines it is open, with neither it is
  // closed. In MCS mode pages 0 and 1 remain.
  const bool analysis = hasRight(16) && hasRight(17);
  ui->modeltoolBox->setItemEnabled(0, hasRight(32));
  ui->modeltoolBox->setItemEnabled(1, analysis);
  ui->modeltoolBox->setItemEnabled(2, !mcsMode && analysis);
  ui->modeltoolBox->setItemEnabled(3, !mcsMode && analysis && peaks > 0);
  ui->modeltoolBox->setItemEnabled(4, !mcsMode && analysis && peaks > 0);
  ui->modeltoolBox->setItemEnabled(5, !mcsMode && hasRight(17) && hasRight(23) && efficiency && (peaks != 0 || lines != 0));
}

void ModelDockWidget::updateSampleId() {
  QString id;
  gxSAMGetSampleID(document, &id);
  // Silenced so that the new text does not pass for the start of an edit in beginIdEdit.
  Blocker b(ui->lineEditSampleID);
  ui->lineEditSampleID->setText(id);
}

// ---- writing into the document ----

void ModelDockWidget::commitToDocument(HANDLE gxHandle) {
  if (!modelEdited || busy) return;
  // During a fill the widgets do not represent a user's choice, so the pending mark is dropped and
  // nothing is written.
  if (filling) {
    modelEdited = false;
    return;
  }
  writeAllPages(gxHandle);
  modelEdited = false;
}

void ModelDockWidget::writeAllPages(HANDLE h) {
  // Writes can nest: a widget changed by one of the write functions can call onModelEdited and
  // come back here. Each level collects its own refusals and then gives the outer level its bits
  // back.
  const unsigned outer = refused;
  refused = 0;
  // Without a document or right 17 no group is written. The finer rights are tested in each write
  // function.
  if (h && hasRight(17)) {
    writeMeasurementPage(h);
    writeContinuumPage(h);
    writePeakSearchGroup(h);
    writePeakMarkingGroup(h);
    writeIdentificationPage(h);
    writeFittingPage(h);
    writeQuantificationPage(h);
  }
  modelEdited = false;
  const unsigned groups = refused;
  refused = outer;
  // Refilling happens after all groups have been written, so the remaining pages are not disturbed
  // in between, and only for the document the widgets belong to.
  if (groups && h && h == document) refill(h, groups);
}

void ModelDockWidget::writeMeasurementPage(HANDLE h) {
  if (!mayEdit(kMeasurement)) return;
  gxMESSetID(h, ui->lineEditMeasID->text().trimmed());
  gxSAMSetSampleID(h, ui->lineEditSampleID->text().trimmed());
  // The IDs above are stored even if the detector type could not be read, since they come from
  // their own fields; the unread mark protects the type alone.
  if (unread.contains(kMeasurement)) return;
  // Setting the type also renames the detector's crystal: only a new type is set.
  const int type = heldInt(ui->comboBoxDetectors, codeOf(ui->comboBoxDetectors));
  int stored = -1;
  if (gxDETGetDetectorType(h, &stored) != 0 || stored != type) failed(kMeasurement, gxDETSetDetectorType(h, type, false));
}

void ModelDockWidget::writeContinuumPage(HANDLE h) {
  if (!mayEdit(kContinuum) || unread.contains(kContinuum)) return;
  // 0 stands for individual peaks and 1 for the full spectrum, as in the fill.
  int st = gxBKGSetBackgroundType(h, ui->radioButtoContModelIndPeaks->isChecked() ? 0 : 1);
  if (st != 0) return failed(kContinuum, st);
  // With a background file both methods get code 11 and the averaging channels are left as stored.
  const bool fromFile = ui->groupBoxContBackgroundFile->isChecked();
  const int singlet = fromFile ? 11 : heldInt(ui->comboContModelSinglet, codeOf(ui->comboContModelSinglet));
  const int multiplet = fromFile ? 11 : heldInt(ui->comboContModelMultiplet, codeOf(ui->comboContModelMultiplet));
  // Stops at the first refusal: if the singlet method is not accepted the multiplet method is not
  // sent, and the group is shown again from the document.
  if ((st = gxBKGSetBackMethodSinglet(h, singlet)) != 0 || (st = gxBKGSetBackMethodMultiplet(h, multiplet)) != 0)
    return failed(kContinuum, st);
  if (!fromFile)
    failed(kContinuum, gxBKGSetBackNoAveChannels(h, heldInt(ui->spinBoxContModelAveChannels, ui->spinBoxContModelAveChannels->value())));
}

void ModelDockWidget::writePeakSearchGroup(HANDLE h) {
  if (!mayEdit(kPeakSearch) || unread.contains(kPeakSearch)) return;
  // Unlike the continuum and marking groups, all three settings are sent even if one is refused;
  // any refusal marks the group.
  failed(kPeakSearch, gxPSSetMethod(h, heldInt(ui->comboPeakSrchMethod, codeOf(ui->comboPeakSrchMethod))));
  failed(kPeakSearch, gxPSSetSensitivity(h, heldDouble(ui->doubleSpinBoxPeakSrchSensitivity,
                                                       ui->doubleSpinBoxPeakSrchSensitivity->value())));
  failed(kPeakSearch, gxPSSetFiterWidth(h, heldInt(ui->spinBoxPeakSrchFilterWitdth, ui->spinBoxPeakSrchFilterWitdth->value())));
}

void ModelDockWidget::writePeakMarkingGroup(HANDLE h) {
  if (!mayEdit(kPeakMarking) || unread.contains(kPeakMarking)) return;
  const int m = heldInt(ui->comboPMarkMethod, codeOf(ui->comboPMarkMethod));
  // The steps below form a chain in which each runs only if those before it succeeded, so a
  // refusal leaves the later settings as they were.
  int st = gxPMSetMethod(h, m);
  if (st == 0 && m == 4) st = gxPMSetFixCalib(h, held(ui->chkUseFixCalib).isValid() ? held(ui->chkUseFixCalib).toBool()
                                                                                      : ui->chkUseFixCalib->isChecked());
  if (st == 0) st = gxPMSetSigmaCoeff(h, heldDouble(ui->doubleSpinBoxPMarkSigma, ui->doubleSpinBoxPMarkSigma->value()));
  // The channel boundary and the FWHM factor are both stored, whichever of them is in use; the
  // overlap method, sent last, makes the choice.
  if (st == 0) st = gxPOSetChannels(h, heldInt(ui->spinBoxPMarkBoundaryChan, ui->spinBoxPMarkBoundaryChan->value()));
  if (st == 0)
    st = gxPOSetFactor(h, heldDouble(ui->doubleSpinBoxPMarkBoundaryFwhm, ui->doubleSpinBoxPMarkBoundaryFwhm->value()), false);
  if (st != 0) return failed(kPeakMarking, st);
  // The codes are 0 for channels and 2 for FWHM, with 0 when neither button is on. A code held
  // from the fill takes precedence.
  const int shown = ui->radiobuttonPMarkChannels->isChecked() ? 0 : ui->radiobuttonPMarkFwhm->isChecked() ? 2 : 0;
  gxPOSetMethod(h, heldInt(ui->radiobuttonPMarkChannels, shown));
}

void ModelDockWidget::writeIdentificationPage(HANDLE h) {
  if (!mayEdit(kIdentification) || unread.contains(kIdentification)) return;
  const int method = ui->radioButtonNIDMatrix->isChecked() ? GX_NID_METHOD_MATRIX : GX_NID_METHOD_TENTATIVE;
  const double threshold = heldDouble(ui->doubleSpinBoxNIDNuclideThreshold, ui->doubleSpinBoxNIDNuclideThreshold->value());
  const unsigned shownCorrections = (ui->checkBoxNIDCorrectionsCounts->isChecked() ? GX_NID_CORR_COUNTS : 0u) |
                                    (ui->checkBoxNIDCorrectionsYield->isChecked() ? GX_NID_CORR_YIELD : 0u) |
                                    (ui->checkBoxNIDCorrectionsDecay->isChecked() ? GX_NID_CORR_DECAY : 0u);
  // The library bit is set in every write; the page has no widget to turn the main library off.
  const unsigned shownFlags = GX_NID_SEARCH_LIBRARY |
                              (ui->checkBoxNIDstructSearch->isChecked() ? GX_NID_SEARCH_STRUCTURAL : 0u) |
                              (ui->checkBoxNIDbackupSearch->isChecked() ? GX_NID_SEARCH_BACKUPLIB : 0u) |
                              (ui->checkBoxNIDtagSearch->isChecked() ? GX_NID_SEARCH_TAGS : 0u) |
                              (ui->checkBoxNIDfromRois->isChecked() ? GX_NID_FWHM_FROM_ROIS : 0u);
  // Bits the page does not show stay as the document has them.
  const QVariantList stored = held(ui->radioButtonNIDTentative).toList();
  // These masks must list each bit that has a widget. A bit missing here would be kept from the
  // stored word and could not be turned off by its box.
  const unsigned shownFlagBits = GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_STRUCTURAL | GX_NID_SEARCH_BACKUPLIB |
                                 GX_NID_SEARCH_TAGS | GX_NID_FWHM_FROM_ROIS;
  const unsigned shownCorrectionBits = GX_NID_CORR_COUNTS | GX_NID_CORR_YIELD | GX_NID_CORR_DECAY;
  const unsigned flags = (stored.size() == 2 ? stored[0].toUInt() & ~shownFlagBits : 0u) | shownFlags;
  const unsigned corrections = (stored.size() == 2 ? stored[1].toUInt() & ~shownCorrectionBits : 0u) | shownCorrections;
  const int mode = heldInt(ui->comboBoxNIDdelta, codeOf(ui->comboBoxNIDdelta));
  // The held tolerance is already in the stored form, so only a shown percent value is divided: 10
  // becomes 0.1.
  const double shownTolerance = ui->doubleSpinBoxNIDdelta->value();
  // A tolerance in percent is stored as a fraction.
  const double tolerance = heldDouble(ui->doubleSpinBoxNIDdelta, mode == 1 ? shownTolerance / 100.0 : shownTolerance);
  failed(kIdentification, gxNIDsetNIDsettings(h, method, mode, tolerance, threshold, flags, corrections));

  const QString backup = ui->lineEditNIDbackupLib->text();
  const QFileInfo backupFile(backup);
  // A name whose file does not exist is passed over, and the document keeps the backup library it
  // has.
  if (!backup.isEmpty() && backupFile.exists()) {
    QString storedName;
    gxNIDgetNIDbackupLibName(h, &storedName);
    // Reading a library is slow: only a new name is read.
    if (storedName.isEmpty() || QFileInfo(storedName).absoluteFilePath() != backupFile.absoluteFilePath())
      gxNIDsetNIDbackupLib(h, backup);
  }
  // Held tags go back as a complete list; after the user has picked a row, that one tag replaces
  // them.
  std::vector<int> tags;
  const QVariant chosen = held(ui->comboBoxNIDtagSearch);
  if (chosen.isValid())
    for (const QVariant& id : chosen.toList()) tags.push_back(id.toInt());
  else
    tags.push_back(codeOf(ui->comboBoxNIDtagSearch));
  int none = 0;
  // data() of an empty vector may be null, so an empty list is passed as a valid pointer with a
  // count of 0.
  gxNIDsetNIDtags(h, tags.empty() ? &none : tags.data(), int(tags.size()));
}

void ModelDockWidget::writeFittingPage(HANDLE h) {
  if (!mayEdit(kFitting) || unread.contains(kFitting)) return;
  failed(kFitting, gxPFSetMethod(h, heldInt(ui->comboBoxFitMethod, codeOf(ui->comboBoxFitMethod))));
  const bool on = ui->groupBoxFittingReferenceFile->isChecked();
  // Sent before the settings are read back below, so that storedOn tells whether the document has
  // really turned the correction on.
  gxPFSetReferenceCorrection(h, on, ui->radioButtonFittingReferenceFileByNuclides->isChecked());
  const QString path = ui->lineEditFittingReferenceFile->text().trimmed();
  bool report = false;
  if (on) {
    bool storedOn = false, byNuclides = false;
    QString stored;
    gxPFGetReferenceCorrection(h, &storedOn, &byNuclides, &stored);
    // Absolute paths are compared, so two spellings of one location count as the same file and it
    // is not loaded at each write of the page. The reload button calls loadReferenceFile directly
    // and so gets past this test.
    if (!path.isEmpty() && QFileInfo(path).absoluteFilePath() != QFileInfo(stored).absoluteFilePath())
      loadReferenceFile(h, path);
    // The report is asked for only if the document confirms the correction and the user wants it;
    // with the group off it stays false.
    report = storedOn && ui->checkBoxFittingReportRefCorrection->isChecked();
  } else if (path.isEmpty()) {
    gxPFSetReferenceCorrectionFilename(h, QString(), nullptr);
  }
  failed(kFitting, gxPFSetReportSettings(h, ui->groupBoxFittingReportShowUnc->isChecked(),
                                         ui->radioButtonFittingReportUncAbs->isChecked(), ui->checkBoxFittingReportCPS->isChecked(),
                                         heldInt(ui->spinBoxFittingReportPrecision, ui->spinBoxFittingReportPrecision->value()), report));
}

void ModelDockWidget::writeQuantificationPage(HANDLE h) {
  if (!mayEdit(kQuantification) || unread.contains(kQuantification)) return;
  stActivitySettings a;
  gxPEAKGetActivitySettings(h, &a);  // keeps the field the page does not show
  a.method = heldInt(ui->comboBoxQuantMethod, codeOf(ui->comboBoxQuantMethod));
  a.weightingMethod = heldInt(ui->radioButtonQuantWeightByKeylines, ui->radioButtonQuantWeightByKeylines->isChecked() ? 0 : 1);
  a.report = heldInt(ui->comboBoxQuantResults, codeOf(ui->comboBoxQuantResults));
  a.unit = heldInt(ui->comboBoxQuantReportUnits, codeOf(ui->comboBoxQuantReportUnits));
  a.normalisation = heldInt(ui->comboBoxQuantNormFactor, codeOf(ui->comboBoxQuantNormFactor));
  a.decimals = heldInt(ui->spinBoxQuantPrecision, ui->spinBoxQuantPrecision->value());
  a.atSampleDate = ui->checkBoxQuantAtSampleDate->isChecked();
  a.atMeasurementStart = ui->checkBoxQuantAtMeasurementStart->isChecked();
  failed(kQuantification, gxPEAKSetActivitySettings(h, a));
  // The mass calculation gets the same grouping and normalisation as the activities; the page has
  // one set of lists for both.
  failed(kQuantification, gxPEAKSetMassCalcSettings(h, ui->checkBoxQuantMassCalculation->isChecked(), a.report,
                                                    a.normalisation,
                                                    heldInt(ui->comboBoxQuantMassUnits, codeOf(ui->comboBoxQuantMassUnits))));
  // The detection limits share the units, grouping and normalisation of this page, so they are
  // written along with it; their own rights and unread mark are tested there.
  writeMdaGroup(h);
}

void ModelDockWidget::writeMdaGroup(HANDLE h) {
  if (!mayEdit(kMda) || unread.contains(kMda)) return;
  // These come from the activity lists, as in writeQuantificationPage, and go into the same gx
  // call as the limits themselves.
  const int results = heldInt(ui->comboBoxQuantResults, codeOf(ui->comboBoxQuantResults));
  const int norm = heldInt(ui->comboBoxQuantNormFactor, codeOf(ui->comboBoxQuantNormFactor));
  const int units = heldInt(ui->comboBoxQuantReportUnits, codeOf(ui->comboBoxQuantReportUnits));
  const int precision = ui->spinBoxQuantPrecision->value();
  MdaSettings m;
  // The call takes all settings at once, so the limits must be supplied even when only the units
  // may change. Reading them first avoids storing the locked widgets, which show the group as off.
  if (!hasRight(24)) {
    // The detection-limit group is not this user's to change: it goes back as stored.
    if (!readMda(h, &m)) return;
  } else {
    m.calculate = ui->groupBoxQuantMDA->isChecked();
    m.e1 = heldDouble(ui->doubleSpinBoxQuantMDADecisionError1, ui->doubleSpinBoxQuantMDADecisionError1->value());
    m.e2 = heldDouble(ui->doubleSpinBoxQuantMDADecisionError2, ui->doubleSpinBoxQuantMDADecisionError2->value());
    m.method = 0;
    if (ui->radioButtonQuantMDAKTA->isChecked()) {
      // DIN 32645 is used here with one error for both decisions: 5 and 10 become 5 and 5. Ticking
      // a box that was off fires its handler and can lead to a nested write of all pages, which
      // writeAllPages allows for.
      ui->checkBoxQuantMDADecisionErrorSame->setChecked(true);
      m.method = 1;
      m.e2 = m.e1;
    } else if (ui->radioButtonQuantMDAISO11929->isChecked()) {
      m.method = 2;
    }
    m.iso = ui->radioButtonQuantMDAISO11929->isChecked();
    m.e3 = heldDouble(ui->doubleSpinBoxQuantMDAISOConfidenceError, ui->doubleSpinBoxQuantMDAISOConfidenceError->value());
    m.incLines = ui->checkBoxQuantMDAIncRadLines->isChecked();
    m.incExt = ui->checkBoxQuantMDAIncExternalLib->isChecked();
    // The library name is sent only with the option on; otherwise the gx call gets a null pointer.
    if (m.incExt)
      m.name = ui->lineEditQuantMDAIncExternalLib->text();
    else
      ui->checkBoxQuantMDAIncExternalLib->setChecked(false);
  }
  // A named variable, because the pointer handed to the call must stay valid until it returns.
  QByteArray name = m.name.toUtf8();
  failed(kMda, gxMDASetCalcSettings(h, m.calculate, m.iso, m.method, m.e1, m.e2, m.e3, m.incLines, m.incExt,
                                    m.incExt ? name.data() : nullptr, results, norm, units, precision));
}

// ---- widget rules ----

void ModelDockWidget::updateContinuumModelWidgets() {
  // The full-spectrum list and the singlet and multiplet lists exclude each other: one set is
  // shown and enabled, the other hidden and disabled.
  const bool full = ui->radioButtonContModelFullSpct->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->comboContModelFullSpct), static_cast<QWidget*>(ui->labelContModelFullSpct)}) {
    w->setEnabled(full);
    w->setVisible(full);
  }
  for (QWidget* w : {static_cast<QWidget*>(ui->comboContModelSinglet), static_cast<QWidget*>(ui->labelContModelSinglets),
                     static_cast<QWidget*>(ui->comboContModelMultiplet), static_cast<QWidget*>(ui->labelContModelMultiplet)}) {
    w->setEnabled(!full);
    w->setVisible(!full);
  }
}

void ModelDockWidget::setDefaultPeakSearchMethod() {
  // Changing the list fires its handlers, which do the writing; if the default is already selected
  // nothing happens. LaBr3, code 2, selects method 5.
  selectCode(ui->comboPeakSrchMethod, defaultPeakSearchMethod(codeOf(ui->comboBoxDetectors)));
}

void ModelDockWidget::setDefaultPeakSearchParameters() {
  int width = 4;
  double sensitivity = 3.5;
  // Uses the method currently selected and not the detector, so after a new default method this
  // has to be run separately. The digital filter, code 2, gives a width of 25 and a sensitivity of
  // 7.0.
  defaultPeakSearchParameters(codeOf(ui->comboPeakSrchMethod), &width, &sensitivity);
  ui->spinBoxPeakSrchFilterWitdth->setValue(width);
  ui->doubleSpinBoxPeakSrchSensitivity->setValue(sensitivity);
}

void ModelDockWidget::setDefaultPeakMarkingMethod() {
  bool done = false;
  gxCALFwhmIsDone(document, &done, nullptr);
  // Method 1 takes the width from the FWHM calibration and needs one; method 2 derives it from the
  // spectrum. preparePeakMarking falls back to the same code.
  selectCode(ui->comboPMarkMethod, done ? 1 : 2);
}

void ModelDockWidget::setDefaultFitMethod() { selectCode(ui->comboBoxFitMethod, 0); }

void ModelDockWidget::updateStructuralSearch() {
  int lines = 0;
  // Repeats the rule of fillIdentificationPage with the current state of the boxes. It changes
  // whether the box can be used and leaves its tick alone.
  gxNUKGetNucLines(document, &lines);
  ui->checkBoxNIDstructSearch->setEnabled(lines > 0 || ui->checkBoxNIDbackupSearch->isChecked() ||
                                          ui->checkBoxNIDtagSearch->isChecked());
}

void ModelDockWidget::updateMassUnitFromNorm() {
  // The mass unit has a meaning when results are given per sample mass, code 1, or when masses are
  // calculated; updateMassUnitFromMassCalc applies the same rule.
  const bool on = codeOf(ui->comboBoxQuantNormFactor) == 1 || ui->checkBoxQuantMassCalculation->isChecked();
  ui->labelQuantMassUnit->setEnabled(on);
  ui->comboBoxQuantMassUnits->setEnabled(on);
}

void ModelDockWidget::updateMassUnitFromMassCalc(bool checked) {
  const bool on = checked || codeOf(ui->comboBoxQuantNormFactor) == 1;
  ui->labelQuantMassUnit->setEnabled(on);
  ui->comboBoxQuantMassUnits->setEnabled(on);
}

void ModelDockWidget::onReferenceTextChanged(const QString& text) {
  // A field of blanks counts as empty, as the path is trimmed wherever it is used.
  const bool named = !text.trimmed().isEmpty();
  ui->toolButtonFittingReferenceFileRefresh->setEnabled(named);
  ui->toolButtonFittingReferenceFileClear->setEnabled(named);
  // A correction without a file makes no sense, so the group goes off with the name. If it was on,
  // its handler writes the change.
  if (!named) ui->groupBoxFittingReferenceFile->setChecked(false);
}

void ModelDockWidget::onReferenceGroupToggled(bool on) {
  {
    // The report box follows the group in silence; the one write comes from the call at the end,
    // after both have their new state.
    Blocker b(ui->checkBoxFittingReportRefCorrection);
    ui->checkBoxFittingReportRefCorrection->setVisible(on);
    ui->checkBoxFittingReportRefCorrection->setChecked(on);
  }
  onModelEdited();
}

void ModelDockWidget::reloadReference() {
  // Loads even when the name is the stored one, which writeFittingPage would skip. If the file
  // cannot be used the name is cleared, and that in turn switches the group off.
  if (!loadReferenceFile(document, ui->lineEditFittingReferenceFile->text().trimmed()))
    ui->lineEditFittingReferenceFile->clear();
  onModelEdited();
}

// ---- commands ----

void ModelDockWidget::restoreContinuumDefaults() {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/model"));
  const int type = s.value(QStringLiteral("continuumtype"), 0).toInt();
  // Any other number in the preferences leaves the type as it is.
  if (type == 0) ui->radioButtoContModelIndPeaks->setChecked(true);
  if (type == 1) ui->radioButtonContModelFullSpct->setChecked(true);
  selectCode(ui->comboContModelFullSpct, s.value(QStringLiteral("fullspectrumcontinuum"), 8).toInt());
  // Without preferences the singlet method is 1, Linear, and the multiplet method 2, Step. Each
  // list that really changes fires its handler and is written.
  selectCode(ui->comboContModelSinglet, s.value(QStringLiteral("singletcontinuum"), 1).toInt());
  selectCode(ui->comboContModelMultiplet, s.value(QStringLiteral("multipletcontinuum"), 2).toInt());
  s.endGroup();
  ui->spinBoxContModelAveChannels->setValue(averagingChannelsForDetector(codeOf(ui->comboBoxDetectors)));
  // Unticked so that the two methods chosen above are written, and not the code for a background
  // file.
  ui->groupBoxContBackgroundFile->setChecked(false);
  ui->lineEditBackgroundFile->clear();
}

void ModelDockWidget::onNidToleranceModeChanged() {
  // Taking the FWHM from the ROIs is offered for the FWHM unit only.
  ui->checkBoxNIDfromRois->setVisible(codeOf(ui->comboBoxNIDdelta) == 2);
  applyNidToleranceMode();
}

void ModelDockWidget::applyNidToleranceMode() {
  ToleranceField field;
  if (toleranceField(codeOf(ui->comboBoxNIDdelta), &field)) {
    // The old number has no meaning in the new unit, so the unit's start value replaces it: going
    // from 20 keV to FWHM gives 1.5 and not 20 cut to 10. The blocked box does not drop its held
    // value by itself, hence the explicit forget.
    Blocker b(ui->doubleSpinBoxNIDdelta);
    applyToleranceField(ui->doubleSpinBoxNIDdelta, field);
    ui->doubleSpinBoxNIDdelta->setValue(field.value);
    // The unit's own value replaces the stored one.
    forget(ui->doubleSpinBoxNIDdelta);
  }
  // Written directly, once the unit, range and value agree. The held unit has already been dropped
  // by the tracking slot, which was connected first.
  writeIdentificationPage(document);
}

void ModelDockWidget::writePeakSearchSettings() {
  if (!document || !mayEdit(kPeakSearch)) return;
  // Sends what the page shows and ignores held values, so the search runs with the numbers the
  // user sees.
  gxPSSetMethod(document, codeOf(ui->comboPeakSrchMethod));
  gxPSSetFiterWidth(document, ui->spinBoxPeakSrchFilterWitdth->value());
  gxPSSetSensitivity(document, ui->doubleSpinBoxPeakSrchSensitivity->value());
}

void ModelDockWidget::preparePeakMarking() {
  if (!document || !mayEdit(kPeakMarking)) return;
  int m = codeOf(ui->comboPMarkMethod);
  bool fwhm = false;
  // The calibration is checked here, at the time of the command, because it may have been removed
  // since the method was chosen.
  gxCALFwhmIsDone(document, &fwhm, nullptr);
  if (m == 1 && !fwhm) {
    prompts().information(this, tr("Peak marking..."),
                          tr("Peak marking...") + QStringLiteral("\n\n") + tr("FWHM calibration has not yet been done.") +
                              QStringLiteral("\n") + tr("Default method will be used."));
    // The list is changed as well as the local code, so the page shows the method that is really
    // used.
    selectCode(ui->comboPMarkMethod, 2);
    m = 2;
  }
  if (m == 4) gxPMSetFixCalib(document, ui->chkUseFixCalib->isChecked());
  gxPMSetMethod(document, m);
  gxPMSetSigmaCoeff(document, ui->doubleSpinBoxPMarkSigma->value());
  // The continuum settings are stored along with the marking settings, so both are current when
  // the command's signal goes out.
  gxBKGSetBackgroundType(document, ui->radioButtonContModelFullSpct->isChecked() ? 1 : 0);
  gxBKGSetBackMethodSinglet(document, heldInt(ui->comboContModelSinglet, codeOf(ui->comboContModelSinglet)));
  gxBKGSetBackMethodMultiplet(document, heldInt(ui->comboContModelMultiplet, codeOf(ui->comboContModelMultiplet)));
  // Stays 0, the code for channels, unless the FWHM button is on; only the boundary that belongs
  // to the chosen method is sent.
  int overlap = 0;
  if (ui->radiobuttonPMarkChannels->isChecked()) {
    gxPOSetChannels(document, ui->spinBoxPMarkBoundaryChan->value());
  } else if (ui->radiobuttonPMarkFwhm->isChecked()) {
    gxPOSetFactor(document, ui->doubleSpinBoxPMarkBoundaryFwhm->value(), false);
    overlap = 2;
  }
  gxPOSetMethod(document, overlap);
}

void ModelDockWidget::runPeakSearchCommand() {
  // Search settings, then marking settings, then the signal: whoever handles the signal finds the
  // document up to date. preparePeakMarking may also have to replace the method first.
  writePeakSearchSettings();
  preparePeakMarking();
  emit doPeakSearchMarking();
}

void ModelDockWidget::runIdentifyCommand() {
  // Stored before the signal, so that the identification works with the settings on the page.
  writeIdentificationPage(document);
  emit doNID();
}

// A missing energy calibration is reported to the user; a missing FWHM calibration only shows in
// the result, without a message.
bool ModelDockWidget::checkCalibrationsForFit() {
  bool energy = false;
  gxCALEnIsDone(document, &energy, nullptr);
  if (!energy) {
    prompts().warning(this, tr("Fitting..."), tr("Fitting...") + QStringLiteral("\n\n") + tr("Energy calibration has not yet been done."));
    return false;
  }
  bool fwhm = false;
  gxCALFwhmIsDone(document, &fwhm, nullptr);
  return fwhm;
}

void ModelDockWidget::runFitCommand() {
  // The check informs the user and does not stop the fit. The Bayesian method, code 2, goes
  // without it.
  if (codeOf(ui->comboBoxFitMethod) != 2) checkCalibrationsForFit();
  // A correction that is ticked but has no file is turned off before the write. The handlers are
  // blocked, so the report box is hidden and cleared here and writeFittingPage stores it all in
  // one go.
  if (ui->groupBoxFittingReferenceFile->isChecked() && ui->lineEditFittingReferenceFile->text().trimmed().isEmpty()) {
    Blocker b1(ui->groupBoxFittingReferenceFile), b2(ui->checkBoxFittingReportRefCorrection);
    ui->groupBoxFittingReferenceFile->setChecked(false);
    ui->checkBoxFittingReportRefCorrection->hide();
    ui->checkBoxFittingReportRefCorrection->setChecked(false);
  }
  writeFittingPage(document);
  emit doFit();
}

void ModelDockWidget::runQuantifyCommand() {
  if (!document) return;
  // An external library that is ticked but not named is dropped in the same way; with the signals
  // blocked, the line edit has to be disabled by hand.
  if (ui->checkBoxQuantMDAIncExternalLib->isChecked() && ui->lineEditQuantMDAIncExternalLib->text().trimmed().isEmpty()) {
    Blocker b(ui->checkBoxQuantMDAIncExternalLib);
    ui->checkBoxQuantMDAIncExternalLib->setChecked(false);
    ui->lineEditQuantMDAIncExternalLib->setEnabled(false);
  }
  writeQuantificationPage(document);
  emit doQuantifyActivities();
}

QString ModelDockWidget::chooserFolder(const QString& kind) const {
  VelotraSettings s;
  // An empty string means that no folder is proposed; it is returned when the user has turned the
  // folder structure off.
  if (!s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool()) return QString();
  return savingFolderOf(kind);
}

void ModelDockWidget::chooseNidBackupLibrary() {
  const QString path = prompts().openFileName(
      this, tr("Select external library file"), chooserFolder(QStringLiteral("Radiation_libraries")),
      QStringLiteral("Velotra ") + tr("radiations file") + QStringLiteral(" (*.grad)"));
  const QFileInfo file(path);
  // An empty path, a missing file or a folder is not accepted and unticks the search, whose
  // handler writes the change.
  if (!path.isEmpty() && file.exists() && file.isFile()) {
    ui->lineEditNIDbackupLib->setText(path);
    ui->lineEditNIDbackupLib->setToolTip(path);
    // The line edit has no handler that writes, so the library is handed to the document here.
    // writeIdentificationPage later finds the same name stored and does not read the file again.
    gxNIDsetNIDbackupLib(document, path);
  } else {
    ui->lineEditNIDbackupLib->setToolTip(QString());
    ui->checkBoxNIDbackupSearch->setChecked(false);
  }
}

void ModelDockWidget::chooseMdaExternalLibrary() {
  const QString path = prompts().openFileName(
      this, tr("Select external library file"), chooserFolder(QStringLiteral("Radiation_libraries")),
      QStringLiteral("Velotra ") + tr("radiations file") + QStringLiteral(" (*.grad)"));
  const QFileInfo file(path);
  if (!path.isEmpty() && file.exists() && file.isFile()) {
    ui->lineEditQuantMDAIncExternalLib->setText(path);
    ui->lineEditQuantMDAIncExternalLib->setToolTip(path);
    // Setting the text alone would not store it; this writes the detection limits with the new
    // name.
    writeMdaGroup(document);
  } else {
    ui->lineEditQuantMDAIncExternalLib->setToolTip(QString());
    // Unticking fires the handler, which disables the field and writes the page.
    ui->checkBoxQuantMDAIncExternalLib->setChecked(false);
  }
}

void ModelDockWidget::chooseReferenceSpectrum() {
  const QString path = prompts().openFileName(this, tr("Select reference spectrum file"),
                                              chooserFolder(QStringLiteral("Spectra")),
                                              QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)"));
  if (path.isEmpty()) {
    // Giving up the choice keeps a file that is already named; the group goes off only when there
    // is none.
    if (ui->lineEditFittingReferenceFile->text().trimmed().isEmpty()) ui->groupBoxFittingReferenceFile->setChecked(false);
    return;
  }
  // The file is loaded first and named in the field only if the document accepted it. On failure
  // the field is cleared, which also switches the group off.
  if (loadReferenceFile(document, path))
    ui->lineEditFittingReferenceFile->setText(path);
  else
    ui->lineEditFittingReferenceFile->clear();
}

bool ModelDockWidget::loadReferenceFile(HANDLE h, const QString& fileName) {
  const QFileInfo file(fileName);
  // No message for an empty name or a missing file; the caller sees only false. Messages are for
  // files that exist but cannot be used.
  if (fileName.isEmpty() || !file.exists() || !file.isFile()) return false;
  int reason = 0;
  if (gxPFSetReferenceCorrectionFilename(h, file.absoluteFilePath(), &reason) == 0) {
    // reason is a set of bits. 0x02 means no identified peaks: the file can still be used peak by
    // peak, so the choice moves there and the comparison by nuclides is closed until a suitable
    // file is loaded.
    if (reason & 0x02) {
      ui->radioButtonFittingReferenceFileByPeaks->setChecked(true);
      ui->radioButtonFittingReferenceFileByNuclides->setEnabled(false);
    } else {
      ui->radioButtonFittingReferenceFileByNuclides->setEnabled(true);
    }
    return true;
  }
  QString text = tr("File could not be correctly read.");
  // Several bits can be set, so the most basic lack is tested first: with 0x04 and 0x02 together
  // the message is about the missing fitted peaks.
  if (reason & 0x01)
    text = tr("File does not contain any peak.");
  else if (reason & 0x04)
    text = tr("File does not contain any fitted peak.");
  else if (reason & 0x02)
    text = tr("File does not contain any identified peak.");
  showReferenceFileError(text);
  return false;
}

void ModelDockWidget::showReferenceFileError(const QString& reason) {
  // The same heading serves as window title and first line, followed by the reason and the advice
  // in separate paragraphs.
  prompts().warning(this, tr("Error loading reference file..."),
                    tr("Error loading reference file...") + QStringLiteral("\n\n") + reason + QStringLiteral("\n\n") +
                        tr("Please check file and try again."));
}
