/*
 * Turns the fitted, identified peaks of a gamma spectrum into activities, masses and detection
 * limits, and gathers these line by line into one result per nuclide. hdQuantifyDo drives the run:
 * it clears m_nuclideResults, computes activities, then the Currie limits, then the ISO 11929
 * limits, and at last combines the lines of each nuclide. The three passes share
 * hdActivityCalcMultiplicationFactor, which turns counts into activity, and addLineResult, which
 * merges what they find about the same line. Settings must be stored before the run. Methods
 * report 0 or a negative status, while codes in a warnings list qualify a result or say why there
 * is none.
 */
#include <algorithm>
#include <cmath>

#include "CBackground.h"
#include "CGammaDoc.h"
#include "CSpectrum.h"
#include "HarlinLimits.h"
#include "HarlinText.h"
#include "JNUC.h"
#include "DocumentSettings.h"

namespace {
constexpr double kLn2 = 0.69314718056;
// T * A / (ln 2 * N_A) in grams, kept with the Avogadro constant
// 6.02252e23 that the stored results were computed with.
constexpr double kMassDivisor = 4.1744927578662114e23;

CNUC* nuc(void* h) { return static_cast<CNUC*>(h); }

// Either curve points or an area is enough here. The test serves as a gate for the whole peak
// list, so the loops still check the area of each peak themselves.
bool hasFit(const stPeak& p) { return !p.fit.curveValues.empty() || p.fit.hasArea(); }

// A nuclide's own photons are its gamma and x-ray lines (kinds 1 to 7). The
// annihilation line (8) and the structural lines (9 and above: escapes, sum,
// backscatter, Compton edge) are made by other photons, so a peak identified
// as one of them says nothing of the amount of any nuclide.
constexpr int kAnnihilation = 8;
bool isNuclideLine(int kind) { return kind >= 1 && kind < kAnnihilation; }
bool identifiedAsNuclideLine(const stPeak& p) { return p.identified && isNuclideLine(p.library.radiationType); }
// Default line that the limit passes bind to instead of p.library, so that a peak of no nuclide
// does not hand on the key of its artefact line.
const stNucLib kNoLine;

// A null list is accepted and means that the caller does not want the codes.
void addWarning(std::vector<int>* list, int code) {
  if (list) list->push_back(code);
}

bool hasWarning(const std::vector<int>& list, int code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

// The report shows no activity at a date it does not know (-4) or decayed
// further than a correction can undo (-1), and neither does the document.
bool decayUnknown(const std::vector<int>& warnings) {
  return hasWarning(warnings, -4) || hasWarning(warnings, -1);
}
}  // namespace

// ---- Settings ----

int CGammaDoc::hdPeakSetActivitySettings(stActivitySettings settings) {
  // Stored unchecked. The date flags steer the decay correction, while method and weightingMethod
  // are handed on when the lines of a nuclide are combined.
  m_activitySettings = settings;
  return 0;
}

int CGammaDoc::hdPeakGetActivitySettings(stActivitySettings* settings) const {
  if (!settings) return -102;
  *settings = m_activitySettings;
  return 0;
}

int CGammaDoc::hdPeakSetMassCalcSettings(bool calculate, int report, int norm, int unit) {
  // The ranges are tested before anything is stored, so a refused call leaves the former settings
  // whole.
  if (report < 0 || report > 2 || norm < 0 || norm > 3 || unit < 0 || unit > 3) return -12;
  m_massCalculate = calculate;
  m_massReport = report;
  m_massNorm = norm;
  m_massUnit = unit;
  return 0;
}

int CGammaDoc::hdPeakGetMassCalcSettings(bool* calculate, int* report, int* norm, int* unit) const {
  // Only the first pointer is required; the others may be null when the caller does not need them.
  if (!calculate) return -102;
  *calculate = m_massCalculate;
  if (report) *report = m_massReport;
  if (norm) *norm = m_massNorm;
  if (unit) *unit = m_massUnit;
  return 0;
}

int CGammaDoc::hdMDASetCalcSettings(bool calculate, bool iso11929, int method, double error1, double error2,
                                    double error3, bool includeLibrary, bool externalLibrary,
                                    const QString& externalFile, int report, int norm, int unit, int decimals) {
  // Error probabilities are percentages from 0 to 50. A NaN fails both comparisons and is refused
  // too.
  auto errorOk = [](double e) { return e >= 0.0 && e <= 50.0; };
  if (method < 0 || method > 2 || !errorOk(error1) || !errorOk(error2) || !errorOk(error3) || report < 0 ||
      report > 2 || norm < 0 || norm > 3 || unit < 0 || unit > 5 || decimals < 0)
    return -12;
  // The string copies can throw, so they come before the plain fields are set: a failure here
  // leaves the other settings as they were. With externalLibrary off, the stored file name is kept
  // rather than replaced by the argument.
  try {
    QString file = m_mdaExternalFile;
    if (externalLibrary) file = externalFile;
    m_mdaExternalFile = file;
  } catch (...) {
    return -12;
  }
  m_mdaCalculate = calculate;
  m_mdaIso11929 = iso11929;
  m_mdaMethod = method;
  m_mdaError1 = error1;
  m_mdaError2 = error2;
  m_mdaError3 = error3;
  m_mdaIncludeLibrary = includeLibrary;
  m_mdaExternalLibrary = externalLibrary;
  m_mdaReport = report;
  m_mdaNorm = norm;
  m_mdaUnit = unit;
  m_mdaDecimals = decimals;
  return 0;
}

int CGammaDoc::hdMDAGetCalcSettings(bool* calculate, bool* iso11929, int* method, double* error1, double* error2,
                                    double* error3, bool* includeLibrary, bool* externalLibrary,
                                    char* externalFile, int fileCapacity, int* report, int* norm, int* unit,
                                    int* decimals) const {
  if (!calculate || !iso11929) return -102;
  *calculate = m_mdaCalculate;
  *iso11929 = m_mdaIso11929;
  if (method) *method = m_mdaMethod;
  if (error1) *error1 = m_mdaError1;
  if (error2) *error2 = m_mdaError2;
  if (error3) *error3 = m_mdaError3;
  if (includeLibrary) *includeLibrary = m_mdaIncludeLibrary;
  if (externalLibrary) *externalLibrary = m_mdaExternalLibrary;
  // The name is copied only into a buffer with room. If the copy fails, the outputs above have
  // already been written but those below have not.
  if (externalFile && fileCapacity > 0) {
    try {
      harlinCopyText(m_mdaExternalFile, externalFile, fileCapacity);
    } catch (...) {
      return -13;
    }
  }
  if (report) *report = m_mdaReport;
  if (norm) *norm = m_mdaNorm;
  if (unit) *unit = m_mdaUnit;
  if (decimals) *decimals = m_mdaDecimals;
  return 0;
}

int CGammaDoc::hdMDAForceIncLib() {
  m_mdaIncludeLibrary = true;
  return 0;
}

int CGammaDoc::hdINDSetYearsToKestrow(double years) {
  m_yearsToKestrow = years;
  return 0;
}

// ---- Per-peak values ----

int CGammaDoc::hdPeakSetActivity(double centroid, stDataHolder value) {
  int status = 0;
  stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  p->activity = value;
  // The flag lets hdPeakCalculateMass derive a mass from an activity set by hand, just as from a
  // calculated one.
  p->quantified = true;
  return 0;
}

int CGammaDoc::hdPeakSetMass(double centroid, stDataHolder value) {
  int status = 0;
  stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  p->mass = value;
  p->massComputed = true;
  return 0;
}

int CGammaDoc::hdPeakSetMDA(double centroid, stDataHolder value) {
  int status = 0;
  stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  p->mda = value;
  p->mdaComputed = true;
  return 0;
}

int CGammaDoc::hdPeakGetActivity(double centroid, stDataHolder* value) const {
  int status = 0;
  const stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  // A return of 0 says that the peak was found, not that it has an activity: quantified is not
  // consulted. A null value makes the call a plain test for the peak.
  if (value) *value = p->activity;
  return 0;
}

int CGammaDoc::hdPeakGetMass(double centroid, stDataHolder* value) const {
  int status = 0;
  const stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  if (value) *value = p->mass;
  return 0;
}

int CGammaDoc::hdPeakGetMDA(double centroid, stDataHolder* value) const {
  int status = 0;
  const stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  if (value) *value = p->mda;
  return 0;
}

// ---- Factors ----

int CGammaDoc::hdActivityCalcCorrectionFactor(double halfLife, double halfLifeUnc, double* factor,
                                              double* factorUnc, std::vector<int>* warnings) const {
  // Computes C = e^(-y) * (1 - e^-x) / x, with x the decay constant times the real time and y the
  // decay constant times the time from sample to start. It is the share of the reference activity
  // that the measurement saw on average. With a half-life of 1000 s and a real time of 1000 s, x
  // is 0.693 and C is 0.721; a sample date 1000 s before the start halves that to 0.361.
  if (!factor) return -103;
  double live = 0, real = 0;
  // Decay goes on during dead time, so the real time counts here and not the live time.
  if (!acquisitionTimes(&live, &real) || !(real > 0.0)) return -450;
  double td = 0.0;
  if (m_activitySettings.atSampleDate) {
    QDateTime sampleDate;
    m_sample.bGetDateTime(&sampleDate);
    // Positive when the sample was taken before the measurement started.
    td = static_cast<double>(sampleDate.secsTo(m_measurement.startDate));
    // A sample taken after its measurement, or dated before any could be,
    // has a date that is damaged or a default.
    if (!sampleDate.isValid() || !m_measurement.startDate.isValid() || td < 0 ||
        sampleDate.date().year() < kHarlinEarliestYear) {
      addWarning(warnings, -4);
      return -450;
    }
  }
  auto unity = [&]() {
    *factor = 1.0;
    if (factorUnc) *factorUnc = 0.0;
    return 0;
  };
  // No half-life means no decay to correct, so the factor is exactly 1 with no uncertainty.
  if (halfLife <= 0.0) return unity();
  // With neither date chosen, the activity stays the mean over the measurement. A sample date
  // implies the correction for decay during the measurement as well, whatever atMeasurementStart
  // says.
  if (!m_activitySettings.atSampleDate && !m_activitySettings.atMeasurementStart) return unity();

  const double lambda = kLn2 / halfLife;
  const double x = lambda * real;
  // expm1 keeps the digits for long-lived nuclides. With a half-life of 1e17 s and a real time of
  // 1000 s, x is about 7e-15, and 1 - exp(-x) would have only about two good digits left.
  const double c0 = -std::expm1(-x) / x;
  double c = c0;
  // C depends on T through x and y alike; first-order propagation gives
  // dC/C = (dT/T) * ((1 - e^-x / C0) + y), with y = 0 without a sample date.
  double y = 0.0;
  if (m_activitySettings.atSampleDate) {
    y = lambda * td;
    c = std::exp(-y) * c0;
    // A y of 15 is about 21.6 half-lives, which leaves some 3e-7 of the activity. The warning does
    // not stop the calculation: the factor is still returned, and the caller decides whether to
    // use it.
    if (y > 15.0 || c > 1000.0) addWarning(warnings, -1);
  }
  if (x > 15.0 || c > 1000.0) addWarning(warnings, -1);
  // For x = 0.693 and y = 0 the bracket is 1 - 0.5 / 0.721 = 0.307, so a half-life known to 10 %
  // gives a factor known to about 3.1 %.
  const double r = (halfLifeUnc / halfLife) * std::fabs((1.0 - std::exp(-x) / c0) + y);
  *factor = c;
  if (factorUnc) *factorUnc = c * r;
  return 0;
}

int CGammaDoc::hdActivityCalcMultiplicationFactor(stDataHolder energy, stDataHolder intensity,
                                                  stDataHolder halfLife, double* factor, double* factorUnc,
                                                  std::vector<int>* warnings) const {
  // Finds the factor that turns a net area into an activity: 1 / (efficiency * 0.01 * intensity *
  // live time * C). With efficiency 0.02, intensity 50, 1000 s live and C = 1 the divisor is 10,
  // so 500 counts give an activity of 50.
  if (!factor) return -103;
  // Decayed to the sample date, an activity needs the measurement's start:
  // with the start unknown there is none, rather than one at another date.
  if (m_activitySettings.atSampleDate && !m_measurement.startDate.isValid()) {
    addWarning(warnings, -4);
    return -450;
  }
  double c = 1.0, uc = 0.0;
  // The decay codes are collected in a list of their own, because the caller's list may already
  // hold codes from elsewhere and the tests below must see just those of this call.
  std::vector<int> decay;
  const int corrected =
      hdActivityCalcCorrectionFactor(halfLife.value, halfLife.uncertainty, &c, &uc, &decay);
  // A factor that underflows is a decay no correction undoes.
  if (corrected == 0 && !(std::isnormal(c) && c > 0) && !hasWarning(decay, -1)) decay.push_back(-1);
  if (warnings) warnings->insert(warnings->end(), decay.begin(), decay.end());
  // A peak of no nuclide is not decayed, whatever the dates.
  if (halfLife.value > 0.0 && decayUnknown(decay)) return -450;
  // Reached after a failure when the real time is missing, or when the dates are bad but there is
  // no half-life. The calculation then goes on without decay correction.
  if (corrected != 0) {
    c = 1.0;
    uc = 0.0;
  }
  // A weak line is only flagged; an intensity of 0 is refused further down, where the divisor is
  // no longer positive.
  if (intensity.value < 0.1) addWarning(warnings, -2);
  double eff = 0.0, ueff = 0.0;
  // Without a positive energy the efficiency stays 0, so the call ends at the divisor test with
  // -25.
  if (energy.value > 0.0) {
    if (!efficiencyAt(energy.value, &eff, &ueff) || !(eff > 0.0)) return -41;
  }
  double live = 0.0;
  if (!acquisitionTimes(&live, nullptr) || !(live > 0.0)) return -13;
  const double d = eff * 0.01 * intensity.value * live * c;
  // Written so that a NaN is refused too, before the division.
  if (!(d > 0.0)) return -25;
  auto ratio = [](double u, double v) { return v > 0.0 ? u / v : 0.0; };
  const double ri = ratio(intensity.uncertainty, intensity.value);
  const double re = ratio(ueff, eff);
  const double rc = ratio(uc, c);
  *factor = 1.0 / d;
  // Relative uncertainties add in quadrature, with the live time taken as exact: 3 % on the
  // intensity and 4 % on the efficiency give 5 % on the factor, if the decay adds nothing.
  if (factorUnc) *factorUnc = *factor * std::sqrt(ri * ri + re * re + rc * rc);
  return 0;
}

// ---- Activities and masses ----

int CGammaDoc::hdPeakCalculateActivities() {
  // A return of 0 means that the pass ran, not that it found an activity: peaks that do not
  // qualify are skipped without a status.
  if (!m_effCalibrated || !m_effCal) return -450;
  if (m_peaks.empty()) return -61;
  const bool anyFit = std::any_of(m_peaks.begin(), m_peaks.end(), hasFit);
  const bool anyIdentified = std::any_of(m_peaks.begin(), m_peaks.end(), [](const stPeak& p) { return p.identified; });
  // One peak with a fit and another with an identification are enough to pass; the loop asks for
  // both on the same peak.
  if (!anyFit || !anyIdentified) return -450;
  try {
    for (stPeak& p : m_peaks) {
      const stNucLib& lib = p.library;
      const double area = p.fit.area.value;
      // A peak that does not stand out of its continuum gives no activity;
      // its detection limit says what it can.
      if (!lib.analytical || !identifiedAsNuclideLine(p) || !(area > 0.0) || !peakSignificant(p))
        continue;
      std::vector<int> warnings;
      double f = 0, uf = 0;
      if (hdActivityCalcMultiplicationFactor(p.fit.energy, lib.intensity, lib.halfLife, &f, &uf,
                                             &warnings) != 0) {
        // Listed with why it has no activity, not left out.
        if (decayUnknown(warnings))
          hdNuclideResAddActivityMass(true, p.id, lib.radiationKey, lib.radiationType,
                                      lib.analytical, false, stDataHolder(), stDataHolder(),
                                      warnings);
        // After other failures, such as no efficiency at this energy, the peak gets no entry from
        // this pass.
        continue;
      }
      double a = f * area;
      // Both corrections are multipliers, and a value of 0 or less leaves the activity as it is.
      // Their own uncertainties do not enter the result, since rho is built from the factor and
      // the area alone.
      if (lib.selfAbsorption > 0.0) a *= lib.selfAbsorption;
      if (lib.coincidenceSumming > 0.0) a *= lib.coincidenceSumming;
      const double rf = f != 0.0 ? uf / f : 0.0;
      const double ra = p.fit.area.uncertainty / area;
      const double rho = std::sqrt(rf * rf + ra * ra);
      p.activity = {a, a * rho};
      p.quantified = true;
      stDataHolder mass;
      if (a > 0.0) {
        // Starts at 0, so a lookup that does not fill it in gives a mass of 0 rather than a random
        // one.
        int massNumber = 0;
        JNUCGetRadiation(nuc(m_nukeLib), lib.radiationKey, nullptr, &massNumber, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        const double t = lib.halfLife.value;
        // The half-life is in seconds. For 9.5e8 s, an activity of 1000 per second and mass number
        // 137 this gives 9.5e11 / 4.17e23 * 137, about 3.1e-10 g.
        const double m = t * a / kMassDivisor * massNumber;
        const double rt = t > 0.0 ? lib.halfLife.uncertainty / t : 0.0;
        mass = {m, std::fabs(m) * std::sqrt(rt * rt + rho * rho)};
        p.mass = mass;
        p.massComputed = true;
      }
      hdNuclideResAddActivityMass(true, p.id, lib.radiationKey, lib.radiationType, lib.analytical, false,
                                  p.activity, mass, warnings);
    }
  } catch (...) {
    return -450;
  }
  return 0;
}

// Derives masses again from the activities the peaks already hold, whether calculated or set by
// hdPeakSetActivity. It updates the peaks only; the mass values in m_nuclideResults stay as they
// are.
int CGammaDoc::hdPeakCalculateMass() {
  if (m_peaks.empty()) return -61;
  const bool anyFit = std::any_of(m_peaks.begin(), m_peaks.end(), hasFit);
  const bool anyIdentified = std::any_of(m_peaks.begin(), m_peaks.end(), [](const stPeak& p) { return p.identified; });
  if (!anyFit || !anyIdentified) return -450;
  try {
    for (stPeak& p : m_peaks) {
      const stNucLib& lib = p.library;
      if (!lib.analytical || !identifiedAsNuclideLine(p) || !(p.fit.area.value > 0.0) || !p.quantified) continue;
      const double a = p.activity.value;
      if (!(a > 0.0)) continue;
      // The activity's uncertainty already contains those of the factor and the area, so only the
      // half-life is added below.
      const double rho = p.activity.uncertainty / a;
      int massNumber = 0;
      JNUCGetRadiation(nuc(m_nukeLib), lib.radiationKey, nullptr, &massNumber, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      const double t = lib.halfLife.value;
      const double m = t * a / kMassDivisor * massNumber;
      const double rt = t > 0.0 ? lib.halfLife.uncertainty / t : 0.0;
      p.mass = {m, std::fabs(m) * std::sqrt(rt * rt + rho * rho)};
      p.massComputed = true;
    }
  } catch (...) {
    return -451;
  }
  return 0;
}

// ---- Nuclide results ----

namespace {
// Tells addLineResult which fields of a line a call supplies, so that one pass does not overwrite
// what another has stored.
enum class LineValues { ActivityMass, Mda, Iso };
}

// Files one line's values under its nuclide, creating the nuclide or the line when it is new. For
// ActivityMass v1 is the activity and v2 the mass; for Mda v1 is the limit and v2 is unused; for
// Iso the values come through iso.
static int addLineResult(CGammaDoc* doc, std::vector<CNuclideResults>* results, void* library, bool identified,
                         int peakKey, int radKey, int kind, bool analytical, bool external, LineValues what,
                         stDataHolder v1, stDataHolder v2, const stMDAISO11929* iso,
                         const std::vector<int>* warnings) {
  try {
    QString name;
    // A key of 0 or a failed label leaves the name empty, and the values are then filed under that
    // empty name instead of being dropped.
    if (radKey != 0) {
      name = QStringLiteral("%s-%a");
      if (doc->hdGetNucLibLabelFormatted(radKey, kind, &name) != 0) name.clear();
    }
    stNuclideLineResults line;
    line.peakId = peakKey;
    line.radiationKey = radKey;
    line.radiationType = kind;
    line.analytical = analytical;
    if (what == LineValues::ActivityMass) {
      line.activity = v1;
      line.mass = v2;
    } else if (what == LineValues::Mda) {
      line.mda = v1;
    } else if (iso) {
      line.iso11929 = *iso;
    }
    if (warnings) line.warningCodes = *warnings;
    CNUC* h = static_cast<CNUC*>(library);
    double ev = 0, ee = 0, iv = 0, ie = 0;
    bool keyline = false;
    // If the lookup fails, the line is still listed, with its energy and intensity at their
    // defaults.
    if (JNUCGetRadiation(h, radKey, nullptr, nullptr, nullptr, nullptr, nullptr, &ev, &ee, &iv, &ie, nullptr,
                         nullptr, &keyline) == 0) {
      line.energy = {ev, ee};
      line.intensity = {iv, ie};
      line.keyLine = keyline;
    }
    double hlv = 0, hle = 0;
    char text[256] = {0};
    char jpi[256] = {0};
    if (JNUCGetDecayMode(h, radKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &hlv, &hle, text,
                         jpi) == 0)
      line.halfLife = {hlv, hle};

    // The probe carries just the identity, without lines, so the search depends on how
    // CNuclideResults compares for equality.
    const CNuclideResults probe(name, identified, external);
    auto entry = std::find(results->begin(), results->end(), probe);
    if (entry == results->end()) {
      CNuclideResults fresh(name, identified, external);
      fresh.lines.push_back(line);
      fresh.analytical = analytical;
      results->push_back(fresh);
      return 0;
    }
    // Library lines without a peak all carry the peak id -1, so the radiation key is what keeps
    // them apart.
    auto same = std::find_if(entry->lines.begin(), entry->lines.end(), [&](const stNuclideLineResults& l) {
      return l.peakId == line.peakId && l.radiationKey == line.radiationKey;
    });
    if (same == entry->lines.end()) {
      entry->lines.push_back(line);
      // One analytical line makes the nuclide analytical; a later line that is not analytical does
      // not take that back.
      if (analytical) entry->analytical = true;
      return 0;
    }
    // Only the fields of the current pass are replaced. A peak that goes through the activity,
    // Currie and ISO passes under the same key thus ends up as one line with three sets of values.
    if (what == LineValues::ActivityMass) {
      same->activity = line.activity;
      same->mass = line.mass;
    } else if (what == LineValues::Mda) {
      same->mda = line.mda;
    } else {
      same->iso11929 = line.iso11929;
    }
    same->analytical = analytical;
    same->keyLine = line.keyLine;
    return 0;
  } catch (...) {
    return -999;
  }
}

int CGammaDoc::hdNuclideResAddActivityMass(bool identified, int peakKey, int radKey, int kind, bool analytical,
                                           bool external, stDataHolder activity, stDataHolder mass,
                                           const std::vector<int>& warnings) {
  return addLineResult(this, &m_nuclideResults, m_nukeLib, identified, peakKey, radKey, kind, analytical, external,
                       LineValues::ActivityMass, activity, mass, nullptr, &warnings);
}

int CGammaDoc::hdNuclideResAddMDA(bool identified, int peakKey, int radKey, int kind, bool analytical,
                                  bool external, stDataHolder mda, const std::vector<int>& warnings) {
  return addLineResult(this, &m_nuclideResults, m_nukeLib, identified, peakKey, radKey, kind, analytical, external,
                       LineValues::Mda, mda, stDataHolder(), nullptr, &warnings);
}

int CGammaDoc::hdNuclideResAddISO11929(bool identified, int peakKey, int radKey, int kind, bool analytical,
                                       bool external, const stMDAISO11929& record) {
  // No separate warnings are passed, because the ISO record carries its own codes.
  return addLineResult(this, &m_nuclideResults, m_nukeLib, identified, peakKey, radKey, kind, analytical, external,
                       LineValues::Iso, stDataHolder(), stDataHolder(), &record, nullptr);
}

int CGammaDoc::hdNuclideCalculation() {
  // Needs the lines of the passes to be in place, and so comes last in hdQuantifyDo.
  if (m_nuclideResults.empty()) return -25;
  try {
    for (CNuclideResults& r : m_nuclideResults)
      r.bCalculateNuclide(m_activitySettings.method, m_activitySettings.weightingMethod, m_yearsToKestrow);
  } catch (...) {
    return -25;
  }
  return 0;
}

int CGammaDoc::hdQuantifyGetNumber(int* count) const {
  if (!count) return -102;
  *count = static_cast<int>(m_nuclideResults.size());
  return 0;
}

// Hands out a copy. Indexes follow the order in which nuclides were first added and hold only
// until the next hdQuantifyDo clears the list.
int CGammaDoc::hdQuantifyGetNuclideResult(int index, CNuclideResults* out) const {
  if (!out) return -102;
  if (index < 0 || index >= static_cast<int>(m_nuclideResults.size())) return -90;
  try {
    *out = m_nuclideResults[static_cast<size_t>(index)];
  } catch (...) {
    return -90;
  }
  return 0;
}

int CGammaDoc::hdQuantifyDo() {
  try {
    // addLineResult merges into what it finds, so entries of an earlier run would otherwise
    // survive beside the new ones.
    m_nuclideResults.clear();
    const int a = hdPeakCalculateActivities();
    const int b = hdMDACalculate();
    const int c = hdMDACalculateISO11929();
    // One successful pass is enough, since the limits may be switched off or no activity may be
    // possible. If the passes succeeded without filing a line, hdNuclideCalculation returns -25.
    if (a == 0 || b == 0 || c == 0) return hdNuclideCalculation();
    return -90;
  } catch (...) {
    return -90;
  }
}

// ---- Detection limits ----

std::vector<std::pair<const cLibRadiation*, bool>> CGammaDoc::limitLibraryLines() const {
  // The flag in each pair is true for a line of the external library. The pointers refer straight
  // into m_nucLib and m_mdaExternalLib, so neither may be changed while the list is in use.
  std::vector<std::pair<const cLibRadiation*, bool>> out;
  if (m_mdaIncludeLibrary)
    for (const cLibRadiation& r : m_nucLib) out.emplace_back(&r, false);
  if (m_mdaExternalLibrary)
    for (const cLibRadiation& r : m_mdaExternalLib) out.emplace_back(&r, true);
  return out;
}

double CGammaDoc::mdaFwhmFactor() const {
  return harlin::documentSettings().mdaFwhmFactor;
}

bool CGammaDoc::lineRegionBackground(const cLibRadiation& line, double factor, double* background,
                                     double* backgroundUnc) const {
  return energyRegionBackground(line.energy.value, factor, background, backgroundUnc);
}

// Goes from energy to channel, takes the width in channels there and converts it back to energy. A
// result of 0 means that no usable width exists.
double CGammaDoc::fwhmKeVAt(double energy) const {
  double c = 0, f = 0, w = 0, uw = 0;
  if (!channelOfEnergy(energy, &c) || !(c > 0.0) || !fwhmChannelsAt(c, &f) || !(f > 0.0))
    return 0.0;
  if (hdGetFwhmEnFromFwhmChan(c, 0.0, f, 0.0, &w, &uw) != 0 || !std::isfinite(w) || !(w > 0.0))
    return 0.0;
  return w;
}

bool CGammaDoc::energyRegionBackground(double energy, double factor, double* background,
                                       double* backgroundUnc) const {
  double c = 0;
  if (!channelOfEnergy(energy, &c) || !(c > 0.0)) return false;
  double f = 0;
  if (!fwhmChannelsAt(c, &f) || !(f > 0.0)) return false;
  // The region is rounded outwards to whole channels: for channel 1000.4, a width of 4 and a
  // factor of 1.25 it runs from 995 to 1006.
  const int first = std::max(0, static_cast<int>(std::floor(c - factor * f)));
  const int last = static_cast<int>(std::ceil(c + factor * f));
  *background = 0.0;
  *backgroundUnc = 0.0;
  CBackground* back = nullptr;
  // From here on the region exists, so the call returns true even when no background can be
  // computed, with both outputs at 0. False is kept for an energy without a usable channel or
  // width.
  if (JBAKAddBackground(m_spectrum, &back) != 0 || !back) return true;
  int method = 0, averaged = 0;
  // The document's own background settings for singlets are applied, so that library lines are
  // treated like single peaks.
  hdGetDocBackMethodSinglets(&method);
  hdGetDocBackNoAveChannels(&averaged);
  JBAKSetMethod(back, method);
  JBAKSetAvgChannels(back, averaged);
  JBAKSetLimits(back, first, last);
  double b = 0, ub = 0;
  if (JBAKGetBackgroundTotal(back, &b, &ub) == 0 && std::isfinite(b) && std::isfinite(ub)) {
    *background = b;
    *backgroundUnc = ub;
  }
  // Reached whether or not the total could be computed, so the background object is released
  // either way.
  JBAKDelBackground(&back);
  return true;
}

int CGammaDoc::hdMDACalculate() {
  // Library lines alone are enough to go on, because a limit does not need a peak.
  if (!m_mdaCalculate || !m_effCalibrated || (m_peaks.empty() && m_nucLib.empty())) return -452;
  try {
    const double ka = harlinQuantileFromPercent(m_mdaError1);
    const double kb = harlinQuantileFromPercent(m_mdaError2);
    for (stPeak& p : m_peaks) {
      // A peak identified as an artefact line counts here as a peak of no nuclide.
      const bool nuclidePeak = identifiedAsNuclideLine(p);
      const stNucLib& line = nuclidePeak ? p.library : kNoLine;
      // A peak of no nuclide is treated as if each decay gave one photon, and its half-life of 0
      // means no decay correction.
      stDataHolder intensity{100.0, 0.0}, halfLife;
      if (nuclidePeak) {
        intensity = line.intensity;
        halfLife = line.halfLife;
      }
      stDataHolder energy = p.fit.energy;
      // Without a fitted energy, the energy at the centroid is used; a peak that has neither is
      // skipped.
      if (!(energy.value > 0.0) && !energyOfChannel(p.centroid.value, &energy.value, &energy.uncertainty)) continue;
      double b = 0, ub = 0;
      if (const stARoi* roi = findRoi(p.roiHandle)) {
        b = roi->backgroundTotal.value;
        ub = roi->backgroundTotal.uncertainty;
      }
      const stCurrieLimits lim = harlinCurrieLimits(b, ub, ka, kb, m_mdaMethod);
      std::vector<int> warnings;
      double w = 0, uw = 0;
      if (hdActivityCalcMultiplicationFactor(energy, intensity, halfLife, &w, &uw, &warnings) != 0) continue;
      // lim.ld is a number of counts, and w turns it into an activity, as it does for a peak area.
      const double mda = w * lim.ld;
      // Only the uncertainty of the factor is carried over; the limit in counts is taken as exact.
      const double umda = w > 0 ? mda * std::fabs(uw / w) : 0.0;
      p.mda = {mda, umda};
      p.mdaComputed = true;
      hdNuclideResAddMDA(nuclidePeak, p.id, line.radiationKey, line.radiationType, line.analytical, false, p.mda,
                         warnings);
    }
    // The limits of the peaks are already stored, so this is a success. Library lines need the
    // spectrum and the width calibration to have a region at all.
    if (!(m_mdaIncludeLibrary || m_mdaExternalLibrary) || !m_spectrum || !m_fwhmCal) return 0;
    // Read before limitLibraryLines takes its pointers, since changing a library afterwards could
    // leave them dangling.
    if (m_mdaExternalLibrary) hdReadGXML(m_mdaExternalFile, GXML_RADLINES_EXTERNAL, false, false);
    const double fwhmFactor = mdaFwhmFactor();
    for (const auto& entry : limitLibraryLines()) {
      const cLibRadiation& r = *entry.first;
      // Wider than isNuclideLine: the annihilation line, kind 8, gets a limit here, while the
      // structural kinds from 9 up do not.
      if (r.type < 1 || r.type > 8) continue;
      double b = 0, ub = 0;
      if (!lineRegionBackground(r, fwhmFactor, &b, &ub)) continue;
      const stCurrieLimits lim = harlinCurrieLimits(b, ub, ka, kb, m_mdaMethod);
      std::vector<int> warnings;
      double w = 0, uw = 0;
      if (hdActivityCalcMultiplicationFactor(r.energy, r.intensity, r.hlInSec, &w, &uw, &warnings) != 0) continue;
      const double mda = w * lim.ld;
      const double umda = w > 0 ? mda * std::fabs(uw / w) : 0.0;
      hdNuclideResAddMDA(false, -1, r.key, r.type, r.isAnalytical, entry.second, {mda, umda}, warnings);
    }
    return 0;
  } catch (...) {
    return -452;
  }
}

int CGammaDoc::hdMDACalculateISO11929() {
  if (!m_mdaCalculate || !m_mdaIso11929 || !m_effCalibrated || (m_peaks.empty() && m_nucLib.empty())) return -453;
  try {
    const double ka = harlinQuantileFromPercent(m_mdaError1);
    const double kb = harlinQuantileFromPercent(m_mdaError2);
    // Percent to fraction: 5 becomes 0.05.
    const double gamma = m_mdaError3 / 100.0;
    for (stPeak& p : m_peaks) {
      // A peak identified as an artefact line counts here as a peak of no nuclide.
      const bool nuclidePeak = identifiedAsNuclideLine(p);
      const stNucLib& line = nuclidePeak ? p.library : kNoLine;
      stDataHolder intensity{100.0, 0.0}, halfLife;
      if (nuclidePeak) {
        intensity = line.intensity;
        halfLife = line.halfLife;
      }
      stDataHolder energy = p.fit.energy;
      if (!(energy.value > 0.0) && !energyOfChannel(p.centroid.value, &energy.value, &energy.uncertainty)) continue;
      const stARoi* roi = findRoi(p.roiHandle);
      double n = 0, rn = 0;
      // The fitted area comes first, and the net area of the region is used when the fit gives
      // none. A peak with neither is skipped.
      if (p.fit.area.value > 0.0) {
        n = p.fit.area.value;
        rn = p.fit.area.uncertainty / n;
      } else {
        if (!roi) continue;
        n = roi->netArea.value;
        rn = n > 0 ? roi->netArea.uncertainty / n : 0.0;
      }
      stMDAISO11929 rec;
      // Peaks are marked by their negated id and a radiation key of 0; library lines below use 1
      // and their real key.
      rec.identity = -p.id;
      rec.radiationKey = 0;
      double b = 0, ub = 0;
      if (roi) {
        b = roi->backgroundTotal.value;
        ub = roi->backgroundTotal.uncertainty;
        // Code -10 marks limits that rest on no positive background, whether the region has none
        // or the peak has no region.
        if (b <= 0) rec.warningCodes.push_back(-10);
      } else {
        rec.warningCodes.push_back(-10);
      }
      double w = 0, uw = 0;
      if (hdActivityCalcMultiplicationFactor(energy, intensity, halfLife, &w, &uw, &rec.warningCodes) != 0 ||
          !(w > 0))
        continue;
      const double rw = uw / w;
      const double y = w * n;
      // With w = 0.1 and n = 500, y is 50; 3 % on the factor and 4 % on the area then give uy =
      // 2.5.
      const double uy = y * std::sqrt(rw * rw + rn * rn);
      // A net area of 0 or less ends here, because the interval is computed only for a positive
      // activity with a positive uncertainty.
      if (!(y > 0) || !(uy > 0)) continue;
      // The limits follow from the background and the factor, whereas the interval follows from
      // the measured activity and its uncertainty.
      const stIsoLimits lim = harlinIsoLimits(w, uw, b, ub, ka, kb);
      const stIsoResult res = harlinIsoInterval(y, uy, gamma);
      // The record is still filed, with code -3 to say that no detection limit exists.
      if (!lim.detectionLimitExists) rec.warningCodes.push_back(-3);
      rec.activity = {y, uy};
      rec.mda = {lim.detectionLimit, lim.detectionLimitUnc};
      rec.bestEstimate = {res.best, res.bestUnc};
      rec.decisionThreshold = lim.decisionThreshold;
      rec.ciLower = res.lower;
      rec.ciUpper = res.upper;
      // Within hdQuantifyDo this replaces the Currie limit that hdMDACalculate stored on the peak;
      // the nuclide's line keeps both, in separate fields.
      p.mda = rec.mda;
      hdNuclideResAddISO11929(nuclidePeak, p.id, line.radiationKey, line.radiationType, line.analytical, false, rec);
    }
    if (!(m_mdaIncludeLibrary || m_mdaExternalLibrary) || !m_spectrum || !m_fwhmCal) return 0;
    const double fwhmFactor = mdaFwhmFactor();
    // The external file is not read here, so its lines are whatever m_mdaExternalLib already
    // holds. In hdQuantifyDo, hdMDACalculate runs first and does the reading.
    for (const auto& entry : limitLibraryLines()) {
      const cLibRadiation& r = *entry.first;
      double b = 0, ub = 0;
      if (!lineRegionBackground(r, fwhmFactor, &b, &ub)) continue;
      stMDAISO11929 rec;
      rec.identity = 1;
      rec.radiationKey = r.key;
      if (b <= 0) rec.warningCodes.push_back(-10);
      double w = 0, uw = 0;
      if (hdActivityCalcMultiplicationFactor(r.energy, r.intensity, r.hlInSec, &w, &uw, &rec.warningCodes) != 0 ||
          !(w > 0))
        continue;
      const stIsoLimits lim = harlinIsoLimits(w, uw, b, ub, ka, kb);
      if (!lim.detectionLimitExists) rec.warningCodes.push_back(-3);
      // A library line has no measured area, so only the limit and the threshold are set; the
      // activity, best estimate and interval keep their defaults.
      rec.mda = {lim.detectionLimit, lim.detectionLimitUnc};
      rec.decisionThreshold = lim.decisionThreshold;
      hdNuclideResAddISO11929(false, -1, r.key, r.type, r.isAnalytical, entry.second, rec);
    }
    return 0;
  } catch (...) {
    return -453;
  }
}
