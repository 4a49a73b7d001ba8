#include "gxml_meanings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <set>

#include "CGammaDoc.h"
#include "VelotraNumberText.h"

namespace gxml {

namespace {

// ---- reading the file ----

// The element at a "/"-separated path below n, each step the first of its
// name.
XmlNode* at(XmlNode* n, const char* path) {
  std::string rest = path;
  while (n && !rest.empty()) {
    const std::size_t slash = rest.find('/');
    n = n->first_node(rest.substr(0, slash).c_str());
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  }
  return n;
}

// The numbers of an element's text, as far as they are numbers; the range
// table has refused every file whose numbers are not.
std::vector<double> numbersOf(const XmlNode* n) {
  std::vector<double> out;
  if (!n) return out;
  const char* p = n->value();
  const char* end = p + n->value_size();
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    if (p >= end) break;
    double v = 0;
    const char* next = velotra::readDouble(p, end, &v);
    if (next == p) break;
    out.push_back(v);
    p = next;
  }
  return out;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// The numbers as a message shows them; a curve's unused slots (its last
// zeros) left out.
std::string numbersText(const std::vector<double>& values, bool curve = false) {
  std::size_t shown = values.size();
  while (curve && shown > 1 && values[shown - 1] == 0) --shown;
  std::string out;
  for (std::size_t i = 0; i < shown; ++i) out += (i ? " " : "") + number(values[i]);
  return out;
}

// The spread of independent terms; infinite as soon as one is.
double spreadOf(std::initializer_list<double> terms) {
  double sum = 0;
  for (double t : terms) {
    if (!std::isfinite(t)) return HUGE_VAL;
    sum += t * t;
  }
  return std::sqrt(sum);
}

bool allZero(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return v == 0; });
}

// what names numbers ("the ... coefficients are"), unless one is false.
bool refuse(RangeRefusal* why, const std::string& what, const std::string& where,
            const std::string& value, const std::string& reason, bool plural = true) {
  if (why) {
    *why = RangeRefusal();
    why->what = what;
    why->where = where;
    why->value = value;
    why->reason = reason;
    why->plural = plural;
  }
  return false;
}

// The spectrum's channels the calibrations are judged over.
double lastChannel(const MeaningInput& in) { return std::max(1, in.channels - 1); }
// Widths are judged from here up: below it a fitted constant term may
// rightly make them small or negative, where no peak is looked for.
double firstWidthChannel(const MeaningInput& in) { return std::max(1.0, in.channels / 32.0); }

// ---- energy calibration ----

const char* const kEnergyCoefficients = "CALIBRATION/ENERGY/COEFFICIENTS";

struct Energy {
  double offset = 0, slope = 0, quad = 0;
  double at(double x) const { return offset + x * (slope + x * quad); }
  double slopeAt(double x) const { return slope + 2 * quad * x; }
};

bool energyOf(const MeaningInput& in, Energy* e, std::vector<double>* values = nullptr) {
  const std::vector<double> v = numbersOf(at(in.root, kEnergyCoefficients));
  if (v.size() != 3) return false;
  *e = Energy{v[0], v[1], v[2]};
  if (values) *values = v;
  return true;
}

// Energies rise with the channel over the whole spectrum, by a slope a
// detector can have, and stay within what gamma spectra are recorded over.
bool energyRises(const MeaningInput& in, RangeRefusal* why) {
  Energy e;
  std::vector<double> v;
  if (!energyOf(in, &e, &v)) return true;
  const double last = lastChannel(in);
  const auto no = [&](const std::string& reason) {
    return refuse(why, "the energy calibration coefficients", kEnergyCoefficients, numbersText(v),
                  reason + " over the spectrum's " + number(last + 1) + " channels");
  };
  // The slope is linear in the channel: its ends are its extremes.
  for (double x : {0.0, last}) {
    const double s = e.slopeAt(x);
    if (!(s >= kLowestSlope && s <= kHighestSlope))
      return no("which give a slope of " + number(s) + " keV per channel at channel " + number(x) +
                ", not one from " + number(kLowestSlope) + " to " + number(kHighestSlope) +
                " keV per channel that a detector can have,");
  }
  if (!(std::fabs(e.offset) <= kLargestOffset))
    return refuse(why, "the energy calibration coefficients", kEnergyCoefficients, numbersText(v),
                  "whose offset of " + number(e.offset) +
                      " keV (the energy of channel 0) is not one from " + number(-kLargestOffset) +
                      " to " + number(kLargestOffset) + " keV that a spectrum can start at");
  // Rising everywhere, the energies are highest at the last channel.
  const double top = e.at(last);
  if (!(top <= kHighestEnergy))
    return no("which give " + number(top) + " keV at channel " + number(last) + ", beyond the " +
              number(kHighestEnergy / 1000) + " MeV up to which gamma spectra are recorded,");
  if (!(top > 0)) return no("which give no energy above 0");
  return true;
}

// The uncertainties of the coefficients give energies known to a small part
// of the spectrum's range.
bool energyUncertaintiesSmall(const MeaningInput& in, RangeRefusal* why) {
  Energy e;
  if (!energyOf(in, &e)) return true;
  const char* where = "CALIBRATION/ENERGY/COEFFSTD";
  const std::vector<double> u = numbersOf(at(in.root, where));
  if (u.size() != 3) return true;
  const double last = lastChannel(in), span = e.at(last) - e.at(0);
  const double spread = spreadOf({u[0], last * u[1], last * last * u[2]});
  if (spread <= 0.1 * span) return true;
  return refuse(why, "the energy calibration coefficients' uncertainties", where, numbersText(u),
                "which give an energy uncertainty of " + number(spread) + " keV at channel " +
                    number(last) + ", more than a tenth of the spectrum's " + number(span) +
                    " keV");
}

// ---- FWHM calibration ----

// The width models of the file: in channels c0, linear term, square-root
// term; in keV c0, square-root term, linear term (the orders the document
// reads them in).
struct Width {
  double c0 = 0, linear = 0, root = 0;
  double at(double x) const { return c0 + linear * x + root * std::sqrt(x); }
};

const char* const kWidthChannels = "CALIBRATION/FWHM/COEFFCHAN";
const char* const kWidthKeV = "CALIBRATION/FWHM/COEFFKEV";

// Where the width in keV is judged: the file's own energies over the
// spectrum, or the energies gamma spectrometry looks at. *narrowest is the
// least width in keV a peak can have there: kNarrowestPeak channels at the
// least slope of the file's energies, or kNarrowestPeakKeV without them.
void keVRange(const MeaningInput& in, double* lo, double* hi, double* narrowest = nullptr) {
  *lo = 20;
  *hi = 3000;
  if (narrowest) *narrowest = kNarrowestPeakKeV;
  Energy e;
  RangeRefusal ignored;
  if (!energyOf(in, &e) || !energyRises(in, &ignored)) return;
  *lo = std::max(1.0, e.at(firstWidthChannel(in)));
  *hi = e.at(lastChannel(in));
  if (!(*hi > *lo)) *hi = *lo + 1;
  // The slope is linear in the channel: least at an end.
  if (narrowest)
    *narrowest =
        kNarrowestPeak * std::min(e.slopeAt(firstWidthChannel(in)), e.slopeAt(lastChannel(in)));
}

// Widths at least a peak's narrowest and at most a fraction of the range,
// at points spread over it.
bool widthsOver(const Width& w, double lo, double hi, double range, double narrowest,
                const char* unit, const char* what, const char* where,
                const std::vector<double>& values, RangeRefusal* why) {
  constexpr int kSamples = 64;
  const bool channels = std::string(unit) == "channels";
  for (int i = 0; i <= kSamples; ++i) {
    const double x = lo + (hi - lo) * i / kSamples;
    const double width = w.at(x);
    if (width >= narrowest && width <= kWidestPeak * range) continue;
    return refuse(why, what, where, numbersText(values),
                  "which give a width of " + number(width) + " " + unit + " at " +
                      (channels ? "channel " + number(x) : number(x) + " keV") + ", not one from " +
                      number(narrowest) + " " + unit +
                      (channels ? " (a peak narrower lies in one channel)" : "") +
                      " up to a quarter of the spectrum's " + number(range) + " " + unit);
  }
  return true;
}

bool widthsPositive(const MeaningInput& in, RangeRefusal* why) {
  XmlNode* fwhm = at(in.root, "CALIBRATION/FWHM");
  if (!fwhm) return true;
  const std::vector<double> ch = numbersOf(at(in.root, kWidthChannels));
  const std::vector<double> kev = numbersOf(at(in.root, kWidthKeV));
  const bool keVOnly = !at(in.root, kWidthChannels);
  if (ch.size() == 3 &&
      !widthsOver(Width{ch[0], ch[1], ch[2]}, firstWidthChannel(in), lastChannel(in),
                  lastChannel(in) + 1, kNarrowestPeak, "channels",
                  "the FWHM calibration coefficients in channels", kWidthChannels, ch, why))
    return false;
  // A width in keV beside one in channels is only a second form of it, left
  // at zeros by a calibration made in channels.
  if (kev.size() != 3 || (!keVOnly && allZero(kev))) return true;
  double lo = 0, hi = 0, narrowest = 0;
  keVRange(in, &lo, &hi, &narrowest);
  return widthsOver(Width{kev[0], kev[2], kev[1]}, lo, hi, hi - lo, narrowest, "keV",
                    "the FWHM calibration coefficients in keV", kWidthKeV, kev, why);
}

bool widthUncertaintiesSmall(const MeaningInput& in, RangeRefusal* why) {
  const struct {
    const char* where;
    bool keV;
  } forms[] = {{"CALIBRATION/FWHM/COEFFCHANSTD", false}, {"CALIBRATION/FWHM/COEFFKEVSTD", true}};
  for (const auto& f : forms) {
    const std::vector<double> u = numbersOf(at(in.root, f.where));
    if (u.size() != 3) continue;
    double lo = firstWidthChannel(in), hi = lastChannel(in), range = hi + 1;
    if (f.keV) {
      keVRange(in, &lo, &hi);
      range = hi - lo;
    }
    // Linear and square-root terms in the order of their form.
    const double linear = f.keV ? u[2] : u[1], root = f.keV ? u[1] : u[2];
    const double spread = spreadOf({u[0], hi * linear, std::sqrt(hi) * root});
    if (spread <= kWidestPeak * range) continue;
    return refuse(why, "the FWHM calibration coefficients' uncertainties", f.where,
                  numbersText(u),
                  "which give a width uncertainty of " + number(spread) +
                      (f.keV ? " keV" : " channels") +
                      ", more than a quarter of the spectrum's " + number(range) +
                      (f.keV ? " keV" : " channels"));
  }
  return true;
}

// ---- efficiency calibration ----

// One group of the document's efficiency calibration, as the analysis
// computes it.
class Curve {
 public:
  // Makes the group the document's curve, as the analysis of a document
  // that took it would have it.
  Curve(CGammaDoc* doc, int index) : doc_(doc), index_(index) {
    ok_ = doc_->hdEffGetGroup(index, &group_) == 0 && doc_->hdEffCalibDelAll() == 0 &&
          doc_->hdSetDocEffCalibCoeff(0, 0, 0, 0, 0, 0, 0, 0, 0, 0) == 0 &&
          doc_->hdSetDocEffCalibCoeffH(0, 0, 0, 0, 0, 0, 0, 0, 0, 0) == 0 &&
          doc_->hdEffSetGroup(group_) == 0;
  }
  bool ok() const { return ok_; }
  const stEfficiency& group() const { return group_; }
  // The efficiency at e, and its uncertainty from the coefficients' where
  // asked (0 where they give none); false when the curve gives none.
  bool at(double e, double* eff, double* unc = nullptr) const {
    *eff = 0;
    if (unc) {
      *unc = 0;
      if (doc_->hdGetEffFromEn(e, 0, eff, unc) == 0 && std::isfinite(*eff)) {
        if (!std::isfinite(*unc)) *unc = 0;
        return true;
      }
    }
    return doc_->hdGetEffFromEn(e, 0, eff, nullptr) == 0 && std::isfinite(*eff);
  }
  std::string where(const char* field) const {
    return "EFFICIENCY/GROUP " + std::to_string(index_ + 1) + "/" + field;
  }
  std::string coefficients() const {
    std::vector<double> v;
    for (const stDataHolder& c : group_.coefficients) v.push_back(c.value);
    return numbersText(v, true);
  }
  // The points the curve was made from: included, with an energy and an
  // efficiency.
  std::vector<int> points() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < group_.points.size(); ++i) {
      const stEfficiencyPoint& p = group_.points[i];
      if (p.include && p.energy.value > 0 && p.efficiency.value > 0) out.push_back(int(i));
    }
    return out;
  }

 private:
  CGammaDoc* doc_;
  int index_;
  stEfficiency group_;
  bool ok_ = false;
};

// Without points a curve is judged over the lines of the check sources
// every laboratory's curve spans, Co-57's to Co-60's, and its
// uncertainties at the line of Cs-137 as well.
constexpr double kLowestCheckLine = 122.0607;
constexpr double kCaesiumLine = 661.657;
constexpr double kHighestCheckLine = 1332.492;

bool eachCurve(const MeaningInput& in, bool (*check)(const Curve&, RangeRefusal*),
               RangeRefusal* why) {
  if (!in.efficiency || !at(in.root, "EFFICIENCY")) return true;
  int groups = 0;
  if (in.efficiency->hdEffGetNoOfGroups(&groups) != 0) return true;
  for (int g = 0; g < groups; ++g) {
    const Curve curve(in.efficiency, g);
    if (curve.ok() && !check(curve, why)) return false;
  }
  return true;
}

// An efficiency a detector can have over the curve's energies: between its
// points, not only at them.
bool efficiencyInRange(const Curve& c, RangeRefusal* why) {
  std::vector<double> energies;
  for (int i : c.points()) energies.push_back(c.group().points[std::size_t(i)].energy.value);
  if (energies.empty()) energies = {kLowestCheckLine, kHighestCheckLine};
  const auto [lo, hi] = std::minmax_element(energies.begin(), energies.end());
  constexpr int kSamples = 32;
  for (int i = 0; i <= kSamples; ++i) {
    const double e = *lo * std::pow(*hi / *lo, double(i) / kSamples);
    double eff = 0;
    const bool gives = c.at(e, &eff);
    if (gives && eff >= kLeastEfficiency && eff <= 1) continue;
    return refuse(why, "the efficiency curve coefficients", c.where("COEFFICIENTS"),
                  c.coefficients(),
                  gives ? "which give an efficiency of " + number(eff) + " at " + number(e) +
                              " keV, not one from " + number(kLeastEfficiency) +
                              " to 1 that a detector can have"
                        : "which give no efficiency at " + number(e) + " keV");
  }
  return true;
}

// The curve agrees with its own points: within kPointSigmas of each
// point's uncertainty combined with the curve's own there, or, where a
// point has no uncertainty, within kPointDeviation of it.
bool efficiencyNearItsPoints(const Curve& c, RangeRefusal* why) {
  for (int i : c.points()) {
    const stEfficiencyPoint& p = c.group().points[std::size_t(i)];
    double eff = 0, curveU = 0;
    if (!c.at(p.energy.value, &eff, &curveU)) continue;  // the rule above says why
    const double point = p.efficiency.value, pointU = p.efficiency.uncertainty;
    const double off = std::fabs(eff - point);
    // A curve fitted to its points is known no worse than they are: counted
    // up to the point's own, a damaged covariance cannot widen the band.
    const double combined = std::hypot(pointU, std::min(curveU, pointU));
    std::string how;
    if (pointU > 0) {
      if (off <= kPointSigmas * combined) continue;
      how = number(point) + " ± " + number(pointU) + " of its point " + std::to_string(i + 1) +
            ": more than " + number(kPointSigmas) + " times their combined uncertainty " +
            number(combined) + " away";
    } else {
      if (off <= kPointDeviation * point) continue;
      char percent[32];
      std::snprintf(percent, sizeof percent, "%.3g%%", 100 * off / point);
      how = number(point) + " of its point " + std::to_string(i + 1) + ": " + percent +
            " away, where a point without uncertainty allows " + number(100 * kPointDeviation) +
            "%";
    }
    return refuse(
        why, "the efficiency curve coefficients", c.where("COEFFICIENTS"), c.coefficients(),
        "which give " + number(eff) + " at " + number(p.energy.value) + " keV, far from the " +
            how + " (" + c.where("POINTS/POINT ") + std::to_string(i + 1) + ")");
  }
  return true;
}

// The coefficients' uncertainties give a finite, bounded uncertainty of the
// logarithm of the efficiency.
bool efficiencyUncertaintiesBounded(const Curve& c, RangeRefusal* why) {
  std::vector<double> energies{kCaesiumLine};
  for (int i : c.points()) energies.push_back(c.group().points[std::size_t(i)].energy.value);
  std::vector<double> u;
  for (const stDataHolder& h : c.group().coefficients) u.push_back(h.uncertainty);
  for (double e : energies) {
    const double l = std::log(e);
    double sum = 0, power = 1;
    for (std::size_t k = 0; k < u.size(); ++k) {
      // The second curve of a dual model starts its powers again.
      if (k == 5 && c.group().fitCurveModel == 1) power = 1;
      sum += (u[k] * power) * (u[k] * power);
      power *= l;
    }
    const double spread = std::isfinite(sum) ? std::sqrt(sum) : HUGE_VAL;
    if (spread <= 100) continue;
    return refuse(why, "the efficiency curve coefficients' uncertainties", c.where("COEFFSTD"),
                  numbersText(u, true),
                  "which give an uncertainty of " + number(spread) +
                      " in the logarithm of the efficiency at " + number(e) + " keV");
  }
  return true;
}

// ---- analysis model ----

bool regionSpans(const MeaningInput& in, const char* where, const char* what, RangeRefusal* why) {
  const std::vector<double> v = numbersOf(at(in.root, where));
  if (v.size() != 2) return true;
  const double last = lastChannel(in);
  if (v[0] > last)
    return refuse(why, what, where, numbersText(v),
                  "which begin beyond the spectrum's last channel " + number(last));
  // Limits past the spectrum's end are read as its end.
  const double span = std::min(v[1], last) - v[0];
  if (span >= kNarrowestRegion) return true;
  return refuse(
      why, what, where, numbersText(v),
      (span > 0 ? "which span only " + number(span) + (span == 1 ? " channel" : " channels")
                : std::string("which span no channel")) +
          (v[1] > last ? " of the spectrum's " + number(last + 1) : std::string()) +
          ": a region must span at least " + number(kNarrowestRegion) +
          " channels to hold a peak and the continuum beside it");
}

bool searchRegionSpans(const MeaningInput& in, RangeRefusal* why) {
  return regionSpans(in, "ANALYSIS/PEAKSEARCH/LIMITS", "the peak search region's channels", why);
}

bool peakRegionSpans(const MeaningInput& in, RangeRefusal* why) {
  return regionSpans(in, "ANALYSIS/PEAKLIMITS/LIMITS", "the peak limits region's channels", why);
}

// ---- radiation library ----

bool libraryKeysOnce(const MeaningInput& in, RangeRefusal* why) {
  const char* where = "RADLINES/RADKEYS";
  const std::vector<double> keys = numbersOf(at(in.root, where));
  std::set<double> seen;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (seen.insert(keys[i]).second) continue;
    const std::size_t first = std::size_t(std::find(keys.begin(), keys.end(), keys[i]) - keys.begin());
    RangeRefusal r;
    r.what = "a radiation line's library key";
    r.where = std::string(where) + ", number " + std::to_string(i + 1);
    r.value = number(keys[i]);
    r.reason = "listed already as number " + std::to_string(first + 1) +
               ": each line is in the library once";
    if (why) *why = r;
    return false;
  }
  return true;
}

// ---- procedure ----

bool presetsOfAnAcquisition(const MeaningInput& in, RangeRefusal* why) {
  const std::vector<double> acquire = numbersOf(at(in.root, "PROCEDURE/PROC_ACQ/ACQUIRE"));
  if (acquire.empty() || acquire[0] != 1) return true;
  const struct {
    const char* where;
    const char* what;
    std::size_t value;
  } presets[] = {{"PROCEDURE/PROC_ACQ/TIMEPRESET", "the procedure's time preset", 2},
                 {"PROCEDURE/PROC_ACQ/COUNTSPRESET", "the procedure's counts preset", 1}};
  for (const auto& p : presets) {
    const std::vector<double> v = numbersOf(at(in.root, p.where));
    if (v.size() <= p.value || v[0] != 1 || v[p.value] > 0) continue;
    return refuse(why, p.what, p.where, numbersText(v),
                  "which is on with a preset of 0: the acquisition would never end", false);
  }
  return true;
}

bool sampleUncertainties(const MeaningInput& in, RangeRefusal* why) {
  const struct {
    const char* where;
    const char* what;
  } amounts[] = {{"PROCEDURE/PROC_SAMPLE/MASS", "the procedure's sample mass"},
                 {"PROCEDURE/PROC_SAMPLE/VOLUME", "the procedure's sample volume"}};
  for (const auto& a : amounts) {
    const std::vector<double> v = numbersOf(at(in.root, a.where));
    if (v.size() != 2 || v[0] <= 0 || v[1] <= v[0]) continue;
    return refuse(why, std::string(a.what) + " and its uncertainty", a.where, numbersText(v),
                  "an uncertainty above the value it belongs to");
  }
  return true;
}

std::vector<MeaningTable> buildTables() {
  return {
      {GXML_CALIBRATION,
       "energy calibration",
       {{"energies rise over the spectrum's channels", energyRises},
        {"the coefficients' uncertainties are small", energyUncertaintiesSmall}}},
      {GXML_CALIBRATION,
       "FWHM calibration",
       {{"widths are positive and narrower than the spectrum", widthsPositive},
        {"the coefficients' uncertainties are bounded", widthUncertaintiesSmall}}},
      {GXML_EFFICIENCY,
       "efficiency calibration",
       {{"0 < efficiency <= 1 over its energies",
         [](const MeaningInput& in, RangeRefusal* why) {
           return eachCurve(in, efficiencyInRange, why);
         }},
        {"the curve passes near its own points",
         [](const MeaningInput& in, RangeRefusal* why) {
           return eachCurve(in, efficiencyNearItsPoints, why);
         }},
        {"the coefficients' uncertainties are bounded",
         [](const MeaningInput& in, RangeRefusal* why) {
           return eachCurve(in, efficiencyUncertaintiesBounded, why);
         }}}},
      {GXML_ANALYSIS,
       "analysis model",
       {{"the peak search region spans channels", searchRegionSpans},
        {"the peak limits region spans channels", peakRegionSpans}}},
      {GXML_RADLINES | GXML_RADLINES_BACKUP | GXML_RADLINES_EXTERNAL,
       "radiation library",
       {{"each line once", libraryKeysOnce}}},
      {GXML_PROCEDURE,
       "procedure",
       {{"an acquisition's presets end it", presetsOfAnAcquisition},
        {"sample uncertainties below their values", sampleUncertainties}}},
  };
}

}  // namespace

const std::vector<MeaningTable>& meaningTables() {
  static const std::vector<MeaningTable> tables = buildTables();
  return tables;
}

bool checkSectionMeanings(const MeaningInput& in, GxmlMask mask, RangeRefusal* why) {
  if (!in.root) return true;
  for (const MeaningTable& t : meaningTables()) {
    if (!(mask & t.section)) continue;
    for (const MeaningRule& r : t.rules)
      if (!r.check(in, why)) return false;
  }
  return true;
}

}  // namespace gxml
