/*
 * Takes a gamma spectrum through peak search, peak limits, grouping into regions and peak fit,
 * then corrects the fitted areas with a reference measurement. The settings, the runs and the
 * results of the first four stages go through the analysis object m_analysis: settings are
 * written, a run method is called, and getters read back what it left. hdCall turns a failing or
 * throwing library call into the error code given for that step. hdFitRoiPF does the whole fit of
 * one region in a single call, on the document's analysis or on a copy from hdNewFitter, and
 * reports in a structure instead of in the peak list. The reference part works on the peak list
 * itself, scaling reference areas by live time before it subtracts them.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "CBackground.h"
#include "CGammaDoc.h"
#include "CGammaDocGuard.h"
#include "JANS.h"
#include "VelotraImportPath.h"

namespace {

// The peaks the last fit gave up unconverged (a long multiplet's pieces),
// at the positions they were queued at.
std::vector<double> unconvergedPositions(CAnalyze* an) {
  std::vector<double> positions;
  int n = 0;
  // A count that cannot be read is taken as zero, so the caller gets an empty list and needs no
  // error path of its own.
  if (JANSGetPFNrOfPeaks(an, &n) != 0) n = 0;
  for (int i = 0; i < n; ++i) {
    bool unconverged = false;
    double position = 0.0;
    // The position is asked for only once the flag has been read and is set. A peak whose flag or
    // position cannot be read is left out, so the list can be shorter than the number of
    // unconverged peaks, and its indices are not fit indices.
    if (JANSGetPFUnconverged(an, i, &unconverged) == 0 && unconverged &&
        JANSPF_GetPeak(an, i, &position, nullptr, nullptr) == 0)
      positions.push_back(position);
  }
  return positions;
}

// Fit entry k's area over the peak-limits width, with its uncertainty.
int fittedArea(CAnalyze* an, int k, double* area, double* uncertainty) {
  double nSigma = 0.0;
  // The width comes from the analysis passed in, not from the document, so a fit on a copy is
  // measured with the setting that copy holds. It is read again on each call: a new value from
  // hdSetPMSigmaCoeff counts from the next area read on.
  const int rc = JANSGetPLNSigma(an, &nSigma);
  return rc != 0 ? rc : JANSGetPFFittedArea(an, k, nSigma, area, uncertainty, true);
}

}  // namespace

// ---- Peak search ----

int CGammaDoc::hdSetPSMethod(int value) {
  // A missing analysis is -101 here, while the setters of the later stages answer -102 for the
  // same condition.
  if (!m_analysis) return -101;
  return hdCall(-12, [&] { return JANSSetPSMethod(m_analysis, value); });
}
int CGammaDoc::hdGetPSMethod(int* out) const {
  return hdCall(-13, [&] { return JANSGetPSMethod(m_analysis, out); });
}
int CGammaDoc::hdSetPSRegion(int first, int last) {
  // The beginning is written first and the end only if that was accepted. When the end is refused
  // the first call has already been made, so after a -12 the region should be read back or set
  // again.
  return hdCall(-12, [&] {
    const int rc = JANSSetPSBegin(m_analysis, first);
    return rc != 0 ? rc : JANSSetPSEnd(m_analysis, last);
  });
}
int CGammaDoc::hdGetPSRegion(int* first, int* last) const {
  return hdCall(-13, [&] {
    const int rc = JANSGetPSBegin(m_analysis, first);
    return rc != 0 ? rc : JANSGetPSEnd(m_analysis, last);
  });
}
int CGammaDoc::hdSetPSSensitivity(double value) {
  return hdCall(-12, [&] { return JANSSetPSSensitivity(m_analysis, value); });
}
int CGammaDoc::hdGetPSSensitivity(double* out) const {
  return hdCall(-13, [&] { return JANSGetPSSensitivity(m_analysis, out); });
}
int CGammaDoc::hdSetPSFilterWidth(int value) {
  return hdCall(-12, [&] { return JANSSetPSFilterWidth(m_analysis, value); });
}
int CGammaDoc::hdGetPSFilterWidth(int* out) const {
  return hdCall(-13, [&] { return JANSGetPSFilterWidth(m_analysis, out); });
}
int CGammaDoc::hdSetPSFixShape(double value) {
  return hdCall(-12, [&] { return JANSSetPSFixShape(m_analysis, value); });
}
int CGammaDoc::hdGetPSFixShape(double* out) const {
  return hdCall(-13, [&] { return JANSGetPSFixShape(m_analysis, out); });
}
int CGammaDoc::hdDoPS() {
  return hdCall(-15, [&] { return JANSPS(m_analysis); });
}
int CGammaDoc::hdClearPS() {
  return hdCall(-15, [&] { return JANSPS_ClearPeaks(m_analysis); });
}
int CGammaDoc::hdPSGetNumPeaksFound(int* out) const {
  return hdCall(-13, [&] { return JANSGetPSNrFound(m_analysis, out); });
}
int CGammaDoc::hdPSGetPeakCentroid(int index, double* centroid, double* uncertainty) const {
  // The uncertainty is asked for only after the centroid was read, so on failure the output for
  // the uncertainty may not have been written. Use neither value unless the result is 0.
  return hdCall(-13, [&] {
    const int rc = JANSGetPSCentroid(m_analysis, index, centroid);
    return rc != 0 ? rc : JANSGetPSCentroidUnc(m_analysis, index, uncertainty);
  });
}
int CGammaDoc::hdPSGetPSignif(int index, double* out) const {
  return hdCall(-13, [&] { return JANSGetPSSignificance(m_analysis, index, out); });
}

// ---- Peak limits ----

int CGammaDoc::hdSetPMMethod(int value) {
  if (!m_analysis) return -102;
  return hdCall(-12, [&] { return JANSSetPLMethod(m_analysis, value); });
}
int CGammaDoc::hdGetPMMethod(int* out) const {
  return hdCall(-13, [&] { return JANSGetPLMethod(m_analysis, out); });
}
VELOTRA_IMPORT_PATH int CGammaDoc::hdSetPMRegion(int first, int last) {
  if (!m_analysis) return -102;
  const int rc = hdCall(-12, [&] {
    const int r = JANSSetPLBegin(m_analysis, first);
    return r != 0 ? r : JANSSetPLEnd(m_analysis, last);
  });
  // A refused region returns before the count rates are recalculated. After an accepted one
  // hdCalculateSpectrumCPS runs, and its own result does not change the answer: 0 means that the
  // region was set.
  if (rc != 0) return rc;
  hdCalculateSpectrumCPS(1);
  return 0;
}
VELOTRA_IMPORT_PATH int CGammaDoc::hdGetPMRegion(int* first, int* last) const {
  return hdCall(-13, [&] {
    const int rc = JANSGetPLBegin(m_analysis, first);
    return rc != 0 ? rc : JANSGetPLEnd(m_analysis, last);
  });
}
int CGammaDoc::hdSetPMFixCalib(bool value) {
  if (!m_analysis) return -102;
  return hdCall(-12, [&] { return JANSSetPLFixCalib(m_analysis, value); });
}
int CGammaDoc::hdGetPMFixCalib(bool* out) const {
  return hdCall(-13, [&] { return JANSGetPLFixCalib(m_analysis, out); });
}
int CGammaDoc::hdSetPMSigmaCoeff(double value) {
  if (!m_analysis) return -102;
  return hdCall(-12, [&] { return JANSSetPLNSigma(m_analysis, value); });
}
int CGammaDoc::hdGetPMSigmaCoeff(double* out) const {
  return hdCall(-13, [&] { return JANSGetPLNSigma(m_analysis, out); });
}
int CGammaDoc::hdSetPMCentroid(double channel) {
  if (!m_analysis) return -102;
  // The cast cuts the fraction off and does not round: 1234.9 selects channel 1234.
  return hdCall(-12, [&] { return JANSSetPLCentroid(m_analysis, static_cast<int>(channel)); });
}
int CGammaDoc::hdDoPM() {
  if (!m_analysis) return -102;
  return hdCall(-16, [&] { return JANSPL(m_analysis); });
}
int CGammaDoc::hdGetPMPeaksLimits(int* first, int* last) const {
  if (!m_analysis) return -102;
  // Written out instead of using hdCall because two kinds of failure are told apart: -13 when the
  // library reports an error and -16 when the call throws. hdGetPFFitLimits, hdGetPFFitFWHM and
  // hdGetPFFitCentroid follow the same pattern.
  try {
    return JANSGetPLResults(m_analysis, first, last) == 0 ? 0 : -13;
  } catch (...) {
    return -16;
  }
}

// ---- Peak overlap and regions ----

int CGammaDoc::hdSetPOMethod(int value) {
  if (!m_analysis) return -102;
  return hdCall(-12, [&] { return JANSSetPOMethod(m_analysis, value); });
}
int CGammaDoc::hdGetPOMethod(int* out) const {
  return hdCall(-13, [&] { return JANSGetPOMethod(m_analysis, out); });
}
int CGammaDoc::hdSetPOFactor(double factor, bool inFwhm) {
  if (!m_analysis) return -102;
  const int rc = hdCall(-12, [&] { return JANSSetPOFactor(m_analysis, factor); });
  if (rc != 0) return rc;
  // The factor lives in the analysis and its unit flag in m_model. The flag is stored only after
  // the analysis took the factor, otherwise an old factor would be read in the new unit.
  m_model.setPOfactorFlag(inFwhm);
  return 0;
}
int CGammaDoc::hdGetPOFactor(double* factor, bool* inFwhm) const {
  const int rc = hdCall(-13, [&] { return JANSGetPOFactor(m_analysis, factor); });
  if (rc != 0) return rc;
  // The flag is optional and is written only when the factor could be read, so the two outputs
  // belong together.
  if (inFwhm) *inFwhm = m_model.isPOfactorInFwhm();
  return 0;
}
int CGammaDoc::hdSetPOChannels(int value) {
  if (!m_analysis) return -102;
  return hdCall(-12, [&] { return JANSSetPOChannels(m_analysis, value); });
}
int CGammaDoc::hdGetPOChannels(int* out) const {
  return hdCall(-13, [&] { return JANSGetPOChannels(m_analysis, out); });
}
int CGammaDoc::hdDoPO() {
  if (!m_analysis) return -102;
  // Works with the method, factor and channels set above. The regions are read afterwards with
  // hdGetPONoRois for their number and hdGetPORoiData for each index.
  return hdCall(-18, [&] { return JANSPO(m_analysis); });
}
int CGammaDoc::hdGetPONoRois(int* out) const {
  return hdCall(-13, [&] { return JANSGetPONrRois(m_analysis, out); });
}
int CGammaDoc::hdGetPORoiData(int index, int* left, int* right, int* firstPeak,
                              int* peakNumber) const {
  return hdCall(
      -13, [&] { return JANSGetPORoi(m_analysis, index, left, right, firstPeak, peakNumber); });
}
int CGammaDoc::hdGetPORoiPeak(int index, double* position) const {
  return hdCall(-13, [&] { return JANSGetPORoiPeak(m_analysis, index, position); });
}
int CGammaDoc::hdSetPOManualPeak(double channel) {
  if (!m_analysis) return -102;
  // Unlike the centroid of the peak limits, the channel is passed on with its fraction. Added
  // peaks stay separate from the search results and have their own count, getter and clear call.
  return hdCall(-18, [&] { return JANSPO_AddManualPeak(m_analysis, channel); });
}
int CGammaDoc::hdGetPOManualPeak(int index, double* position) const {
  if (!m_analysis) return -102;
  return hdCall(-13, [&] { return JANSPO_GetManualPeak(m_analysis, index, position); });
}
int CGammaDoc::hdGetPONrOfManualPeaks(int* out) const {
  if (!m_analysis) return -102;
  return hdCall(-13, [&] { return JANSPO_GetNrOfManualPeaks(m_analysis, out); });
}
int CGammaDoc::hdClearPOManualPeaks() {
  if (!m_analysis) return -102;
  return hdCall(-18, [&] { return JANSPO_ClearManualPeaks(m_analysis); });
}

// ---- Peak fit ----

int CGammaDoc::hdClearPeaksPF() {
  if (!m_analysis) return -102;
  return hdCall(-400, [&] { return JANSPF_ClearPeaks(m_analysis); });
}
int CGammaDoc::hdAddPeakPF(double position, bool fitCentroid, bool fitFwhm) {
  if (!m_analysis) return -102;
  // Adds one peak to the list the next hdFitPeaksPF works on. Peaks of an earlier region have to
  // be removed with hdClearPeaksPF first, or they are fitted along with the new ones; hdFitRoiPF
  // clears for the same reason.
  return hdCall(-400, [&] { return JANSPF_AddPeak(m_analysis, position, fitCentroid, fitFwhm); });
}
int CGammaDoc::hdSetPFMethod(int value) {
  if (!m_analysis) return -102;
  return hdCall(-400, [&] { return JANSSetPFMethod(m_analysis, value); });
}
int CGammaDoc::hdGetPFMethod(int* out) const {
  if (!m_analysis) return -102;
  return hdCall(-400, [&] { return JANSGetPFMethod(m_analysis, out); });
}
int CGammaDoc::hdSetPFBackgroundHandler(void* background) {
  if (!m_spectrum) return -101;
  // The handle arrives as void*, so the compiler cannot check its type. Only one for which
  // roiBackground finds an entry goes on to the cast below; null and unknown handles end here with
  // -31.
  if (!background || !roiBackground(background)) return -31;
  return hdCall(
      -31, [&] { return JANSSetPFBackground(m_analysis, static_cast<CBackground*>(background)); });
}
int CGammaDoc::hdGetPFBackgroundhandler(void** out) const {
  if (!m_spectrum) return -101;
  if (!out) return -30;
  return hdCall(-30, [&] {
    // The library fills a CBackground*, and a void** cannot be passed in its place, so the pointer
    // goes through a typed local. It starts as null, which is what the caller sees if the library
    // call fails without writing it.
    CBackground* b = nullptr;
    const int rc = JANSGetPFBackground(m_analysis, &b);
    *out = b;
    return rc;
  });
}
int CGammaDoc::hdSetPFFitLimits(int first, int last) {
  if (!m_analysis) return -102;
  return hdCall(-12, [&] { return JANSSetPFFitLimits(m_analysis, first, last); });
}
int CGammaDoc::hdGetPFFitLimits(int* first, int* last) const {
  if (!m_analysis) return -102;
  try {
    return JANSGetPFFitLimits(m_analysis, first, last) == 0 ? 0 : -13;
  } catch (...) {
    return -16;
  }
}
int CGammaDoc::hdSetPFFitFWHM(int index, bool value) {
  if (!m_analysis) return -102;
  return hdCall(-12, [&] { return JANSSetPFFitFWHM(m_analysis, index, value); });
}
int CGammaDoc::hdSetPFFitCentroid(int index, bool value) {
  if (!m_analysis) return -102;
  return hdCall(-12, [&] { return JANSSetPFFitCentroid(m_analysis, index, value); });
}
int CGammaDoc::hdGetPFFitFWHM(int index, bool* out) const {
  if (!m_analysis) return -102;
  try {
    return JANSGetPFFitFWHM(m_analysis, index, out) == 0 ? 0 : -13;
  } catch (...) {
    return -16;
  }
}
int CGammaDoc::hdGetPFFitCentroid(int index, bool* out) const {
  if (!m_analysis) return -102;
  try {
    return JANSGetPFFitCentroid(m_analysis, index, out) == 0 ? 0 : -13;
  } catch (...) {
    return -16;
  }
}
int CGammaDoc::hdFitPeaksPF() {
  if (!m_analysis) return -102;
  // The code of the fit is kept while the peaks are marked, because a fit that failed can also
  // have given up peaks. Marking goes by queued position through findPeak, and a position without
  // a peak in the document is passed over. The returned code is that of the fit alone.
  const int rc = hdCall(-400, [&] { return JANSPF_PF(m_analysis); });
  // A peak keeps that its fit was given up until its results are cleared.
  for (const double position : unconvergedPositions(m_analysis.get()))
    if (stPeak* p = findPeak(position)) p->fitUnconverged = true;
  return rc;
}
int CGammaDoc::hdGetPeakGenResults(int* peaks, double* chi2) const {
  if (!m_analysis) return -102;
  return hdCall(-13, [&] {
    const int rc = JANSGetPFChiSq(m_analysis, chi2);
    return rc != 0 ? rc : JANSGetPFNrOfPeaks(m_analysis, peaks);
  });
}
int CGammaDoc::hdGetPFRefused(bool* refused) const {
  if (!m_analysis) return -102;
  return hdCall(-13, [&] { return JANSGetPFRefused(m_analysis, refused); });
}
int CGammaDoc::hdGetPeakFitResults(int index, double* centroid, double* centroidUnc, double* height,
                                   double* heightUnc, double* fwhm, double* fwhmUnc) const {
  if (!m_analysis) return -102;
  return hdCall(-13, [&] {
    return JANSGetPFFittedPars(m_analysis, index, centroid, centroidUnc, height, heightUnc, fwhm,
                               fwhmUnc);
  });
}
int CGammaDoc::hdGetPeakFitData(int index, double* out, int length, int* written) const {
  if (!m_analysis) return -102;
  return hdCall(-13, [&] { return JANSGetPFFittedPeak(m_analysis, index, out, length, written); });
}
int CGammaDoc::hdGetPeakFitArea(int index, double* area, double* uncertainty) const {
  if (!m_analysis) return -102;
  // The area depends on the sigma coefficient of the peak limits as well as on the fit, so the
  // same fit gives another area after hdSetPMSigmaCoeff.
  return hdCall(-13, [&] { return fittedArea(m_analysis.get(), index, area, uncertainty); });
}

// ---- Fits on copies of the analysis ----

int CGammaDoc::hdNewFitter(void** out) const {
  if (!m_analysis) return -102;
  if (!out) return -103;
  CAnalyze* fitter = nullptr;
  // The copy belongs to the caller, who gives it back through hdDeleteFitter. The output is
  // written only on success.
  if (JANSAddFitCopy(m_analysis.get(), &fitter) != 0) return -102;
  *out = fitter;
  return 0;
}
int CGammaDoc::hdDeleteFitter(void* fitter) const {
  // The document's own analysis is refused, since deleting it here would leave m_analysis pointing
  // at a destroyed object.
  if (!fitter || fitter == m_analysis.get()) return -102;
  // The library gets the address of this local pointer, so the caller's handle keeps its old value
  // and must not be used again after a successful call.
  CAnalyze* a = static_cast<CAnalyze*>(fitter);
  return JANSDelAnalysis(&a) == 0 ? 0 : -102;
}
int CGammaDoc::hdGetPFFitsIndependent(bool* out) const {
  if (!m_analysis) return -102;
  if (!out) return -103;
  // Only the method number decides: 2 and 3 answer false, any other number true. A method that
  // cannot be read gives -102 and leaves the output alone.
  int method = 0;
  if (JANSGetPFMethod(m_analysis, &method) != 0) return -102;
  *out = method != 2 && method != 3;
  return 0;
}
int CGammaDoc::hdFitRoiPF(void* fitter, const stPFRequest& in, stPFOutcome* out) {
  if (!out) return -103;
  *out = stPFOutcome();
  // A null fitter means the document's own analysis, whose queued peaks, limits and results are
  // then replaced. The outcome has been reset before this point, so an early return never leaves
  // values of an earlier region in it.
  CAnalyze* an = fitter ? static_cast<CAnalyze*>(fitter) : m_analysis.get();
  if (!an) return -102;
  try {
    // Each step as its own gx function takes it, its outcome ignored where
    // the fit of a ROI ignores it.
    hdCall(-400, [&] { return JANSPF_ClearPeaks(an); });
    for (size_t i = 0; i < in.positions.size(); ++i)
      hdCall(-400, [&] {
        // The three vectors are read with one index, so fitCentroid and fitFwhm need at least as
        // many entries as positions.
        return JANSPF_AddPeak(an, in.positions[i], in.fitCentroid[i], in.fitFwhm[i]);
      });
    // A background is bound only when there is a spectrum and roiBackground knows the handle.
    // Otherwise no call is made and the fit goes on with what the analysis has.
    if (m_spectrum && in.background && roiBackground(in.background))
      hdCall(-31, [&] { return JANSSetPFBackground(an, static_cast<CBackground*>(in.background)); });
    hdCall(-12, [&] { return JANSSetPFFitLimits(an, in.first, in.last); });
    // The continuum is taken before the fit, so it is reported for a failed fit as well. If it
    // cannot be read, a partly written value is replaced by a default one.
    if (hdGetBackgroundTotal(in.background, &out->continuum.value, &out->continuum.uncertainty) != 0)
      out->continuum = stDataHolder();
    const int rc = hdCall(-400, [&] { return JANSPF_PF(an); });
    // Read before the result code is looked at, so that a failed fit reports its unconverged peaks
    // too. The document's peaks are not marked here as in hdFitPeaksPF; that is left to the
    // receiver of the outcome.
    out->unconverged = unconvergedPositions(an);
    if (rc != 0) {
      // Whether the fit was refused is asked only after a failure. The method still returns 0: a
      // caller has to look at fitted and refused in the outcome, since the negative codes cover
      // only a null output and a missing analysis.
      if (hdCall(-13, [&] { return JANSGetPFRefused(an, &out->refused); }) != 0)
        out->refused = false;
      return 0;
    }
    out->fitted = true;
    // If either number cannot be read both become zero. The loop over the peaks then does not run,
    // and the outcome is fitted but without results.
    if (hdCall(-13, [&] {
          const int r = JANSGetPFChiSq(an, &out->chi2);
          return r != 0 ? r : JANSGetPFNrOfPeaks(an, &out->peaks);
        }) != 0)
      out->peaks = 0, out->chi2 = 0;
    const int begin = in.curveFirst, end = in.curveLast;
    // Both ends belong to the window: 100 to 149 makes 50 values. At least one element is kept so
    // that an empty or reversed window still gives data() a valid address.
    std::vector<double> curve(size_t(std::max(end - begin + 1, 1)));
    // The count from the library is capped by the number of queued peaks, so result k stands for
    // position k of the request. A negative count ends as an empty list.
    const int peaks = std::min(out->peaks, int(in.positions.size()));
    out->results.resize(size_t(std::max(peaks, 0)));
    for (int k = 0; k < peaks; ++k) {
      stPFPeakOutcome& p = out->results[size_t(k)];
      stFitResults& r = p.results;
      // The comparisons are negated on purpose: a NaN fails "> 0" and is rejected like zero or a
      // negative value. A rejected peak keeps its place in the results with usable unset, so the
      // indices do not shift.
      if (hdCall(-13, [&] {
            return JANSGetPFFittedPars(an, k, &r.centroid.value, &r.centroid.uncertainty,
                                       &r.height.value, &r.height.uncertainty, &r.fwhm.value,
                                       &r.fwhm.uncertainty);
          }) != 0 ||
          !(r.centroid.value > 0) || !(r.height.value > 0) || !(r.fwhm.value > 0))
        continue;
      // An area without a positive uncertainty is turned down too, not only an area that is zero
      // or negative.
      if (hdCall(-13, [&] { return fittedArea(an, k, &r.area.value, &r.area.uncertainty); }) != 0 ||
          !(r.area.value > 0) || !(r.area.uncertainty > 0))
        continue;
      if (hdCall(-13, [&] {
            return JANSGetPFFittedPeakRange(an, k, begin, end, curve.data(), &p.from, &p.to);
          }) != 0)
        continue;
      // A range with from above to means that the peak has no curve in the window; such a peak
      // goes on and becomes usable with an empty curve. A range that is not empty must lie inside
      // the window, or the offsets below would run outside the buffer.
      if (p.from <= p.to && (p.from < begin || p.to > end)) continue;
      if (p.from <= p.to)
        p.curve.assign(curve.begin() + (p.from - begin), curve.begin() + (p.to - begin + 1));
      // Set last, after each check has passed, so usable vouches for the fitted parameters, the
      // area and the curve together.
      p.usable = true;
    }
  } catch (...) {
    // As a fit that failed on the way.
    *out = stPFOutcome();
  }
  return 0;
}

// ---- Identifier and report settings ----

int CGammaDoc::hdAnalysisSetID(const QString& id) {
  if (!m_spectrum) return -101;
  m_analysisId = id;
  return 0;
}
int CGammaDoc::hdAnalysisGetID(QString* out) const {
  if (!out) return -102;
  if (!m_spectrum) return -101;
  *out = m_analysisId;
  return 0;
}
int CGammaDoc::hdDelAnalysis() { return 1; }

int CGammaDoc::hdSetPFReportSettings(bool a, bool b, bool c, int number, bool d) {
  m_pfReportFlag1 = a;
  m_pfReportFlag2 = b;
  m_pfReportFlag3 = c;
  // A negative number is stored as 0, so -3 is read back as 0.
  m_pfReportNumber = number < 0 ? 0 : number;
  m_pfReportFlag4 = d;
  return 0;
}
int CGammaDoc::hdGetPFReportSettings(bool* a, bool* b, bool* c, int* number, bool* d) const {
  // Each output may be null and is then passed over, which lets a caller ask for a single setting.
  if (a) *a = m_pfReportFlag1;
  if (b) *b = m_pfReportFlag2;
  if (c) *c = m_pfReportFlag3;
  if (number) *number = m_pfReportNumber;
  if (d) *d = m_pfReportFlag4;
  return 0;
}

// ---- Reference correction ----

int CGammaDoc::hdSetPFReferenceCorrection(bool on, bool byLibrary) {
  m_refUse = on;
  m_refMatchByLibrary = byLibrary;
  return 0;
}

int CGammaDoc::hdGetPFReferenceCorrection(bool* on, bool* byLibrary, QString* file) const {
  if (!on) return -102;
  *on = m_refUse;
  if (byLibrary) *byLibrary = m_refMatchByLibrary;
  if (file) *file = m_refFileName;
  return 0;
}

int CGammaDoc::hdSetPFReferenceCorrectionFilename(const QString& file, int* status) {
  try {
    // A blank name drops the reference: the peaks and both numbers are cleared, the correction is
    // switched off and matching goes back to the library mode. The status output is not written on
    // this path.
    if (file.trimmed().isEmpty()) {
      m_refUse = false;
      m_refMatchByLibrary = true;
      m_refFileName.clear();
      m_refPeaks.clear();
      m_refLiveTime = 0.0;
      m_refSpare = 0.0;
      return 0;
    }
    // The checks below look at m_refPeaks as this read leaves it. A failed read passes its own
    // code on, also without a status.
    const int rc = hdReadGXML(file, GXML_READ_REFERENCE, false, true);
    if (rc != 0) return rc;
    bool identified = false;
    bool fitted = false;
    for (const stPeak& p : m_refPeaks) {
      identified = identified || p.identified;
      fitted = fitted || p.fit.energy.value > 0.0;
    }
    // The status adds up what is missing: 1 for no peaks at all, otherwise 2 if none is identified
    // plus 4 if none has a positive energy. Peaks with energies but no identification give 2,
    // which is accepted; a file lacking both gives 6.
    int s = 0;
    if (m_refPeaks.empty())
      s = 1;
    else
      s = (identified ? 0 : 2) + (fitted ? 0 : 4);
    if (status) *status = s;
    // The status is written before this return so that the caller can learn why the file was
    // turned down. Without one positive energy, which includes an empty list, the file name is not
    // taken over.
    if (!fitted) return -12;
    m_refFileName = file;
  } catch (...) {
    return -12;
  }
  return 0;
}

int CGammaDoc::correctWithReference(stPeak& peak, const stPeak& reference, double k) {
  stFitResults& f = peak.fit;
  // The measured area has to be saved before it is reduced below. With an area of 1000 ± 40, k = 2
  // and a reference of 150 ± 15, the subtraction is 300 ± 30 and the result 700 ± 50, since the
  // uncertainties add in quadrature. The area is not held at zero: a larger reference makes it
  // negative.
  f.areaUncorrected = f.area;
  const double s = k * reference.fit.area.value;
  const double us = k * reference.fit.area.uncertainty;
  const double up = f.area.uncertainty;
  f.area.value -= s;
  f.area.uncertainty = std::sqrt(up * up + us * us);
  // The subtracted amount is also the mark of a corrected peak: hdFitCorrectionWithReference
  // leaves a peak alone once this value is positive.
  f.areaReference = {s, us};
  return 0;
}

int CGammaDoc::hdFitCorrectionWithReference() {
  const double t = m_liveTime;
  const double tRef = m_refLiveTime;
  // Without the switch, peaks on both sides and two positive live times there is nothing to do,
  // and that counts as success. The negated comparisons also stop a NaN time before the division.
  if (!m_refUse || m_refPeaks.empty() || m_peaks.empty() || !(t > 0.0) || !(tRef > 0.0)) return 0;
  // Scales the reference to the length of this measurement: 3600 s against a reference of 1800 s
  // gives k = 2, so each reference area counts double.
  const double k = t / tRef;
  try {
    // A reference corrects one peak, once: a peak already corrected keeps
    // its correction and still holds the reference it took, so a second run
    // pairs the peaks as the first did and subtracts nothing again.
    const auto corrected = [](const stPeak& p) { return p.fit.areaReference.value > 0.0; };
    if (m_refMatchByLibrary) {
      std::vector<bool> taken(m_refPeaks.size(), false);
      for (stPeak& p : m_peaks) {
        if (!p.identified || !(p.fit.energy.value > 0.0)) continue;
        // Takes the first free reference peak with the same library entry. Two peaks assigned to
        // one entry therefore take the first and the second such reference, and a third gets none
        // if there are only two.
        for (size_t j = 0; j < m_refPeaks.size(); ++j)
          if (!taken[j] && m_refPeaks[j].library == p.library) {
            taken[j] = true;
            if (!corrected(p)) correctWithReference(p, m_refPeaks[j], k);
            break;
          }
      }
      return 0;
    }
    auto width = [&](const stPeak& p) {
      double w = 0.0;
      // Reference peaks go through this conversion as well, so their widths are put in keV with
      // the calibration of this document. If the conversion fails the width is zero and the peak
      // counts as a bare line at its energy.
      if (hdGetFwhmEnFromFwhmChan(p.fit.centroid.value, 0.0, p.fit.fwhm.value, 0.0, &w, nullptr) !=
          0)
        w = 0.0;
      return w;
    };
    // Index of the last peak that was paired. Each reference starts looking behind it, so no peak
    // is paired twice; this single pass counts on both lists rising in energy.
    long position = -1;
    const long n = static_cast<long>(m_peaks.size());
    for (const stPeak& r : m_refPeaks) {
      const double er = r.fit.energy.value;
      if (!(er > 0.0)) continue;
      const double wr = width(r);
      double best = 1e10;
      long candidate = -1;
      for (long i = position + 1; i < n; ++i) {
        const stPeak& p = m_peaks[static_cast<size_t>(i)];
        const double e = p.fit.energy.value;
        const double delta = std::fabs(er - e);
        // Stops once the distance no longer shrinks. best moves only when a peak overlaps, so
        // peaks that lie apart do not end the search: for a reference at 661.7, a separate peak at
        // 609.3 is passed, 661.6 is taken with 0.1, and 911.2 ends the loop.
        if (!(delta < best)) break;
        const double w = width(p);
        // Two peaks are apart when their intervals of half a width to each side do not touch. At
        // 100 and 103 with widths of 2, 99 to 101 and 102 to 104 are apart; at 100 and 101.5 they
        // overlap.
        const bool apart = (e - w / 2 > er + wr / 2) || (er - wr / 2 > e + w / 2);
        if (!apart) {
          candidate = i;
          position = i;
          best = delta;
        }
      }
      // A candidate that is already corrected has still moved position forward, so the references
      // after it meet the same peaks as in the first run.
      if (candidate >= 0 && !corrected(m_peaks[static_cast<size_t>(candidate)]))
        correctWithReference(m_peaks[static_cast<size_t>(candidate)], r, k);
      if (position + 1 >= n) break;
    }
  } catch (...) {
    return -400;
  }
  return 0;
}
