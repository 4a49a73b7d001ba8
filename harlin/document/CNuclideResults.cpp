/*
 * Turns the line results of one nuclide into a combined activity, mass, decayed activity and
 * detection limits. bCalculateNuclide drives the work: it sets decayTime, has bCalculateAverages
 * grade and combine the lines, then gathers the warnings and picks the limits. The order matters,
 * because the averages read decayTime and the outlier search adds codes to the lines that are
 * gathered only afterwards. The static helpers turn the resulting codes into marked texts; a
 * report code above 9 carries an extra 10 for a disagreement between two limits.
 */
#include "CNuclideResults.h"

#include <QObject>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kLn2 = 0.69314718056;
// 365.25 days of 86400 seconds. decayTime is therefore in seconds, and half-lives must be in
// seconds too, since calcActivityDecay divides one by the other.
constexpr double kJulianYear = 31557600.0;

// Types from 9 up stay out of the averages and out of the choice of limits; bCalculateAverages
// gives them code -8 instead.
bool isQuantifiableType(int t) { return t >= 1 && t <= 8; }

bool hasCode(const std::vector<int>& list, int code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

// The marks are HTML entities, so the strings built from them have to be shown as rich text. A
// code without a mark of its own gets the default one.
const char* markOf(int code) {
  switch (code) {
    case -10: return "&#9872;";
    case -9: return "&#9938;";
    case -8: return "&#9839;";
    case -7: return "*";
    case -6: return "**";
    case -5: return "&#8595;";
    case -4: return "&#167;";
    case -3: return "&#8214;";
    case -2: return "&#8225;";
    case -1: return "&#8224;";
    case 1: return "&#9660;";
    case 2: return "&#9668;";
    case 3: return "&#9658;";
    case 4: return "&#9650;";
    case 10: return "&#9788;";
    default: return "&#9674;";
  }
}

// A null return lets strErrorMessage put its own text for an unknown code.
const char* errorTextOf(int code) {
  switch (code) {
    case -10: return "NOTE: No background was associated to this peak";
    case -9: return "Line tagged as outlier and not included in nuclide calculation";
    case -8: return "Structural line not included in nuclide calculation";
    case -7: return "Quantifying X-ray line";
    case -6: return "Quantifying annihilation line";
    case -5: return "Activity is lower than MDA";
    case -4: return "Sample and/or measurement date/time are not correctly defined";
    case -3: return "Efficiency too low or with too large uncertainty";
    case -2: return "Radiation intensity too low";
    case -1: return "Half-life too short for decay correction";
    default: return nullptr;
  }
}

const char* qualifyTextOf(int code) {
  switch (code) {
    case 1: return "Not been detected; decision threshold reported";
    case 2: return "Detected but is not quantifiable because of too large uncertainty; detection limit reported";
    case 3:
      return "Identified and quantified, although it is close to the detection limit, which is reflected in "
             "the relatively large uncertainty; best estimate reported";
    case 4: return "Unambiguously identified and quantified; calculated activity reported";
    case 10:
      return "WARNING: MDA value is significantly different (at 95% confidence level) from Currie MDA";
    default: return nullptr;
  }
}

// Inverse-variance accumulator; values without an uncertainty do not count.
struct WeightedSum {
  double sx = 0.0, sw = 0.0;
  // Skipping a zero uncertainty also avoids a division by zero. For 10 ± 1 and 16 ± 2 the weights
  // are 1 and 0.25, so the result is 14 / 1.25 = 11.2 with uncertainty 0.89.
  void add(stDataHolder v) {
    if (v.uncertainty == 0.0) return;
    const double w = 1.0 / (v.uncertainty * v.uncertainty);
    sx += v.value * w;
    sw += w;
  }
  stDataHolder result() const {
    if (sw <= 0.0) return stDataHolder();
    return {sx / sw, std::sqrt(1.0 / sw)};
  }
};

// Weighted mean with extra line weights H.
struct HWeightedSum {
  double shx = 0.0, sh = 0.0, sh2 = 0.0;
  void add(stDataHolder v, double h) {
    if (v.uncertainty == 0.0) return;
    const double iu2 = 1.0 / (v.uncertainty * v.uncertainty);
    shx += h * v.value * iu2;
    sh += h * iu2;
    sh2 += h * h * iu2;
  }
  stDataHolder result() const {
    if (sh == 0.0) return stDataHolder();
    return {shx / sh, std::sqrt(sh2) / std::fabs(sh)};
  }
};
}  // namespace

// Grades the activity from 1 to 4 by testing the limits in rising order, the first match winning.
// With threshold 1.6, limit 3.3 and uncertainty 1, an activity of 3.5 gets 3 and one of 5 gets 4.
void CNuclideResults::qualifyISO11929(stMDAISO11929* r) {
  if (!r) return;
  const double y = r->activity.value;
  int add = 4;
  if (y <= r->decisionThreshold)
    add = 1;
  else if (y <= r->mda.value)
    add = 2;
  else if (y <= 4.0 * r->activity.uncertainty)
    add = 3;
  // The grade is added so that a 10 already in the code survives: 10 + 4 gives 14. The record must
  // come in with 0 or 10, or the sum no longer decodes into a grade.
  r->reportCode += add;
}

// Scales the activity by exp(-g) and propagates both uncertainties. After exactly one half-life
// 100 ± 4 becomes 50 ± 2 when the half-life has no uncertainty. The callers test decayTime > 0
// first, because its initial -1 would make g negative and raise the activity.
stDataHolder CNuclideResults::calcActivityDecay(stDataHolder a, stDataHolder t) const {
  stDataHolder out;
  if (t.value <= 0.0 || a.value <= 0.0) return out;
  const double g = decayTime * kLn2 / t.value;
  const double h = std::exp(-g);
  out.value = a.value * h;
  // Times h, this is the derivative of the decayed activity with respect to the half-life, hence
  // its square next to the half-life's uncertainty.
  const double slope = a.value * g / t.value;
  const double radicand = h * h * a.uncertainty * a.uncertainty + h * h * t.uncertainty * t.uncertainty * slope * slope;
  out.uncertainty = radicand > 0.0 ? std::sqrt(radicand) : 0.0;
  return out;
}

// Falling from 8 to 2 takes two half-lives, so the result is 2t, in the unit of t. When a is below
// b the time is negative, and -1 is returned when either is not positive.
double CNuclideResults::calcTimeToDecay(double a, double b, double t) {
  if (a > 0.0 && b > 0.0) return t * std::log(a / b) / kLn2;
  return -1.0;
}

// True when zero lies outside the 95% interval of the difference. For 10 ± 1 and 5 ± 1 the
// interval is 5 ± 2.77, so they differ. Two zero values never do, whatever their uncertainties.
bool CNuclideResults::bTestCI95(stDataHolder a, stDataHolder b) {
  if (a.value == 0.0 && b.value == 0.0) return false;
  const double d = a.value - b.value;
  const double l = 1.96 * std::sqrt(a.uncertainty * a.uncertainty + b.uncertainty * b.uncertainty);
  return (d - l > 0.0 && d + l > 0.0) || (d - l < 0.0 && d + l < 0.0);
}

QString CNuclideResults::strMessageIndicator(int c) {
  // Splits a combined code: 14 gives the mark of 10 followed by the mark of 4. A plain 10 is not
  // split.
  if (c > 10) return QString::fromLatin1(markOf(10)) + strMessageIndicator(c - 10);
  return QString::fromLatin1(markOf(c));
}

QString CNuclideResults::strErrorMessage(int c) {
  const char* text = errorTextOf(c);
  return strMessageIndicator(c) + QStringLiteral(": ") +
         (text ? QObject::tr(text) : QObject::tr("Unknown error"));
}

QString CNuclideResults::strQualifyISO11929(int c) {
  // Here the grade comes first and the warning on a second line, the reverse of
  // strMessageIndicator.
  if (c > 10) return strQualifyISO11929(c - 10) + QStringLiteral("<br>") + strQualifyISO11929(10);
  const char* text = qualifyTextOf(c);
  const QString head = QString::fromLatin1(markOf(c)) + QStringLiteral(": ");
  return text ? head + QObject::tr(text) : head;
}

// Drops the worst line and starts again until the rest agree. With 10, 10 and 20, each ± 1 and
// equally weighted, the mean is 13.33 and chi2 is 66.7 / 3 = 22.2, so the third line is marked;
// the next pass has chi2 0 and gives 10. The loop ends because each repeat marks one more line
// with -9, and marked lines are skipped.
void CNuclideResults::outliersTest(int weighting) {
  if (label.isEmpty() || !identified) return;
  for (;;) {
    HWeightedSum act, mas, dec;
    for (const stNuclideLineResults& l : lines) {
      if (!l.analytical || !isQuantifiableType(l.radiationType) || hasCode(l.warningCodes, -9)) continue;
      // A nonzero weighting uses the line's intensity; otherwise a key line counts five times as
      // much as another line.
      const double h = weighting != 0 ? l.intensity.value : (l.keyLine ? 5.0 : 1.0);
      act.add(l.activity, h);
      if (l.mass.uncertainty != 0.0) mas.add(l.mass, h);
      if (decayTime > 0.0) dec.add(calcActivityDecay(l.activity, l.halfLife), h);
    }
    const stDataHolder meanA = act.result();
    const stDataHolder meanM = mas.result();
    const stDataHolder meanD = dec.result();

    double sumZ2 = 0.0;
    int j = 0;
    int worst = -1;
    double worstZ = -1.0;
    int lowest = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
      const stNuclideLineResults& l = lines[i];
      if (!l.analytical || hasCode(l.warningCodes, -9) || !(l.activity.uncertainty > 0.0)) continue;
      const double z = (l.activity.value - meanA.value) / l.activity.uncertainty;
      sumZ2 += z * z;
      ++j;
      if (std::fabs(z) > worstZ) {
        worstZ = std::fabs(z);
        worst = static_cast<int>(i);
      }
      if (lowest < 0 || l.activity.value < lines[static_cast<size_t>(lowest)].activity.value)
        lowest = static_cast<int>(i);
    }
    // Without a line to judge, the nuclide's earlier values stay as they are.
    if (j == 0) return;
    const double chi2 = j > 3 ? sumZ2 / (j - 1) : sumZ2 / j;
    if (chi2 > 4.0) {
      if (j > 2) {
        lines[static_cast<size_t>(worst)].warningCodes.push_back(-9);
        continue;
      }
      // Two lines that disagree cannot show which one is wrong, so the one with the lower activity
      // is taken whole. For 10 ± 1 and 20 ± 1 with equal weights chi2 is 50 / 2 = 25, and the
      // result is 10 ± 1.
      if (j == 2) {
        const stNuclideLineResults& l = lines[static_cast<size_t>(lowest)];
        activity = l.activity;
        mass = l.mass;
        if (decayTime > 0.0) decayedActivity = calcActivityDecay(l.activity, l.halfLife);
      }
      return;
    }
    activity = meanA;
    mass = meanM;
    decayedActivity = meanD;
    // Between 1 and 4 the scatter is accepted but widens the uncertainties: a chi2 of 2.25
    // multiplies them by 1.5.
    if (chi2 > 1.0) {
      const double f = std::sqrt(chi2);
      activity.uncertainty *= f;
      mass.uncertainty *= f;
      decayedActivity.uncertainty *= f;
    }
    return;
  }
}

bool CNuclideResults::bCalculateAverages(int method, int weighting) {
  WeightedSum act, mas, dec;
  // A single line needs no mean; bCalculateNuclide copies its values directly.
  const bool combine = method == 0 && lines.size() >= 2 && !label.isEmpty() && identified;
  for (stNuclideLineResults& l : lines) {
    stMDAISO11929& r = l.iso11929;
    // The test on reportCode keeps the 10 from being added twice.
    if (r.reportCode <= 9 && r.mda.value > 0.0 && bTestCI95(r.mda, l.mda)) r.reportCode += 10;
    qualifyISO11929(&r);
    // The code goes to the line and to its ISO record alike. Type 1 is quantifiable but gets no
    // code.
    int code = 0;
    if (l.radiationType >= 2 && l.radiationType <= 7)
      code = -7;
    else if (l.radiationType == 8)
      code = -6;
    else if (l.radiationType >= 9)
      code = -8;
    if (code != 0) {
      l.warningCodes.push_back(code);
      r.warningCodes.push_back(code);
    }
    if (l.analytical) analytical = true;
    if (combine && l.analytical && isQuantifiableType(l.radiationType)) {
      act.add(l.activity);
      mas.add(l.mass);
      if (decayTime > 0.0) dec.add(calcActivityDecay(l.activity, l.halfLife));
    }
  }
  if (label.isEmpty() || lines.size() < 2) return true;
  // Method 0 takes the plain weighted mean and method 2 the outlier search. Any other method
  // leaves the combined values unchanged.
  if (method == 0 && identified) {
    activity = act.result();
    mass = mas.result();
    decayedActivity = decayTime > 0.0 ? dec.result() : stDataHolder();
  } else if (method == 2) {
    outliersTest(weighting);
  }
  return true;
}

bool CNuclideResults::bCalculateNuclide(int method, int weighting, double years) {
  try {
    if (lines.empty()) return false;
    warningCodes.clear();
    // Without a positive number of years an earlier decayTime stays in force.
    if (years > 0.0) decayTime = years * kJulianYear;
    bCalculateAverages(method, weighting);
    if (lines.size() == 1) {
      const stNuclideLineResults& l = lines.front();
      activity = l.activity;
      mass = l.mass;
      analytical = l.analytical;
      if (decayTime > 0.0) decayedActivity = calcActivityDecay(l.activity, l.halfLife);
    }
    // Has to follow bCalculateAverages, which adds the type codes and the -9 marks to the lines.
    // Each code is taken over once.
    for (const stNuclideLineResults& l : lines) {
      if (!l.analytical) continue;
      for (int c : l.warningCodes)
        if (!hasCode(warningCodes, c)) warningCodes.push_back(c);
    }
    // Without a label no limits are chosen, and mda and iso11929 keep their values.
    if (label.isEmpty()) return true;

    // The smallest limit wins, but a limit that was never computed (0 or
    // not a number) must not beat a real one.
    auto better = [](double candidate, double current) {
      return candidate > 0.0 && (!(current > 0.0) || candidate < current);
    };
    size_t chosen = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      const stNuclideLineResults& l = lines[i];
      if (l.analytical && isQuantifiableType(l.radiationType) && better(l.mda.value, lines[chosen].mda.value))
        chosen = i;
    }
    mda = lines[chosen].mda;
    if (activity.value > 0.0 && activity.value < mda.value) warningCodes.push_back(-5);

    size_t chosenIso = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      const stNuclideLineResults& l = lines[i];
      if (l.analytical && isQuantifiableType(l.radiationType) &&
          better(l.iso11929.mda.value, lines[chosenIso].iso11929.mda.value))
        chosenIso = i;
    }
    iso11929 = lines[chosenIso].iso11929;

    // The chosen record may already carry the 10 from its own line. If not, it is compared with
    // mda, which may come from a different line: a code of 4 then becomes 14.
    if (iso11929.reportCode > 9) return true;
    if (iso11929.mda.value > 0.0 && bTestCI95(iso11929.mda, mda)) iso11929.reportCode += 10;
    return true;
  } catch (...) {
    return false;
  }
}
