// The view itself: construction, preferences, the find box's Escape, the
// nuclide search window's close, closing and destruction, and the small
// steps the other files share (questions, refusals while fitting).
#include "SavingFolders.h"
#include "TovrinSplitWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegExpValidator>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Console.h"
#include "FileKinds.h"
#include "IconsColours.h"
#include "ProgramTables.h"
#include "Prompts.h"
#include "ReportTemplate.h"
#include "SpectrumPlotWidget.h"
#include "VelotraSettings.h"
#include "FitAndFindTexts.h"
#include "gx.h"

namespace {
// The log book's action of a refusal, by what holds the document.
int refusalLogCode(velotra::DocumentState::Busy busy) {
  using Busy = velotra::DocumentState::Busy;
  switch (busy) {
    case Busy::Acquiring: return actionCode(UserAction::AcquireData);
    case Busy::Procedure: return actionCode(UserAction::ProceduresExecute);
    case Busy::QaRun: return actionCode(UserAction::QaQc);
    case Busy::BatchRun: return actionCode(UserAction::FileBatchAnalysis);
    default: return actionCode(UserAction::Fitting);
  }
}

const char* const kFindPlaceholder = "?, lib, #tag, Co60, Cs-137, candidates, ...";
const char* const kGeometryKey = "preferences/findNuclideContainer/geometry";
}  // namespace

FindNuclideLineEditEventFilter::FindNuclideLineEditEventFilter(QLineEdit* parent) : QObject(parent) {}

bool FindNuclideLineEditEventFilter::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    auto* edit = static_cast<QLineEdit*>(parent());
    if (!edit->text().isEmpty())
      edit->clear();
    else
      edit->hide();
  }
  return false;
}

TovrinSplitWidget::TovrinSplitWidget(ReportTemplate* reportTemplate, void* nukeLibHandle, QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setDocSaved(true);

  mainLayout = new QVBoxLayout(this);
  splitter = new QSplitter(Qt::Vertical, this);
  splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  splitter->setOpaqueResize(false);
  plot = new SpectrumPlotWidget(this);
  splitter->addWidget(plot);
  mainLayout->addWidget(splitter);

  // The find box floats at the top right of the plot.
  findNuclideEdit = new QLineEdit(this);
  findNuclideEdit->setObjectName(QStringLiteral("findNuclideEdit"));
  auto* overPlot = new QVBoxLayout(plot);
  auto* row = new QHBoxLayout;
  row->addStretch(4);
  row->addWidget(findNuclideEdit);
  overPlot->addLayout(row);
  overPlot->addStretch();
  findNuclideEdit->setWindowOpacity(0.5);
  findNuclideEdit->setToolTipDuration(5000);
  findNuclideEdit->setPlaceholderText(QString::fromLatin1(kFindPlaceholder));
  findNuclideEdit->setToolTip(tr("Type nuclide to look for...") + QStringLiteral("\n(") + tr("e.g.") +
                              QStringLiteral(": %1)").arg(QString::fromLatin1(kFindPlaceholder)));
  findNuclideEdit->setValidator(new QRegExpValidator(QRegExp(findNuclidePattern(), Qt::CaseSensitive), plot));
  findNuclideEdit->hide();
  findNuclideEdit->installEventFilter(new FindNuclideLineEditEventFilter(findNuclideEdit));
  connect(findNuclideEdit, &QLineEdit::returnPressed, this, &TovrinSplitWidget::lookForNuclide);
  connect(findNuclideEdit, &QLineEdit::editingFinished, findNuclideEdit, &QWidget::hide);

  // Opened once for the construction.
  VelotraSettings settings;
  setLayout(mainLayout);

  connect(plot, &SpectrumPlotWidget::lineCursorChanged, this,
          &TovrinSplitWidget::lineCursorChanged);
  connect(plot, &SpectrumPlotWidget::setWROIStartRequest, this, &TovrinSplitWidget::setWROIStart);
  connect(plot, &SpectrumPlotWidget::setWROIEndRequest, this, &TovrinSplitWidget::setWROIEnd);
  connect(plot, &SpectrumPlotWidget::ROIselected, this, &TovrinSplitWidget::addManualRoi);
  connect(plot, &SpectrumPlotWidget::movetopeak, this, &TovrinSplitWidget::movePlotCursorToPeak);
  connect(plot, &SpectrumPlotWidget::removeThisROI, this, &TovrinSplitWidget::roiDelAtIdx);
  connect(plot, &SpectrumPlotWidget::updateThisROILimits, this,
          &TovrinSplitWidget::roiUpdateLimits);
  connect(plot, &SpectrumPlotWidget::removeAllROIs_signal, this,
          &TovrinSplitWidget::removeAllROIs_slot);
  connect(plot, &SpectrumPlotWidget::insertPeakAtPos, this, &TovrinSplitWidget::peakAdd);
  connect(plot, &SpectrumPlotWidget::removePeakAtPos, this, &TovrinSplitWidget::peakRemove);
  connect(plot, &SpectrumPlotWidget::saveSpectrumPlot, this,
          &TovrinSplitWidget::exportSpectrumPlot);
  connect(plot, &SpectrumPlotWidget::setDocIsChanged, this,
          [this](bool changed) { setDocSaved(!changed); });
  connect(plot, &SpectrumPlotWidget::showReport, this, &TovrinSplitWidget::showReport);

  nukeLibrary = nukeLibHandle;
  gxHandle = createEmptyDocument();
  gxNUKsetMainNukeLib(gxHandle, nukeLibHandle);
  plot->setDocument(gxHandle);

  state = new velotra::DocumentState(this);
  state->setHandle(gxHandle);
  plot->setDocumentState(state);
  // The plot hears of the fit from its view, and a refusal is logged where
  // an unattended run reports.
  connect(state, &velotra::DocumentState::changed, this, [this](velotra::DocumentChanges what) {
    if (what & velotra::DocumentChange::Busy) plot->setFitRunning(state->isFitting());
  });
  // Whoever cleared the device's counts for a new measurement says so: the
  // file the last one was saved in keeps it.
  connect(state, &velotra::DocumentState::measurementRestarted, this, [this] { leaveSavedFile(); });
  // The run's end is asked about: its final counts and figures first.
  connect(state, &velotra::DocumentState::finalFiguresWanted, this, [this] {
    if (!deviceHandle || isFitRunning() || !readSpectrum(deviceHandle)) return;
    gxROIUpdateAll(gxHandle);
    plot->updatePlot(gxHandle);
    notifyChanged(velotra::DocumentChange::Spectrum | velotra::DocumentChange::RoisPeaks);
    emit acqUpdated();
  });
  connect(state, &velotra::DocumentState::refused, this, [this](const QString& reason) {
    setLastMessage(reason);
    if (isUnattended()) emit sendLogBookInsertToMW(refusalLogCode(state->busy()), reason);
  });

  const QString radLines =
      settings.value(QStringLiteral("preferences/nuclearLibrary/defaultRadLines")).toString();
  if (!radLines.isEmpty() && QFileInfo(radLines).isFile()) gxReadGXML(gxHandle, radLines, 0x4000);

  acqTimer = new QTimer(this);
  connect(acqTimer, &QTimer::timeout, this, &TovrinSplitWidget::updateAcq);

  setUpReport(reportTemplate);

  gxDETSetDetectorDB(gxHandle, detectorDatabaseFile().toLocal8Bit().constData());
  gxDETSetDetectorType(
      gxHandle, settings.value(QStringLiteral("preferences/model/defaultDetector"), 1).toInt(),
      true);
  dReportUncFactor =
      settings.value(QStringLiteral("preferences/program/reportuncfactor"), 1.0).toDouble();
}

// The report pane is made before the view is first shown, or when its text
// is asked for: a view that is never shown (every hidden one of a batch)
// keeps its report without one, which costs as much to make as the plot.
void TovrinSplitWidget::ensureReportPane() {
  if (reportView) return;
  reportView = new QTextEdit(splitter);
  reportView->setObjectName(QStringLiteral("reportView"));
  reportView->setReadOnly(true);
  splitter->addWidget(reportView);
  splitter->setSizes({300, 100});
  // The report pane follows the document too: a report asked for while the
  // worker holds it is built once the fit is over.
  auto* pane = new velotra::DocumentFollower(reportView, velotra::DocumentChanges());
  pane->hold = [this](bool fitted) {
    if (!fitted && reportView->isVisible()) reportAssembly->flushPane();
  };
  pane->follow(state);
  reportAssembly->setPane(reportView);
}

void TovrinSplitWidget::setVisible(bool visible) {
  if (visible) ensureReportPane();
  QWidget::setVisible(visible);
}

// The nuclide search window is made when a lookup first fills it: most views
// (every hidden one of a batch) never show it, and its list, filter and sort
// menu cost as much to make as the rest of the view.
void TovrinSplitWidget::ensureSearchWindow() {
  if (findNuclideContainer) return;
  radiationFilter = new QDoubleSpinBox(this);
  radiationFilter->setObjectName(QStringLiteral("radiationFilter"));
  connect(radiationFilter, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double v) {
    if (!radiationLines.isEmpty() && iListType >= 0) applyRadiationFilter(v, iListType);
  });

  sortButton = new QToolButton(this);
  sortButton->setObjectName(QStringLiteral("sortButton"));
  sortButton->setToolTip(tr("Sort list by..."));
  sortButton->setIcon(toolbarIcon(QStringLiteral("Sort.png")));
  sortButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
  sortButton->setPopupMode(QToolButton::InstantPopup);
  auto* sortMenu = new QMenu(this);
  sortGroup = new QActionGroup(this);
  sortGroup->setExclusive(true);
  const auto addSort = [&](const QString& text, int key) {
    auto* a = new QAction(text, sortGroup);
    a->setCheckable(true);
    a->setData(key);
    sortMenu->addAction(a);
    connect(a, &QAction::triggered, this, [this, key]() { fillRadiationList(iListType, strListTitle, key); });
    return a;
  };
  sortByNameAction = addSort(tr("Nuclide name"), 0);
  sortByEnergyAction = addSort(tr("Radiation energy"), 1);
  sortByIntensityAction = addSort(tr("Radiation intensity"), 2);
  sortByHalfLifeAction = addSort(tr("Radiation half-life"), 3);
  sortByProximityAction = addSort(tr("Proximity to cursor"), 4);
  sortTaggedFirstAction = addSort(tr("Tagged first"), 5);
  sortButton->setMenu(sortMenu);

  radiationListLabel = new QLabel(this);
  radiationListLabel->setObjectName(QStringLiteral("radiationListLabel"));
  QFont bold = radiationListLabel->font();
  bold.setWeight(75);
  bold.setPointSize(10);
  radiationListLabel->setFont(bold);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setMargin(2);
  header->addWidget(radiationListLabel);
  header->addStretch(1);
  header->addWidget(radiationFilter);
  header->addWidget(sortButton);

  findNuclideContainer = new QWidget(this, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                                               Qt::WindowCloseButtonHint);
  findNuclideContainer->setObjectName(QStringLiteral("findNuclideContainer"));
  findNuclideContainer->setWindowModality(Qt::ApplicationModal);
  findNuclideContainer->setWindowTitle(tr("Nuclide search"));
  findNuclideContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  findNuclideContainer->setMinimumWidth(400);
  radiationList = new QListWidget(findNuclideContainer);
  radiationList->setObjectName(QStringLiteral("radiationList"));
  radiationList->setSelectionMode(QAbstractItemView::SingleSelection);
  radiationList->setSelectionBehavior(QAbstractItemView::SelectRows);
  radiationList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  radiationList->setAutoScroll(false);
  auto* windowLayout = new QVBoxLayout(findNuclideContainer);
  windowLayout->addLayout(header);
  windowLayout->addWidget(radiationList);
  findNuclideContainer->installEventFilter(this);
  VelotraSettings settings;
  if (settings.contains(QString::fromLatin1(kGeometryKey)))
    findNuclideContainer->restoreGeometry(settings.value(QString::fromLatin1(kGeometryKey)).toByteArray());
  connect(radiationList, &QListWidget::currentItemChanged, this, &TovrinSplitWidget::radiationCurrentItemChanged);
  connect(radiationList, &QListWidget::itemChanged, this, &TovrinSplitWidget::radiationItemChanged);
}

QWidget* TovrinSplitWidget::searchWindow() {
  ensureSearchWindow();
  return findNuclideContainer;
}

TovrinSplitWidget::~TovrinSplitWidget() {
  // The document stays with a running fit until it has finished.
  if (isFitRunning()) fitFuture.waitForFinished();
  if (deviceHandle) {
    disconnectDevice();
    emit disconnectingFromDetector();
  }
  // Nobody hears of the document after this.
  state->close();
  // The scales the user chose go to the next view; those a batch's or a
  // silent run's picture was drawn on (energy for a calibrated spectrum)
  // were nobody's choice.
  if (plotFollowsSteps()) {
    VelotraSettings settings;
    settings.beginGroup(QStringLiteral("preferences/spectrumplot"));
    settings.setValue(QStringLiteral("scaleType"), plot->yScaleType());
    settings.setValue(QStringLiteral("xScale"), plot->preferredXAxisUnit());
    settings.setValue(QStringLiteral("yScale"), plot->yAxisUnit());
    settings.endGroup();
  }
  if (gxHandle) gxDelHarlin(&gxHandle);
}

// The detectors database the preferences' Data files page chooses
// (default_data_dirs/DetectorData, the application-data file by default).
// preferences/model/detectorDB, which nothing writes, is read only where
// an older store names a file and DetectorData is absent.
QString TovrinSplitWidget::detectorDatabaseFile() {
  VelotraSettings settings;
  const QString older = settings.value(QStringLiteral("preferences/model/detectorDB")).toString();
  return settings
      .value(QStringLiteral("default_data_dirs/DetectorData"),
             older.isEmpty() ? defaultDataFilePath(kDetectorData) : older)
      .toString();
}

void TovrinSplitWidget::updatePreferences() {
  applyPlotSettings();
  VelotraSettings settings;
  // The Data files page may have moved the detectors database.
  if (gxHandle && !isFitRunning())
    gxDETSetDetectorDB(gxHandle, detectorDatabaseFile().toLocal8Bit().constData());
  dReportUncFactor = settings.value(QStringLiteral("preferences/program/reportuncfactor"), 1.0).toDouble();
  const QString radLines = settings.value(QStringLiteral("preferences/nuclearLibrary/defaultRadLines")).toString();
  if (refuseWhileFitting()) return;
  if (!radLines.isEmpty() && QFileInfo(radLines).isFile() &&
      gxReadGXML(gxHandle, radLines, 0x4000) == 0)
    notifyChanged(velotra::DocumentChange::Library);
}

bool TovrinSplitWidget::eventFilter(QObject* obj, QEvent* event) {
  if (event->type() == QEvent::Close) {
    plot->clearRadiationMarkers();
    if (radiationList) radiationList->clear();
    if (obj == findNuclideContainer) {
      VelotraSettings settings;
      settings.setValue(QString::fromLatin1(kGeometryKey), findNuclideContainer->saveGeometry());
      bFromCandidates = false;
    }
  }
  return QWidget::eventFilter(obj, event);
}

void TovrinSplitWidget::closeEvent(QCloseEvent* event) {
  bCloseCancelled = false;
  const bool connected = deviceHandle != nullptr;
  if (connected) {
    const auto answer = prompts().message(
        this, QMessageBox::Warning, QString(),
        tr("This is an active detector connection") + QStringLiteral("\n\n") + tr("Close will disconnect it.") +
            QStringLiteral("\n") + tr("Do you want to close it anyway?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
  }
  // The document is saved before the device goes: a save that does not
  // happen keeps the view, its connection and its document as they were.
  if (!bDocIsSaved) {
    const auto answer = prompts().message(
        this, QMessageBox::Question, QString(),
        getShortFileName() + QStringLiteral("\n\n") +
            tr("Document has changed or it has not been saved yet.") + QStringLiteral("\n") +
            tr("Do you want to save the document?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    bool keep = answer == QMessageBox::Cancel;
    if (answer == QMessageBox::Yes) {
      bClosingSaved = false;
      emit saveDocumentRequested();
      keep = !bClosingSaved;
    }
    if (keep) {
      bCloseCancelled = true;
      event->ignore();
      return;
    }
  }
  if (connected) {
    disconnectDevice();
    emit disconnectingFromDetector();
  }
  emit sendLogBookInsertToMW(actionCode(UserAction::SpectrumFile), tr("Spectrum file closed successfully"));
  QCoreApplication::processEvents();
  event->accept();
}

// ---- shared steps ----

bool TovrinSplitWidget::isUnattended() const { return bBatchMode || bSilenceMode || bProcedureRunning || bQARunning; }

bool TovrinSplitWidget::ensureDocument() {
  if (!gxHandle) gxHandle = createEmptyDocument();
  if (!gxHandle) return false;
  state->setHandle(gxHandle);
  gxNUKsetMainNukeLib(gxHandle, nukeLibrary);
  return true;
}

bool TovrinSplitWidget::refuseWhileFitting() {
  if (!isFitRunning()) return false;
  state->setUnattended(isUnattended());
  return !state->requireRead(this);
}

void TovrinSplitWidget::updateBusy() {
  using Busy = velotra::DocumentState::Busy;
  if (isFitRunning()) return;
  state->setBusy(runHold != Busy::Idle ? runHold : bAcquiring ? Busy::Acquiring : Busy::Idle);
}

void TovrinSplitWidget::documentChanged(velotra::DocumentChanges what) {
  NoticeScope notice(this);
  notifyChanged(what);
  setDocSaved(false);
}

void TovrinSplitWidget::notifyChanged(velotra::DocumentChanges what) {
  if (noticeDepth > 0) {
    pendingNotice |= what;
    return;
  }
  state->notify(what);
}

TovrinSplitWidget::NoticeScope::~NoticeScope() {
  if (--v->noticeDepth > 0 || !v->pendingNotice) return;
  const velotra::DocumentChanges what = v->pendingNotice;
  v->pendingNotice = velotra::DocumentChanges();
  v->state->notify(what);
}

TovrinSplitWidget::RunScope::RunScope(TovrinSplitWidget* view, velotra::DocumentState::Busy kind)
    : v(view), previous(view->runHold), notices(view) {
  // A run inside a run (the procedure of a QA/QC run) keeps the outer one.
  if (previous == velotra::DocumentState::Busy::Idle) v->runHold = kind;
  v->updateBusy();
}

TovrinSplitWidget::RunScope::~RunScope() {
  v->runHold = previous;
  v->updateBusy();
}

QMessageBox::StandardButton TovrinSplitWidget::ask(QMessageBox::Icon icon, const QString& text,
                                                   const QString& informative, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton, int logCode,
                                                   QWidget* parent) {
  const QString whole = informative.isEmpty() ? text : text + QStringLiteral("\n\n") + informative;
  if (!isUnattended())
    return prompts().message(parent ? parent : this, icon, QString(), whole, buttons, defaultButton);
  // Nobody is there to answer: the default answer, written down where the
  // run reports.
  const QString answer = defaultButton == QMessageBox::Yes ? tr("Yes") : defaultButton == QMessageBox::No ? tr("No")
                                                                                                           : tr("Ok");
  const QString line = tr("Unattended run: \"%1\" answered %2").arg(QString(whole).replace(QLatin1Char('\n'), QLatin1Char(' ')), answer);
  if (bSilenceMode) console::write(stdout, QStringLiteral("\t\t") + line + QLatin1Char('\n'));
  emit sendLogBookInsertToMW(logCode, line);
  return defaultButton;
}

void TovrinSplitWidget::warn(const QString& text, const QString& informative, QWidget* parent) {
  ask(QMessageBox::Warning, text, informative, QMessageBox::Ok, QMessageBox::Ok, actionCode(UserAction::Analysis),
      parent);
}

void TovrinSplitWidget::critical(const QString& text, const QString& informative) {
  setLastMessage(informative.isEmpty() ? text : text + QLatin1Char(' ') + informative);
  ask(QMessageBox::Critical, text, informative, QMessageBox::Ok, QMessageBox::Ok, actionCode(UserAction::Analysis));
}
