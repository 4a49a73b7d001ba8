/*
 * Judges the calibrations of an analysed document by its strong peaks and returns up to three
 * warnings. calibrationWarnings() first asks what has been calibrated and identified, then has
 * strongCalibrationPeaks() collect the peaks with their names and widths. The naming and width
 * checks both work on that one list, while the energy shift is asked of the document directly. A
 * status query that fails counts as not done.
 */
#include "CalibrationCheck.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

#include "gx.h"

namespace {

// A count of 0 or more replaces %n and picks the plural form; the default of -1 leaves the text
// without a count.
QString calibrationText(const char* text, int n = -1) {
  return QCoreApplication::translate("CalibrationCheck", text, nullptr, n);
}

struct CalibrationPeak {
  bool named = false;       // as a line of a nuclide (not an artefact, not annihilation)
  bool singlet = false;     // alone in its region: its width is its own
  double fitted = 0.0;      // fitted width in channels
  double calibrated = 0.0;  // the FWHM calibration's width there
};

// Returns an empty list when the peaks cannot be read, which the caller treats like too few strong
// peaks. Each peak is looked up again by its centroid value.
std::vector<CalibrationPeak> strongCalibrationPeaks(void* doc, bool widths) {
  std::vector<CalibrationPeak> out;
  int n = 0;
  if (gxPEAKGetNumber(doc, &n) != 0 || n <= 0) return out;
  std::vector<stDataHolder> centroids(static_cast<size_t>(n));
  int count = 0;
  if (gxPEAKGetCentroidsN(doc, centroids.data(), n, &count) != 0) return out;
  for (int i = 0; i < std::min(count, n); ++i) {
    const double at = centroids[static_cast<size_t>(i)].value;
    stFitResults fit;
    // With a limit of 10, an area of 500 with uncertainty 40 is kept (500 against 400), but with
    // uncertainty 60 it is skipped (500 against 600).
    if (gxPEAKGetFitResults(doc, at, &fit) != 0 || !fit.hasArea() ||
        fit.area.value < kStrongPeakSigmas * fit.area.uncertainty)
      continue;
    CalibrationPeak p;
    bool identified = false, multiplet = true;
    stNucLib line;
    p.named = gxPEAKGetNucLibData(doc, at, &identified, &line) == 0 && identified &&
              line.radiationType >= 1 && line.radiationType <= 7;
    p.singlet = gxPEAKGetIfMultiplet(doc, at, &multiplet) == 0 && !multiplet;
    p.fitted = fit.fwhm.value;
    // A width of 0 marks it as unknown: the peak still counts for the naming check, but the ratios
    // below leave it out.
    if (widths && gxCALFwhmGetFwhmValue(doc, fit.centroid.value, 0, &p.calibrated, nullptr) != 0)
      p.calibrated = 0;
    out.push_back(p);
  }
  return out;
}

// Needs at least one value, as an empty list has no middle to read. For an even count the two
// middle values are averaged: 1.2, 1.4, 1.6 and 2.0 give 1.5.
double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

QStringList calibrationWarnings(void* doc) {
  QStringList out;
  if (!doc) return out;
  bool energy = false, fwhm = false, identified = false;
  int lines = 0;
  if (gxCALEnIsDone(doc, &energy, nullptr) != 0) energy = false;
  if (gxCALFwhmIsDone(doc, &fwhm, nullptr) != 0) fwhm = false;
  if (gxNIDgetIsdone(doc, &identified) != 0) identified = false;
  if (gxNUKGetNucLines(doc, &lines) != 0) lines = 0;
  const std::vector<CalibrationPeak> strong = strongCalibrationPeaks(doc, fwhm);

  // Strong peaks and a library, but no name: the energies are wrong.
  const bool named =
      std::any_of(strong.begin(), strong.end(), [](const CalibrationPeak& p) { return p.named; });
  // One named strong peak is enough to silence this warning. An empty library is excluded because
  // nothing could be named from it.
  if (energy && identified && lines > 0 && int(strong.size()) >= kStrongPeaksNeeded && !named)
    out << calibrationText(
               "the energy calibration puts the strongest peaks at no line of the library: check "
               "the calibration "
               "(%n fitted peak(s) of more than %1 standard deviations, none named)",
               int(strong.size()))
               .arg(kStrongPeakSigmas);

  // The scale the spectrum's own lines show, beyond the windows.
  double shift = 0, unc = 0, low = 0, high = 0;
  int shiftLines = 0;
  bool recalibrate = false;
  if (gxNIDgetEnergyShift(doc, 1460.82, &shift, &unc, &shiftLines, &low, &high, &recalibrate) ==
          0 &&
      recalibrate)
    out << calibrationText(
        "the energy calibration is off by more than the identification windows: recalibrate");

  // Widths in the median of the strong singlets, which each set its own.
  std::vector<double> ratios;
  for (const CalibrationPeak& p : strong)
    if (p.singlet && p.fitted > 0 && p.calibrated > 0) ratios.push_back(p.calibrated / p.fitted);
  if (fwhm && int(ratios.size()) >= kStrongPeaksNeeded) {
    const double r = medianOf(ratios);
    // The limits are 1.5 and 1/1.5, about 0.67: a median of 0.6 or 1.6 warns, while 0.7 or exactly
    // 1.5 does not.
    if (r > kWidthFactor || r < 1.0 / kWidthFactor)
      out << calibrationText(
                 "the FWHM calibration gives the strongest peaks %1 times the widths they were "
                 "fitted with "
                 "(the median of %2 peaks): check the FWHM calibration")
                 .arg(r, 0, 'g', 2)
                 .arg(ratios.size());
  }
  return out;
}
