// The view of one open document: it owns the document (and, while one is
// connected, the device), shows the spectrum plot, the report pane and the
// nuclide search window, runs the analysis chain and the acquisition on its
// document, and tells the main window about changes through its signals. It
// never reaches the main window itself.
//
// The view owns its document's state (documentState()): who holds the
// document busy (the fit on the worker, an acquisition, a procedure, QA/QC
// or batch run) and one change notice per change. Every writer outside the
// view asks that state first; the view's own members ask it too.
//
// The document and the fitting thread: see startFitAllRois(). While a fit of
// all ROIs runs, every command of the view that would read or change the
// document is refused (with a message, or a log line in unattended runs),
// acquisition ticks are skipped, and closing waits for the fit.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "BatchSettings.h"
#include "DocumentFollower.h"
#include "DocumentState.h"
#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"
#include "PartialFileCheck.h"
#include "ReportAssembly.h"
#include "RunRights.h"
#include "Sarvok.h"
#include "SilentRunOptions.h"

struct OutputPair;
struct RunFiles;
struct RunPartialFile;

class QAction;
class QActionGroup;
class QCloseEvent;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QTextDocument;
class QTextEdit;
class QTimer;
class QToolButton;
class QVBoxLayout;
class ReportTemplate;
class SpectrumPlotWidget;

// Escape in the find box: clears its text, or hides it when it is empty.
class FindNuclideLineEditEventFilter : public QObject {
  Q_OBJECT
 public:
  explicit FindNuclideLineEditEventFilter(QLineEdit* parent);
  bool eventFilter(QObject* obj, QEvent* event) override;
};

class TovrinSplitWidget : public QWidget {
  Q_OBJECT
 public:
  // nukeLibHandle is the main window's Tessik library handle (borrowed).
  TovrinSplitWidget(ReportTemplate* reportTemplate, void* nukeLibHandle, QWidget* parent = nullptr);
  ~TovrinSplitWidget() override;

  bool eventFilter(QObject* obj, QEvent* event) override;
  // Makes the report pane before the view is first shown.
  void setVisible(bool visible) override;

  // The one owner of the document's busy state and its change notices; it
  // lives as long as the view and is closed with the document.
  velotra::DocumentState* documentState() const { return state; }
  // One notice of what changed, for changes made outside the view's own
  // members (a dialog, a dock). Inside a command of the view, the notices
  // of its steps are joined into one sent when the command ends.
  void notifyChanged(velotra::DocumentChanges what);
  // A change of the document: its notice and the unsaved mark, as one notice.
  void documentChanged(velotra::DocumentChanges what);
  // Joins the notices of the view's members called while it lives into one,
  // sent when the outermost ends: a command of several steps is one change.
  class NoticeScope {
   public:
    explicit NoticeScope(TovrinSplitWidget* view) : v(view) { ++v->noticeDepth; }
    ~NoticeScope();
    NoticeScope(const NoticeScope&) = delete;
    NoticeScope& operator=(const NoticeScope&) = delete;

   private:
    TovrinSplitWidget* v;
  };

  // Re-reads the plot settings, the report coverage factor and the default
  // radiation lines.
  void updatePreferences();
  static QString detectorDatabaseFile();

  // ---- document files ----
  bool openFile(const QString& path);
  // What the reader of the file last opened leaves the user to know (counts
  // rounded, a calibration fitted, a start unknown, lines not read), one
  // note an entry; empty when nothing. A window shows them in a notice
  // above the plot (importNotice) until its user closes it.
  QStringList openNotes() const { return openNotes_; }
  // Whether a note tells of something that changes the results.
  bool openNotesChangeResults() const { return openNotesChangeResults_; }
  // False for a suffix without a writer (compared without regard to case)
  // and for a failed write; the reason is lastMessage().
  bool saveFile(const QString& path);
  void setFileName(const QString& path);
  QString getFileName() const { return strFileName; }
  QString getShortFileName() const;
  void setDocSaved(bool saved);
  bool isDocSaved() const { return bDocIsSaved; }
  // Whoever answers saveDocumentRequested says here whether the document
  // was written; a closing view stays open when it was not.
  void setClosingSaveResult(bool saved) { bClosingSaved = saved; }
  // True when the last close was stopped by its user (Cancel on the save
  // question, or a save that was cancelled or failed): a closing of several
  // views stops there too.
  bool closeCancelled() const { return bCloseCancelled; }
  // The report pane's document; rebuilt from the template first on request.
  QTextDocument* reportDocument(bool rebuild);
  // Why the last file operation, run or refusal failed (empty after success).
  QString lastMessage() const { return strLastMessage; }

  // ---- plot ----
  void setYScaleLinear();
  void setYScaleLog();
  void setYScaleSqrt();
  void showFullSpectrum();
  void showResidualsPlot(bool show);
  void setXAxisChannel();
  void setXAxisEnergy();
  void setYAxisCounts();
  void setYAxisCps();
  void setXGrid(bool on);
  void setYGrid(bool on);
  void zoomToWorkingRegion();
  bool isXGridOn() const;
  bool isYGridOn() const;
  bool isFullSpectrumView() const;
  bool isWorkingRegionView() const;
  bool isResidualsPlotShown() const;
  bool isYScaleLinear() const;
  bool isYScaleLog() const;
  bool isYScaleSqrt() const;
  bool isXAxisChannel() const;
  bool isXAxisEnergy() const;
  bool applyPlotSettings();
  void refreshAfterLoad();

  // ---- report ----
  void updateReport();
  void clearReport();
  // Rebuilds the report page from the shared report settings into the pane.
  void buildTemplateReport();
  // The complete report page (head, style sheet, body).
  QString reportHtml(bool interactive);
  // The interactive page as a file holds it, in UTF-8, with the run's stamp
  // when one is given.
  QByteArray reportFilePage(const QString& runStamp);
  // One report section, by code, into the report pane.
  void showReport(int iRepCode);
  // A section the user asked for from the report menu: shown as showReport
  // shows it, and what is then printed and filed as the report.
  void showChosenReport(int iRepCode);
  // The page the print preview, the printer and the PDF print, which the
  // pane shows too: the analysis report (rebuilt from the template first
  // when asked, or when the pane holds sections that a command or dialog
  // showed on its own), or the sections the user chose. Interactive: the
  // page of an HTML file (reportHtml).
  QString paperReportHtml(bool rebuild, bool interactive = false);
  // One result section by its template tag ("_TABFIT:NOUNC" and the like);
  // empty for a tag without a section and while a fit runs.
  QString reportSection(const QString& tag);
  // Builds the page from a run's own template file, leaving the user's
  // template and report type alone; false when the file cannot be read.
  bool buildTemplateReportFromFile(const QString& path);
  QString quantificationReportHtml();
  // The full report of every section.
  QString reportAll() const;
  // The code of the section showReport put into the pane last (-1: none).
  int lastReportCode() const { return iLastReport; }

  // ---- cursor and status figures ----
  void getCursorData(int* channel, double* energy, double* counts, double* cps);
  double getCPS(bool bTotal);
  bool getAcqTimes(double* liveTime, double* realTime, double* deadTimePercent, double* presetTime);
  int getICR();
  int getResets();
  QString getAcqPresetText();
  bool getMcsTimes(double* dwell, double* elapsed, double* total);
  int getAcqProgress();

  // ---- device acquisition ----
  bool isDeviceConnected() const { return deviceHandle != nullptr; }
  bool isAcquiring() const { return bAcquiring; }
  bool isAcqPaused() const { return bAcqPaused; }
  bool isAcqFinished() const { return bAcqFinished; }
  // The connected device (null when none), borrowed by the device docks.
  DeviceHandle* device() const { return deviceHandle; }
  // The device's name (the pseudo path it was connected by) while it is
  // connected, whatever file the document has been saved to since; empty
  // without a device.
  QString devicePath() const { return deviceHandle ? strDevicePath : QString(); }
  // An acquisition is running that a procedure waits for.
  bool isProcedureAfterAcq() const { return bProcedureAfterAcq; }
  // 0 on success; otherwise the adapter's or the document's code, -100 when
  // no document can be made, kDeviceRefused for a device the view cannot
  // hold (more channels than its buffer) or a first read that failed, -999
  // for an exception. A failed connection leaves no device open.
  int connectDevice(const QString& address, const QString& serial, int connectionIndex,
                    const QString& templateFile, const QString& sampleId);
  bool disconnectDevice();
  bool readSpectrum(DeviceHandle* handle);
  bool startAcq();
  void stopAcq();
  void clearAcq(bool bClearRois);
  void acqFinished();
  // A measurement is never replaced unseen. A new one of the device leaves
  // the file its document was saved in: the document is the device's
  // again, unsaved, and the file keeps what it holds (true when it left a
  // file). Whether a file holds another measurement than this device's
  // document (another start, or counts cleared since), which a save in
  // place would replace; *held and *own say which.
  bool leaveSavedFile();
  bool fileHoldsOtherMeasurement(const QString& path, QString* held, QString* own);
  // Spectrum buffer of a device read: more channels are refused.
  static constexpr int kMaxDeviceChannels = 32768;
  static constexpr int kDeviceRefused = -601;

  // ---- analysis chain ----
  bool peakSearch();
  bool peakMarking();
  bool clearMarkedRois();
  bool fitRoi(void* roi, std::vector<double>& buffer);
  // Fits every ROI on the calling thread (the full analysis, or the worker of
  // startFitAllRois). Touches only the document.
  bool fitAllRois();
  void refitRoi(void* roi);
  bool clearFit();
  bool identifyNuclides();
  void clearNID();
  bool quantify();
  // False also when identification, fit or quantification failed; which
  // steps failed is lastMessage().
  bool fullAnalysis(bool bRefreshReports, bool bSkipPeakSearch);
  void setSampleId(const QString& sampleId);

  // ---- the fit of all ROIs on the worker thread ----
  // Hands the document to a task on the global thread pool that runs work
  // (the fit of all ROIs when empty) on the document handle alone, and
  // gives back the future for the caller's watcher. Refused (a finished
  // future holding false, the reason in lastMessage()) without a document,
  // while a fit runs or while the view is busy otherwise. When the future
  // has finished, the caller calls finishFitAllRois on the GUI thread; a
  // view closed meanwhile waits for the task in its destructor.
  using FitWork = std::function<bool(void* document)>;
  QFuture<bool> startFitAllRois(FitWork work = FitWork());
  bool isFitRunning() const { return state->isFitting(); }
  // Takes the document back: redraws the fit, marks the document unsaved
  // and returns the task's result (false when none was running).
  bool finishFitAllRois();

  // ---- manual editing ----
  void addManualRoi(double begin, double endd);
  bool roiRemoveAtCursor();
  bool assignRadiationToPeak(stNucLib rad);
  bool removeRadiationFromPeak(int roiIndex, int key);
  bool applyEnergyCalibration(double offset, double offsetUnc, double slope, double slopeUnc, double quad,
                              double quadUnc, bool manual);
  void applyFwhmCalibration(double c0, double u0, double c1, double u1, double c2, double u2, double e0, double eu0,
                            double e1, double eu1, double e2, double eu2);
  void showEfficiencyReport();
  int addEnergyCalibrationPoint(double a, double b, double c, double d, double e);

  // ---- calibration, model, template and ROI files ----
  void saveCalibrationFile(const QString& path, bool energyFwhm, bool tail, bool efficiency);
  void loadCalibrationFile(const QString& path, bool energyFwhm, bool tail, bool efficiency);
  void loadModelFile(const QString& path, bool analysis, bool continuum, bool library);
  void saveModelFile(const QString& path);
  void saveFullTemplate(const QString& path);
  void saveRoiFile(const QString& path);
  void applyFullTemplate(const QString& path);
  void loadRoiFile(const QString& path);

  // ---- procedure, QA/QC and batch runs ----
  bool runProcedure(bool bAfterAcquisition);
  // The outcome is the caller's to log, under this view's file (getFileName()).
  // With later, the outputs are not written but handed there, once the run
  // gets to them, for the caller to write; the result is then the analysis'
  // alone. later->document stays empty when the run stopped before.
  bool runBatchItem(stBatchSettings& settings, OutputPair* later = nullptr);
  void saveStampedProcedureOutput();
  // The date and time of the run's output names; tests set their own.
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

  // ---- radiation lookup and the nuclide search window ----
  void showIncludedRadiations();
  void lookForTag(const QString& tag);
  void fillRadiationList(int listType, const QString& title, int sortKey);
  int applyRadiationFilter(double value, int listType);
  bool isRadiationAssigned(int key);
  void highlightRadiationLine(double energy, const QString& label, bool state);
  void radiationCurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
  void radiationItemChanged(QListWidgetItem* item);
  // Markers of the nuclide library dialog.
  void updateLibraryRadiationMarkers();
  void highlightLibraryRadiation(double energy, QString label, bool state);
  void removeLibraryRadiationMarker(double energy, QString& label);
  void clearLibraryRadiationMarkers();
  const QList<stNucLib>& radiationEntries() const { return radiationLines; }
  int radiationListType() const { return iListType; }
  double lookupEnergy() const { return dLookupEnergy; }
  bool isFromCandidates() const { return bFromCandidates; }

  // A run without a person to answer: batch, silent, procedure and QA/QC
  // analyses. Its questions take their default answer, which is logged.
  bool isUnattended() const;

  // Borrowed by the main window, the docks and the dialogs.
  void* gxHandle = nullptr;
  SpectrumPlotWidget* plot = nullptr;
  // Null until the view is first shown or its report document is asked for.
  QTextEdit* reportView = nullptr;
  // Run flags the main window sets.
  bool bBatchMode = false;
  bool bSilenceMode = false;
  // A batch or silent run draws its plot once, from the analysed document,
  // for its report (showAnalysedDocument): the analysis steps leave it be.
  bool plotFollowsSteps() const { return !bBatchMode && !bSilenceMode; }
  SilentRunOptions silenceParams;
  bool bQAAfterAcq = false;

 public slots:
  void setARegionStart(int iChn);
  void setARegionEnd(int iChn);
  void updateLineCursorPosition();
  void showAllPeaks();
  void SetShowPeaks(bool bShow);
  void showFittedPeaks();
  void peakAdd(bool bFixed = false);
  void peakRemove(double dPCent);
  void peakRemoveAllAutoPeaks();
  void peakRemoveAllNonManualRoiPeaks();
  void highlightPeak(bool state, double xPos);
  void movePlotCursorToPeak(Qt::Key key, int iCurrentChannel);
  void removeAllROIs_slot();
  bool removeAllROIsAuto_slot();
  void findNuclide(double dEn);
  void lookForCandidates(bool bFromCandidates = false);
  void exportSpectrumPlot();
  void updateAcq();

 private slots:
  void setWROIStart(double dX);
  void setWROIEnd(double dX);
  void roiDelAtIdx(int idx);
  void roiUpdateLimits(int idx);
  void lookForNuclide();
  int updateContextMenuNucLib(double dFilter, int iType);

 signals:
  void lineCursorChanged();
  void acqUpdated();
  void updateROIs_signal();
  void updateROILabel(int idx, void* gxHandle);
  void updateMenusAtMW(bool bUpdateTovrinData = true);
  void disconnectingFromDetector();
  void saveDocumentRequested();
  void sendStatusBarMessage(QString strMessage);
  void setDocSavedAtMW(bool bDocIsSaved);
  void sendLogBookInsertToMW(int iActionId, QString strComments);
  // An entry about a file other than the view's own: a partial file loaded
  // or saved, a run's output.
  void sendLogBookFileInsertToMW(int iActionId, QString strComments, QString strFileName);
  void reviewQualityAssurance(stQAQC stQAData);
  void showPeaksInfoWidget();
  void setSilenceModeErrorCode(int iErrorCode);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Shared steps of the Parts' algorithms.
  void setLastMessage(const QString& text) { strLastMessage = text; }
  bool ensureDocument();
  bool refuseWhileFitting();
  // The busy state from the acquisition and run flags; the fit's hand-over
  // sets and ends its own.
  void updateBusy();
  // A run (procedure, QA/QC, batch item) holds the document while it lives.
  class RunScope {
   public:
    RunScope(TovrinSplitWidget* view, velotra::DocumentState::Busy kind);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

   private:
    TovrinSplitWidget* v;
    velotra::DocumentState::Busy previous;
    NoticeScope notices;
  };
  // A question, or in an unattended run its default answer (logged).
  QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& text, const QString& informative,
                                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                                  int logCode, QWidget* parent = nullptr);
  void warn(const QString& text, const QString& informative, QWidget* parent = nullptr);
  void critical(const QString& text, const QString& informative = QString());
  void showWorkingRegionLines();
  void drawPlotForUnattendedReport();
  QString peakLabelAt(double position);
  // Reads a model or template file's detector into a scratch document; true
  // when it is the document's detector type or the user agrees to go on.
  bool sameDetectorOrAgreed(const QString& path, const QString& unreadable, const QString& unreadableInfo,
                            const QString& differs);
  // True, after telling the user and the log book, when the file is not one
  // of that kind that may be loaded (see PartialFileCheck.h).
  bool refusePartialFile(const QString& path, PartialFile kind, const QString& title, int logCode);
  bool readProcedureFiles(const stProcedureData& procedure, bool silent);
  // The checks a run passes before it changes the document or writes a
  // byte: the right of every step, every named file, the outputs, the
  // report template. Each tells (console, code, lastMessage) and fails.
  bool requireRunRights(const QVector<RunStep>& steps);
  bool checkRunFiles(const QVector<RunPartialFile>& files);
  bool checkRunOutputs(const QString& document, const QString& report, const QStringList& inputs);
  bool checkReportStep(const stProcedureData& procedure, bool prints);
  bool readRunTemplate(const QString& file, QStringList* lines);
  bool saveProcedureOutputs(const stProcedureData& procedure, const RunFiles& files, bool prints);
  bool saveQaOutput();
  bool writeReportPage(const QString& path, const QByteArray& page, const QString& label);
  // False, with the reason, when the report is not made (a template beyond
  // the report's bound, the document with the fitting thread).
  bool buildTemplateReportFromLines(const QStringList& lines, QString* why);
  // The page of a run's report, stamped; false with the reason when none.
  bool runReportPage(const QStringList& lines, const QString& stamp, QByteArray* page,
                     QString* why);
  // The exit code of a silent run's failed step; with unlessSet only when
  // no step of this run has sent one.
  void sendSilenceCode(int code, bool unlessSet = false);
  bool configureAcquisition(const stProcedureData& procedure);
  void applyProcedureSample(const stProcedureData& procedure);
  bool checkedOutputPath(const QString& path, const QStringList& inputs, QString* why) const;
  stNucLib entryFromLibrary(const struct stALibRadiation& r);
  QList<int> radiationTags(int key);
  void selectSortAction(QAction* action, bool taggedFirstEnabled);
  // The report pane and the nuclide search window, made when first needed.
  void ensureReportPane();
  void ensureSearchWindow();
  QWidget* searchWindow();

  reports::ReportContext reportContext() const;
  void setUpReport(ReportTemplate* settings);
  std::unique_ptr<reports::ReportSections> reportSections;
  std::unique_ptr<reports::ReportAssembly> reportAssembly;
  // While a batch item's page is made whose outputs are written later: its
  // picture is drawn meanwhile.
  std::shared_ptr<reports::LaterPictures> laterPictures;
  bool bDocIsSaved = true;
  bool bClosingSaved = false;
  bool bCloseCancelled = false;
  bool bProcedureRunning = false;
  int iSilenceCode = 0;  // the last code sendSilenceCode sent in this run
  QVBoxLayout* mainLayout = nullptr;
  QSplitter* splitter = nullptr;
  QString strFileName;
  QString strDevicePath;
  bool bFromCandidates = false;
  bool bLibraryRois = false;
  double dLookupEnergy = 0.0;
  QLineEdit* findNuclideEdit = nullptr;
  QLabel* radiationListLabel = nullptr;
  QDoubleSpinBox* radiationFilter = nullptr;
  QWidget* findNuclideContainer = nullptr;
  QListWidget* radiationList = nullptr;
  QToolButton* sortButton = nullptr;
  QActionGroup* sortGroup = nullptr;
  QAction* sortByNameAction = nullptr;
  QAction* sortByEnergyAction = nullptr;
  QAction* sortByIntensityAction = nullptr;
  QAction* sortByHalfLifeAction = nullptr;
  QAction* sortByProximityAction = nullptr;
  QAction* sortTaggedFirstAction = nullptr;
  QList<stNucLib> radiationLines;
  int iListType = -1;
  QString strListTitle;
  QTimer* acqTimer = nullptr;
  bool bAcqPaused = false;
  bool bAcquiring = false;
  bool bAcqFinished = true;
  bool bProcedureAfterAcq = false;
  bool bQARunning = false;
  float fPresetTime = 0.0f;
  double dReportUncFactor = 1.0;
  ReportTemplate* reportTemplate = nullptr;
  DeviceHandle* deviceHandle = nullptr;
  void* nukeLibrary = nullptr;

  int iLastReport = -1;
  QString strLastMessage;
  QStringList openNotes_;
  bool openNotesChangeResults_ = false;
  QWidget* importNotice = nullptr;  // made for the first file with notes
  void showImportNotice();
  velotra::DocumentState* state = nullptr;
  velotra::DocumentState::Busy runHold = velotra::DocumentState::Busy::Idle;
  int noticeDepth = 0;
  velotra::DocumentChanges pendingNotice;
  QFuture<bool> fitFuture;
};
