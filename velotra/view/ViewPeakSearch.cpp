// The first steps of the analysis chain: the peak search, the marking that
// turns the found peaks of the working region into automatic ROIs (one per
// group of overlapping peaks), and the removal of those ROIs.
#include <cstdio>
#include <vector>

#include "Console.h"
#include "ProgramTables.h"
#include "SpectrumPlotWidget.h"
#include "StartWidths.h"
#include "TovrinSplitWidget.h"
#include "gx.h"

namespace {
constexpr int kMaxMarkedPeaks = 600;
struct FoundPeak {
  double centroid = 0, uncertainty = 0, significance = 0;
};
}  // namespace

void TovrinSplitWidget::giveCalibrationsToAnalysis(int* statusSum) {
  void* energy = nullptr;
  void* fwhm = nullptr;
  int sum = gxCALEnGetCalHandler(gxHandle, &energy);
  sum += gxCALFwhmGetCalHandler(gxHandle, &fwhm);
  sum += gxGANSetAnalysisEnergyCalibration(gxHandle, energy);
  sum += gxGANSetAnalysisFwhmCalibration(gxHandle, fwhm);
  if (statusSum) *statusSum = sum;
}

bool TovrinSplitWidget::peakSearch() {
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  giveCalibrationsToAnalysis(nullptr);
  removeAllROIsAuto_slot();
  if (gxPSdo(gxHandle) == 0) {
    // Without a FWHM calibration the regions and the fit start from the
    // widths of the peaks just found, not from a detector type's default.
    takeStartWidthsFromFoundPeaks(gxHandle);
    return true;
  }
  setLastMessage(tr("Peak search failed!"));
  if (!bBatchMode && !bSilenceMode && !bQARunning) warn(tr("Peak search failed!"), QString());
  return false;
}

bool TovrinSplitWidget::peakMarking() {
  int averaging = 0;
  gxBKGGetBackNoAveChannels(gxHandle, &averaging);
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  int sum = 0;
  giveCalibrationsToAnalysis(&sum);
  if (sum != 0) return false;
  int first = 0, last = 0;
  if (gxPMGetRegion(gxHandle, &first, &last) != 0) return false;
  int found = 0;
  if (gxPSGetNoFoundPeaks(gxHandle, &found) != 0 || found <= 0) {
    setLastMessage(tr("No peaks have been found..."));
    if (bBatchMode || bQARunning || bSilenceMode) return false;
    warn(tr("Peaks locate..."), tr("No peaks have been found..."));
    return false;
  }
  if (found >= kMaxMarkedPeaks) {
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
    } else {
      // Unattended runs go on with the first 600, as the silent run does.
      const auto answer =
          ask(QMessageBox::Question, tr("Maximum number of peaks has been reached !!!"),
              tr("You can refine your search parameters for better results...") + QStringLiteral("\n\n") +
                  tr("Or do you want to continue with the first") + QStringLiteral(" %L1").arg(kMaxMarkedPeaks) +
                  tr(" found peaks?"),
              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, actionCode(UserAction::Analysis));
      if (answer != QMessageBox::Yes) {
        gxPSclear(gxHandle);
        return false;
      }
    }
    found = kMaxMarkedPeaks;
  }

  documentChanged(velotra::DocumentChange::RoisPeaks);
  gxROIDeleteAllAutoRois(gxHandle);
  int left = 0;
  if (gxROIGetNoOfRois(gxHandle, &left) != 0 || left <= 0) gxDOCSetFitIsDone(gxHandle, false);
  gxPOClearManualPeaks(gxHandle);

  std::vector<FoundPeak> accepted;
  for (int i = 0; i < found; ++i) {
    FoundPeak p;
    gxPSGetPCentroid(gxHandle, i, &p.centroid, &p.uncertainty);
    gxPSGetPSignificancy(gxHandle, i, &p.significance);
    if (p.centroid > 0 && p.centroid <= last && p.centroid >= first && gxROIIsPeakInside(gxHandle, p.centroid) != 0) {
      accepted.push_back(p);
      gxPOAddManualPeak(gxHandle, p.centroid);
    }
  }

  gxPSclear(gxHandle);
  int proposed = 0, backgroundType = 0, multipletMethod = 0, singletMethod = 0;
  sum = gxPODo(gxHandle);
  sum += gxPOGetNoRois(gxHandle, &proposed);
  sum += gxBKGGetBackgroundType(gxHandle, &backgroundType);
  sum += gxBKGGetBackMethodMultiplet(gxHandle, &multipletMethod);
  sum += gxBKGGetBackMethodSinglet(gxHandle, &singletMethod);
  if (sum != 0) return false;

  // With the full-spectrum continuum the peaks need no ROI of their own.
  if (backgroundType == 0) {
    int method = -1;
    for (int r = 0; r < proposed; ++r) {
      int roiFirst = 0, roiLast = 0, firstPeak = 0, peaks = 0;
      if (gxPOGetRoiData(gxHandle, r, &roiFirst, &roiLast, &firstPeak, &peaks) != 0 || roiFirst >= roiLast) continue;
      if (peaks == 1)
        method = singletMethod;
      else if (peaks > 1)
        method = multipletMethod;
      void* roi = nullptr;
      bool merged = false;
      if (gxROIAdd(gxHandle, roiFirst, roiLast, averaging, peaks, method, false, &roi, &merged) == 0) {
        for (int j = firstPeak; j < firstPeak + peaks; ++j) {
          if (j < 0 || j >= int(accepted.size())) continue;
          const FoundPeak& p = accepted[size_t(j)];
          if (gxPEAKAdd(gxHandle, stDataHolder{p.centroid, p.uncertainty}, peakType(5), roi) == 0)
            gxPEAKSetSignificance(gxHandle, p.centroid, p.significance);
        }
      } else {
        for (int j = firstPeak; j < firstPeak + peaks; ++j) {
          double position = 0;
          void* owner = nullptr;
          if (gxPOGetRoiPeak(gxHandle, j, &position) == 0 &&
              gxPEAKGetRoiHandler(gxHandle, position, &owner) == 0 && !owner)
            gxPEAKRemove(gxHandle, position);
        }
      }
    }
  }
  if (!bBatchMode) plot->updatePlot(gxHandle);
  return true;
}

bool TovrinSplitWidget::removeAllROIsAuto_slot() {
  if (refuseWhileFitting()) return false;
  NoticeScope notice(this);
  if (gxROIDeleteAllAutoRois(gxHandle) != 0) return false;
  if (!bBatchMode) {
    plot->updatePlot(gxHandle);
    emit updateTovrinDataAtMW(true);
  }
  documentChanged(velotra::DocumentChange::RoisPeaks);
  return true;
}

bool TovrinSplitWidget::clearMarkedRois() { return removeAllROIsAuto_slot(); }
