/*
 * Holds one document per widget: the constructor creates it, the destructor deletes it, and the
 * methods between read, write or query it through gxHandle. openFile picks a reader by suffix,
 * then names the widget and refreshes plot and summary; saveFile picks a writer the same way. The
 * saved flag, the window title and the signal to the main window change together in setDocSaved.
 */
#include "TovrinSplitWidget.h"

#include <QApplication>
#include <QFileInfo>
#include <QVBoxLayout>
#include <exception>

#include "SpectrumPlotWidget.h"
#include "gx.h"

TovrinSplitWidget::TovrinSplitWidget(ReportTemplate*, void* nukeLibHandle, QWidget* parent) : QWidget(parent) {
  // Closing the widget deletes it, so it has to be created with new and not used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  // If no document can be created the handle is null, and the methods that depend on it test for
  // that and report failure.
  if (gxAddHarlin(&gxHandle) != 0) gxHandle = nullptr;
  if (gxHandle && nukeLibHandle) gxNUKsetMainNukeLib(gxHandle, nukeLibHandle);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  summary = new QLabel(this);
  summary->setObjectName(QStringLiteral("documentSummary"));
  plot = new SpectrumPlotWidget(this);
  layout->addWidget(summary);
  layout->addWidget(plot, 1);
}

TovrinSplitWidget::~TovrinSplitWidget() {
  if (gxHandle) gxDelHarlin(&gxHandle);
}

bool TovrinSplitWidget::openFile(const QString& path) {
  if (!gxHandle) return false;
  const QFileInfo info(path);
  const QString suffix = info.suffix().toLower();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Stays in place when no suffix matches, so an unknown kind of file ends as a failed read.
  int status = -301;
  try {
    if (suffix == QLatin1String("spe"))
      status = gxSPCImportSPE(gxHandle, path);
    else if (suffix == QLatin1String("gxml"))
      status = gxReadGXML(gxHandle, path, 0xFFFFFFFFu);
    else if (suffix == QLatin1String("txt"))
      status = gxSPCImportTXT(gxHandle, path);
    else if (suffix == QLatin1String("chn"))
      status = gxSPCImportCHN(gxHandle, path.toLocal8Bit().constData());
    else if (suffix == QLatin1String("cnf"))
      status = gxSPCImportCNF(gxHandle, path);
    else if (suffix == QLatin1String("n42") || suffix == QLatin1String("xml"))
      status = gxSPCImportN42(gxHandle, path);
    else if (suffix == QLatin1String("zxml"))
      status = gxSPCImportZXML(gxHandle, path);
  } catch (const std::exception&) {
    // Caught here so that the override cursor is always restored; Qt stacks these cursors, and
    // each set needs its own restore.
    status = -301;
  }
  QApplication::restoreOverrideCursor();
  if (status != 0 || !info.isFile()) return false;
  setFileName(path);
  // Silent mode skips drawing, since only the loaded document is needed.
  if (bSilenceMode) return true;
  plot->updatePlot(gxHandle);
  showSummary();
  return true;
}

// Only a gxml file marks the document as saved; the other formats are exports and leave the flag
// alone. An unknown suffix returns false with a message.
bool TovrinSplitWidget::saveFile(const QString& path) {
  if (!gxHandle) return false;
  const QString suffix = QFileInfo(path).suffix().toLower();
  strLastMessage.clear();
  try {
    if (suffix == QLatin1String("gxml")) {
      if (gxWriteGXML(gxHandle, path, 0xFFFFFFFFu) != 0) return false;
      setDocSaved(true);
      return true;
    }
    if (suffix == QLatin1String("spe")) return gxExportSPE(gxHandle, path) == 0;
    if (suffix == QLatin1String("txt")) return gxExportTXT(gxHandle, path) == 0;
    if (suffix == QLatin1String("zxml")) return gxExportZXML(gxHandle, path) == 0;
  } catch (const std::exception&) {
    return false;
  }
  strLastMessage = tr("No writer for files of the kind \"%1\"").arg(suffix);
  return false;
}

void TovrinSplitWidget::setFileName(const QString& path) {
  strFileName = path;
  setWindowTitle(getShortFileName());
  if (gxHandle) gxDOCSetFileName(gxHandle, path);
}

QString TovrinSplitWidget::getShortFileName() const {
  // "/data/run1.gxml" gives "run1.gxml". Without a slash lastIndexOf returns -1, so the cut starts
  // at 0 and the whole name remains.
  return strFileName.mid(strFileName.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
}

void TovrinSplitWidget::setDocSaved(bool saved) {
  bDocIsSaved = saved;
  setWindowTitle(getShortFileName() + (saved ? QString() : QStringLiteral(" *")));
  emit setDocSavedAtMW(saved);
}

void TovrinSplitWidget::showSummary() {
  int channels = 0;
  double live = 0, real = 0;
  QString sample;
  gxSPCGetNoChannels(gxHandle, &channels);
  gxSPCGetAcqTimes(gxHandle, &live, &real);
  gxSAMGetSampleID(gxHandle, &sample);
  summary->setText(tr("%1 channels, live time %2 s, real time %3 s, sample \"%4\"")
                       .arg(channels)
                       .arg(QLocale().toString(live, 'f', 1), QLocale().toString(real, 'f', 1), sample));
}

// Dead time is a percentage: live 90 s and real 100 s give 10. A real time of 0 gives 0 instead of
// a division by zero. On failure the outputs are left untouched.
bool TovrinSplitWidget::getAcqTimes(double* live, double* real, double* dead, double* dwell) const {
  double l = 0, r = 0;
  if (!gxHandle || gxSPCGetAcqTimes(gxHandle, &l, &r) != 0) return false;
  *live = l;
  *real = r;
  *dead = r > 0 ? 100.0 * (1.0 - l / r) : 0.0;
  *dwell = 0;
  return true;
}

// Clears whichever outputs are given, null ones being skipped, and reports that there are no such
// times.
bool TovrinSplitWidget::getMcsTimes(double* dwell, double* elapsed, double* sweep) const {
  for (double* p : {dwell, elapsed, sweep})
    if (p) *p = 0;
  return false;
}

double TovrinSplitWidget::getCPS(bool) const {
  double cps = 0, unc = 0;
  // -1 marks an unavailable rate, as 0 is a valid one.
  return gxHandle && gxSPCGetCPS(gxHandle, &cps, &unc) == 0 ? cps : -1;
}

void TovrinSplitWidget::getCursorData(int* channel, double* energy, double* counts, double* rate) const {
  *channel = -1;
  *energy = *counts = *rate = 0;
}

bool TovrinSplitWidget::fitAllRois() {
  int rois = 0;
  // A document without regions counts as failure, and the fit is not started.
  if (!gxHandle || gxROIGetNoOfRois(gxHandle, &rois) != 0 || rois == 0) return false;
  return gxPFFitPeaks(gxHandle) == 0;
}

void TovrinSplitWidget::removeAllROIs_slot() {
  if (gxHandle) gxROIDeleteAll(gxHandle);
  setDocSaved(false);
}
