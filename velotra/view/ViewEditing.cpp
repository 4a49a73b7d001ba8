// Editing the analysis data by hand: the working region, manual ROIs and
// their limits, ROI removal, manual peaks, library radiations given to peaks
// or withdrawn, and calibration coefficients chosen elsewhere.
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <cmath>
#include <vector>

#include "FwhmCoefficients.h"
#include "ProgramTables.h"
#include "Prompts.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "ChannelRules.h"
#include "MeasuredFigures.h"
#include "gx.h"

namespace {
// ROI edits are entered in the log book under this code, and edits of peaks and their radiations
// under peaksCode, which is also handed to the yes/no questions about them.
int roisCode() { return actionCode(UserAction::Rois); }
int peaksCode() { return actionCode(UserAction::Peaks); }

// Six significant digits in the locale's notation, so channel 1234.5678 is logged as 1234.57, give
// or take the locale's separators.
QString number(double v) { return QStringLiteral("%L1").arg(v, 0, 'g', 6); }

// Takes the number gxROIGetType gives as the peak count, sizes the buffer by it and lets
// gxROIGetPeaksN fill it. An ROI without peaks reports ok as false, just like a failed read.
std::vector<stDataHolder> roiPeaks(void* doc, void* roi, bool* ok) {
  int n = 0;
  std::vector<stDataHolder> peaks;
  if (gxROIGetType(doc, roi, &n) != 0 || n <= 0) {
    if (ok) *ok = false;
    return peaks;
  }
  peaks.resize(size_t(n));
  int read = 0;
  const bool good = gxROIGetPeaksN(doc, roi, peaks.data(), n, &read) == 0;
  if (ok) *ok = good;
  // The count read is clamped to the buffer: 5 read into 3 entries gives 3, and -1 gives 0. After
  // a failed read the n unfilled entries stay in the vector, so ok, not the size, tells whether
  // the values mean anything.
  if (good) peaks.resize(size_t(std::max(0, std::min(read, n))));
  return peaks;
}

// The label a peak is known by: its radiation's when it has one.
QString peakName(void* doc, double position, stNucLib* assignment = nullptr, bool* assigned = nullptr) {
  bool has = false;
  stNucLib lib;
  if (gxPEAKGetNucLibData(doc, position, &has, &lib) != 0) has = false;
  // Handed out even when the peak holds no radiation, so a caller has to look at assigned before
  // it uses the assignment.
  if (assignment) *assignment = lib;
  if (assigned) *assigned = has;
  if (has) return lib.label;
  QString label;
  gxPEAKGetLabel(doc, position, &label);
  return label;
}
}  // namespace

// ---- working region ----

void TovrinSplitWidget::setWROIStart(double dX) {
  if (refuseWhileFitting()) return;
  NoticeScope notice(this);
  int first = 0, last = 0, c = 0;
  // The present end is read first because the new start is checked against it and is then written
  // back together with it. A start that workingRegionStart refuses leaves everything as it was.
  gxPSGetRegion(gxHandle, &first, &last);
  if (!workingRegionStart(dX, last, &c)) return;
  // The region is held twice and both copies must stay equal: these setters read the gxPS copy,
  // while peakAdd tests the cursor against the gxPM one.
  gxPSSetRegion(gxHandle, c, last);
  gxPMSetRegion(gxHandle, c, last);
  plot->setWROIStartLine(c);
  plot->update();
  documentChanged(velotra::DocumentChange::Analysis);
  emit sendLogBookInsertToMW(actionCode(UserAction::Analysis),
                             tr("Working region start changed to channel") + QStringLiteral(" [%L1]").arg(c));
}

void TovrinSplitWidget::setWROIEnd(double dX) {
  if (refuseWhileFitting()) return;
  NoticeScope notice(this);
  int first = 0, last = 0, c = 0;
  gxPSGetRegion(gxHandle, &first, &last);
  // Mirror of setWROIStart: here the start is kept, and the new end is checked against it.
  if (!workingRegionEnd(dX, first, &c)) return;
  gxPSSetRegion(gxHandle, first, c);
  gxPMSetRegion(gxHandle, first, c);
  plot->setWROIEndLine(c);
  plot->update();
  documentChanged(velotra::DocumentChange::Analysis);
  emit sendLogBookInsertToMW(actionCode(UserAction::Analysis),
                             tr("Working region end changed to channel") + QStringLiteral(" [%L1]").arg(c));
}

// ---- ROIs ----

void TovrinSplitWidget::addManualRoi(double begin, double endd) {
  if (refuseWhileFitting()) return;
  NoticeScope notice(this);
  int channels = 0;
  if (gxSPCGetNoChannels(gxHandle, &channels) != 0 || channels < 1) return;
  int averaging = 0;
  gxBKGGetBackNoAveChannels(gxHandle, &averaging);
  // With axis unit 1 the limits need an energy calibration to become channels, so without one the
  // user is told to switch to the channel scale. On another unit this check is passed over.
  if (plot->xAxisUnit() == 1) {
    bool done = false;
    if (gxCALEnIsDone(gxHandle, &done, nullptr) != 0 || !done) {
      warn(tr("Adding peak manually..."), tr("No energy calibration is available.") + QStringLiteral("\n") +
                                              tr("Change to channel scale or perform a calibration."));
      return;
    }
  }
  int first = 0, last = 0;
  if (!manualRoiChannels(begin, endd, &first, &last)) return;
  int method = 0;
  gxBKGGetBackMethodSinglet(gxHandle, &method);
  void* roi = nullptr;
  bool merged = false;
  // The call may merge the new range into an ROI that is already there and reports that in merged.
  // A zero status with no handle is treated as a failure too, since the steps below need the
  // handle.
  if (gxROIAdd(gxHandle, first, last, averaging, 1, method, true, &roi, &merged) != 0 || !roi) {
    warn(tr("Adding peak manually..."), tr("Peak failed at current position with current settings.") +
                                            QStringLiteral("\n") +
                                            tr("Check position, peak marking settings and/or FWHM calibration."));
    return;
  }
  // Only a newly made ROI that came out without a peak is given one, at its centroid. The count
  // starts at -1 so that a failed read is not mistaken for an empty ROI, and a merged ROI keeps
  // the peaks it has.
  int peaks = -1;
  if (!merged && gxROIGetType(gxHandle, roi, &peaks) == 0 && peaks == 0) {
    double centroid = 0, unc = 0;
    if (gxROIGetCentroid(gxHandle, roi, &centroid, &unc) == 0 && centroid > 0)
      gxPEAKAdd(gxHandle, stDataHolder{centroid, unc}, peakType(1), roi);
  }
  // Done for merged ROIs as well, because their limits or peaks may have changed; it comes after
  // the peak was added so that the fit includes it.
  refitRoi(roi);
  showReport(12);
  documentChanged(velotra::DocumentChange::RoisPeaks);
  emit sendLogBookInsertToMW(roisCode(), tr("ROI manually added") + QStringLiteral(" [%1-%2]").arg(first).arg(last));
  plot->updatePlot(gxHandle);
}

namespace {
// What the ROI limits dialog opens with.
struct RoiLimitsStart {
  void* roi = nullptr;
  int start = 0, end = 0;
  std::vector<stDataHolder> peaks;  // the opening centroids
  RoiLimitRanges ranges;
  // Stays false until everything the dialog needs has been read; roiUpdateLimits opens no dialog
  // without it.
  bool editable = false;
};

// Gathers the opening state of the ROI at idx and the ranges its limits may move in, given the
// neighbours, the channel count and its own centroids. Each early return leaves editable false.
RoiLimitsStart roiLimitsStart(void* doc, int idx) {
  RoiLimitsStart r;
  int channels = 0;
  if (gxROIGetHandlerFromIndex(doc, idx, &r.roi) != 0 || gxROIGetLimits(doc, r.roi, &r.start, &r.end) != 0 ||
      gxSPCGetNoChannels(doc, &channels) != 0)
    return r;
  // -1 stands for no neighbour on that side. The first ROI (idx 0) keeps previousLast at -1, and
  // nextFirst stays -1 when idx + 1 yields no ROI.
  int previousLast = -1, nextFirst = -1, f = 0, l = 0;
  void* neighbour = nullptr;
  if (idx > 0 && gxROIGetHandlerFromIndex(doc, idx - 1, &neighbour) == 0 && gxROIGetLimits(doc, neighbour, &f, &l) == 0)
    previousLast = l;
  if (gxROIGetHandlerFromIndex(doc, idx + 1, &neighbour) == 0 && gxROIGetLimits(doc, neighbour, &f, &l) == 0)
    nextFirst = f;
  bool read = false;
  int n = 0;
  // An ROI without peaks is not editable here.
  if (gxROIGetType(doc, r.roi, &n) != 0 || n <= 0) return r;
  r.peaks = roiPeaks(doc, r.roi, &read);
  // Unread centroids do not block the dialog: the ranges are then worked out without them, and a
  // cancel has no centroids to put back.
  if (!read) r.peaks.clear();
  std::vector<double> centroids;
  for (const stDataHolder& c : r.peaks) centroids.push_back(c.value);
  r.ranges = roiLimitRanges(r.start, r.end, previousLast, nextFirst, channels, centroids);
  r.editable = true;
  return r;
}
}  // namespace

// The dialog edits the document live: each change of a spin box is applied and refitted at once.
// OK therefore only reports and logs what is already in place, while Cancel has to restore the
// snapshot taken here before the dialog opens.
void TovrinSplitWidget::roiUpdateLimits(int idx) {
  if (refuseWhileFitting()) return;
  const RoiLimitsStart r = roiLimitsStart(gxHandle, idx);
  if (!r.editable) return;
  const RoiLimitRanges& range = r.ranges;
  void* roi = r.roi;
  QString label;
  if (gxROIGetLabel(gxHandle, roi, &label) != 0 || label.isEmpty()) label = QStringLiteral("ROI");

  QDialog dialog(this, Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  dialog.setObjectName(QStringLiteral("roiLimitsDialog"));
  dialog.setWindowTitle(tr("Define the new limits for") + QLatin1Char(' ') + label);
  auto* form = new QFormLayout(&dialog);
  auto* start = new QSpinBox(&dialog);
  start->setObjectName(QStringLiteral("roiStart"));
  // The range has to be set before the value: a spin box starts with 0 to 99 and clamps, so
  // setting 500 first would leave 99.
  start->setRange(range.startMin, range.startMax);
  start->setValue(r.start);
  start->setToolTip(tr("Allowed range") + QStringLiteral(" [%L1-%L2]").arg(range.startMin).arg(range.startMax));
  auto* end = new QSpinBox(&dialog);
  end->setObjectName(QStringLiteral("roiEnd"));
  end->setRange(range.endMin, range.endMax);
  end->setValue(r.end);
  end->setToolTip(tr("Allowed range") + QStringLiteral(" [%L1-%L2]").arg(range.endMin).arg(range.endMax));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, &dialog);
  form->addRow(QStringLiteral("Start"), start);
  form->addRow(QStringLiteral("  End"), end);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Each step of a spin box is one change, shown while the dialog is open.
  const auto live = [this, roi, start, end]() {
    // Each step gets a scope of its own, as the lambda runs from inside the dialog, after this
    // method's setup is done.
    NoticeScope notice(this);
    // Limits that are refused leave the ROI, its fit and the plot as they were after the last
    // accepted step.
    if (gxROIUpdateRoi(gxHandle, roi, start->value(), end->value()) != 0) return;
    refitRoi(roi);
    plot->updatePlot(gxHandle);
    notifyChanged(velotra::DocumentChange::RoisPeaks);
  };
  // Connected only after both opening values are set, so that opening the dialog does not itself
  // trigger an update and a refit.
  connect(start, QOverload<int>::of(&QSpinBox::valueChanged), &dialog, live, Qt::DirectConnection);
  connect(end, QOverload<int>::of(&QSpinBox::valueChanged), &dialog, live, Qt::DirectConnection);

  if (prompts().exec(&dialog) == QDialog::Accepted) {
    // Limits stepped back to where they began count as no change: no report and no log entry,
    // though the steps in between were refitted.
    if (start->value() == r.start && end->value() == r.end) return;
    showReport(10);
    emit sendLogBookInsertToMW(roisCode(), label + QLatin1Char(' ') + tr("limits manually changed to channels") +
                                               QStringLiteral(" [%L1-%L2]").arg(start->value()).arg(end->value()));
    return;
  }
  // Cancelled: the refits may have moved the centroids, so each peak is looked up by its present
  // position and given its opening centroid. The pairs are made by index, and if the counts differ
  // only the indexes both lists share are restored.
  bool ok = false;
  const std::vector<stDataHolder> now = roiPeaks(gxHandle, roi, &ok);
  if (ok)
    for (size_t i = 0; i < now.size() && i < r.peaks.size(); ++i)
      gxPEAKUpdateCentroid(gxHandle, now[i].value, r.peaks[i]);
  NoticeScope notice(this);
  // The opening limits go back after the centroids, and the refit comes last so that it works on
  // both restored.
  if (gxROIUpdateRoi(gxHandle, roi, r.start, r.end) == 0) {
    refitRoi(roi);
    plot->updatePlot(gxHandle);
    notifyChanged(velotra::DocumentChange::RoisPeaks);
  }
}

void TovrinSplitWidget::roiDelAtIdx(int idx) {
  if (refuseWhileFitting()) return;
  NoticeScope notice(this);
  int first = 0, last = 0;
  // The deletion itself hands back the limits, which the log entry needs and which could not be
  // asked of the ROI afterwards.
  if (gxROIDelete(gxHandle, idx, &first, &last) != 0) return;
  showReport(10);
  plot->updatePlot(gxHandle);
  documentChanged(velotra::DocumentChange::RoisPeaks);
  emit sendLogBookInsertToMW(roisCode(), tr("ROI manually removed from channels") +
                                             QStringLiteral(" [%L1-%L2]").arg(first).arg(last));
}

// Returns true only when an ROI was removed, so a cursor outside the ROIs gives false and leaves
// the document untouched.
bool TovrinSplitWidget::roiRemoveAtCursor() {
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  const int c = roundHalfAway(plot->currentChannel());
  int n = 0;
  if (gxROIGetNoOfRois(gxHandle, &n) != 0) return false;
  bool inside = false;
  // Both limits belong to the ROI: one from 100 to 110 is found from channel 100 as well as from
  // 110. An ROI whose handle or limits cannot be read is passed over, and the search stops at the
  // first hit.
  for (int i = 0; i < n && !inside; ++i) {
    void* roi = nullptr;
    int f = 0, l = 0;
    inside = gxROIGetHandlerFromIndex(gxHandle, i, &roi) == 0 && gxROIGetLimits(gxHandle, roi, &f, &l) == 0 &&
             f <= c && c <= l;
  }
  if (!inside) return false;
  int first = 0, last = 0;
  if (gxROIDeleteByChan(gxHandle, c, &first, &last) != 0) return false;
  showReport(19);
  documentChanged(velotra::DocumentChange::RoisPeaks);
  emit sendLogBookInsertToMW(roisCode(), tr("ROI manually removed from channels") +
                                             QStringLiteral(" [%L1-%L2]").arg(first).arg(last));
  return true;
}

void TovrinSplitWidget::removeAllROIs_slot() {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  if (gxROIDeleteAll(gxHandle) == 0) {
    // With no ROIs left there are no fits either, so the document must not go on saying that its
    // fit is done.
    gxDOCSetFitIsDone(gxHandle, false);
    showReport(10);
    plot->updatePlot(gxHandle);
    documentChanged(velotra::DocumentChange::RoisPeaks);
    emit sendLogBookInsertToMW(roisCode(), tr("All ROIs manually removed"));
  }
  // The peaks are dropped only once the ROI count is confirmed to be 0. Starting at -1 keeps a
  // failed count from passing for an empty list and wiping the peaks.
  int n = -1;
  if (gxROIGetNoOfRois(gxHandle, &n) == 0 && n == 0) gxPEAKRemoveAll(gxHandle);
}

// ---- peaks ----

void TovrinSplitWidget::peakAdd(bool bFixed) {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  const int c = roundHalfAway(plot->currentChannel());
  int first = 0, last = -1;
  // Without a working region (no spectrum) no channel is inside it.
  if (gxPMGetRegion(gxHandle, &first, &last) != 0 || c < first || c > last) {
    warn(tr("Peak insert failed..."), tr("Current position is out of the working region...") +
                                          QStringLiteral("\n") +
                                          tr("You can try to mark it manually or extent your working region."));
    return;
  }
  // The peak goes in at a whole channel with an uncertainty of 0.5, the most that rounding to the
  // nearest channel can shift the cursor's position.
  const double x = c;
  if (gxPEAKAdd(gxHandle, stDataHolder{x, 0.5}, peakType(3), nullptr) != 0) return;
  // Has to come before the refit below, which would otherwise run with the position still free.
  if (bFixed) gxPEAKSetFitPosition(gxHandle, x, false);
  void* roi = nullptr;
  // An inserted peak counts as a success only if it ended up in an ROI. No ROI was passed to
  // gxPEAKAdd, so it is asked for here.
  if (gxPEAKGetRoiHandler(gxHandle, x, &roi) == 0 && roi) {
    refitRoi(roi);
    showAllPeaks();
    showReport(19);
    documentChanged(velotra::DocumentChange::RoisPeaks);
    emit sendLogBookInsertToMW(peaksCode(),
                               tr("Manual peak successfully inserted at channel") + QStringLiteral(" [%L1]").arg(x));
    return;
  }
  // Takes back the peak that found no ROI, so that none is left in the document without one. The
  // change is still announced, since the peak was there for a moment.
  gxPEAKRemove(gxHandle, x);
  documentChanged(velotra::DocumentChange::RoisPeaks);
  warn(tr("Peak insert failed with current settings..."),
       tr("Check position, peak marking settings and/or FWHM calibration."));
}

void TovrinSplitWidget::peakRemove(double dPCent) {
  // Positions of 0 or below are refused before the document is touched.
  if (dPCent <= 0 || !gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  void* roi = nullptr;
  // The ROI must be looked up before the removal: the peak's position is the key, and it finds
  // nothing once the peak is gone. The ROI is then refitted with the peaks that remain.
  const bool hasRoi = gxPEAKGetRoiHandler(gxHandle, dPCent, &roi) == 0 && roi;
  if (gxPEAKRemove(gxHandle, dPCent) != 0) return;
  if (hasRoi) refitRoi(roi);
  showAllPeaks();
  showReport(19);
  documentChanged(velotra::DocumentChange::RoisPeaks);
  emit sendLogBookInsertToMW(peaksCode(),
                             tr("Peak manually removed from channel") + QStringLiteral(" [%1]").arg(number(dPCent)));
}

void TovrinSplitWidget::peakRemoveAllAutoPeaks() {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  if (gxPEAKRemoveAllAutoPeaks(gxHandle) != 0) return;
  // In batch mode only the redraw is left out; the change is still announced.
  if (!bBatchMode) showAllPeaks();
  documentChanged(velotra::DocumentChange::RoisPeaks);
}

void TovrinSplitWidget::peakRemoveAllNonManualRoiPeaks() {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  if (gxPEAKRemoveAllNonManualRoiPeaks(gxHandle) != 0) return;
  // As in peakRemoveAllAutoPeaks, batch mode skips the redraw but not the announcement.
  if (!bBatchMode) showAllPeaks();
  documentChanged(velotra::DocumentChange::RoisPeaks);
}

void TovrinSplitWidget::highlightPeak(bool state, double xPos) { plot->highlightPeakLabel(state, xPos); }

// ---- library radiations on peaks ----

bool TovrinSplitWidget::assignRadiationToPeak(stNucLib rad) {
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  double p = 0;
  // p is the channel where the radiation's energy falls under the present calibration. Without a
  // usable one, or at channel 0 or below, nothing is assigned and no message is shown.
  if (gxCALEnGetChnFromEn(gxHandle, rad.energy.value, &p) != 0 || p <= 0) return false;
  int n = 0;
  // The last channel is excluded too: with 1024 channels, a p of 1023 or more is out of range.
  if (gxSPCGetNoChannels(gxHandle, &n) != 0 || n <= 0 || p >= n - 1) {
    warn(tr("Peak insert failed..."), rad.label + QLatin1Char(' ') + tr("is out of the spectrum range."));
    return false;
  }
  // Carries the relative uncertainty of the energy over to the channel: 0.05 keV at 500 keV,
  // falling on channel 1000, gives 0.05 * 1000 / 500 = 0.1 channels. An energy of 0 would divide
  // by zero and gets 0 instead.
  const double u = rad.energy.value != 0 ? rad.energy.uncertainty * p / rad.energy.value : 0.0;
  const QString lookedUp = tr("Looking for candidates at:") + QStringLiteral(" %L1 keV").arg(dLookupEnergy, 0, 'f', 2);
  // The position that finally receives the radiation: the peak found near the looked-up energy
  // when working from candidates, otherwise p.
  double q = 0;
  // Here the peak is sought at dLookupEnergy, not at the radiation's own energy, and no new peak
  // is made; p has only served the range check.
  if (bFromCandidates) {
    const double x = plot->findPeakNearEnergy(dLookupEnergy);
    if (x <= 0) {
      warn(lookedUp, tr("No peak found close to this position."));
      return false;
    }
    const QString name = peakName(gxHandle, x);
    if (ask(QMessageBox::Question, tr("Closest peak found:") + QLatin1Char(' ') + name,
            tr("Do you want to associate the selected radiation with this peak?") + QStringLiteral("\n") + name +
                QStringLiteral(" --> ") + rad.label,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No, peaksCode()) != QMessageBox::Yes)
      return false;
    q = x;
    emit sendLogBookInsertToMW(peaksCode(), rad.label + QLatin1Char(' ') +
                                                tr("nuclide manually assigned to the peak at channel") +
                                                QLatin1Char(' ') + number(q));
  } else {
    // Both the starting value and a failed check count as an existing peak, so in doubt the user
    // is asked rather than a second peak added at the same place.
    bool exists = true;
    if (gxPEAKGetIfExisting(gxHandle, p, &exists) != 0) exists = true;
    if (exists) {
      stNucLib held;
      bool assigned = false;
      const QString name = peakName(gxHandle, p, &held, &assigned);
      // The peak already holds this very radiation, by key and type: there is nothing to ask or
      // change, and false tells the caller that nothing was done.
      if (assigned && held.radiationKey == rad.radiationKey && held.radiationType == rad.radiationType) return false;
      if (ask(QMessageBox::Question, tr("A peak is already included on this position:") + QLatin1Char(' ') + name,
              tr("Do you want to associate the selected radiation with this peak?") + QStringLiteral("\n") + name +
                  QStringLiteral(" --> ") + rad.label,
              QMessageBox::Yes | QMessageBox::No, QMessageBox::No, peaksCode()) != QMessageBox::Yes)
        return false;
      q = p;
      emit sendLogBookInsertToMW(peaksCode(), rad.label + QLatin1Char(' ') +
                                                  tr("nuclide manually assigned to the peak at channel") +
                                                  QLatin1Char(' ') + number(p));
    } else {
      // This is the only branch that makes a new peak, and it asks no question because no peak's
      // assignment is being replaced.
      if (gxPEAKAdd(gxHandle, stDataHolder{p, u}, peakType(4), nullptr) != 0) {
        warn(tr("Peak insert failed at") + QStringLiteral(" %L1 keV").arg(rad.energy.value, 0, 'f', 2),
             tr("Check position, peak marking settings and/or calibration."));
        return false;
      }
      q = p;
      emit sendLogBookInsertToMW(peaksCode(), rad.label + QLatin1Char(' ') +
                                                  tr("nuclide manually inserted as peak at channel") +
                                                  QLatin1Char(' ') + number(p));
    }
  }
  // rad is this method's own copy, so the mark does not reach the caller's. It has to be set
  // before the radiation is stored with the peak.
  rad.manual = true;
  gxPEAKAddNucLibData(gxHandle, q, rad);
  // The radiation is entered by its key as well as on the peak; removeRadiationFromPeak takes back
  // both.
  gxNUKAddNucLibRadiationRadKey(gxHandle, rad.radiationKey);
  // With bLibraryRois set, the refit, the redraw and the report are all skipped here, while the
  // change is still announced below.
  if (!bLibraryRois) {
    void* roi = nullptr;
    if (gxPEAKGetRoiHandler(gxHandle, q, &roi) == 0 && roi) refitRoi(roi);
    plot->updatePlot(gxHandle);
    showReport(bFromCandidates ? 23 : 19);
  }
  documentChanged(velotra::DocumentChange::RoisPeaks | velotra::DocumentChange::Analysis);
  // Lets waiting events run before the return, so other slots may act on the document here;
  // nothing read earlier is used after it.
  QCoreApplication::processEvents();
  return true;
}

// Works in two ways. From candidates, the radiation is withdrawn from the peak near dLookupEnergy
// and the peak stays. Otherwise the peak in ROI roiIndex that holds the key is removed altogether.
// A negative roiIndex is refused in both cases, although the first does not use it further.
bool TovrinSplitWidget::removeRadiationFromPeak(int roiIndex, int key) {
  if (roiIndex < 0 || !gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  if (bFromCandidates) {
    const QString lookedUp =
        tr("Looking for candidates at:") + QStringLiteral(" %L1 keV").arg(dLookupEnergy, 0, 'f', 2);
    const double x = plot->findPeakNearEnergy(dLookupEnergy);
    if (x <= 0) {
      warn(lookedUp, tr("No peak found close to this position."), searchWindow());
      return false;
    }
    stNucLib held;
    bool assigned = false;
    const QString name = peakName(gxHandle, x, &held, &assigned);
    // Only the radiation that was unchecked is withdrawn; a peak that holds
    // another one keeps it.
    if (!assigned || held.radiationKey != key) return false;
    // No is the default answer, so a stray Enter withdraws nothing.
    if (ask(QMessageBox::Question, tr("Closest peak found:") + QLatin1Char(' ') + name,
            tr("Do you want to remove the unselected radiation from this peak?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No, peaksCode(),
            searchWindow()) != QMessageBox::Yes)
      return false;
    gxPEAKRemoveNucLibData(gxHandle, x);
    gxNUKDeleteNucLibRadiationRadKey(gxHandle, key);
    showAllPeaks();
    showReport(23);
    documentChanged(velotra::DocumentChange::RoisPeaks | velotra::DocumentChange::Analysis);
    // held was read before the withdrawal, so its label is still at hand for the log.
    emit sendLogBookInsertToMW(peaksCode(), held.label + QLatin1Char(' ') +
                                                tr("nuclide was removed successfully from peak at channel") +
                                                QLatin1Char(' ') + number(x));
    return true;
  }
  void* roi = nullptr;
  if (gxROIGetHandlerFromIndex(gxHandle, roiIndex, &roi) != 0) return false;
  bool ok = false;
  const std::vector<stDataHolder> peaks = roiPeaks(gxHandle, roi, &ok);
  // Looks for the first peak of the ROI that holds the key. Peaks without a radiation, with
  // another key, or that cannot be removed are passed over, and if none is left the method returns
  // false.
  for (const stDataHolder& c : peaks) {
    bool has = false;
    stNucLib lib;
    if (gxPEAKGetNucLibData(gxHandle, c.value, &has, &lib) != 0 || !has || lib.radiationKey != key) continue;
    if (gxPEAKRemove(gxHandle, c.value) != 0) continue;
    int left = 0;
    // The ROI is deleted only when its count is read and shows no peaks left. If the count cannot
    // be read, the ROI is kept and refitted.
    if (gxROIGetType(gxHandle, roi, &left) != 0 || left > 0)
      refitRoi(roi);
    else
      gxROIDelete(gxHandle, roiIndex, nullptr, nullptr);
    gxNUKDeleteNucLibRadiationRadKey(gxHandle, key);
    showAllPeaks();
    showReport(10);
    documentChanged(velotra::DocumentChange::RoisPeaks | velotra::DocumentChange::Analysis);
    emit sendLogBookInsertToMW(peaksCode(), tr("Peak removed successfully from channel") + QLatin1Char(' ') +
                                                number(c.value));
    // Leaving at once matters: roi may just have been deleted, and the list being walked was read
    // before the removal.
    return true;
  }
  return false;
}

// ---- calibrations ----

bool TovrinSplitWidget::applyEnergyCalibration(double offset, double offsetUnc, double slope, double slopeUnc,
                                               double quad, double quadUnc, bool manual) {
  if (!gxHandle || refuseWhileFitting()) return false;
  NoticeScope notice(this);
  // Refused coefficients end here, before the calibration date, the report or the plot is touched.
  if (gxCALEnSetCoeff(gxHandle, offset, offsetUnc, slope, slopeUnc, quad, quadUnc) != 0) return false;
  // A manual call still sets the coefficients, redraws and announces the change, but leaves the
  // calibration date alone and shows neither report nor status message.
  if (!manual) {
    gxCALSetDateTime(gxHandle, QDateTime::currentDateTime());
    showReport(3);
    emit sendStatusBarMessage(tr("Energy calibration parameters have been applied") +
                              QStringLiteral(" [%L1, %L2, %L3]").arg(number(offset), number(slope), number(quad)));
  }
  plot->updatePlot(gxHandle);
  documentChanged(velotra::DocumentChange::Calibrations);
  return true;
}

void TovrinSplitWidget::applyFwhmCalibration(double c0, double u0, double c1, double u1, double c2, double u2,
                                             double e0, double eu0, double e1, double eu1, double e2, double eu2) {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  // Each pair is a coefficient and its uncertainty, in the order of the powers' indexes 0 to 2.
  // This set goes with the channel scale; the e values form the energy set written beside it.
  const stDataHolder channelSet[3] = {{c0, u0}, {c1, u1}, {c2, u2}};
  // Both sets are written whatever the first call returns, and the date, report and message follow
  // only when the two statuses add up to 0.
  const int sum = writeFwhmChannelSet(gxHandle, channelSet) +
                  gxCALFwhmEnSetCoeff(gxHandle, e0, eu0, e1, eu1, e2, eu2);
  if (sum != 0) return;
  gxCALSetDateTime(gxHandle, QDateTime::currentDateTime());
  showReport(4);
  plot->updatePlot(gxHandle);
  documentChanged(velotra::DocumentChange::Calibrations);
  // The message quotes the channel set only, not the energy one.
  emit sendStatusBarMessage(tr("FWHM calibration parameters have been applied") +
                            QStringLiteral(" [%L1, %L2, %L3]").arg(number(c0), number(c1), number(c2)));
}

// Changes no coefficients itself: it shows the report and announces the calibrations as changed,
// so that whatever follows them is brought up to date.
void TovrinSplitWidget::showEfficiencyReport() {
  showReport(7);
  documentChanged(velotra::DocumentChange::Calibrations);
}

int TovrinSplitWidget::addEnergyCalibrationPoint(double a, double b, double c, double d, double e) {
  // -40 is this method's own answer when there is no document or a fit is running; other values
  // are the status of gxCALEnAddPoint, with 0 for a point that was added.
  if (!gxHandle || refuseWhileFitting()) return -40;
  const int status = gxCALEnAddPoint(gxHandle, a, b, c, d, e);
  // Only an added point is announced; a refused one leaves listeners undisturbed and is told by
  // the status alone.
  if (status == 0) notifyChanged(velotra::DocumentChange::Calibrations);
  return status;
}
