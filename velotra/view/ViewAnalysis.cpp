// The last steps of the analysis chain (identification, quantification) and
// the full analysis that runs the whole chain in one call.
#include <QApplication>
#include <QStringList>
#include <algorithm>

#include "AnalysisChain.h"
#include "CNuclideResults.h"
#include "Console.h"
#include "RoiFitting.h"
#include "SpectrumExchange.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "gx.h"

namespace {
// Removes the override cursor once, whichever way out comes first.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
  ~BusyCursor() { release(); }
  void release() {
    if (shown_) QApplication::restoreOverrideCursor();
    shown_ = false;
  }

 private:
  bool shown_ = true;
};

void say(const QString& text) { console::write(stdout, QStringLiteral("\t\t") + text + QLatin1Char('\n')); }

// The nuclides named whose activity at the date asked is not computed: it
// decayed too far for a correction to undo (-1), or that date is not known
// (-4).
QStringList notDecayed(void* doc) {
  QStringList names;
  int n = 0;
  if (gxDOCQuantifyGetNumber(doc, &n) != 0) return names;
  for (int i = 0; i < n; ++i) {
    CNuclideResults r;
    if (gxDOCQuantifyGetNuclideResult(doc, i, &r) != 0 || !r.identified || r.activity.value > 0)
      continue;
    for (const stNuclideLineResults& line : r.lines)
      if (std::count(line.warningCodes.begin(), line.warningCodes.end(), -1) > 0) {
        names << r.label;
        break;
      }
  }
  return names;
}
}  // namespace

bool TovrinSplitWidget::identifyNuclides() {
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool identified = identifyNuclidesOf(gxHandle);
  if (identified) {
    if (plotFollowsSteps()) showAllPeaks();
    documentChanged(velotra::DocumentChange::Analysis);
  }
  QApplication::restoreOverrideCursor();
  return identified;
}

void TovrinSplitWidget::clearNID() {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  gxNIDclear(gxHandle);
  showAllPeaks();
  showReport(23);
  documentChanged(velotra::DocumentChange::Analysis);
}

bool TovrinSplitWidget::quantify() {
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  documentChanged(velotra::DocumentChange::Analysis);
  return quantifyOf(gxHandle);
}

bool TovrinSplitWidget::fullAnalysis(bool bRefreshReports, bool bSkipPeakSearch) {
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  setLastMessage(QString());
  BusyCursor busy;
  QStringList failed;
  try {
    if (!bSkipPeakSearch) {
      const bool searched = peakSearch();
      int found = 0;
      if (searched && gxPSGetNoFoundPeaks(gxHandle, &found) != 0) found = 0;
      if (!(searched && peakMarking())) {
        busy.release();
        // A spectrum without peaks is a result, not a failure.
        if (!searched)
          failed << tr("peak search");
        else if (found > 0)
          failed << tr("peak marking");
        if (!(bProcedureRunning || bBatchMode || bSilenceMode)) {
          setLastMessage(failed.isEmpty() ? tr("No peaks have been found...")
                                          : tr("The analysis failed at: %1").arg(failed.join(QStringLiteral(", "))));
          return false;
        }
      }
    }
    int rois = 0;
    if (gxROIGetNoOfRois(gxHandle, &rois) != 0) rois = 0;
    if (rois <= 0) {
      busy.release();
      bool goOn = false;
      if (bBatchMode)
        goOn = true;
      else if (bQARunning)
        goOn = bProcedureRunning || bSilenceMode;
      else if (bSilenceMode)
        goOn = true;
      else {
        warn(tr("No peaks found to be analyzed..."), QString());
        goOn = bProcedureRunning;
      }
      if (!goOn) {
        setLastMessage(tr("No peaks found to be analyzed..."));
        return false;
      }
    }
    if (bSilenceMode) {
      if (rois >= 1)
        say(QStringLiteral("%1: %2").arg(tr("Number of ROIs found")).arg(rois));
      else
        say(tr("WARNING: No peaks found to be analyzed..."));
      say(tr("Identifying peaks..."));
      // Without the yields every line of a candidate weighs alike: its weak
      // lines that show no peak outweigh its strong ones that do.
      int method = -1, interval = -1;
      double width = 0, confidence = 0;
      unsigned flags = 0, corrections = 0;
      if (gxNIDgetNIDsettings(gxHandle, &method, &interval, &width, &confidence, &flags,
                              &corrections) == 0 &&
          method == GX_NID_METHOD_MATRIX && !(corrections & GX_NID_CORR_YIELD))
        say(
            tr("WARNING: the identification's yield correction is off: every line of a nuclide "
               "counts alike "
               "whatever its yield, so one whose weak lines show no peak may not be named."));
    }
    // With no ROI there is nothing to identify or fit: those steps cannot
    // fail then. Whatever did fail makes the whole analysis fail, so that no
    // caller reports a half-analysed document as analysed.
    // Without an energy calibration nothing can be named: say so.
    bool calibrated = false;
    if (gxCALEnIsDone(gxHandle, &calibrated, nullptr) != 0) calibrated = false;
    const QString identification = calibrated
                                       ? tr("nuclide identification")
                                       : tr("nuclide identification (no energy calibration)");
    if (!identifyNuclides() && rois > 0) failed << identification;
    if (bSilenceMode) say(tr("Fitting peaks..."));
    if (!fitAllRois() && rois > 0) failed << tr("peak fit");
    // A batch's log is all its operator reads: a peak left without a fit
    // is told there with its reason, not only by its report's row.
    if (bSilenceMode && rois > 0) {
      const FitSummary fit = summariseFit(gxHandle);
      if (fit.notFitted() > 0) say(fitSummaryText(fit));
    }
    // Named again by the fit: the fitted positions, and no peak that does
    // not stand out of its continuum. The first naming served the fit's
    // reference correction.
    if (rois > 0 && !identifyNuclides()) failed << identification;
    // A series member the names need, its peak under the search's threshold.
    if (rois > 0 && searchAgainAtSeriesLines(gxHandle) && !identifyNuclides())
      failed << identification;
    if (bSilenceMode) say(tr("Quantifying peaks..."));
    // Activities need an efficiency: without one they are left out, which
    // is what an identification-only procedure asks for, not a failure.
    bool efficiency = false;
    if (gxCALEffIsDone(gxHandle, &efficiency) != 0) efficiency = false;
    // Nor without a live time: a spectrum that holds none (a text table) is
    // named, not measured.
    double live = 0, real = 0;
    if (gxSPCGetAcqTimes(gxHandle, &live, &real) != 0) live = 0;
    if (!efficiency) {
      if (bSilenceMode) say(tr("No efficiency calibration: activities are not computed."));
    } else if (!(live > 0)) {
      if (bSilenceMode) say(tr("No live time: activities are not computed."));
    } else if (activitiesNeedUnknownStart(gxHandle)) {
      if (bSilenceMode)
        say(tr("The measurement start is unknown: activities decayed to the sample date are not computed."));
    } else {
      // Nothing identified leaves nothing to quantify.
      int identified = 0;
      if (gxPEAKGetNumberIdentified(gxHandle, &identified) != 0) identified = 0;
      if (!quantify() && identified > 0) failed << tr("quantification");
      const QString date = sampleDateRefusal(gxHandle);
      const QStringList undone = notDecayed(gxHandle);
      if (bSilenceMode && !date.isEmpty())
        say(tr("WARNING: %1").arg(date));
      else if (bSilenceMode && !undone.isEmpty())
        say(tr("WARNING: the activities of %1 are not computed: they decay too far before or "
               "during the measurement for a correction (half-life too short for decay "
               "correction).")
                .arg(undone.join(QStringLiteral(", "))));
    }
    failed.removeDuplicates();
    if (!failed.isEmpty()) setLastMessage(tr("The analysis failed at: %1").arg(failed.join(QStringLiteral(", "))));

    if (bRefreshReports) {
      if (bBatchMode || bSilenceMode) {
        busy.release();
        documentChanged(velotra::DocumentChange::RoisPeaks | velotra::DocumentChange::Analysis);
        return failed.isEmpty();
      }
      clearReport();
      for (int code : {14, 23, 21, 28}) showReport(code);
    }
    if (!bBatchMode && !bSilenceMode) plot->showFullSpectrum(gxHandle);
  } catch (...) {
    setLastMessage(tr("The analysis stopped on an unexpected error."));
    return false;
  }
  busy.release();
  documentChanged(velotra::DocumentChange::RoisPeaks | velotra::DocumentChange::Analysis);
  return failed.isEmpty();
}

void TovrinSplitWidget::setSampleId(const QString& sampleId) {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  gxSAMSetSampleID(gxHandle, sampleId);
  documentChanged(velotra::DocumentChange::Records);
}
