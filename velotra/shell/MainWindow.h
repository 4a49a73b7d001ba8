// The program's one top-level window: the document area with one sub-window
// per view, the docks, the shared report settings, the status bar, the
// timers, the nuclear data library and the state of the silent run. Start-up
// makes exactly one, with a flag that says whether this is a silent run.
#pragma once

#include <QFutureWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>

#include "Docks.h"
#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"
#include "ProgramTables.h"
#include "SilentRunOptions.h"
#include "TaskbarButton.h"
#include "TovrinSplitWidget.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMovie;
class QProgressBar;
class QTimer;
class QAction;
class QMenu;
class cNukeLib;
class EnergyCalibrationDialog;
class ReportTemplate;
class SingleInstance;
class QDropEvent;
struct stBatchSettings;
namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(bool silent, QWidget* parent = nullptr);
  ~MainWindow() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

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

  // ---- documents (the least the start-up needs; see MainWindowStandIns.cpp) ----
  QMdiSubWindow* findSubWindow(const QString& fileName) const;
  void addView(TovrinSplitWidget* view);
  void addRecentFile(const QString& path);
  TovrinSplitWidget* currentView() const { return activeView; }
  void insertLogBookEntry(int actionId, const QString& comments, const QString& fileName);
  void refreshDocks(bool full);
  void updateMenus();
  void signOut();
  void showAbout();
  QString statusText() const;
  void createRoiDataDock();
  void createPeakDataDock();
  bool lastDataDockWasRoi() const { return lastDataDockIsRoi; }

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
  // BatchAnalysisDialog::runBatchAtMW, connected directly.
  void runBatchFile(const QString& file, const stBatchSettings& settings);
  // aboutToShow of runProcedureMenu; of qaMenu, whose two fixed entries are
  // added again first.
  void buildProcedureMenu(QMenu* menu);
  void buildQaMenu(QMenu* menu, QAction* newQa, QAction* checkQa);
  void newQualityAssurance();         // newQaAct
  void openFilesBrowser();            // filesBrowserAct
  // checkQaAct, the start-up check and the five-minute re-check.
  void checkQualityAssurance();
  void openQaDefinition(const QString& path, bool editor);
  void runQa(const QString& name);
  void reviewQaResults(const QString& qaId, const QString& parameter, double referenceValue);
  void rescheduleQa(const stQAQC& qa);
  void onReviewQualityAssurance(const stQAQC& qa);  // each view's reviewQualityAssurance

 protected:
  void dropEvent(QDropEvent* event) override;

 signals:
  void cursorEmited(QObject* origin, double xValue, double yValue);
  void whatToPlotRequest(bool state, int whatToPlot);

 private:
  void createActions();
  void createMenus();
  void createToolBars(bool first);
  void onSubWindowActivated(QMdiSubWindow* window);
  void buildStatusBar();
  void connectModelDock();
  void connectDeviceDocks();
  void commandNotAvailable(const QString& command);
  void freeNuclearLibrary();
  bool writeBuiltInLibrary(const QString& file, const QString& folder);
  void refuseWithoutLibrary();
  void qaRecheck();
  void setStatus(const QString& text, bool failure = false);
  bool usersSupport() const;
  // The rights check where a step starts: through the prompts seam in a
  // window run; in a silent run nobody could answer, so the caller reports.
  bool mayDo(UserAction right);
  static QString lacksRight(UserAction right);
  void setUpDataDock(QDockWidget* dock);
  bool silentSignIn(const SilentRunOptions& options);

  std::unique_ptr<Ui::MainWindow> ui;
  QPointer<TovrinSplitWidget> previousView;
  QMdiArea* mdiArea = nullptr;
  bool silentMode = false;
  int silentExitCode = 0;
  QPointer<frmRoiDataDockWidget> roiDataDock;
  QPointer<frmPeakDataDockWidget> peakDataDock;
  bool lastDataDockIsRoi = true;
  EnergyCalibrationDialog* energyCalibrationDialog = nullptr;
  bool qaRecheckEnabled = false;
  ModelDockWidget* modelDock = nullptr;
  VARN::DeviceControlDockWidget* deviceDock = nullptr;
  VARN::digitalOscilloscope* signalInspectorDock = nullptr;
  ReportTemplate* reportTemplate = nullptr;
  QLabel* documentStatusLabel = nullptr;
  QLabel* userLabel = nullptr;
  QLabel* statusLabel = nullptr;
  QLabel* acqLightsLabel = nullptr;
  QMovie* acqLightsMovie = nullptr;
  QProgressBar* acqProgressBar = nullptr;
  QLabel* acqInfoLabel = nullptr;
  QLabel* cursorLabel = nullptr;
  QLabel* throughputLabel = nullptr;
  QFutureWatcher<bool> fitWatcher;
  struct DeviceConnectionRequest {
    QString path, serialNumber, templateFile, sampleId;
    int deviceType = 0;
  } deviceConnectionRequest;
  QTimer* qaRecheckTimer = nullptr;
  QTimer* singleInstanceTimer = nullptr;
  QPointer<TovrinSplitWidget> activeView;
  QString currentSessionName;
  cNukeLib* nuclearLibrary = nullptr;
  bool nuclearLibraryLoaded = false;
  TaskbarButton taskbarButton;

  QAction* openAct = nullptr;
  QAction* saveAct = nullptr;
  QAction* closeAct = nullptr;
  QAction* exitAct = nullptr;
  QAction* aboutAct = nullptr;

  SingleInstance* singleInstance_ = nullptr;
  int startFailure_ = 0;

  // Commands: helpers and state of the command slots (MainWindowCommands*.cpp).
  // The views in the document area's creation order.
  QList<TovrinSplitWidget*> viewsInCreationOrder() const;
};
