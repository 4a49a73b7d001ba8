// The first steps of the analysis chain: the peak search, the marking that
// turns the found peaks of the working region into automatic ROIs (one per
// group of overlapping peaks), and the removal of those ROIs.
#include "AnalysisChain.h"
#include "Console.h"
#include "ProgramTables.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "gx.h"

// Works on the open document in steps that build on each other: peaks are searched, the found ones
// are marked as ROIs, and those ROIs can be dropped again. Each step first turns away while a fit
// is running, then calls a gx or chain function and translates its outcome into a bool, a stored
// message and, where ROIs or peaks were altered, a change notice. The plot is redrawn only when it
// follows the steps.
bool TovrinSplitWidget::peakSearch() {
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  const PeakSearchOutcome outcome = searchPeaksOf(gxHandle);
  // Checked before the search result, because automatic ROIs may be gone even when the search then
  // fails; the views must hear of that in both cases.
  if (outcome.autoRoisRemoved) {
    if (plotFollowsSteps()) plot->updatePlot(gxHandle);
    documentChanged(velotra::DocumentChange::RoisPeaks);
  }
  if (outcome.searched) return true;
  setLastMessage(tr("Peak search failed!"));
  // Batch, silent and QA runs must not stop at a box, so there the stored message alone carries
  // the reason.
  if (!bBatchMode && !bSilenceMode && !bQARunning) warn(tr("Peak search failed!"), QString());
  return false;
}

bool TovrinSplitWidget::peakMarking() {
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  // Handed to markPeaksOf to decide what happens at the peak limit: true goes on with the first
  // kMaxMarkedPeaks, false declines. A silent run prints the notice and accepts without asking.
  const auto keepFirst = [this](int) {
    if (bSilenceMode) {
      const QString note = console::style(stdout, console::Style::Note);
      const QString reset = console::style(stdout, console::Style::Reset);
      console::write(stdout, QStringLiteral("\t\t") + note + tr("Maximum number of peaks has been reached !!!") +
                                 reset + QLatin1Char('\n'));
      console::write(stdout, QStringLiteral("\t\t") + note +
                                 QStringLiteral("%1 %2 %3...")
                                     .arg(tr("Analysis will continue with the first"))
                                     .arg(kMaxMarkedPeaks)
                                     .arg(tr("found peaks")) +
                                 reset + QLatin1Char('\n'));
      return true;
    }
    // Unattended runs go on with the first 600, as the silent run does.
    return ask(QMessageBox::Question, tr("Maximum number of peaks has been reached !!!"),
               tr("You can refine your search parameters for better results...") +
                   QStringLiteral("\n\n") + tr("Or do you want to continue with the first") +
                   QStringLiteral(" %L1").arg(kMaxMarkedPeaks) + tr(" found peaks?"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
               actionCode(UserAction::Analysis)) == QMessageBox::Yes;
  };
  switch (markPeaksOf(gxHandle, keepFirst)) {
    case Marking::Marked:
      documentChanged(velotra::DocumentChange::RoisPeaks);
      if (plotFollowsSteps()) plot->updatePlot(gxHandle);
      return true;
    case Marking::NoPeaks:
      setLastMessage(tr("No peaks have been found..."));
      if (!(bBatchMode || bQARunning || bSilenceMode))
        warn(tr("Peaks locate..."), tr("No peaks have been found..."));
      return false;
    // The step fails, yet the change is still announced, so that nobody keeps showing the earlier
    // ROIs and peaks.
    case Marking::GroupingFailed: documentChanged(velotra::DocumentChange::RoisPeaks); return false;
    case Marking::Declined:
    // Neither outcome stores a message or announces a change; Declined includes the user's No to
    // the question above.
    case Marking::Unready: return false;
  }
  return false;
}

bool TovrinSplitWidget::removeAllROIsAuto_slot() {
  if (refuseWhileFitting()) return false;
  NoticeScope notice(this);
  // A nonzero result ends here, so neither a redraw nor a change notice follows a failed removal.
  if (gxROIDeleteAllAutoRois(gxHandle) != 0) return false;
  if (plotFollowsSteps()) plot->updatePlot(gxHandle);
  documentChanged(velotra::DocumentChange::RoisPeaks);
  return true;
}

bool TovrinSplitWidget::clearMarkedRois() { return removeAllROIsAuto_slot(); }
