/*
 * Keeps the energy, FWHM and efficiency calibrations of a spectrum and converts between channels,
 * energies, widths and efficiencies. Each has a library object with its points, coefficients and
 * statistics, next to flags, texts and ids in the document. A calibration is made by adding points
 * and running the fit, or by setting coefficients. Energies pass from the polynomial through the
 * deviation pairs as long as these match the current coefficients, and new energy coefficients
 * renew the FWHM in channels when it follows the energy. Efficiency groups are stored curves:
 * hdEffSetGroup loads one into the library object, and hdEffCalibCalculateForDensity interpolates
 * between them.
 */
#include <algorithm>
#include <cmath>

#include "CGammaDoc.h"
#include "CGammaDocGuard.h"
#include "JANS.h"
#include "calen.h"
#include "interp.h"
#include "jcal.h"
#include "VelotraImportPath.h"

namespace {
// Keeps a parameter out of template deduction. In writeStat the types A come from the setter's
// signature alone, and the values are converted to them; if they were deduced from both places, a
// value of a slightly different type would not compile.
template <class T>
struct Given {
  using type = T;
};

// The fit statistics every calibration keeps (weighting, chi-square, R2,
// covariance) are read and written alike for the energy, FWHM and
// efficiency calibrations: no spectrum -101, no calibration object -41 (or
// the setter's own code), a null output -103, a failing or throwing library
// call -41 on reads and -40 on writes.
template <class H, class T>
int readStat(const void* spectrum, H* cal, int (*get)(H*, T*), T* out) {
  if (!spectrum) return -101;
  if (!cal) return -41;
  if (!out) return -103;
  return hdCall(-41, [&] { return get(cal, out); });
}

template <class H, class... A>
int writeStat(const void* spectrum, H* cal, int missing, int (*set)(H*, A...),
              typename Given<A>::type... values) {
  if (!spectrum) return -101;
  // The code for a missing calibration is a parameter because the setters differ: those for the
  // weighting pass -40, those for chi-square and R2 pass -41.
  if (!cal) return missing;
  return hdCall(-40, [&] { return set(cal, values...); });
}

template <class H>
int readR2(const void* spectrum, H* cal, int (*get)(H*, double*, double*), double* r2,
           double* r2Adj) {
  if (!spectrum) return -101;
  if (!cal) return -41;
  if (!r2) return -103;
  // The library is given both outputs, so the adjusted value goes into a local first. That makes
  // r2Adj optional for the caller, while r2 itself is required.
  double adj = 0.0;
  const int rc = hdCall(-41, [&] { return get(cal, r2, &adj); });
  if (rc == 0 && r2Adj) *r2Adj = adj;
  return rc;
}

template <class H>
int writeCovariance(const void* spectrum, H* cal, int (*set)(H*, NRmatrix<double>*),
                    const NRmatrix<double>& m) {
  if (!spectrum) return -101;
  if (!cal) return -41;
  return hdCall(-40, [&] {
    // The library setter takes a pointer to a matrix it could change, while the caller's matrix is
    // const, so it gets a copy. The copy is made inside hdCall, so a failed allocation also comes
    // back as -40.
    NRmatrix<double> copy(m);
    return set(cal, &copy);
  });
}
}  // namespace

// ---- Energy calibration ----

int CGammaDoc::hdGetDocEnCalHdl(void** out) const {
  // The handle is the object the document itself works with, not a copy: changes made through it
  // count here at once, but bypass m_enCoeff and the calibrated flag.
  if (!m_enCal) return -41;
  if (!out) return -103;
  *out = m_enCal;
  return 0;
}

int CGammaDoc::hdIsDocEnCalibrated(bool* flag, QString* text) const {
  if (flag) *flag = m_enCalibrated;
  if (text) *text = m_calibText;
  return 0;
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdSetDocEnCalibrated(bool flag, const QString& text) {
  if (!m_spectrum) return -101;
  if (!m_enCal) return -41;
  m_enCalibrated = flag;
  try {
    // The text "__" means keep the text there is. The flag has been set by then, so
    // hdSetDocEnCalibrated(true, "__") marks the document as calibrated without losing its
    // description.
    if (text == QLatin1String("__")) return 0;
    m_calibText = text;
  } catch (...) {
    return -12;
  }
  return 0;
}

int CGammaDoc::hdGetDocEnCalibWeightWithUnc(bool* out) const {
  return readStat(m_spectrum, m_enCal.get(), JCALenGetWeightWithUnc, out);
}

int CGammaDoc::hdSetDocEnCalibWeightWithUnc(bool flag) {
  return writeStat(m_spectrum, m_enCal.get(), -40, JCALenSetWeightWithUnc, flag);
}

int CGammaDoc::hdGetDocEnCalibChi2(double* out) const {
  return readStat(m_spectrum, m_enCal.get(), JCALenGetChi2, out);
}

int CGammaDoc::hdSetDocEnCalibChi2(double value) {
  return writeStat(m_spectrum, m_enCal.get(), -41, JCALenSetChi2, value);
}

int CGammaDoc::hdGetDocEnCalibR2(double* r2, double* r2Adj) const {
  return readR2(m_spectrum, m_enCal.get(), JCALenGetR2, r2, r2Adj);
}

int CGammaDoc::hdSetDocEnCalibR2(double r2, double r2Adj) {
  return writeStat(m_spectrum, m_enCal.get(), -41, JCALenSetR2, r2, r2Adj);
}

int CGammaDoc::hdGetDocEnCalibCovMatrix(NRmatrix<double>* out) const {
  return readStat(m_spectrum, m_enCal.get(), JCALenGetCovMatrix, out);
}

int CGammaDoc::hdSetDocEnCalibCovMatrix(NRmatrix<double> m) {
  return writeCovariance(m_spectrum, m_enCal.get(), JCALenSetCovMatrix, m);
}

int CGammaDoc::hdGetDocEnCalibCoeff(double* c0, double* u0, double* c1, double* u1, double* c2,
                                    double* u2) const {
  if (!m_spectrum) return -101;
  if (!m_enCal) return -41;
  if (!c0 || !c1 || !c2) return -103;
  // Filled in pairs of value and uncertainty, so the values are elements 0, 2 and 4. With the
  // local array the caller's outputs stay as they were if the read fails, and the uncertainties
  // can be optional.
  double v[6] = {};
  const int rc = hdCall(
      -41, [&] { return JCALenGetCalCoeff(m_enCal, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]); });
  if (rc != 0) return rc;
  *c0 = v[0];
  *c1 = v[2];
  *c2 = v[4];
  if (u0) *u0 = v[1];
  if (u1) *u1 = v[3];
  if (u2) *u2 = v[5];
  return 0;
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdSetDocEnCalibCoeff(double c0, double u0, double c1, double u1, double c2,
                                    double u2) {
  if (!m_spectrum) return -101;
  if (!m_enCal) return -41;
  // The library object takes the coefficients first. If it refuses them, the document's copy, the
  // flag and the FWHM keep their old state.
  const int rc = hdCall(-12, [&] { return JCALenSetCalCoeff(m_enCal, c0, u0, c1, u1, c2, u2); });
  if (rc != 0) return rc;
  // The vector always holds the three; filling it anew would call code a
  // fresh process has not touched yet.
  if (m_enCoeff.size() != kCoefficients) m_enCoeff.assign(kCoefficients, stDataHolder());
  m_enCoeff[0] = {c0, u0};
  m_enCoeff[1] = {c1, u1};
  m_enCoeff[2] = {c2, u2};
  const int flagged = hdSetDocEnCalibrated(true, QStringLiteral("__"));
  // The FWHM in channels was derived from the old energy curve and has to be derived again. Its
  // result is not passed on: the return value tells about the energy calibration only. Deviation
  // pairs set for other coefficients stop applying at this point, see enDeviation.
  if (m_fwhmFollowsEnergy) hdFwhmChannelsFromKeV();
  return flagged;
}

int CGammaDoc::hdEnCalibAddPoint(double ch, double uch, double e, double ue, double weight) {
  if (!m_spectrum) return -101;
  if (!m_enCal) return -41;
  return hdCall(-12, [&] { return JCALenAddPoint(m_enCal, ch, uch, e, ue, weight); });
}

int CGammaDoc::hdDoEnCal() {
  if (!m_enCal) return -45;
  // The fit changes the library object alone. m_enCoeff, the calibrated flag and a dependent FWHM
  // are renewed by hdSetDocEnCalibCoeff, not here.
  return hdCall(-45, [&] { return JCALenDoCalib(m_enCal); });
}

int CGammaDoc::hdEnCalibDelAll() {
  if (!m_enCal) return -40;
  return hdCall(-40, [&] { return JCALenDelAll(m_enCal); });
}

int CGammaDoc::hdEnCalibSetID(const QString& id) {
  if (!m_spectrum) return -101;
  if (!m_enCal) return -40;
  m_enCalibId = id;
  return 0;
}

int CGammaDoc::hdEnCalibGetID(QString* out) const {
  if (!m_spectrum) return -101;
  if (!m_enCal) return -40;
  if (!out) return -102;
  *out = m_enCalibId;
  return 0;
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdCalibSetDateTime(const QDateTime& value) {
  if (!m_enCal) return -40;
  m_calibDate = value;
  return 0;
}

int CGammaDoc::hdCalibGetDateTime(QDateTime* out) const {
  if (!m_enCal) return -41;
  if (!out) return -103;
  *out = m_calibDate;
  return 0;
}

const harlin::EnergyDeviation* CGammaDoc::enDeviation() const {
  // The pairs count only for the polynomial they were set with. They are compared exactly with the
  // coefficients stored at that time, so any change switches them off without deleting them, and
  // setting the same three coefficients again brings them back.
  if (m_enDeviation.empty() || !m_enCal) return nullptr;
  const double* c = m_enCal->coeff;
  return c[0] == m_enDeviationCoeff[0] && c[1] == m_enDeviationCoeff[1] &&
                 c[2] == m_enDeviationCoeff[2]
             ? &m_enDeviation
             : nullptr;
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdSetDocEnDeviationPairs(const std::vector<double>& energies,
                                                            const std::vector<double>& offsets) {
  if (!m_enCal) return -41;
  // Two empty lists remove the correction. If only one is empty the pair goes on to whyNot like
  // any other input.
  if (energies.empty() && offsets.empty()) {
    m_enDeviation = harlin::EnergyDeviation();
    return 0;
  }
  const QString why = harlin::EnergyDeviation::whyNot(energies, offsets);
  if (!why.isEmpty())
    return fileFailure(
        -12,
        QStringLiteral("The deviation pairs of the energy calibration cannot be applied: ") + why);
  m_enDeviation.energies = energies;
  m_enDeviation.offsets = offsets;
  // Remembers the coefficients of this moment as the ones the pairs belong to. The energy
  // coefficients therefore have to be set before the pairs; in the other order the pairs would not
  // apply.
  std::copy(m_enCal->coeff, m_enCal->coeff + 3, m_enDeviationCoeff);
  return 0;
}

int CGammaDoc::hdGetDocEnDeviationPairs(std::vector<double>* energies,
                                        std::vector<double>* offsets) const {
  if (!energies || !offsets) return -13;
  // Reports the pairs in force, not the ones in store: after a change of the coefficients both
  // lists come back empty.
  const harlin::EnergyDeviation* d = enDeviation();
  *energies = d ? d->energies : std::vector<double>();
  *offsets = d ? d->offsets : std::vector<double>();
  return 0;
}

bool CGammaDoc::energyAndSlopeAt(double ch, double* energy, double* slope) const {
  if (!m_enCal) return false;
  const double* c = m_enCal->coeff;
  // Value and derivative of the polynomial. With coefficients 1, 0.5 and 0.0001, channel 100 gives
  // 1 + 100 * (0.5 + 0.01) = 52 keV and a slope of 0.5 + 0.02 = 0.52 keV per channel.
  double e = c[0] + ch * (c[1] + ch * c[2]), k = c[1] + 2.0 * c[2] * ch;
  if (const harlin::EnergyDeviation* d = enDeviation()) {
    // The chain rule for the corrected energy: its slope is that of the polynomial times one plus
    // the slope of the offsets. slopeAt takes the polynomial's energy, so this line has to come
    // before e is replaced. A slope of 0.5 with 0.01 from the pairs becomes 0.505.
    k *= 1.0 + d->slopeAt(e);
    e = d->corrected(e);
  }
  *energy = e;
  *slope = k;
  return true;
}

int CGammaDoc::hdGetEnFromChannel(double ch, double uch, double* e, double* ue) const {
  if (!m_enCal) return -41;
  if (!e) return -103;
  // The uncertainty only where it is asked for: a plot asks for the energy
  // of every channel, and the covariance's sum cost more than the energy.
  double unc = 0.0;
  const int rc = hdCall(
      -41, [&] { return JCALenGetEnFromChannel(m_enCal, ch, uch, e, ue ? &unc : nullptr, true); });
  if (rc != 0) return rc;
  if (const harlin::EnergyDeviation* d = enDeviation()) {
    // The uncertainty is stretched by the same factor as the energy scale. It is read at the
    // polynomial's energy, so it must be done before *e is corrected.
    unc *= 1.0 + d->slopeAt(*e);
    *e = d->corrected(*e);
  }
  if (ue) *ue = unc;
  return 0;
}

int CGammaDoc::hdGetChannelFromEnergy(double e, double* ch) const {
  if (!m_enCal) return -41;
  if (!ch) return -103;
  const harlin::EnergyDeviation* d = enDeviation();
  // The library inverts the polynomial alone. The correction is therefore taken off first, the
  // reverse order of hdGetEnFromChannel; without it the channel would be off by the deviation at
  // that energy.
  const double polynomial = d ? d->uncorrected(e) : e;
  return hdCall(-41, [&] { return JCALenGetChannelFromEn(m_enCal, polynomial, ch); });
}

int CGammaDoc::hdGetChannelNoFromEnergy(double e, int* ch) const {
  if (!m_enCal) return -41;
  if (!ch) return -103;
  // The same two steps as in hdGetChannelFromEnergy, only that the library call returns a whole
  // channel number.
  const harlin::EnergyDeviation* d = enDeviation();
  const double polynomial = d ? d->uncorrected(e) : e;
  return hdCall(-41, [&] { return JCALenGetExactChannelFromEn(m_enCal, polynomial, ch); });
}

namespace {
// A width in channels as keV: the polynomial's slope, times what the pairs
// add to it at the channel's energy.
template <class Convert>
int widthInKeV(CCalEn* cal, const harlin::EnergyDeviation* d, double ch, double* out,
               double* outUnc, Convert convert) {
  double unc = 0.0;
  // convert writes the width through the caller's out pointer and only the uncertainty through the
  // local, so *out holds the polynomial's width from here on and is scaled in place.
  const int rc = hdCall(-41, [&] { return convert(&unc); });
  if (rc != 0) return rc;
  if (d) {
    const double* c = cal->coeff;
    // Evaluated at the polynomial's energy of the channel, as in energyAndSlopeAt. With a slope of
    // 0.01 from the pairs, a width of 2.0 keV becomes 2.02 keV and its uncertainty grows by the
    // same factor.
    const double s = 1.0 + d->slopeAt(c[0] + ch * (c[1] + ch * c[2]));
    *out *= s;
    unc *= s;
  }
  if (outUnc) *outUnc = unc;
  return 0;
}
}  // namespace

int CGammaDoc::hdGetFwhmEnFromFwhmChan(double ch, double uch, double w, double uw, double* out,
                                       double* outUnc) const {
  if (!m_enCal) return -41;
  if (!out) return -103;
  return widthInKeV(m_enCal.get(), enDeviation(), ch, out, outUnc, [&](double* unc) {
    return JCALenGetFwhmEnFromFwhmChannel(m_enCal, ch, uch, w, uw, out, unc);
  });
}

int CGammaDoc::hdGetFwtmEnFromFwtmChan(double ch, double uch, double w, double uw, double* out,
                                       double* outUnc) const {
  if (!m_enCal) return -41;
  if (!out) return -103;
  // Full width at tenth maximum takes the same path as the FWHM; only the library conversion
  // differs.
  return widthInKeV(m_enCal.get(), enDeviation(), ch, out, outUnc, [&](double* unc) {
    return JCALenGetFwtmEnFromFwtmChannel(m_enCal, ch, uch, w, uw, out, unc);
  });
}

// ---- FWHM calibration ----

int CGammaDoc::hdGetDocFwhmCalHdl(void** out) const {
  if (!m_fwhmCal) return -41;
  if (!out) return -103;
  *out = m_fwhmCal;
  return 0;
}

int CGammaDoc::hdIsDoFwhmCalibrated(bool* flag, QString* text) const {
  if (flag) *flag = m_fwhmCalibrated;
  // There is one text for both calibrations, the one hdSetDocEnCalibrated writes; the FWHM has
  // just a flag of its own.
  if (text) *text = m_calibText;
  return 0;
}

int CGammaDoc::hdSetDocFwhmCalibrated(bool flag) {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -41;
  m_fwhmCalibrated = flag;
  return 0;
}

int CGammaDoc::hdGetDocFwhmCalibWeightWithUnc(bool* out) const {
  return readStat(m_spectrum, m_fwhmCal.get(), JCALfwhmGetWeightWithUnc, out);
}

int CGammaDoc::hdSetDocFwhmCalibWeightWithUnc(bool flag) {
  return writeStat(m_spectrum, m_fwhmCal.get(), -40, JCALfwhmSetWeightWithUnc, flag);
}

int CGammaDoc::hdGetDocFwhmCalibChi2(double* out) const {
  return readStat(m_spectrum, m_fwhmCal.get(), JCALfwhmGetChi2, out);
}

int CGammaDoc::hdSetDocFwhmCalibChi2(double value) {
  return writeStat(m_spectrum, m_fwhmCal.get(), -41, JCALfwhmSetChi2, value);
}

int CGammaDoc::hdGetDocFwhmCalibR2(double* r2, double* r2Adj) const {
  return readR2(m_spectrum, m_fwhmCal.get(), JCALfwhmGetR2, r2, r2Adj);
}

int CGammaDoc::hdSetDocFwhmCalibR2(double r2, double r2Adj) {
  return writeStat(m_spectrum, m_fwhmCal.get(), -41, JCALfwhmSetR2, r2, r2Adj);
}

int CGammaDoc::hdGetDocFwhmCalibCovMatrix(NRmatrix<double>* out) const {
  return readStat(m_spectrum, m_fwhmCal.get(), JCALfwhmGetCovMatrix, out);
}

int CGammaDoc::hdSetDocFwhmCalibCovMatrix(NRmatrix<double> m) {
  return writeCovariance(m_spectrum, m_fwhmCal.get(), JCALfwhmSetCovMatrix, m);
}

int CGammaDoc::hdGetDocFwhmCalibCoeff(double* c0, double* u0, double* c1, double* u1, double* c2,
                                      double* u2) const {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -41;
  if (!c0 || !c1 || !c2) return -103;
  double v[6] = {};
  // Wendor's order is constant, linear term (c2), square-root term (c1).
  const int rc = hdCall(-41, [&] {
    return JCALfwhmGetCalCoeff(m_fwhmCal, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  });
  if (rc != 0) return rc;
  *c0 = v[0];
  *c2 = v[2];
  *c1 = v[4];
  if (u0) *u0 = v[1];
  if (u2) *u2 = v[3];
  if (u1) *u1 = v[5];
  return 0;
}

int CGammaDoc::hdSetDocFwhmCalibCoeff(double c0, double u0, double c1, double u1, double c2,
                                      double u2) {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -40;
  const int rc =
      hdCall(-12, [&] { return JCALfwhmSetCalCoeff(m_fwhmCal, c0, u0, c2, u2, c1, u1); });
  if (rc != 0) return rc;
  // Coefficients given directly end the link to the energy calibration. Otherwise the next
  // hdSetDocEnCalibCoeff would overwrite them with derived ones.
  m_fwhmFollowsEnergy = false;
  m_fwhmCoeffChn.assign(kCoefficients, stDataHolder());
  m_fwhmCoeffChn[0] = {c0, u0};
  m_fwhmCoeffChn[1] = {c2, u2};
  m_fwhmCoeffChn[2] = {c1, u1};
  m_fwhmCalibrated = true;
  return 0;
}

int CGammaDoc::hdSetDocFwhmEnCalibCoeff(double c0, double u0, double c1, double u1, double c2,
                                        double u2) {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -40;
  // The keV coefficients are only stored: no library call is made. The curve in channels takes
  // them up when hdFwhmChannelsFromKeV runs.
  m_fwhmCoeffKeV.assign(kCoefficients, stDataHolder());
  m_fwhmCoeffKeV[0] = {c0, u0};
  m_fwhmCoeffKeV[1] = {c2, u2};
  m_fwhmCoeffKeV[2] = {c1, u1};
  m_fwhmCalibrated = true;
  return 0;
}

int CGammaDoc::hdGetDocFwhmEnCalibCoeff(double* c0, double* u0, double* c1, double* u1, double* c2,
                                        double* u2) const {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -41;
  if (!c0 || !c1 || !c2) return -103;
  // Until coefficients in keV have been stored there is nothing to read, even if the calibration
  // in channels is complete.
  if (m_fwhmCoeffKeV.size() < 3) return -41;
  *c0 = m_fwhmCoeffKeV[0].value;
  *c2 = m_fwhmCoeffKeV[1].value;
  *c1 = m_fwhmCoeffKeV[2].value;
  if (u0) *u0 = m_fwhmCoeffKeV[0].uncertainty;
  if (u2) *u2 = m_fwhmCoeffKeV[1].uncertainty;
  if (u1) *u1 = m_fwhmCoeffKeV[2].uncertainty;
  return 0;
}

int CGammaDoc::hdGetFwhmFollowsEnergy(bool* value) const {
  if (!value) return -102;
  *value = m_fwhmFollowsEnergy;
  return 0;
}

int CGammaDoc::hdFwhmChannelsFromKeV() {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal || !m_enCal) return -41;
  if (m_fwhmCoeffKeV.size() < 3) return -41;
  // Follows from now on, also when the energy calibration is still to come
  // (a spectrum that has none, calibrated by the run's own coefficients).
  m_fwhmFollowsEnergy = true;
  const double k0 = m_fwhmCoeffKeV[0].value, kSqrt = m_fwhmCoeffKeV[1].value,
               kLinear = m_fwhmCoeffKeV[2].value;
  double e0 = 0, e1 = 0, e2 = 0;
  // Without a readable energy calibration the method ends here with the link already set.
  // hdSetDocEnCalibCoeff then calls it again, and the conversion is made at that time.
  if (hdGetDocEnCalibCoeff(&e0, nullptr, &e1, nullptr, &e2, nullptr) != 0) return -41;
  int channels = 0;
  if (hdGetNoOfChns(&channels) != 0 || channels < 2) channels = kChannels;
  // Least squares of c0 + c1 sqrt(x) + c2 x through the width in channels,
  // the width in keV over the slope of the energy, at channels spread over
  // the spectrum.
  double m[3][4] = {};
  int used = 0;
  constexpr int kSamples = 64;
  for (int i = 0; i < kSamples; ++i) {
    // Takes the middle of 64 equal parts. With 8192 channels each part has 128, so the samples run
    // from 64 to 8128 and channel 0 is not among them.
    const double x = channels * (i + 0.5) / kSamples;
    double e = 0.0, slope = 0.0;
    energyAndSlopeAt(x, &e, &slope);
    // Channels below zero energy or on a falling part of the curve are left out: the square root
    // needs a positive energy, and the division below a positive slope.
    if (!(e > 0.0) || !(slope > 0.0)) continue;
    const double width = (k0 + kSqrt * std::sqrt(e) + kLinear * e) / slope;
    if (!(width > 0.0) || !std::isfinite(width)) continue;
    const double b[3] = {1.0, std::sqrt(x), x};
    for (int r = 0; r < 3; ++r) {
      // Sums up the normal equations: columns 0 to 2 take the products of the basis functions,
      // column 3 their products with the width. No sample has to be stored, and each counts with
      // the same weight.
      for (int c = 0; c < 3; ++c) m[r][c] += b[r] * b[c];
      m[r][3] += b[r] * width;
    }
    ++used;
  }
  // Three unknowns need at least three samples; with fewer the system has no single solution.
  if (used < 3) return -41;
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    // The row with the largest entry in the column is moved up. The sums for 1, sqrt(x) and x
    // differ by orders of magnitude, and dividing by a small pivot would cost precision.
    for (int r = c + 1; r < 3; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
    // Written as a negation so that a NaN pivot ends here as well as a zero one.
    if (!(std::fabs(m[pivot][c]) > 0.0)) return -41;
    for (int j = 0; j < 4; ++j) std::swap(m[c][j], m[pivot][j]);
    // Clears the column above and below the pivot. After the third column only the diagonal is
    // left, and each unknown is its right-hand side divided by its diagonal element, with no back
    // substitution.
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int j = c; j < 4; ++j) m[r][j] -= f * m[c][j];
    }
  }
  const double c0 = m[0][3] / m[0][0], cSqrt = m[1][3] / m[1][1], cLinear = m[2][3] / m[2][2];
  if (!std::isfinite(c0) || !std::isfinite(cSqrt) || !std::isfinite(cLinear)) return -41;
  const int rc = hdSetDocFwhmCalibCoeff(c0, 0.0, cSqrt, 0.0, cLinear, 0.0);
  // hdSetDocFwhmCalibCoeff has just cleared the flag, as it does for coefficients given by hand.
  // These are derived ones, so the link is set again; without this line only the first change of
  // the energy calibration would be followed.
  m_fwhmFollowsEnergy = true;
  return rc;
}

int CGammaDoc::hdGetDocFwhmValue(double x, double ux, double* fwhm, double* unc) const {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -41;
  if (!fwhm) return -103;
  // The library writes the uncertainty into a local, so the caller may pass null, and his value is
  // touched only when the read succeeded.
  double u = 0.0;
  const int rc =
      hdCall(-41, [&] { return JCALfwhmGetFwhmFromX(m_fwhmCal, x, ux, fwhm, &u, true); });
  if (rc == 0 && unc) *unc = u;
  return rc;
}

int CGammaDoc::hdSetDocFwhmFitLinear(bool flag) {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -41;
  return hdCall(-12, [&] { return JCALfwhmSetFitLinear(m_fwhmCal, flag); });
}

int CGammaDoc::hdSetDocFwhmFitSqrt(bool flag) {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -41;
  return hdCall(-12, [&] { return JCALfwhmSetFitSqrt(m_fwhmCal, flag); });
}

int CGammaDoc::hdFwhmCalibAddPoint(double x, double ux, double fwhm, double ufwhm, double weight) {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -41;
  return hdCall(-12, [&] { return JCALfwhmAddPoint(m_fwhmCal, x, ux, fwhm, ufwhm, weight); });
}

int CGammaDoc::hdDoFwhmCal() {
  if (!m_fwhmCal) return -45;
  // Like hdDoEnCal this fits the points in the library object only; the coefficient copies and the
  // calibrated flag of the document stay as they are.
  return hdCall(-45, [&] { return JCALfwhmDoCalib(m_fwhmCal); });
}

int CGammaDoc::hdFwhmCalibDelAll() {
  if (!m_fwhmCal) return -40;
  return hdCall(-40, [&] { return JCALfwhmDelAll(m_fwhmCal); });
}

int CGammaDoc::hdGetFWHMchForSpectrum(double* out, int count) const {
  if (!m_spectrum) return -11;
  if (!m_enCal || !m_fwhmCal) return -41;
  // The buffer must hold count values. A count of 0 is accepted and writes nothing, one above
  // kChannels is refused.
  if (!out || count < 0 || count > kChannels) return -13;
  try {
    double c[6] = {}, f[6] = {};
    if (JCALenGetCalCoeff(m_enCal, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]) != 0) return -41;
    // Wendor gives constant, linear (f2) and square-root (f1) terms.
    if (JCALfwhmGetCalCoeff(m_fwhmCal, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) != 0) return -41;
    const double c0 = c[0], c1 = c[2], c2 = c[4];
    const double f0 = f[0], f2 = f[2], f1 = f[4];
    const harlin::EnergyDeviation* d = enDeviation();
    // Negative energies at the low end are raised to 0, which keeps the square root below defined.
    // Two neighbours raised this way have no distance between them, and the channel width is then
    // 0.
    auto energy = [&](double i) {
      const double e = c0 + i * (c1 + i * c2);
      return std::max(0.0, d ? d->corrected(e) : e);
    };
    // Channel 0 gets a fixed width of one channel; the loop starts at 1.
    if (count > 0) out[0] = 1.0;
    for (int i = 1; i < count; ++i) {
      const double e = energy(i);
      double fwhm = f0 + f1 * std::sqrt(e) + f2 * e;
      if (fwhm < 0.0) fwhm = 0.0;
      // Width of one channel in keV, taken as positive.
      const double width = std::fabs(energy(i + 1.0) - e);
      // No entry is below one channel: 1.5 over a channel of 0.5 keV gives 3.0, while 0.3 over 0.5
      // would be 0.6 and is raised to 1.0. A channel without width also gets 1.0, which avoids the
      // division by zero.
      out[i] = width > 0.0 ? std::max(1.0, fwhm / width) : 1.0;
    }
  } catch (...) {
    return -25;
  }
  return 0;
}

// ---- Efficiency calibration ----

int CGammaDoc::hdIsDocEffCalibrated(bool* flag) const {
  if (flag) *flag = m_effCalibrated;
  return 0;
}

int CGammaDoc::hdSetDocEffCalibrated(bool flag, const QString& text) {
  if (!m_spectrum) return -101;
  if (!m_effCal) return -41;
  m_effCalibrated = flag;
  try {
    if (text == QLatin1String("__")) return 0;
    m_effCalibText = text;
    // The text doubles as the file name of the first group, so the two are changed together. With
    // "__" neither is touched.
    if (!m_effGroups.empty()) m_effGroups.front().fileName = text;
  } catch (...) {
    return -12;
  }
  return 0;
}

int CGammaDoc::hdGetDocEffCalibWeightWithUnc(bool* out) const {
  return readStat(m_spectrum, m_effCal.get(), JCALeffGetWeightWithUnc, out);
}

int CGammaDoc::hdSetDocEffCalibWeightWithUnc(bool flag) {
  return writeStat(m_spectrum, m_effCal.get(), -40, JCALeffSetWeightWithUnc, flag);
}

int CGammaDoc::hdGetDocEffCalibChi2(double* out) const {
  return readStat(m_spectrum, m_effCal.get(), JCALeffGetChi2, out);
}

int CGammaDoc::hdSetDocEffCalibChi2(double value) {
  return writeStat(m_spectrum, m_effCal.get(), -41, JCALeffSetChi2, value);
}

int CGammaDoc::hdGetDocEffCalibR2(double* r2, double* r2Adj) const {
  return readR2(m_spectrum, m_effCal.get(), JCALeffGetR2, r2, r2Adj);
}

int CGammaDoc::hdSetDocEffCalibR2(double r2, double r2Adj) {
  return writeStat(m_spectrum, m_effCal.get(), -41, JCALeffSetR2, r2, r2Adj);
}

int CGammaDoc::hdGetDocEffCalibCovMatrix(NRmatrix<double>* out) const {
  return readStat(m_spectrum, m_effCal.get(), JCALeffGetCovMatrix, out);
}

int CGammaDoc::hdSetDocEffCalibCovMatrix(NRmatrix<double> m) {
  return writeCovariance(m_spectrum, m_effCal.get(), JCALeffSetCovMatrix, m);
}

int CGammaDoc::hdGetDocEffCalibCovMatrixLowCurve(NRmatrix<double>* out) const {
  return readStat(m_spectrum, m_effCal.get(), JCALeffGetCovMatrixLowCurve, out);
}

int CGammaDoc::hdSetDocEffCalibCovMatrixLowCurve(NRmatrix<double> m) {
  return writeCovariance(m_spectrum, m_effCal.get(), JCALeffSetCovMatrixLowCurve, m);
}

int CGammaDoc::hdGetDocEffCalibCoeff(double* a0, double* a1, double* a2, double* a3, double* a4,
                                     double* u0, double* u1, double* u2, double* u3,
                                     double* u4) const {
  if (!m_spectrum) return -101;
  if (!m_effCal) return -41;
  if (!a0 || !a1 || !a2 || !a3 || !a4) return -103;
  double u[5] = {};
  const int rc = hdCall(-41, [&] {
    return JCALeffGetCalCoeff(m_effCal, a0, a1, a2, a3, a4, &u[0], &u[1], &u[2], &u[3], &u[4]);
  });
  if (rc != 0) return rc;
  // The five values are required, the five uncertainties are not. The library writes all of the
  // latter into a local array, and this loop hands on those that were asked for.
  double* outs[5] = {u0, u1, u2, u3, u4};
  for (int i = 0; i < 5; ++i)
    if (outs[i]) *outs[i] = u[i];
  return 0;
}

int CGammaDoc::hdGetDocEffCalibCoeffH(double* a0, double* a1, double* a2, double* a3, double* a4,
                                      double* u0, double* u1, double* u2, double* u3,
                                      double* u4) const {
  if (!m_spectrum) return -101;
  if (!m_effCal) return -41;
  if (!a0 || !a1 || !a2 || !a3 || !a4) return -103;
  double u[5] = {};
  const int rc = hdCall(-41, [&] {
    return JCALeffGetCalCoeffH(m_effCal, a0, a1, a2, a3, a4, &u[0], &u[1], &u[2], &u[3], &u[4]);
  });
  if (rc != 0) return rc;
  double* outs[5] = {u0, u1, u2, u3, u4};
  for (int i = 0; i < 5; ++i)
    if (outs[i]) *outs[i] = u[i];
  return 0;
}

int CGammaDoc::hdSetDocEffCalibCoeff(double a0, double a1, double a2, double a3, double a4,
                                     double u0, double u1, double u2, double u3, double u4) {
  if (!m_spectrum) return -101;
  if (!m_effCal) return -41;
  const int rc = hdCall(
      -12, [&] { return JCALeffSetCalCoeff(m_effCal, a0, a1, a2, a3, a4, u0, u1, u2, u3, u4); });
  if (rc != 0) return rc;
  // Setting this half of the coefficients also marks the efficiency as calibrated and keeps its
  // text. hdSetDocEffCalibCoeffH does not touch the flag, so setting that half alone leaves the
  // state as it was.
  return hdSetDocEffCalibrated(true, QStringLiteral("__"));
}

int CGammaDoc::hdSetDocEffCalibCoeffH(double a0, double a1, double a2, double a3, double a4,
                                      double u0, double u1, double u2, double u3, double u4) {
  if (!m_spectrum) return -101;
  if (!m_effCal) return -41;
  return hdCall(
      -12, [&] { return JCALeffSetCalCoeffH(m_effCal, a0, a1, a2, a3, a4, u0, u1, u2, u3, u4); });
}

// Writes out one setter for a single value of the efficiency calibration: no spectrum -101, no
// calibration object -41, a refused value -12.
#define HD_EFF_SETTER(Member, Type, Call)                      \
  int CGammaDoc::Member(Type value) {                          \
    if (!m_spectrum) return -101;                              \
    if (!m_effCal) return -41;                                 \
    return hdCall(-12, [&] { return Call(m_effCal, value); }); \
  }
// The matching getter: it also answers -103 for a null output, and a failed read is -41, not -12.
// Both macros are undefined after their last use.
#define HD_EFF_GETTER(Member, Type, Call)                    \
  int CGammaDoc::Member(Type* out) const {                   \
    if (!m_spectrum) return -101;                            \
    if (!m_effCal) return -41;                               \
    if (!out) return -103;                                   \
    return hdCall(-41, [&] { return Call(m_effCal, out); }); \
  }
HD_EFF_SETTER(hdSetDocEffCalibPolyDegree, int, JCALeffSetCalPolyDegree)
HD_EFF_SETTER(hdSetDocEffCalibPolyDegreeLowCurve, int, JCALeffSetCalPolyDegreeLowCurve)
HD_EFF_SETTER(hdSetDocEffCalibMethod, int, JCALeffSetCalMethod)
HD_EFF_SETTER(hdSetDocEffCalibFitCurveModel, int, JCALeffSetCalFitCurveModel)
HD_EFF_SETTER(hdSetDocEffCalibCrossoverPointValue, double, JCALeffSetCalCrossoverPointValue)
HD_EFF_GETTER(hdGetDocEffCalibPolyDegree, int, JCALeffGetCalPolyDegree)
HD_EFF_GETTER(hdGetDocEffCalibPolyDegreeLowCurve, int, JCALeffGetCalPolyDegreeLowCurve)
HD_EFF_GETTER(hdGetDocEffCalibMethod, int, JCALeffGetCalMethod)
HD_EFF_GETTER(hdGetDocEffCalibFitCurveModel, int, JCALeffGetCalFitCurveModel)
HD_EFF_GETTER(hdGetDocEffCalibCrossoverPointValue, double, JCALeffGetCalCrossoverPointValue)
#undef HD_EFF_SETTER
#undef HD_EFF_GETTER

int CGammaDoc::hdGetEffFromEn(double e, double ue, double* eff, double* unc) const {
  // Needs only the calibration object, not a spectrum, and neither the calibrated flag nor the
  // group list is looked at: the answer comes from the curve loaded last.
  if (!m_effCal) return -41;
  if (!eff) return -103;
  double u = 0.0;
  const int rc = hdCall(-41, [&] { return JCALeffGetEffFromEn(m_effCal, e, ue, eff, &u, true); });
  if (rc == 0 && unc) *unc = u;
  return rc;
}

int CGammaDoc::hdEffCalibAddPoint(double e, double ue, double eff, double ueff, double weight) {
  if (!m_spectrum) return -101;
  if (!m_effCal) return -41;
  return hdCall(-12, [&] { return JCALeffAddPoint(m_effCal, e, ue, eff, ueff, weight); });
}

int CGammaDoc::hdDoEffCal() {
  if (!m_effCal) return -45;
  return hdCall(-45, [&] { return JCALeffDoCalib(m_effCal); });
}

int CGammaDoc::hdEffCalibDelAll() {
  if (!m_effCal) return -40;
  return hdCall(-40, [&] { return JCALeffDelAll(m_effCal); });
}

int CGammaDoc::hdEffCalibSetID(const QString& id) {
  if (!m_spectrum) return -101;
  if (!m_effCal) return -40;
  m_effCalibId = id;
  return 0;
}

int CGammaDoc::hdEffCalibGetID(QString* out) const {
  if (!m_spectrum) return -101;
  if (!m_effCal) return -40;
  if (!out) return -102;
  *out = m_effCalibId;
  return 0;
}

// ---- Efficiency groups ----

int CGammaDoc::hdEffGetNoOfGroups(int* out) const {
  if (!out) return -102;
  *out = static_cast<int>(m_effGroups.size());
  return 0;
}

int CGammaDoc::hdEffAddGroup(const stEfficiency& group) {
  try {
    // Only stores the group. The curve in use does not change until hdEffSetGroup loads one.
    m_effGroups.push_back(group);
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdEffGetGroup(int index, stEfficiency* out) const {
  if (!out || index < 0 || index >= static_cast<int>(m_effGroups.size())) return -21;
  try {
    *out = m_effGroups[static_cast<size_t>(index)];
  } catch (...) {
    return -21;
  }
  return 0;
}

int CGammaDoc::hdEffSetGroup(const stEfficiency& group) {
  try {
    // Adds the included points to those the calibration object has; nothing is cleared here. A
    // caller who wants this group's points alone has to call hdEffCalibDelAll before.
    for (const stEfficiencyPoint& p : group.points)
      if (p.include)
        hdEffCalibAddPoint(p.energy.value, p.energy.uncertainty, p.efficiency.value,
                           p.efficiency.uncertainty, p.weight);
    // The results of these setters are not looked at, so a 0 from this method says that no
    // exception came up, not that each setting was accepted.
    hdSetDocEffCalibMethod(group.method);
    hdSetDocEffCalibFitCurveModel(group.fitCurveModel);
    hdSetDocEffCalibPolyDegree(group.polyDegree);
    hdSetDocEffCalibPolyDegreeLowCurve(group.lowCurveDegree);
    hdSetDocEffCalibCrossoverPointValue(group.crossover);
    hdSetDocEffCalibWeightWithUnc(group.weightWithUncertainty);
    const std::vector<stDataHolder>& c = group.coefficients;
    // Only a group without any coefficient keeps the curve there is: one
    // whose coefficients are all negative is a curve all the same.
    bool given = false;
    for (const stDataHolder& h : c) given = given || h.value != 0.0;
    // The first five coefficients belong to one setter and the next five to the H one, so fewer
    // than ten are not loaded at all. Loading them also marks the efficiency as calibrated.
    if (given && c.size() >= 10) {
      hdSetDocEffCalibCoeff(c[0].value, c[1].value, c[2].value, c[3].value, c[4].value,
                            c[0].uncertainty, c[1].uncertainty, c[2].uncertainty, c[3].uncertainty,
                            c[4].uncertainty);
      hdSetDocEffCalibCoeffH(c[5].value, c[6].value, c[7].value, c[8].value, c[9].value,
                             c[5].uncertainty, c[6].uncertainty, c[7].uncertainty, c[8].uncertainty,
                             c[9].uncertainty);
    }
    hdSetDocEffCalibChi2(group.chi2);
    // The r2 pair holds R2 in value and the adjusted R2 in uncertainty.
    // hdEffCalibCalculateForDensity fills it the same way.
    hdSetDocEffCalibR2(group.r2.value, group.r2.uncertainty);
    hdSetDocEffCalibCovMatrix(group.covariance);
    hdSetDocEffCalibCovMatrixLowCurve(group.covarianceLowCurve);
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdEffRemoveAllGroups() {
  try {
    // The points go from the library object together with the groups. Without a calibration object
    // the list is still cleared.
    if (m_effCal) JCALeffDelAll(m_effCal);
    m_effGroups.clear();
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdEffUpdateFittedEffValues() {
  if (m_effGroups.empty()) return -46;
  try {
    for (stEfficiencyPoint& p : m_effGroups.front().points) {
      double f = 0.0, uf = 0.0;
      // A point whose efficiency cannot be calculated keeps its earlier fitted value and residual.
      if (hdGetEffFromEn(p.energy.value, p.energy.uncertainty, &f, &uf) != 0) continue;
      p.fittedEfficiency = {f, uf};
      // The residual is the point's efficiency minus the curve, so it is positive where the curve
      // runs below the point. An efficiency of 0.030 ± 0.003 against a fitted 0.028 ± 0.004 gives
      // 0.002 ± 0.005.
      p.residual = p.efficiency.value - f;
      const double u = p.efficiency.uncertainty;
      p.residualUncertainty = std::sqrt(u * u + uf * uf);
    }
  } catch (...) {
    return -46;
  }
  return 0;
}

int CGammaDoc::hdEffCalibCalculateForDensity(double density) {
  if (!m_effCal) return -41;
  // A spline needs two densities.
  if (m_effGroups.size() < 2) return -25;
  try {
    std::vector<double> energies;
    for (const stEfficiency& g : m_effGroups)
      for (const stEfficiencyPoint& p : g.points) {
        const double e = p.energy.value;
        bool known = false;
        // Energies within 0.5 percent of one already listed count as the same line. With 1000 in
        // the list 1004 is dropped and 1006 becomes an entry of its own. The value met first
        // stands for the line.
        for (double k : energies) known = known || (0.995 * k <= e && e <= 1.005 * k);
        if (!known) energies.push_back(e);
      }

    // Interpolate each energy's efficiency over density. A group whose curve
    // gives no efficiency is left out of that energy's spline instead of
    // pulling it toward (0, 0); an energy whose result is not positive is
    // dropped, since the efficiency fit works on logarithms.
    std::vector<double> keptEnergies, keptEfficiencies;
    for (double e : energies) {
      std::vector<double> densities, efficiencies;
      for (const stEfficiency& g : m_effGroups) {
        const stEfficiency copy(g);
        // Each group's curve is loaded into the one calibration object before it is asked for the
        // energy, so this object ends up holding the last group and not the one that was active
        // before the call.
        hdEffSetGroup(copy);
        double eff = 0.0;
        if (hdGetEffFromEn(e, 0.0, &eff, nullptr) == 0) {
          densities.push_back(g.sampleDensity);
          efficiencies.push_back(eff);
        }
      }
      // Fewer than two groups with a value at this energy cannot carry a spline, and the energy is
      // left out of the new curve.
      if (densities.size() < 2) continue;
      // The two large end slopes ask for a natural spline, with no curvature at the first and the
      // last density.
      Spline_interp spline(densities, efficiencies, 1.e99, 1.e99);
      const double eff = spline.interp(density);
      if (eff > 0.0 && std::isfinite(eff)) {
        keptEnergies.push_back(e);
        keptEfficiencies.push_back(eff);
      }
    }
    if (keptEnergies.empty()) return -25;

    const stEfficiency& first = m_effGroups.front();
    stEfficiency group(first);
    group.points.clear();
    // Loading the groups above has added their points to the calibration object. They have to go
    // before the fit, or the new curve would run through them as well.
    hdEffCalibDelAll();
    for (size_t i = 0; i < keptEnergies.size(); ++i) {
      // Interpolated points have no uncertainty of their own, so each goes in with zero
      // uncertainties and the same weight of 1.
      hdEffCalibAddPoint(keptEnergies[i], 0.0, keptEfficiencies[i], 0.0, 1.0);
      stEfficiencyPoint p;
      p.include = true;
      p.energy = {keptEnergies[i], 0.0};
      p.efficiency = {keptEfficiencies[i], 0.0};
      p.weight = 1.0;
      p.fileName = first.fileName;
      group.points.push_back(p);
    }
    if (hdDoEffCal() != 0) return -25;

    // The first five come from the plain getter and the next five from the H one, the order in
    // which hdEffSetGroup takes them back. A failure of either ends the calculation with the
    // groups unchanged.
    std::vector<stDataHolder> c(stEfficiency::kCoefficients);
    if (hdGetDocEffCalibCoeff(&c[0].value, &c[1].value, &c[2].value, &c[3].value, &c[4].value,
                              &c[0].uncertainty, &c[1].uncertainty, &c[2].uncertainty,
                              &c[3].uncertainty, &c[4].uncertainty) != 0 ||
        hdGetDocEffCalibCoeffH(&c[5].value, &c[6].value, &c[7].value, &c[8].value, &c[9].value,
                               &c[5].uncertainty, &c[6].uncertainty, &c[7].uncertainty,
                               &c[8].uncertainty, &c[9].uncertainty) != 0)
      return -25;
    bool positive = false;
    for (const stDataHolder& h : c) positive = positive || h.value > 0.0;
    if (!positive) return -25;

    double chi2 = 0.0, r2 = 0.0, r2Adj = 0.0;
    // The statistics are only informative: if one cannot be read, zeros are stored and the new
    // curve is kept.
    if (hdGetDocEffCalibChi2(&chi2) != 0) chi2 = 0.0;
    if (hdGetDocEffCalibR2(&r2, &r2Adj) != 0) r2 = r2Adj = 0.0;
    NRmatrix<double> cov, covLow;
    if (hdGetDocEffCalibCovMatrix(&cov) != 0) cov = NRmatrix<double>(10, 10, 0.0);
    if (hdGetDocEffCalibCovMatrixLowCurve(&covLow) != 0) covLow = NRmatrix<double>(10, 10, 0.0);
    group.coefficients = c;
    group.chi2 = chi2;
    group.r2 = {r2, r2Adj};
    group.covariance = cov;
    group.covarianceLowCurve = covLow;
    group.sampleDensity = density;
    QString name;
    // A label "Beaker" with density 1.2 and distance 10 becomes "Beaker - 1.2 g/cm^3 - 10 cm",
    // with the decimal sign of m_locale. Without a label the name starts with the density.
    if (!first.setupLabel.isEmpty()) name = first.setupLabel + QStringLiteral(" - ");
    name += QStringLiteral("%1 g/cm^3 - ").arg(m_locale.toString(density, 'g', 6));
    name += QStringLiteral("%1 cm").arg(m_locale.toString(first.sampleDistance, 'g', 6));
    group.setupLabel = name;

    // The new group takes the place of all the others. This comes after the last step that can end
    // with an error return, and after the last use of first, which refers into this vector. A
    // further density needs the original groups to be added again.
    m_effGroups.clear();
    m_effGroups.push_back(group);
  } catch (...) {
    return -25;
  }
  // Needs the new group in first place and the new curve in the calibration object; it then fills
  // in the fitted values and residuals of the interpolated points.
  hdEffUpdateFittedEffValues();
  return 0;
}

// ---- Calibration points ----

int CGammaDoc::hdCalibPointsAddPoint(stCalibrationPoint point) {
  try {
    // The peak id is the key: a second point for the same peak replaces the first, so each peak
    // has one point at most.
    auto same = std::find_if(m_calibPoints.begin(), m_calibPoints.end(),
                             [&](const stCalibrationPoint& p) { return p.peakId == point.peakId; });
    if (same != m_calibPoints.end())
      *same = point;
    else
      m_calibPoints.push_back(point);
    // Keeps the points rising in energy. An index obtained before this call may name another point
    // afterwards.
    std::sort(m_calibPoints.begin(), m_calibPoints.end(),
              [](const stCalibrationPoint& a, const stCalibrationPoint& b) {
                return a.energy.value < b.energy.value;
              });
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdCalibPointsGetNoOfPoints(int* out) const {
  if (out) *out = static_cast<int>(m_calibPoints.size());
  return 0;
}

int CGammaDoc::hdCalibPointsGetPoint(int index, stCalibrationPoint* out) const {
  if (m_calibPoints.empty()) return -41;
  if (!out) return 0;
  // An index outside the list, a negative one included, gives the last point instead of an error.
  // A loop has to take its end from hdCalibPointsGetNoOfPoints.
  if (index < 0 || index >= static_cast<int>(m_calibPoints.size()))
    index = static_cast<int>(m_calibPoints.size()) - 1;
  try {
    *out = m_calibPoints[static_cast<size_t>(index)];
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdCalibPointsRemovePoint(int index) {
  if (index < 0 || index >= static_cast<int>(m_calibPoints.size())) return -22;
  // The int overload removes by place in the list, the double one by peak position: with 3 the
  // fourth point goes, with 3.0 the point filed under centroid 3. The type of the argument decides
  // between them.
  m_calibPoints.erase(m_calibPoints.begin() + index);
  return 0;
}

int CGammaDoc::hdCalibPointsRemovePoint(double id) {
  if (m_calibPoints.empty()) return -22;
  if (std::isnan(id)) return 0;  // names no point
  try {
    // Keys are made from positions as peak ids are, so a position outside
    // the int range names the point its peak was filed under.
    const int key = peakIdFromCentroid(id);
    auto it = std::find_if(m_calibPoints.begin(), m_calibPoints.end(),
                           [&](const stCalibrationPoint& p) { return p.peakId == key; });
    // A position without a point is no error: the list stays as it is and the result is 0.
    if (it != m_calibPoints.end()) m_calibPoints.erase(it);
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdCalibPointsRemoveAll() {
  m_calibPoints.clear();
  return 0;
}

int CGammaDoc::hdCalibPointsUpdateAll() {
  if (!m_enCal) return -41;
  try {
    for (stCalibrationPoint& p : m_calibPoints) {
      double e = 0.0, ue = 0.0;
      // Brings the points up to date after a change of the energy calibration, starting from their
      // stored channels. A point that cannot be converted keeps its old energy, width and library
      // line.
      if (hdGetEnFromChannel(p.channel.value, p.channel.uncertainty, &e, &ue) != 0) continue;
      p.energy = {e, ue};
      // The library line was chosen for the old energy and may not fit the new one, so the
      // assignment is dropped and has to be made again.
      p.library = stNucLib();
      p.libraryAssigned = false;
      p.libraryKey = 0;
      p.radiationType = 0;
      double w = 0.0, uw = 0.0;
      if (hdGetFwhmEnFromFwhmChan(p.channel.value, p.channel.uncertainty, p.fwhmChannels.value,
                                  p.fwhmChannels.uncertainty, &w, &uw) != 0)
        continue;
      p.fwhmEnergy = {w, uw};
    }
  } catch (int) {
    return -20;
  }
  return 0;
}

// ---- Artefact lines ----

namespace {
// The checks shared by the line calculations below: no energy calibration -41, a null output -103,
// a failed call -41. The uncertainty is not checked, because each caller receives it in a local
// and passes it on only if it was asked for.
template <class F>
int artefact(CCalEn* cal, double* out, F&& call) {
  if (!cal) return -41;
  if (!out) return -103;
  return hdCall(-41, call);
}
}  // namespace

int CGammaDoc::hdGetComptonEdge(double e, double u, double* out, double* outUnc) const {
  double unc = 0.0;
  const int rc =
      artefact(m_enCal, out, [&] { return JCALenGetComptonEdge(m_enCal, e, u, out, &unc); });
  if (rc == 0 && outUnc) *outUnc = unc;
  return rc;
}

int CGammaDoc::hdGetBackScatterPeak(double e, double u, double* out, double* outUnc) const {
  double unc = 0.0;
  const int rc =
      artefact(m_enCal, out, [&] { return JCALenGetBackScatterPeak(m_enCal, e, u, out, &unc); });
  if (rc == 0 && outUnc) *outUnc = unc;
  return rc;
}

int CGammaDoc::hdGetSum2Peak(double e, double u, double* out, double* outUnc) const {
  double unc = 0.0;
  const int rc =
      artefact(m_enCal, out, [&] { return JCALenGetSum2Peak(m_enCal, e, u, out, &unc); });
  if (rc == 0 && outUnc) *outUnc = unc;
  return rc;
}

int CGammaDoc::hdGetSum3Peak(double e, double u, double* out, double* outUnc) const {
  double unc = 0.0;
  const int rc =
      artefact(m_enCal, out, [&] { return JCALenGetSum3Peak(m_enCal, e, u, out, &unc); });
  if (rc == 0 && outUnc) *outUnc = unc;
  return rc;
}

int CGammaDoc::hdGetEscape1(double e, double u, double* out, double* outUnc) const {
  double unc = 0.0;
  const int rc = artefact(m_enCal, out, [&] { return JCALenGetEscape1(m_enCal, e, u, out, &unc); });
  if (rc == 0 && outUnc) *outUnc = unc;
  return rc;
}

int CGammaDoc::hdGetEscape2(double e, double u, double* out, double* outUnc) const {
  double unc = 0.0;
  const int rc = artefact(m_enCal, out, [&] { return JCALenGetEscape2(m_enCal, e, u, out, &unc); });
  if (rc == 0 && outUnc) *outUnc = unc;
  return rc;
}

int CGammaDoc::hdGetxRayEscapeK(double e, double u, double* out, double* outUnc) const {
  double unc = 0.0;
  const int rc = artefact(m_enCal, out, [&] {
    // The escape energy depends on the detector material, so the symbol of its main element goes
    // along. The byte array needs a name of its own: constData points into it and has to stay
    // valid during the call.
    const QByteArray symbol = m_detector.getMainElement().toLatin1();
    return JCALenGetxRayEscapeK(m_enCal, e, u, symbol.constData(), out, &unc);
  });
  if (rc == 0 && outUnc) *outUnc = unc;
  return rc;
}

int CGammaDoc::hdGetxRayEscapeL(double, double, double* out, double*) const {
  if (!m_enCal) return -41;
  if (!out) return -103;
  return -25;
}

// ---- Binding to the analysis object ----

int CGammaDoc::hdAnalysisSetEnCalib(void* calibration) {
  if (!m_spectrum) return -101;
  // The document must have a calibration of its own even though the one passed in is bound. The
  // handle is cast without a check, so it has to be a CCalEn, such as the one from
  // hdGetDocEnCalHdl.
  if (!m_enCal) return -40;
  return hdCall(-40,
                [&] { return JANSSetEnergyCal(m_analysis, static_cast<CCalEn*>(calibration)); });
}

int CGammaDoc::hdAnalysisSetFwhmCalib(void* calibration) {
  if (!m_spectrum) return -101;
  if (!m_fwhmCal) return -40;
  return hdCall(-40,
                [&] { return JANSSetFWHMCal(m_analysis, static_cast<CCalFWHM*>(calibration)); });
}

int CGammaDoc::hdAnalysisGetEnCalib(void** out) const {
  if (!out) return -13;
  return hdCall(-13, [&] {
    // The library wants a pointer of the exact type, so the handle passes through a typed local
    // that starts as null. It is handed on before the code is returned, also when the call failed.
    CCalEn* cal = nullptr;
    const int rc = JANSGetEnergyCal(m_analysis, &cal);
    *out = cal;
    return rc;
  });
}

int CGammaDoc::hdAnalysisGetFwhmCalib(void** out) const {
  if (!out) return -13;
  return hdCall(-13, [&] {
    CCalFWHM* cal = nullptr;
    const int rc = JANSGetFWHMCal(m_analysis, &cal);
    *out = cal;
    return rc;
  });
}
