// The program's one top-level window: the document area with one sub-window
// per view, the docks, the shared report settings, the status bar, the
// timers, the nuclear data library and the state of the silent run. Start-up
// makes exactly one, with a flag that says whether this is a silent run.
#pragma once

#include <QDateTime>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "DeviceControlDock.h"
#include "Oscilloscope.h"
#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"
#include "ModelDockWidget.h"
#include "ProgramTables.h"
#include "SilentRunOptions.h"
#include "TaskbarButton.h"
#include "TovrinSplitWidget.h"
#include "frmPeakDataDockWidget.h"
#include "frmRoiDataDockWidget.h"

class QAction;
class QActionGroup;
class ElidedLabel;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMovie;
class QProgressBar;
class QTimer;
class QToolBar;
class QToolButton;
class cNukeLib;
class EnergyCalibrationDialog;
class ExtFileDialog;
class ReportTemplate;
class SingleInstance;
struct stBatchOutcome;
class QDropEvent;
class myMenu;
namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(bool silent, QWidget* parent = nullptr);
  ~MainWindow() override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

  // Start-up: the built-in nuclear data library could not be written. The
  // reason has been shown (in a window run) or printed; start-up ends the
  // process with startFailureCode().
  bool startFailed() const { return startFailure_ != 0; }
  int startFailureCode() const { return startFailure_; }

  // ---- nuclear data library ----
  void setUpNuclearLibrary();
  bool checkNuclearLibrary();
  void editNuclideLibrary();
  void openSumSpectraTool();
  void openActivityDecayTool();
  cNukeLib* nuclearLibraryObject() const { return nuclearLibrary; }
  bool isNuclearLibraryLoaded() const { return nuclearLibraryLoaded; }

  // ---- single instance and silent run ----
  // The segment this first instance owns and polls; null when there is none
  // (a silent run, or a start that could not set one up).
  void setSingleInstance(SingleInstance* instance) { singleInstance_ = instance; }
  void pollSingleInstance();
  void prepareSilentRun(const SilentRunOptions& options);
  void runSilent(SilentRunOptions options);
  int silentRunExitCode() const { return silentExitCode; }
  // Why the last openFile failed, as the reader or the file system said.
  QString lastOpenFailure() const { return lastOpenFailure_; }

  void signOut();

  // Commands
  // The command slots (MainWindowCommands*.cpp). Each checks the right it
  // needs where it starts, whoever calls it (menu, shortcut, dock, drop,
  // hand-over, silent run), and does nothing without an active view when it
  // needs one. Actions that reach them are named after each.
  //
  // Analysis: the Analysis menu and the model dock's signals.
  void findPeaks();                   // findPeaksAct, ModelDockWidget::doPeakSearchMarking
  void clearMarkedRois();             // clearPeaksAct, ModelDockWidget::clearMarkedRois
  void clearFit();                    // clearFitAct, ModelDockWidget::clearFit
  void identifyNuclides();            // ModelDockWidget::doNID
  void clearNuclideIdentification();  // ModelDockWidget::clearNID
  void quantifyActivities();          // ModelDockWidget::doQuantifyActivities
  // fullAnalysisAct; false when a step failed (the failure is in the status
  // bar and the log book).
  bool fullAnalysis();

  // Files: open, drop, save; the partial-file commands.
  // 0 opened, 1 already open (activated), -301 not opened, -500 no library.
  int openFile(const QString& path);
  void open();                        // openAct
  void openRecentEntry();             // each recent-file action (reads its data)
  void save();                        // saveAct
  void saveAs();                      // saveAsAct
  // The save of one given view (a closing view asks for its own): false when
  // nothing was written (refused, cancelled or failed).
  bool saveDocument(TovrinSplitWidget* view);
  bool saveDocumentAs(TovrinSplitWidget* view);
  bool saveToFile(const QString& path);
  // A device's document saved in place over a file that holds another
  // measurement: the user says whether it is replaced, saved into a new
  // file or not saved (what was written); nothing to ask when the file
  // holds the document's own measurement.
  std::optional<bool> saveOverOtherMeasurement(TovrinSplitWidget* view, const QString& file);
  void importFullTemplate();          // importTemplateAct
  void exportFullTemplate();          // exportTemplateAct
  void applyDefaultTemplate();        // applyDefaultTemplateAct
  void loadModel();                   // importModelAct, ModelDockWidget::loadModelAtMW
  void applyModelFile(const QString& path, bool analysis, bool continuum, bool library, bool toAll);
  void exportModel();                 // exportModelAct, ModelDockWidget::exportModelAtMW
  void loadCalibration();             // loadCalibrationAct
  void applyCalibrationFile(const QString& path, bool energy, bool tail, bool efficiency, bool toAll);
  void saveCalibrations();            // saveCalibrationAct
  void loadRois();                    // loadRoisAct
  void applyRoiFile(const QString& path, bool toAll);
  void saveRois();                    // saveRoisAct
  void reviewLogBook();               // reviewLogBookAct
  void manageUsers();                 // userManagerAct

  // Calibration coefficients: energyCoefficientsAct, fwhmCoefficientsAct
  // (triggered(bool); the sending action is unchecked again), and the
  // energy calibration dialog's results.
  void editEnergyCoefficients(bool checked);
  void editFwhmCoefficients(bool checked);
  void applyEnergyCalibrationToViews(stDataHolder offset, stDataHolder slope, stDataHolder quad, bool toAll,
                                     bool manual);
  void applyFwhmCalibrationToViews(stDataHolder offset, stDataHolder linear, stDataHolder sqrt,
                                   stDataHolder offsetEn, stDataHolder linearEn, stDataHolder sqrtEn, bool toAll);

  // Reports: exportReportAct; printAct (true), printReportAct (false) and
  // ReportTemplate::previewReport (false).
  void exportReport();
  void printReport(bool rebuild);
  void printPreview();  // ReportTemplate::previewReport: printReport(false)

  // Preferences and records.
  void showPreferences();             // preferencesAct
  void applyPreferences();
  void editSample();                  // sampleAct
  void editExperimentalSetup();       // experimentalSetupAct
  void editDetector();                // detectorAct
  void editMeasurement();             // measurementAct

  // Device and sign-in.
  void searchDevices();               // connectAct
  // Opens a view on deviceConnectionRequest; true when it is connected.
  bool connectDevice();
  void disconnectDevice();            // disconnectAct
  void detectorDisconnected();        // each device view's disconnectingFromDetector
  void signIn();                      // signInAct

  // Procedures, batch and QA/QC.
  void editProcedure(bool execute);   // editProcedureAct (false)
  void runProcedureFile(const QString& procedureFile, bool fromDeviceDock, const QString& output);
  // BatchAnalysisDialog::runBatchAtMW, connected directly: analyses one
  // file and says in outcome what became of it.
  void runBatchFile(const QString& file, const stBatchSettings& settings, stBatchOutcome* outcome);
  // aboutToShow of runProcedureMenu and of qaMenu.
  void buildProcedureMenu();
  void buildQaMenu();
  void newQualityAssurance();         // newQaAct
  void openFilesBrowser();            // filesBrowserAct
  // checkQaAct, the start-up check and the five-minute re-check.
  void checkQualityAssurance();
  // The start-up check: where a file named on the command line was opened,
  // its answer stands in the status bar unless something is due.
  void checkQualityAssuranceAtStart(bool fileOpened);
  void openQaDefinition(const QString& path, bool editor, bool tellNoneDue = true);
  // The menu's Run: needs the QA/QC "Execute" right.
  void runQa(const QString& name);
  // The run itself, once the right was checked (by runQa, or by the QA/QC
  // dialog, which also lets the assigned user run his definition).
  void startQaRun(const QString& name);
  void reviewQaResults(const QString& qaId, const QString& parameter, double referenceValue);
  void rescheduleQa(const stQAQC& qa);
  void onReviewQualityAssurance(const stQAQC& qa);  // each view's reviewQualityAssurance
  // True when no QA/QC dialog runs and one has run since the window was
  // made: only then does the five-minute re-check open an alert.
  bool isQaIdle() const { return qaIdle; }
  // What "now" is for the QA/QC schedule (tests set a clock of their own).
  void setQaClock(std::function<QDateTime()> clock) { qaClock = std::move(clock); }

  // ---- sub-windows and docks ----
  QMdiSubWindow* findSubWindow(const QString& fileName) const;
  // A new view becomes a sub-window, wired to the window; the session is stored.
  void addDocumentView(TovrinSplitWidget* view);
  TovrinSplitWidget* currentView() const { return activeView; }
  // The active view's document state, routed here when the active
  // sub-window changes and cleared when the last document goes: docks and
  // dialogs that follow the active document connect to it once.
  velotra::ActiveDocument* activeDocument() const { return activeDocument_; }
  void setDocumentStatus(bool saved);
  // The signed-in user's rights to the docks and the active view's plot;
  // with full also the plot's settings and the device dock's device. What
  // the docks show they follow themselves (activeDocument()).
  void applyUserToDocks(bool full);
  void updateDockAvailability();
  // True while a sub-window holds a live document view.
  bool hasDocumentWindows() const;
  void createRoiDataDock();
  void createPeakDataDock();
  bool lastDataDockWasRoi() const { return lastDataDockIsRoi; }
  void insertLogBookEntry(int actionId, const QString& comments, const QString& fileName);
  void closeDocument();
  // A closing view asks for its own document to be saved: that view, not
  // whichever is active. It is told whether the document was written and
  // stays open when it was not.
  void saveClosingView(TovrinSplitWidget* view);
  // Close All: the views in creation order, each asking its own questions;
  // a Cancel (or a save that did not happen) stops there and leaves the rest
  // open. False when a view stayed.
  bool closeAllDocuments();

  // ---- the fit of all ROIs on the worker thread ----
  // The view's own hand-over (TovrinSplitWidget::startFitAllRois) watched by
  // the window's one watcher: one fit at a time.
  void fitPeaks();
  bool isFitRunning() const;
  // The view whose document the worker holds, while it does.
  TovrinSplitWidget* fittedView() const;
  // True, after telling the user, when the command must not touch the view's
  // document because its state holds it against readers (the worker's fit).
  // Commands that change, free or read a document call it at their entry.
  bool refuseWhileFitting(TovrinSplitWidget* view);
  // What the worker runs on the document; the fit of all ROIs unless a
  // test puts something slower or counted in its place.
  using FitTask = TovrinSplitWidget::FitWork;
  void setFitTask(FitTask task) { fitTask_ = std::move(task); }

  // ---- acquisition and status bar ----
  // startAct: a run of the active view's device, after a warning where the
  // board's high voltage is off; the run itself, as the signal inspector
  // starts it too.
  void startAcquisition();
  void startAcquisitionRun();
  void stopAcquisition();
  void pauseAcquisition();
  void updateStatusBar(bool full);
  void sendCursorToEnergyCalibration();

  // ---- menus and their state ----
  void updateMenus();
  void mirrorPlotState(SpectrumPlotWidget* plot, bool mcs);
  void showFittedDocument(bool fitted, bool view);
  void updateWindowMenu();
  void showAbout();
  void showHelp();
  // The manual the help action opens.
  static QString usersManualPath();
  // The program that opens the manual, with its first arguments; the file
  // is added last. A failure it reports (exit code) is shown to the user.
  void setDocumentOpener(const QStringList& command) { documentOpener_ = command; }
  QString statusText() const;
  // The message that stands for the active document (or the window), which
  // a pointer's hint does not hide.
  QString standingMessage() const;
  // A command of the menus or toolbars begins: the answer of the one before
  // has been read, and goes (the new one's answer takes its place).
  void commandBegins();

  // ---- recent files and sessions ----
  void addToRecentFiles(const QString& path);
  void removeFromRecentFiles(const QString& path);
  void updateRecentFileActions();
  void saveSession(const QString& name);
  void updateSessionActions();
  void restoreSession(const QString& name);
  // The window's size on a screen of that available size when no stored
  // geometry fits it.
  static QSize fittedWindowSize(const QSize& available);
  void manageSessions();
  QString sessionName() const { return currentSessionName; }
  // A recent-file or session entry that names a device: its view when one
  // is open (activated), else a new connection. False when the entry is not
  // a device entry.
  bool openDeviceEntry(const QString& entry);

  // ---- users and devices ----
  void setUserCredentials(const stUserData& user);
  void setDeviceConnectionRequest(const QString& path, int type, const QString& serial, const QString& templateFile,
                                  const QString& sampleId);
  QList<int> deviceRightsList() const;

 signals:
  void cursorEmited(QObject* origin, double xValue, double yValue);
  void whatToPlotRequest(bool state, int whatToPlot);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createToolBars(bool build);
  void onSubWindowActivated(QMdiSubWindow* window);
  void buildStatusBar();
  // Shares the bar's room among the run's figures (short forms first).
  void fitStatusFigures();
  // The model, device and signal docks, which a silent run goes without.
  void createDocks();
  void connectModelDock();
  void connectDeviceDocks();
  void connectReportTemplate();
  void freeNuclearLibrary();
  bool writeBuiltInLibrary(const QString& file, const QString& folder);
  void refuseWithoutLibrary();
  void qaRecheck();
  // The status message of a command, with the icon of its kind. It belongs
  // to the active document (or to the window when there is none) and comes
  // back when that document is active again.
  enum class StatusKind { Information, Success, Failure };
  void setStatus(const QString& text, StatusKind kind = StatusKind::Information);
  // The outcome of a step: failed, or done.
  void setStatus(const QString& text, bool failure) {
    setStatus(text, failure ? StatusKind::Failure : StatusKind::Success);
  }
  // A message of a view, kept with it and shown while it is active.
  void setViewStatus(TovrinSplitWidget* view, const QString& text, StatusKind kind);
  // Takes back a view's message that has stopped being true, unless another
  // has replaced it since.
  void withdrawViewStatus(TovrinSplitWidget* view, const QString& text);
  void showStatusOf(TovrinSplitWidget* view);
  void showMessage(const QString& text, StatusKind kind);
  // Nothing about a document is true any more once none is open.
  void clearDocumentFigures();
  bool usersSupport() const;
  // The rights check where a step starts: through the prompts seam in a
  // window run; in a silent run nobody could answer, so the caller reports.
  bool mayDo(UserAction right);
  static QString lacksRight(UserAction right);
  void setUpDataDock(QDockWidget* dock);
  bool silentSignIn(const SilentRunOptions& options);
  // The end of a silent run: a run that lost log-book entries fails.
  void endSilentRun();

  // Slots of the actions (MainWindowActions.cpp) and tool windows.
  void onFitFinished();
  void toggleDeviceSettings();
  // presetsAct: the device settings on their stop presets, opened if need be.
  void showPresets();
  void toggleSignalInspector();
  void energyCalibration(bool checked);
  void efficiencyCalibration();
  void batchAnalysis();
  void showReportSection();
  void tileVertically();
  void tileHorizontally();
  void activateWindowFromMenu();
  void onEnergyCalibrationDestroyed();
  void onEnergyCalibrationClosing();
  void sendWindowsList(bool forRois);
  void syncEnergyCalibrationDialog();
  void showModelDock(bool checked);
  void editCertificates();
  void clearReport();
  void setGrids(bool checked);
  void setMultipleCursors(bool checked);
  void setAxisUnit(int unit);
  void removeRoiAtCursor();
  void toggleRoiDataDock();
  void togglePeakDataDock();
  void saveWindowSettings();
  void onDeviceDockClosing();
  void onSignalInspectorClosing();
  // The inspector's action checked while its dock is shown, after the event.
  void syncSignalInspectorAct();
  void saveDockPlacement(QDockWidget* dock, const QString& group);
  void openSessionEntry();
  void restoreWindowState();
  // The view of the active sub-window when a command needs one; null (and
  // nothing done) otherwise.
  TovrinSplitWidget* viewForCommand() const { return activeView; }

  std::unique_ptr<Ui::MainWindow> ui;
  QPointer<TovrinSplitWidget> previousView;
  QMdiArea* mdiArea = nullptr;
  bool silentMode = false;
  int silentExitCode = 0;
  QPointer<frmRoiDataDockWidget> roiDataDock;
  QPointer<frmPeakDataDockWidget> peakDataDock;
  bool lastDataDockIsRoi = true;
  QPointer<EnergyCalibrationDialog> energyCalibrationDialog;
  // The view whose document the calibration dialog works on: its line
  // markers go there, whichever view was active when the dialog was made.
  QPointer<TovrinSplitWidget> energyCalibrationView;
  // The QA/QC idle mark: false until a QA/QC dialog has run its modal loop
  // once, and while one runs.
  bool qaIdle = false;
  std::function<QDateTime()> qaClock;
  QDateTime qaNow() const { return qaClock ? qaClock() : QDateTime::currentDateTime(); }
  ModelDockWidget* modelDock = nullptr;
  ::DeviceControlDockWidget* deviceDock = nullptr;
  bool deviceDockPlaced = false;  // its first floating place chosen
  bool signalInspectorPlaced = false;  // likewise
  ::digitalOscilloscope* signalInspectorDock = nullptr;
  ReportTemplate* reportTemplate = nullptr;
  QLabel* documentStatusLabel = nullptr;
  QLabel* userLabel = nullptr;
  QLabel* statusIconLabel = nullptr;
  QLabel* statusLabel = nullptr;
  QLabel* acqLightsLabel = nullptr;
  QMovie* acqLightsMovie = nullptr;
  QProgressBar* acqProgressBar = nullptr;
  ElidedLabel* acqInfoLabel = nullptr;
  ElidedLabel* cursorLabel = nullptr;
  ElidedLabel* throughputLabel = nullptr;
  QFutureWatcher<bool> fitWatcher;
  // The fitted view, held while the worker owns its document: a view closed
  // meanwhile turns it null and the result is dropped.
  QPointer<TovrinSplitWidget> fitView;
  FitTask fitTask_;
  struct DeviceConnectionRequest {
    QString path, serialNumber, templateFile, sampleId;
    int deviceType = 0;
  } deviceConnectionRequest;
  QTimer* qaRecheckTimer = nullptr;
  QTimer* singleInstanceTimer = nullptr;
  QPointer<TovrinSplitWidget> activeView;
  velotra::ActiveDocument* activeDocument_ = nullptr;
  // activeView and the active document together.
  void setActiveView(TovrinSplitWidget* view);
  QString currentSessionName;
  cNukeLib* nuclearLibrary = nullptr;
  bool nuclearLibraryLoaded = false;
  // The file nuclearLibrary was opened from (and saves to).
  QString nuclearLibraryFile;
  // Why the library did not load: its file, and the nuclide, field and
  // value it was refused for.
  QString nuclearLibraryError;
  // Opens the library again from its new file when it moved, so its saves
  // (key lines, tags) never write the old name again.
  void followNuclearLibrary(const QString& oldPath, const QString& newPath);
  TaskbarButton taskbarButton;
  int maxRecentEntries = 0;
  bool windowStateRestored = false;
  // The layout of the document windows the user chose last (Windows menu):
  // a new document window joins it; without a choice, opening one leaves
  // the others where they are.
  enum class WindowLayout { None, Tiled, Vertical, Horizontal, Cascaded };
  WindowLayout chosenLayout = WindowLayout::None;
  void applyLayout(WindowLayout layout);
  void placeNewSubWindow(QMdiSubWindow* window, QMdiSubWindow* before, bool maximised);
  bool referenceCorrection = false;

  // File and projects
  QAction* openAct = nullptr;
  QAction* saveAct = nullptr;
  QAction* saveAsAct = nullptr;
  QAction* closeAct = nullptr;
  QAction* importTemplateAct = nullptr;
  QAction* exportTemplateAct = nullptr;
  QAction* applyDefaultTemplateAct = nullptr;
  QAction* importModelAct = nullptr;
  QAction* exportModelAct = nullptr;
  QAction* sessionAct = nullptr;
  QAction* printAct = nullptr;
  QAction* exitAct = nullptr;
  // Users
  QAction* signInAct = nullptr;
  QAction* signOutAct = nullptr;
  QAction* userManagerAct = nullptr;
  QAction* reviewLogBookAct = nullptr;
  // Device and acquisition
  QAction* connectAct = nullptr;
  QAction* disconnectAct = nullptr;
  QAction* deviceSettingsAct = nullptr;
  QAction* presetsAct = nullptr;
  QAction* oscilloscopeAct = nullptr;
  QAction* startAct = nullptr;
  QAction* stopAct = nullptr;
  QAction* pauseAct = nullptr;
  QAction* clearAct = nullptr;
  QAction* clearAllAct = nullptr;
  QAction* automationAct = nullptr;
  // Records and settings
  QAction* detectorAct = nullptr;
  QAction* sampleAct = nullptr;
  QAction* experimentalSetupAct = nullptr;
  QAction* measurementAct = nullptr;
  QAction* certificatesAct = nullptr;
  QAction* nuclideLibraryAct = nullptr;
  QAction* preferencesAct = nullptr;
  QAction* tabbedViewAct = nullptr;
  QAction* subWindowViewAct = nullptr;
  QAction* showModelAct = nullptr;
  // Spectrum: ROIs and peaks
  QAction* deleteRoiAct = nullptr;
  QAction* deleteAllRoisAct = nullptr;
  QAction* roiDataAct = nullptr;
  QAction* loadRoisAct = nullptr;
  QAction* saveRoisAct = nullptr;
  QAction* insertPeakAct = nullptr;
  QAction* insertPeakFromNuclideAct = nullptr;
  QAction* peakDataAct = nullptr;
  // Spectrum: view, scales and axes
  QAction* workRegionAct = nullptr;
  QAction* fullSpectrumAct = nullptr;
  QAction* residualsAct = nullptr;
  QAction* cursorsAct = nullptr;
  QAction* plotSpectrumAct = nullptr;
  QAction* plotPeaksAct = nullptr;
  QAction* plotBackgroundAct = nullptr;
  QAction* plotManualRoisAct = nullptr;
  QAction* plotAutoRoisAct = nullptr;
  QAction* plotFitAct = nullptr;
  QAction* plotNidLabelsAct = nullptr;
  QAction* linearScaleAct = nullptr;
  QAction* logScaleAct = nullptr;
  QAction* sqrtScaleAct = nullptr;
  QAction* energyAxisAct = nullptr;
  QAction* channelAxisAct = nullptr;
  QAction* countsAct = nullptr;
  QAction* countRateAct = nullptr;
  QAction* xGridAct = nullptr;
  QAction* yGridAct = nullptr;
  QAction* gridsAct = nullptr;
  QAction* exportPlotAct = nullptr;
  // Calibrations and analysis
  QAction* energyCalibrationAct = nullptr;
  QAction* energyCoefficientsAct = nullptr;
  QAction* fwhmCoefficientsAct = nullptr;
  QAction* efficiencyCalibrationAct = nullptr;
  QAction* loadCalibrationAct = nullptr;
  QAction* saveCalibrationAct = nullptr;
  QAction* fullAnalysisAct = nullptr;
  QAction* findPeaksAct = nullptr;
  QAction* clearPeaksAct = nullptr;
  QAction* fitPeaksAct = nullptr;
  QAction* clearFitAct = nullptr;
  QAction* editProcedureAct = nullptr;
  QAction* batchAnalysisAct = nullptr;
  QAction* newQaAct = nullptr;
  QAction* checkQaAct = nullptr;
  QAction* filesBrowserAct = nullptr;
  QAction* sumSpectraAct = nullptr;
  QAction* activityDecayAct = nullptr;
  // Report
  QAction* reportTemplateAct = nullptr;
  QAction* clearReportAct = nullptr;
  QAction* appendReportAct = nullptr;
  QAction* exportReportAct = nullptr;
  QAction* printReportAct = nullptr;
  QAction* reportFullAct = nullptr;
  QAction* reportUserDefinedAct = nullptr;
  QAction* reportBackgroundAct = nullptr;
  QAction* reportDetectorAct = nullptr;
  QAction* reportSampleAct = nullptr;
  QAction* reportSetupAct = nullptr;
  QAction* reportMeasurementAct = nullptr;
  QAction* reportCertificateAct = nullptr;
  QAction* reportPlotAct = nullptr;
  QAction* reportCalAllAct = nullptr;
  QAction* reportCalEnergyAct = nullptr;
  QAction* reportCalFwhmAct = nullptr;
  QAction* reportCalEfficiencyAct = nullptr;
  QAction* reportPeaksRoisAct = nullptr;
  QAction* reportPeaksAllAct = nullptr;
  QAction* reportPeaksManualAct = nullptr;
  QAction* reportPeakSearchAct = nullptr;
  QAction* reportRoisAllAct = nullptr;
  QAction* reportRoisAutoAct = nullptr;
  QAction* reportRoisManualAct = nullptr;
  QAction* reportRoiCentroidsAct = nullptr;
  QAction* reportFitAct = nullptr;
  QAction* reportRefCorrAct = nullptr;
  QAction* reportNidAllAct = nullptr;
  QAction* reportNidExtendedAct = nullptr;
  QAction* reportNidIdentifiedAct = nullptr;
  QAction* reportNidNotIdentifiedAct = nullptr;
  QAction* reportNidLibraryAct = nullptr;
  QAction* reportActivityAct = nullptr;
  QAction* reportActivitySimpleAct = nullptr;
  QAction* reportMdaLibraryAct = nullptr;
  QAction* reportIso11929Act = nullptr;
  QAction* reportMcaInfoAct = nullptr;
  QAction* reportAcquisitionAct = nullptr;
  QAction* reportMcaAllAct = nullptr;
  QAction* reportMcaMainAct = nullptr;
  QAction* reportGpioAct = nullptr;
  QAction* reportMcaAdvancedAct = nullptr;
  QAction* reportSignedUserAct = nullptr;
  QAction* reportProcedureAct = nullptr;
  QAction* reportSignaturesAct = nullptr;
  QAction* reportLogoAct = nullptr;
  // The report-section actions with their codes, in creation order.
  QList<QPair<QAction*, int>> reportSections;
  // Windows and help
  QAction* closeWindowAct = nullptr;
  QAction* closeAllWindowsAct = nullptr;
  QAction* tileAct = nullptr;
  QAction* tileVerticalAct = nullptr;
  QAction* tileHorizontalAct = nullptr;
  QAction* cascadeAct = nullptr;
  QAction* nextWindowAct = nullptr;
  QAction* previousWindowAct = nullptr;
  QAction* helpAct = nullptr;
  QAction* aboutAct = nullptr;
  std::array<QAction*, 20> recentFileActions{};
  std::array<QAction*, 20> sessionActions{};
  QAction* windowListSeparator = nullptr;
  QAction* recentFilesSeparator = nullptr;

  QActionGroup* viewModeGroup = nullptr;
  QActionGroup* spectrumRangeGroup = nullptr;
  QActionGroup* yScaleGroup = nullptr;
  QActionGroup* xAxisGroup = nullptr;
  QActionGroup* yAxisGroup = nullptr;

  QMenu* fileMenu = nullptr;
  QMenu* templateMenu = nullptr;
  QMenu* modelMenu = nullptr;
  QMenu* projectsMenu = nullptr;
  QMenu* usersMenu = nullptr;
  QMenu* detectorMenu = nullptr;
  QMenu* editMenu = nullptr;
  QMenu* viewMenu = nullptr;
  QMenu* spectrumMenu = nullptr;
  QMenu* peakMenu = nullptr;
  QMenu* roiMenu = nullptr;
  QMenu* plotViewMenu = nullptr;
  QMenu* calibrationsMenu = nullptr;
  QMenu* energyFwhmMenu = nullptr;
  QMenu* efficiencyMenu = nullptr;
  QMenu* analysisMenu = nullptr;
  QMenu* runMenu = nullptr;
  QMenu* findPeaksMenu = nullptr;
  QMenu* fitPeaksMenu = nullptr;
  QMenu* proceduresMenu = nullptr;
  myMenu* runProcedureMenu = nullptr;
  QMenu* qaMenu = nullptr;
  QMenu* toolsMenu = nullptr;
  QMenu* reportMenu = nullptr;
  QMenu* dedicatedReportsMenu = nullptr;
  QMenu* calibrationReportsMenu = nullptr;
  QMenu* peaksRoisReportsMenu = nullptr;
  QMenu* peakReportsMenu = nullptr;
  QMenu* roiReportsMenu = nullptr;
  QMenu* nidReportsMenu = nullptr;
  QMenu* fittingReportsMenu = nullptr;
  QMenu* quantificationReportsMenu = nullptr;
  QMenu* mcaReportsMenu = nullptr;
  QMenu* windowsMenu = nullptr;
  QMenu* helpMenu = nullptr;

  QToolBar* fileToolBar = nullptr;
  QToolBar* hardwareToolBar = nullptr;
  QToolBar* acquisitionToolBar = nullptr;
  QToolBar* plotToolBar = nullptr;
  QToolBar* viewToolBar = nullptr;
  QToolBar* calibrationToolBar = nullptr;
  QToolBar* analysisToolBar = nullptr;
  QToolButton* clearButton = nullptr;
  QToolButton* proceduresButton = nullptr;

  SingleInstance* singleInstance_ = nullptr;
  QStringList documentOpener_{QStringLiteral("xdg-open")};
  int startFailure_ = 0;
  QString lastOpenFailure_;

  // Commands: helpers and state of the command slots (MainWindowCommands*.cpp).
  // The views in the document area's creation order.
  QList<TovrinSplitWidget*> viewsInCreationOrder() const;
  // The active view when the command may run on it: there is one, it is not
  // being fitted and the user holds the right (each refusal told).
  TovrinSplitWidget* commandView(UserAction right);
  // True, after telling the user, when any open view is being fitted (for
  // the commands that reach every view).
  bool refuseAnyFitting();
  // The outcome of a command: the status label (red on failure) and the log book.
  void reportCommand(int code, const QString& message, bool ok);
  // The export dialogs of the partial files.
  struct ExportDialogSpec {
    QString title;
    QStringList filters;
    QString folder, proposed;
    QString idLabel, id;  // no identifier field when the label is empty
    QString question, informative;
    std::function<QString(const QString& filter)> extension;
    std::function<void(ExtFileDialog*, const QString& filter)> onFilter;
    QString selectedFilter;
    bool overwrite = false;
  };
  QString askExportFile(ExportDialogSpec& spec);
  QString exportFolder(const QString& kind, const QString& documentFile) const;
  // apply on every view in creation order (after one log-book entry) or on
  // the active view only, under the busy cursor.
  void applyToViews(bool all, int logCode, const QString& logComment,
                    const std::function<void(TovrinSplitWidget*)>& apply);
  void setUpLoadDialog(ExtFileDialog* dialog, const QString& title, const QString& folderKind,
                       const QStringList& filters, const QString& idLabel, const QStringList& texts,
                       const QStringList& tips, const QVector<QPair<bool, bool>>& parts);
  // Reports: the page as HTML or PDF; false (and told) when not written.
  bool writeReportFile(TovrinSplitWidget* view, const QString& file, const QString& format);
  // Device connection after a failure: the message; no view is left.
  void reportConnectionFailure(const QString& why);
  // The procedure run's outcome in a silent run and in a window run.
  void procedureStepFailed(const QString& text, int exitCode);
};
