// The fit step of the view: one ROI, all ROIs (here or on the fitting
// thread), a ROI refitted inside an existing fit, and clearing the fit.
#include <QFutureInterface>
#include <QtConcurrent/QtConcurrentRun>

#include "RoiFitting.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "FitAndFindTexts.h"
#include "gx.h"

bool TovrinSplitWidget::fitRoi(void* roi, std::vector<double>& buffer) {
  if (refuseWhileFitting()) return false;
  return fitRoiOf(gxHandle, roi, buffer);
}

bool TovrinSplitWidget::fitAllRois() {
  if (refuseWhileFitting()) return false;
  const bool ok = fitAllRoisOf(gxHandle, nullptr);
  notifyChanged(velotra::DocumentChange::RoisPeaks);
  return ok;
}

// Hand-over of the document to the fitting thread.
//
// On the GUI thread the view takes the document handle and sets its state
// busy with the fit (DocumentState::Busy::Fitting); from then on every
// writer and reader asks that state and is refused (the view's own members
// through refuseWhileFitting, the plot, the docks, the dialogs and the main
// window's commands through the state), the acquisition ticks skip, the
// redraws keep the last picture and the destructor waits for the task. The
// task gets the handle by value and nothing of the view: it calls only the
// gx functions of the fit on that one document, and its result crosses back
// only through the future. The watcher's owner calls finishFitAllRois on the
// GUI thread once the future has finished; that ends the busy state and the
// document is the GUI thread's again. No lock is taken: the state is read
// and written on the GUI thread only, and the future's finish orders the
// task's writes before the GUI thread's next read.
QFuture<bool> TovrinSplitWidget::startFitAllRois(FitWork work) {
  QString reason;
  if (!gxHandle || !state->mayChange(velotra::DocumentChange::RoisPeaks, &reason) ||
      state->isBusy()) {
    if (state->busy() == velotra::DocumentState::Busy::Acquiring)
      setLastMessage(tr("Stop the acquisition before the peaks are fitted."));
    else if (state->isBusy())
      setLastMessage(velotra::DocumentState::refusalText(state->busy()));
    QFutureInterface<bool> refused;
    refused.reportStarted();
    refused.reportResult(false);
    refused.reportFinished();
    return refused.future();
  }
  void* doc = gxHandle;
  if (!work) work = [](void* d) { return fitAllRoisOf(d, nullptr); };
  state->setBusy(velotra::DocumentState::Busy::Fitting);
  fitFuture = QtConcurrent::run([doc, work]() {
    try {
      return work(doc);
    } catch (...) {
      return false;
    }
  });
  return fitFuture;
}

bool TovrinSplitWidget::finishFitAllRois() {
  if (!isFitRunning()) return false;
  const bool ok = fitFuture.result();
  NoticeScope notice(this);
  state->setBusy(velotra::DocumentState::Busy::Idle);
  updateBusy();
  showFittedPeaks();
  notifyChanged(velotra::DocumentChange::RoisPeaks);
  return ok;
}

void TovrinSplitWidget::refitRoi(void* roi) {
  if (refuseWhileFitting()) return;
  int channels = 0;
  if (gxSPCGetNoChannels(gxHandle, &channels) != 0 || channels <= 0) return;
  bool fitted = false;
  if (gxDOCGetFitIsDone(gxHandle, &fitted) != 0 || !fitted) return;
  std::vector<double> buffer(static_cast<size_t>(channels), 0.0);
  if (gxDOCGetFitSpct(gxHandle, &buffer) != 0) buffer.assign(size_t(channels), 0.0);
  buffer.resize(size_t(channels), 0.0);
  int first = 0, last = 0;
  if (gxROIGetLimits(gxHandle, roi, &first, &last) == 0 && first < last)
    for (int i = std::max(first, 0); i <= last && i < channels; ++i) buffer[size_t(i)] = 0.0;
  QString label;
  if (gxROIGetLabel(gxHandle, roi, &label) != 0 || label.isEmpty()) label = QStringLiteral("ROI");
  label += QLatin1Char(' ');
  const bool ok = fitRoiOf(gxHandle, roi, buffer);
  gxDOCAddFitSpct(gxHandle, buffer);
  QString message;
  notifyChanged(velotra::DocumentChange::RoisPeaks);
  if (ok) {
    double chi2 = 0;
    if (gxROIGetFittedChi2(gxHandle, roi, &chi2) != 0) chi2 = 0;
    message = label + tr("fit updated successfully...") + chi2StatusText(chi2);
    setDocSaved(false);
  } else {
    message = QStringLiteral("<font color=\"red\">") + label + tr("fit update failed!") + QStringLiteral("</font>");
  }
  emit sendStatusBarMessage(message);
}

bool TovrinSplitWidget::clearFit() {
  if (refuseWhileFitting()) return false;
  if (gxPFClearAll(gxHandle) != 0) return false;
  plot->updatePlot(gxHandle);
  setDocSaved(false);
  return true;
}

void TovrinSplitWidget::showFittedPeaks() {
  if (isFitRunning()) return;
  plot->updatePlot(gxHandle);
  setDocSaved(false);
}
