// The fit of a source's included points in its own document, the curve's
// evaluation and the search for the best number of parameters.
#include <algorithm>
#include <cmath>

#include "EfficiencySource.h"
#include "gx.h"

// Resets all entries to defaults first, then fills 0 to 4 from one call and 5 to 9 from the other,
// so kCoefficients must be at least 10. The second call is skipped when the first fails, so use
// *out only on true.
bool readEfficiencyCoefficients(void* doc, std::vector<stDataHolder>* out) {
  std::vector<stDataHolder>& c = *out;
  c.assign(stEfficiency::kCoefficients, stDataHolder());
  return gxCALEffGetCoeff(doc, &c[0].value, &c[1].value, &c[2].value, &c[3].value, &c[4].value, &c[0].uncertainty,
                          &c[1].uncertainty, &c[2].uncertainty, &c[3].uncertainty, &c[4].uncertainty) == 0 &&
         gxCALEffGetCoeffH(doc, &c[5].value, &c[6].value, &c[7].value, &c[8].value, &c[9].value, &c[5].uncertainty,
                           &c[6].uncertainty, &c[7].uncertainty, &c[8].uncertainty, &c[9].uncertainty) == 0;
}

// A vector that is too short is refused before the document is touched. If the second setter
// fails, though, the first five coefficients are already written.
bool writeEfficiencyCoefficients(void* doc, const std::vector<stDataHolder>& c) {
  if (c.size() < static_cast<size_t>(stEfficiency::kCoefficients)) return false;
  return gxCALEffSetCoeff(doc, c[0].value, c[1].value, c[2].value, c[3].value, c[4].value, c[0].uncertainty,
                          c[1].uncertainty, c[2].uncertainty, c[3].uncertainty, c[4].uncertainty) == 0 &&
         gxCALEffSetCoeffH(doc, c[5].value, c[6].value, c[7].value, c[8].value, c[9].value, c[5].uncertainty,
                           c[6].uncertainty, c[7].uncertainty, c[8].uncertainty, c[9].uncertainty) == 0;
}

// Puts the source in the state of having no fit. The resize only fixes the length of the
// coefficients; values already there stay.
void stEfficiencySource::resetFit() {
  fitValid = false;
  coefficients.resize(kCoefficients);
  chi2 = 0;
  r2 = stDataHolder();
  covariance = NRmatrix<double>(10, 10, 0.0);
  covarianceLowCurve = NRmatrix<double>(10, 10, 0.0);
}

// Clearing the results first means that every early return below leaves fitValid false. The
// document's points are deleted and added again, since the points or their include flags may have
// changed since the last fit.
void stEfficiencySource::fit() {
  resetFit();
  if (gxCALEffCalDelAll(document) != 0) return;
  if (points.size() < 2 || countIncludedPoints() < 2) return;
  bool added = true;
  for (const stEfficiencyPoint& p : points)
    if (p.include && gxCALEffAddPoint(document, p.energy.value, p.energy.uncertainty,
                                      p.efficiency.value, p.efficiency.uncertainty, p.weight) != 0)
      added = false;
  // One point the document did not take stops the fit, so a curve is never computed from a part of
  // the included points.
  if (!added) return;
  gxCALEffSetMethod(document, method);
  gxCALEffSetFitCurveModel(document, fitCurveModel);
  gxCALEffSetCrossoverPointValue(document, crossover);
  gxCALEffSetPolyDegree(document, polyDegree);
  if (gxCALEffSetPolyDegreeLowCurve(document, lowCurveDegree) != 0 ||
      gxCALEffSetWeightWithUnc(document, weightWithUncertainty) != 0)
    return;
  std::vector<stDataHolder> c;
  if (gxCALEffCalDo(document) != 0 || !readEfficiencyCoefficients(document, &c)) return;
  // A low efficiency gives ln(eps) curves whose coefficients may all be
  // negative: a fit is usable when it is finite, not when one is positive.
  bool finite = true, nonZero = false;
  // One infinite or undefined number spoils the whole set, while a single coefficient other than 0
  // is enough for nonZero.
  for (const stDataHolder& h : c) {
    finite = finite && std::isfinite(h.value) && std::isfinite(h.uncertainty);
    nonZero = nonZero || h.value != 0.0;
  }
  if (!finite || !nonZero) return;
  // Must be set before updateFittedValues, because efficiencyAt gives an empty result while it is
  // false.
  fitValid = true;
  double x2 = 0, rr = 0, rrAdj = 0;
  // A statistic that cannot be read counts as 0 and does not refuse the fit: with rr at 0 the test
  // below still passes.
  if (gxCALEffGetChi2(document, &x2) != 0) x2 = 0;
  if (gxCALEffGetR2(document, &rr, &rrAdj) != 0) rr = rrAdj = 0;
  // This takes back the validity but not the numbers: they are still stored, and
  // updateFittedValues then gets an empty efficiency for each point.
  if (rr < 0 || !std::isfinite(rr) || !std::isfinite(x2)) fitValid = false;
  NRmatrix<double> main, low;
  if (gxCALEffGetCovMatrix(document, &main) != 0) main = NRmatrix<double>(10, 10, 0.0);
  if (gxCALEffGetCovMatrixLowCurve(document, &low) != 0) low = NRmatrix<double>(10, 10, 0.0);
  setFitResults(c, x2, rr, rrAdj, main, low);
  updateFittedValues();
}

void stEfficiencySource::setFitResults(const std::vector<stDataHolder>& c, double x2, double rr,
                                       double rrAdj, const NRmatrix<double>& main,
                                       const NRmatrix<double>& low) {
  coefficients = c;
  coefficients.resize(kCoefficients);
  // A negative chi2 is stored as 0, so -1 becomes 0.
  chi2 = x2 < 0 ? 0 : x2;
  // The pair is reused here: the uncertainty slot carries the adjusted R2, not an uncertainty.
  r2 = {rr, rrAdj};
  covariance = main;
  covarianceLowCurve = low;
}

stDataHolder stEfficiencySource::efficiencyAt(double energy, double energyUncertainty) const {
  stDataHolder out;
  // Written as !(energy > 0) so that an undefined energy is turned away along with 0 and negative
  // ones.
  if (!fitValid || !(energy > 0)) return out;
  if (gxCALEffGetEffOfEn(document, energy, energyUncertainty, &out.value, &out.uncertainty) != 0)
    return {};
  return out;
}

void stEfficiencySource::updateFittedValues() {
  for (stEfficiencyPoint& p : points) {
    // Points left out of the fit are cleared, so they do not keep values from an earlier curve.
    if (!p.include || !(p.energy.value > 0)) {
      p.fittedEfficiency = stDataHolder();
      p.residual = p.residualUncertainty = 0;
      continue;
    }
    p.fittedEfficiency = efficiencyAt(p.energy.value, p.energy.uncertainty);
    // Measured minus fitted, with both uncertainties added in quadrature: 0.003 and 0.004 give
    // 0.005.
    p.residual = p.efficiency.value - p.fittedEfficiency.value;
    p.residualUncertainty =
        std::sqrt(p.efficiency.uncertainty * p.efficiency.uncertainty +
                  p.fittedEfficiency.uncertainty * p.fittedEfficiency.uncertainty);
  }
}

// Adds the included points whose energy passes keep, and returns true only for three or more.
// Energies of 100, 200 and 600 give a mean of 300 and a count of 3. The outputs are not written
// when the document refuses a point.
template <class Keep>
bool stEfficiencySource::addIncludedPoints(Keep keep, double* meanEnergy, int* added) {
  double sum = 0;
  int n = 0;
  for (const stEfficiencyPoint& p : points) {
    if (!p.include || !keep(p.energy.value)) continue;
    if (gxCALEffAddPoint(document, p.energy.value, p.energy.uncertainty, p.efficiency.value,
                         p.efficiency.uncertainty, p.weight) != 0)
      return false;
    sum += p.energy.value;
    ++n;
  }
  *added = n;
  *meanEnergy = n ? sum / n : 0;
  return n > 2;
}

// Fits the points already in the document once per degree, from highest down to 1, and lets
// chooseFitCandidate pick among the usable fits. The document is left at the last degree tried,
// not the chosen one.
int stEfficiencySource::searchDegree(int highest, bool dual, double meanEnergy) {
  std::vector<FitCandidate> candidates;
  for (int n = highest; n >= 1; --n) {
    if (gxCALEffSetPolyDegree(document, n) != 0 || gxCALEffCalDo(document) != 0) continue;
    double eff = 0, unc = 0, x2 = 0, rr = 0, rrAdj = 0;
    // Drops curves whose uncertainty at the mean energy reaches the efficiency itself, such as
    // 0.02 with 0.03. The negated test drops undefined values too.
    if (gxCALEffGetEffOfEn(document, meanEnergy, 1.0, &eff, &unc) != 0 || !(unc > 0 && unc < eff))
      continue;
    if (gxCALEffGetChi2(document, &x2) != 0 || !(x2 > 0)) continue;
    if (gxCALEffGetR2(document, &rr, &rrAdj) != 0 || !(rrAdj > 0)) continue;
    std::vector<stDataHolder> c;
    if (!readEfficiencyCoefficients(document, &c)) continue;
    // The size of an uncertainty against its coefficient, whatever the
    // coefficient's sign; coefficients left at 0 do not count.
    const int considered = dual ? 5 : n + 1;
    // Ends as the largest relative uncertainty: -4 with 0.2 and 2 with 0.5 give 0.05 and 0.25, so
    // 0.25.
    double worst = 0;
    for (int k = 0; k < considered; ++k) {
      const stDataHolder& h = c[static_cast<size_t>(k)];
      if (h.value != 0) worst = std::max(worst, std::fabs(h.uncertainty / h.value));
    }
    if (!(worst > 0) || !std::isfinite(worst)) continue;
    candidates.push_back({n, worst, x2, rrAdj});
  }
  return chooseFitCandidate(candidates);
}

// Counts are degree plus one: first for the single or upper curve, second for the lower one. A
// count not found keeps the caller's value, and the result tests counts->first, so start both at
// 0.
bool stEfficiencySource::findBestParameterCount(std::pair<int, int>* counts) {
  if (gxCALEffCalDelAll(document) != 0) return false;
  if (points.size() < 2 || countIncludedPoints() <= 2) return false;
  if (gxCALEffSetMethod(document, method) != 0 ||
      gxCALEffSetFitCurveModel(document, fitCurveModel) != 0 ||
      gxCALEffSetWeightWithUnc(document, weightWithUncertainty) != 0)
    return false;
  double mean = 0;
  int n = 0;
  if (fitCurveModel == 0) {
    if (!addIncludedPoints([](double) { return true; }, &mean, &n)) return false;
    gxCALEffSetPolyDegreeLowCurve(document, lowCurveDegree);
    // A degree of n - 2 has n - 1 coefficients, one fewer than the points. Six points allow degree
    // 4 at most, and twenty are held to 9.
    const int degree = searchDegree(std::min(n - 2, 9), false, mean);
    if (degree > 0) counts->first = degree + 1;
    return counts->first > 0;
  }
  const double cross = crossover;
  // A point exactly at the crossover belongs to both halves, through <= here and >= below.
  if (!addIncludedPoints([cross](double e) { return e <= cross; }, &mean, &n)) return false;
  // Each half is searched as a single curve of its own, so the model is switched to 0; fit() sets
  // the source's model again.
  if (gxCALEffSetFitCurveModel(document, 0) != 0) return false;
  const int low = searchDegree(std::min(n - 2, 4), true, mean);
  if (low > 0) counts->second = low + 1;
  if (counts->second > 0) {
    // Without this the lower points would remain in the document and take part in the upper
    // search.
    if (gxCALEffCalDelAll(document) != 0) return false;
    if (!addIncludedPoints([cross](double e) { return e >= cross; }, &mean, &n)) return false;
    const int high = searchDegree(std::min(n - 2, 4), true, mean);
    if (high > 0) counts->first = high + 1;
  }
  return counts->first > 0;
}
