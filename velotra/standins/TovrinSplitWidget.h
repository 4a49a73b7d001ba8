// Stand-in for the document view: one widget per open document that owns
// its document, reads it from a file by suffix, writes it back, names itself
// and shows the spectrum. Acquisition, analysis, report and procedures come
// with the real view.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "HarlinAdminRecords.h"
#include "ProgramTables.h"
#include "SilentRunOptions.h"
#include "ToolWindows.h"

class QTextDocument;
class ReportTemplate;
class SpectrumPlotWidget;

class TovrinSplitWidget : public QWidget {
  Q_OBJECT
 public:
  TovrinSplitWidget(ReportTemplate* reportTemplate, void* nukeLibHandle, QWidget* parent = nullptr);
  ~TovrinSplitWidget() override;

  // True when the file was read into the document (readers by suffix,
  // compared without regard to case).
  bool openFile(const QString& path);
  // True when the document was written (or the suffix has no writer).
  bool saveFile(const QString& path);
  void setFileName(const QString& path);
  QString getFileName() const { return strFileName; }
  QString getShortFileName() const;
  void setDocSaved(bool saved);
  bool isDocSaved() const { return bDocIsSaved; }

  bool isDeviceConnected() const { return deviceHandle != nullptr; }
  bool isAcquiring() const { return bAcquiring; }
  bool isAcqPaused() const { return bAcqPaused; }
  bool isFullSpectrumView() const { return true; }

  // Acquisition: the stand-in has no device and only keeps the flags.
  bool startAcq() { bAcquiring = deviceHandle; bAcqPaused = false; emit acqUpdated(); return bAcquiring; }
  void stopAcq() { if (!deviceHandle) return; bAcqPaused = true; emit acqUpdated(); }
  void clearAcq(bool keepRois) { lastCleared = keepRois ? 1 : 2; }
  void acqFinished() { bAcquiring = false; bAcqPaused = false; emit acqUpdated(); }
  void updateAcq() {}
  bool getAcqTimes(double* live, double* real, double* dead, double* dwell) const;
  bool getMcsTimes(double* dwell, double* elapsed, double* sweep) const;
  QString getAcqPresetText() const { return QString(); }
  int getICR() const { return -1; }
  int getAcqProgress() const { return -1; }
  double getCPS(bool whole) const;
  void getCursorData(int* channel, double* energy, double* counts, double* rate) const;

  // Analysis, report and editing; the stand-in has no report pane and only
  // remembers the last section asked for.
  bool fitAllRois();
  bool quantify() { return true; }
  void showFittedPeaks() {}
  void showReport(int code) { lastReport = code; }
  void showEfficiencyReport() { showReport(7); setDocSaved(false); }
  void updateReport() {}
  void clearReport() { lastReport = -1; }
  bool applyPlotSettings() { return true; }
  void updatePreferences() {}
  void setXGrid(bool) {}
  void setYGrid(bool) {}
  void removeAllROIs_slot();
  bool roiRemoveAtCursor() { return false; }
  void peakAdd(bool) {}
  void showIncludedRadiations() {}
  void exportSpectrumPlot() {}
  void highlightPeak(bool, double) {}
  void findNuclide(double) {}
  void lookForCandidates(bool) {}
  void highlightNukLine(double, const QString&, bool) {}
  void removeNukLines() { ++nukLinesRemoved; }
  void setSignedInUser(const stUserData& user) { signedInUser = user; }
  int lastReport = -1;
  int lastCleared = 0;
  int nukLinesRemoved = 0;

  // ---- what the main window's commands call, under the view's names ----
  // (TovrinSplitWidgetCommands.cpp). Each reports its outcome as the view
  // does; the reason of the last failure is lastMessage().
  QString lastMessage() const { return strLastMessage; }
  QString reportHtml(bool interactive);
  QTextDocument* reportDocument(bool rebuild);
  bool peakSearch();
  bool peakMarking();
  bool clearMarkedRois();
  bool clearFit();
  bool identifyNuclides();
  void clearNID() {}
  bool fullAnalysis(bool refreshReports, bool skipPeakSearch);
  bool applyEnergyCalibration(double offset, double offsetUnc, double slope, double slopeUnc, double quad,
                              double quadUnc, bool manual);
  void applyFwhmCalibration(double c0, double u0, double c1, double u1, double c2, double u2, double e0, double eu0,
                            double e1, double eu1, double e2, double eu2);
  void saveCalibrationFile(const QString& path, bool energyFwhm, bool tail, bool efficiency);
  void loadCalibrationFile(const QString& path, bool energyFwhm, bool tail, bool efficiency);
  void loadModelFile(const QString& path, bool analysis, bool continuum, bool library);
  void saveModelFile(const QString& path);
  void saveFullTemplate(const QString& path);
  void applyFullTemplate(const QString& path);
  void saveRoiFile(const QString& path);
  void loadRoiFile(const QString& path);
  // The stand-in opens no device: an address that begins with "stand-in:"
  // binds a placeholder so the window's side can be exercised.
  int connectDevice(const QString& address, const QString& serial, int connectionIndex, const QString& templateFile,
                    const QString& sampleId);
  bool disconnectDevice();
  // Writes the document to the procedure's output name; no analysis.
  bool runProcedure(bool afterAcquisition);
  bool runBatchItem(stBatchSettings& settings);
  bool isUnattended() const { return bBatchMode || bSilenceMode; }
  bool bBatchMode = false;
  bool bQAAfterAcq = false;

 public slots:
  // The nuclide library dialog's markers in the plot.
  void updateLibraryRadiationMarkers() {}
  void highlightLibraryRadiation(double, QString, bool) {}
  void clearLibraryRadiationMarkers() {}
  void removeLibraryRadiationMarker(double, QString&) {}

 public:
  void* gxHandle = nullptr;
  void* deviceHandle = nullptr;
  SpectrumPlotWidget* plot = nullptr;
  bool bProcedureAfterAcq = false;
  bool bAcquiring = false;
  bool bAcqPaused = false;
  stUserData signedInUser;
  bool bSilenceMode = false;
  SilentRunOptions silenceParams;

 signals:
  void saveDocumentRequested();
  void setDocSavedAtMW(bool bDocIsSaved);
  void lineCursorChanged();
  void acqUpdated();
  void updateTovrinDataAtMW(bool bUpdateDevControl);
  void reviewQualityAssurance(stQAQC stQAData);
  void updateMenusAtMW(bool bUpdateTovrinData = false);
  void sendStatusBarMessage(QString strMessage);
  void sendLogBookInsertToMW(int iActionId, QString strComments);
  void setSilenceModeErrorCode(int iErrorCode);
  void disconnectingFromDetector();

 private:
  void showSummary();

  QString strFileName;
  bool bDocIsSaved = true;
  QLabel* summary = nullptr;
  QString strLastMessage;
  QTextDocument* reportDoc = nullptr;
  int placeholderDevice = 0;
};
