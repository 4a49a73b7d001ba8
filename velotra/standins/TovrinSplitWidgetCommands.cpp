// The stand-in's side of the main window's commands: partial files through
// the document's section masks, a one-page report, and analysis steps that
// call the document directly. The real view replaces all of it.
#include <QFileInfo>
#include <QTextDocument>

#include "GxmlMask.h"
#include "TovrinSplitWidget.h"
#include "gx.h"

namespace {
bool wrote(int status) { return status == 0; }
}  // namespace

QString TovrinSplitWidget::reportHtml(bool interactive) {
  QString sample, file = getShortFileName();
  if (gxHandle) gxSAMGetSampleID(gxHandle, &sample);
  const QString hover = interactive ? QStringLiteral("tr:hover { background: #eef; }") : QString();
  // File and sample names are escaped so that "<" or "&" in them shows as text. All three values
  // go into one arg call, so a "%3" inside a name is not replaced.
  return QStringLiteral(
             "<html><head><style>%1</style></head><body><h2>%2</h2><table><tr><td>Sample</td><td>%3</td></tr>"
             "<tr><td>Activity</td><td>1.25 &plusmn; 0.05 \u00b5Bq/m\u00b3</td></tr>"
             "<tr><td>Uncertainty</td><td>\u00b1 4 %</td></tr></table></body></html>")
      .arg(hover, file.toHtmlEscaped(), sample.toHtmlEscaped());
}

// One document is created on first use and then refilled, so the pointer stays the same while its
// content changes. The widget owns it as parent; callers must not delete it.
QTextDocument* TovrinSplitWidget::reportDocument(bool) {
  if (!reportDoc) reportDoc = new QTextDocument(this);
  reportDoc->setHtml(reportHtml(false));
  return reportDoc;
}

// Without a document the handle test ends the expression and the search is not called.
bool TovrinSplitWidget::peakSearch() { return gxHandle && gxPSdo(gxHandle) == 0; }
bool TovrinSplitWidget::peakMarking() { return gxHandle != nullptr; }
bool TovrinSplitWidget::clearMarkedRois() { return gxHandle && gxROIDeleteAll(gxHandle) == 0; }
bool TovrinSplitWidget::clearFit() { return gxHandle != nullptr; }
bool TovrinSplitWidget::identifyNuclides() { return gxHandle && gxNIDdoSearch(gxHandle) == 0; }

bool TovrinSplitWidget::fullAnalysis(bool, bool skipPeakSearch) {
  // Cleared first, so a message found afterwards belongs to this run.
  strLastMessage.clear();
  if (!skipPeakSearch && !peakSearch()) {
    strLastMessage = tr("Peak search failed");
    return false;
  }
  return true;
}

// The document is marked as changed only after the coefficients were accepted; a refusal leaves
// the saved flag as it was.
bool TovrinSplitWidget::applyEnergyCalibration(double offset, double offsetUnc, double slope, double slopeUnc,
                                               double quad, double quadUnc, bool) {
  if (!gxHandle || gxCALEnSetCoeff(gxHandle, offset, offsetUnc, slope, slopeUnc, quad, quadUnc) != 0) return false;
  setDocSaved(false);
  return true;
}

// Offset, linear and square-root terms in both forms; the channel-form call
// takes the square-root term before the linear one.
void TovrinSplitWidget::applyFwhmCalibration(double c0, double u0, double c1, double u1, double c2, double u2,
                                             double e0, double eu0, double e1, double eu1, double e2, double eu2) {
  // The energy form is set only if the channel form succeeded, and the document is marked as
  // changed only when both did.
  if (gxHandle && gxCALFwhmSetCoeff(gxHandle, c0, u0, c2, u2, c1, u1) == 0 &&
      gxCALFwhmEnSetCoeff(gxHandle, e0, eu0, e1, eu1, e2, eu2) == 0)
    setDocSaved(false);
}

void TovrinSplitWidget::saveCalibrationFile(const QString& path, bool energyFwhm, bool, bool efficiency) {
  // Writing starts from the new-file bit and adds the sections asked for; loadCalibrationFile
  // starts from 0 because it only selects what to read.
  GxmlMask mask = GXML_NEW_FILE;
  if (energyFwhm) mask |= GXML_CALIBRATION;
  if (efficiency) mask |= GXML_EFFICIENCY;
  // The method returns nothing, so the message carries the result: empty for success, text for
  // failure. The other load and save methods here do the same, and callers check lastMessage()
  // right after the call.
  strLastMessage = gxHandle && wrote(gxWriteGXML(gxHandle, path, mask)) ? QString() : tr("Not written");
}

void TovrinSplitWidget::loadCalibrationFile(const QString& path, bool energyFwhm, bool, bool efficiency) {
  GxmlMask mask = 0;
  if (energyFwhm) mask |= GXML_CALIBRATION;
  if (efficiency) mask |= GXML_EFFICIENCY;
  strLastMessage = gxHandle && wrote(gxReadGXML(gxHandle, path, mask)) ? QString() : tr("Not read");
}

// Each flag adds one section to the mask, so analysis and library without continuum read
// GXML_ANALYSIS and GXML_RADLINES and do not request the background section.
void TovrinSplitWidget::loadModelFile(const QString& path, bool analysis, bool continuum, bool library) {
  GxmlMask mask = 0;
  if (analysis) mask |= GXML_ANALYSIS;
  if (continuum) mask |= GXML_BACKGROUND;
  if (library) mask |= GXML_RADLINES;
  strLastMessage = gxHandle && wrote(gxReadGXML(gxHandle, path, mask)) ? QString() : tr("Not read");
}

void TovrinSplitWidget::saveModelFile(const QString& path) {
  strLastMessage = gxHandle && wrote(gxWriteGXML(gxHandle, path, GXML_WRITE_MODEL)) ? QString() : tr("Not written");
}

void TovrinSplitWidget::saveFullTemplate(const QString& path) {
  strLastMessage = gxHandle && wrote(gxWriteGXML(gxHandle, path, GXML_DOCUMENT)) ? QString() : tr("Not written");
}

void TovrinSplitWidget::applyFullTemplate(const QString& path) {
  strLastMessage = gxHandle && wrote(gxReadGXML(gxHandle, path, GXML_READ_TEMPLATE)) ? QString() : tr("Not read");
}

void TovrinSplitWidget::saveRoiFile(const QString& path) {
  strLastMessage = gxHandle && wrote(gxWriteGXML(gxHandle, path, GXML_WRITE_ROIS)) ? QString() : tr("Not written");
}

void TovrinSplitWidget::loadRoiFile(const QString& path) {
  // Regions and peaks are requested together in one read.
  strLastMessage = gxHandle && wrote(gxReadGXML(gxHandle, path, GXML_ROIS | GXML_PEAKS)) ? QString() : tr("Not read");
}

// Returns 0 once the placeholder is bound and -8 for other addresses, which leave the current
// device and file name unchanged. The prefix is compared with regard to case.
int TovrinSplitWidget::connectDevice(const QString& address, const QString& serial, int connectionIndex,
                                     const QString&, const QString&) {
  if (!address.startsWith(QLatin1String("stand-in:"))) {
    strLastMessage = tr("No device can be opened in this build");
    return -8;
  }
  // The address of a member serves as a non-null mark that a device is bound. It lives as long as
  // the widget and must not be passed on as a real device handle.
  deviceHandle = &placeholderDevice;
  setFileName(QStringLiteral(":/%1/%2/%3/device/%3 device_SN_%2")
                  .arg(address, serial, connectionIndex == 2 ? QStringLiteral("USB") : QStringLiteral("ETH")));
  return 0;
}

// False means that nothing was connected. The handle is dropped without being freed, as it points
// into this widget, and both acquisition flags are reset with it.
bool TovrinSplitWidget::disconnectDevice() {
  if (!deviceHandle) return false;
  deviceHandle = nullptr;
  bAcquiring = bAcqPaused = false;
  return true;
}

// Fails without a message when there is no document or its procedure data cannot be read.
bool TovrinSplitWidget::runProcedure(bool) {
  stProcedureData procedure;
  if (!gxHandle || gxPROCGetData(gxHandle, &procedure) != 0) return false;
  // An empty output name would write a file named ".gxml".
  if (procedure.fileName.trimmed().isEmpty()) {
    strLastMessage = tr("The procedure names no output file");
    return false;
  }
  const QFileInfo out(procedure.fileName);
  // The last suffix is replaced by gxml, which selects the full writer in saveFile:
  // "out/run.7.txt" becomes "run.7.gxml" in the same folder. A relative name is resolved against
  // the current directory. Success also marks the document as saved, but its own file name stays.
  return saveFile(out.absolutePath() + QLatin1Char('/') + out.completeBaseName() + QStringLiteral(".gxml"));
}

bool TovrinSplitWidget::runBatchItem(stBatchSettings&) { return gxHandle != nullptr; }
