// Stand-in for the document view: one widget per open document that owns
// its document, reads it from a file by suffix, writes it back, names itself
// and shows the spectrum. Acquisition, analysis, report and procedures come
// with the real view.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "SilentRunOptions.h"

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

  bool isDeviceConnected() const { return false; }
  bool isAcquiring() const { return false; }
  bool isAcqPaused() const { return false; }

  // Report sections; the stand-in has no report pane and only counts them.
  void showReport(int code) { lastReport = code; }
  int lastReport = -1;

 public slots:
  // The nuclide library dialog's markers in the plot.
  void updateLibraryRadiationMarkers() {}
  void highlightLibraryRadiation(double, QString, bool) {}
  void clearLibraryRadiationMarkers() {}
  void removeLibraryRadiationMarker(double, QString&) {}

 public:
  void* gxHandle = nullptr;
  SpectrumPlotWidget* plot = nullptr;
  bool bSilenceMode = false;
  SilentRunOptions silenceParams;

 signals:
  void saveDocumentRequested();
  void setDocSavedAtMW(bool bDocIsSaved);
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
};
