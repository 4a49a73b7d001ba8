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
  int openFile(const QString& path);
  QMdiSubWindow* findSubWindow(const QString& fileName) const;
  void addView(TovrinSplitWidget* view);
  void addRecentFile(const QString& path);
  TovrinSplitWidget* currentView() const { return activeView; }
  void open();
  void save();
  void saveToFile(const QString& path);
  void runProcedureFile(const QString& procedureFile, bool fromDeviceDock, const QString& output);
  void insertLogBookEntry(int actionId, const QString& comments, const QString& fileName);
  void refreshDocks(bool full);
  void applyPreferences();
  void updateMenus();
  void signIn();
  void signOut();
  // The QA/QC check at start and every five minutes (with the QA/QC pieces).
  void checkQualityAssurance();
  void showAbout();
  QString statusText() const;
  void createRoiDataDock();
  void createPeakDataDock();
  bool lastDataDockWasRoi() const { return lastDataDockIsRoi; }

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
};
