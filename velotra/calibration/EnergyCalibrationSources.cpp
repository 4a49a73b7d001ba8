// Where the points come from (a document's stored points or the peaks of
// its ROIs) and where they go back (the stored points, and the library
// lines of the peaks when the dialog closes).
#include <QTableWidget>
#include <cmath>

#include "EnergyCalibrationDialog.h"
#include "gx.h"
#include "ui_EnergyCalibrationDialog.h"

// Points without an energy are all distinct: only points of one real energy
// are the same line read twice.
void EnergyCalibrationDialog::loadPointsFromDocument(void* source) {
  int n = 0;
  // A failed count returns with the list as it was; points already loaded from other sources stay.
  if (gxCALPointsGetNoOfPoints(source, &n) != 0) return;
  for (int i = 0; i < n; ++i) {
    stCalibrationPoint p;
    if (gxCALPointsGetPoint(source, i, &p) != 0) continue;
    if (p.energy.value > 0) {
      bool seen = false;
      // The comparison is exact and runs over the whole list, so a line loaded earlier from
      // another document counts too. The first reading wins: with 661.66 already in points, a
      // second point of exactly 661.66 is dropped, while one of 661.67 is kept.
      for (const stCalibrationPoint& q : points) seen = seen || q.energy.value == p.energy.value;
      if (seen) continue;
    }
    // A stored width in keV is left alone; only a missing one is worked out, with the calibration
    // of the dialog's own document and not that of source.
    if (p.fwhmChannels.value > 0 && p.fwhmEnergy.value == 0) {
      double k = 0, ku = 0;
      gxCALEnGetFwhmEnFromFwhmChan(document, p.channel.value, p.channel.uncertainty, p.fwhmChannels.value,
                                   p.fwhmChannels.uncertainty, &k, &ku);
      p.fwhmEnergy = {k, ku};
    }
    points.push_back(p);
  }
}

void EnergyCalibrationDialog::loadPointsFromRois(void* source, const QString& documentName) {
  int nRois = 0;
  if (gxROIGetNoOfRois(source, &nRois) != 0 || nRois <= 0) return;
  std::vector<void*> rois(static_cast<size_t>(nRois));
  int count = 0;
  if (gxROIGetHandlersN(source, rois.data(), nRois, &count) != 0) return;
  // Cut to what was really delivered, and never above nRois, so that the loop meets no slot the
  // call left unfilled.
  rois.resize(static_cast<size_t>(std::min(count, nRois)));
  for (void* roi : rois) {
    stCalibrationPoint base;
    double w = 0, wu = 0;
    const bool hasWidth = gxROIGetFWHM(source, roi, &w, &wu) == 0;
    if (hasWidth) base.fwhmChannels = {w, wu};
    int n = 0;
    gxROIGetType(source, roi, &n);
    // The type is used as the number of peaks in the ROI: it sizes the peak buffer, and above 1 it
    // marks the points as parts of a multiplet.
    if (n < 1) continue;
    base.fwhmSecondFlag = n > 1;
    base.fileName = documentName;
    std::vector<stDataHolder> peaks(static_cast<size_t>(n));
    int found = 0;
    if (gxROIGetPeaksN(source, roi, peaks.data(), n, &found) != 0) continue;
    peaks.resize(static_cast<size_t>(std::min(found, n)));
    for (const stDataHolder& x : peaks) {
      stCalibrationPoint p = base;
      p.channel = x;
      // The whole part of the channel identifies the peak, so 1460.8 gives 1460;
      // assignLibraryLinesToPeaks hands this number back later.
      p.peakId = static_cast<int>(std::trunc(x.value));
      bool width = hasWidth;
      // In a multiplet the width is read from the FWHM calibration at each peak's own channel. If
      // that fails, the ROI's width taken over from base stays.
      if (n > 1) {
        double f = 0, fu = 0;
        if (gxCALFwhmGetFwhmValue(source, x.value, x.uncertainty, &f, &fu) == 0) {
          p.fwhmChannels = {f, fu};
          width = true;
        }
      }
      if (width) {
        double k = 0, ku = 0;
        if (gxCALEnGetFwhmEnFromFwhmChan(document, x.value, x.uncertainty, p.fwhmChannels.value,
                                         p.fwhmChannels.uncertainty, &k, &ku) != 0)
          k = ku = 0;
        p.fwhmEnergy = {k, ku};
      }
      double e = 0, eu = 0;
      // The calibrated energy is only the first choice; a library line found below replaces it
      // with the line's own energy.
      if (gxCALEnGetEnOfChnWithUnc(source, x.value, x.uncertainty, &e, &eu) != 0) e = eu = 0;
      p.energy = {e, eu};
      bool has = false;
      stNucLib line;
      if (gxPEAKGetNucLibData(source, x.value, &has, &line) == 0 && has) {
        p.library = line;
        p.libraryAssigned = true;
        p.libraryKey = line.radiationKey;
        p.radiationType = line.radiationType;
        p.energy = line.energy;
      }
      QString label;
      if (gxPEAKGetLabel(source, x.value, &label) == 0) p.label = label;
      // Only a photopeak lies at its line's energy: a backscatter bump, an
      // escape or a sum peak named after the line it comes from is listed
      // with its name, for the user to tick if he means it.
      int kind = GX_PEAK_NAME_NONE;
      if (p.libraryAssigned && gxPEAKGetNameKind(source, x.value, &kind) != 0) kind = GX_PEAK_NAME_NONE;
      // Only a single peak with a known width in keV may enter the width fit. The branches below
      // can only take this away: an identified photopeak of type 1 keeps it, another type keeps
      // the energy tick alone, and anything else loses both.
      p.fwhmUse = n == 1 && p.fwhmEnergy.value > 0;
      if (p.energy.value > 0 && p.libraryAssigned && kind == GX_PEAK_NAME_PHOTOPEAK) {
        p.energyUse = true;
        if (p.radiationType != 1) p.fwhmUse = false;
      } else {
        p.energyUse = false;
        p.fwhmUse = false;
      }
      points.push_back(p);
    }
  }
}

void EnergyCalibrationDialog::calculateEnergiesFromDocument() {
  // One attempt to get a valid fit; without one no energy is touched.
  if (!energyFitValid) recalculate();
  if (!energyFitValid) return;
  QTableWidget* t = ui->tableWidget;
  for (size_t i = 0; i < points.size(); ++i) {
    const int r = static_cast<int>(i);
    QTableWidgetItem* use = t->item(r, ColUse);
    stCalibrationPoint& p = points[i];
    // Ticked points are what the fit rests on, so their energies stay; only unticked ones with a
    // channel are recalculated.
    if (!use || use->checkState() == Qt::Checked || !(p.channel.value > 0)) continue;
    double e = 0, eu = 0;
    if (gxCALEnGetEnOfChnWithUnc(document, p.channel.value, p.channel.uncertainty, &e, &eu) != 0 || !(e > 0))
      continue;
    p.energy = {e, eu};
    // The energy no longer comes from a library line, so the whole identification goes with it and
    // the cell falls back to the point's own label.
    p.library = stNucLib();
    p.libraryAssigned = false;
    p.libraryKey = 0;
    p.radiationType = 0;
    if (t->item(r, ColEnergy) && t->item(r, ColEnergyUnc) && t->item(r, ColNuclide)) {
      internalUpdate = true;
      setCellNumber(r, ColEnergy, e);
      setCellNumber(r, ColEnergyUnc, eu);
      t->item(r, ColNuclide)->setText(p.label);
      internalUpdate = false;
    }
  }
  if (!ui->checkBoxEnCalManual->isChecked()) resendNUKLines();
}

void EnergyCalibrationDialog::writePointsToDocument(void* target) {
  // An empty list leaves the target's stored points standing instead of wiping them.
  if (points.empty()) return;
  // If the old points cannot be removed, none are added, so old and new never mix.
  if (gxCALPointsRemoveAll(target) != 0) return;
  for (const stCalibrationPoint& p : points) gxCALPointsAddPoint(target, p);
}

void EnergyCalibrationDialog::assignLibraryLinesToPeaks() {
  for (const stCalibrationPoint& p : points) {
    // Unticked or unidentified points leave the document's peaks as they are.
    if (!p.energyUse || !p.libraryAssigned) continue;
    gxNUKAddNucLibRadiationRadKey(document, p.library.radiationKey);
    gxPEAKAddNucLibData(document, static_cast<double>(p.peakId), p.library);
  }
}
