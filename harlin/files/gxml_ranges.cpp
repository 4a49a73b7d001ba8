/*
 * Checks the numbers in the sections of a GXML file against a table of what each field may hold,
 * and words the refusal when one does not fit. The table is built once, one row per element or
 * attribute path with its ranges, its count and its ties to other fields, and both entry checks
 * run through it in order and stop at the first refusal. For each row that the mask selects, a
 * Checker follows the path down the XML tree, splits the text it finds into tokens, and has
 * refuseNumber judge each number. The second entry check uses the same rows and walk but asks just
 * that numbers be finite, passing over ranges, counts and missing elements.
 */
#include "gxml_ranges.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "VelotraNumberText.h"

namespace gxml {

namespace {

// ---- what numbers must be ----

constexpr double kMaxInt = INT_MAX, kMinInt = INT_MIN;

// The values are the lowest and highest number allowed, whether the lowest itself is excluded,
// whether the text must be a whole number, and the wording of what was expected. refuseNumber puts
// "not " before that wording, so it must read on from there, as in "not 0 or 1". The table rows
// hold pointers to these constants, so they must outlive the table.
const Range kFlag{0, 1, false, true, "0 or 1"};
const Range kWhole{kMinInt, kMaxInt, false, true, "a whole number"};
const Range kCount{0, kMaxInt, false, true, "a whole number from 0"};
const Range kIndex{-1, kMaxInt, false, true, "a whole number from -1"};
const Range kKey{1, kMaxInt, false, true, "a whole number from 1"};
const Range kChannel{0, 65535, false, true, "a channel from 0 to 65535"};
const Range kAveraged{1, 65535, false, true, "a whole number from 1 to 65535"};
const Range kFilterWidth{1, 65535, false, true, "a whole number from 1 to 65535"};
const Range kDegree{1, 10, false, true, "a whole number from 1 to 10"};
const Range kLowDegree{0, 5, false, true, "a whole number from 0 to 5"};
const Range kCode2{0, 2, false, true, "0, 1 or 2"};
const Range kCode3{0, 3, false, true, "a whole number from 0 to 3"};
const Range kCode4{0, 4, false, true, "a whole number from 0 to 4"};
const Range kCode5{0, 5, false, true, "a whole number from 0 to 5"};
const Range kDecimals{0, 17, false, true, "a whole number from 0 to 17"};
const Range kReason{1, 10, false, true, "a whole number from 1 to 10"};

// Fit figures and fitted values may be anything finite, down to the
// smallest: a curve's tail underflows. Calibration coefficients and their
// covariances are multiplied by channels and energies, so a denormal one
// gives nonsense (or nothing at all) where it is used.
const Range kFinite{-DBL_MAX, DBL_MAX, false, false, "a finite number", true};
const Range kCoefficient{-DBL_MAX, DBL_MAX, false, false, "a finite number"};
// Used for uncertainties and chi-squares as well. It does not let denormal numbers pass, so 1e-310
// is refused although it is not negative, while a plain 0 is taken.
const Range kNotNegative{0, DBL_MAX, false, false, "0 or a finite positive number"};
// Gamma lines end far below 1 GeV; a spectrum has at most 65536 channels.
const Range kEnergy{0, 1e6, true, false, "an energy above 0 and up to 1e6 keV"};
const Range kEnergyOrZero{0, 1e6, false, false, "an energy from 0 to 1e6 keV"};
// How far the identification found the energy calibration off: an offset
// in keV, and a gain in keV per keV.
const Range kEnergyShift{-1e6, 1e6, false, false, "a shift from -1e6 to 1e6 keV"};
const Range kGain{-1, 1, false, false, "a gain from -1 to 1"};
const Range kChannelPlace{0, 65535, false, false, "a channel from 0 to 65535"};
const Range kEfficiency{0, 1, false, false, "an efficiency from 0 to 1"};
const Range kPercent{0, 100, false, false, "a percentage from 0 to 100"};
// The open lower end refuses 0 and takes 50 itself.
const Range kErrorPercent{0, 50, true, false, "a percentage above 0 and up to 50"};
// Intensities are in per cent of the decays; annihilation gives up to 200.
const Range kIntensity{0, 1000, false, false, "an intensity from 0 to 1000 %"};
const Range kFactor{0, 1000, true, false, "a factor above 0 and up to 1000"};
const Range kFactorOrZero{0, 1000, false, false, "a factor from 0 to 1000"};
const Range kTime{0, 1e9, false, false, "a time from 0 to 1e9 s"};
const Range kAmount{0, 1e9, false, false, "an amount from 0 to 1e9"};
const Range kDensity{0, 1000, false, false, "a density from 0 to 1000"};
const Range kDistance{0, 1e6, false, false, "a distance from 0 to 1e6"};
const Range kSensitivity{0, 1000, true, false, "a number above 0 and up to 1000"};
const Range kSigmas{0, 100, true, false, "a number above 0 and up to 100"};
const Range kOverlap{0, 100, false, false, "a number from 0 to 100"};
// An identification window of 0 keV, energies or widths takes no line but
// one at the peak's energy to its last digit: it names next to nothing.
const Range kWindow{0, 1000, true, false, "a window above 0 and up to 1000"};
const Range kVoltage{-1e5, 1e5, false, false, "a voltage from -1e5 to 1e5 V"};
const Range kResolution{0, 1e4, true, false, "a width above 0 and up to 1e4 keV"};
const Range kPresetValue{0, 1e9, false, false, "a number from 0 to 1e9"};

using Shape = RangeField::Shape;
using After = RangeField::After;

// A field of the table, built in one expression.
struct F {
  RangeField f;
  // One Range stands for each number in the order of the text, and for a fixed field their count
  // is also the count the text must have unless counts() says otherwise. what becomes the start of
  // a refusal, and names, split at commas, must follow the order of numbers: with
  // "offset,slope,quadratic term" the second number is reported as "the slope of" what.
  F(GxmlMask section, const std::string& path, const char* what, std::vector<const Range*> numbers,
    const char* names = "") {
    f.section = section;
    f.path = path;
    f.what = what;
    f.numbers = std::move(numbers);
    f.names = names;
  }
  F& list() {
    // A list has any length unless counts() limits it, and its last Range is applied to every
    // number past the ones named, so one Range is enough for the whole list.
    f.shape = Shape::List;
    return *this;
  }
  F& square() {
    f.shape = Shape::Square;
    return *this;
  }
  F& counts(std::vector<int> c) {
    f.counts = std::move(c);
    return *this;
  }
  F& separator(const char* s) {
    f.separator = s;
    return *this;
  }
  F& labels() {
    // Labels are free texts, so no number check is made on them. They must be a list, because a
    // fixed field without ranges would be expected to hold no entries at all.
    f.labels = true;
    f.shape = Shape::List;
    return *this;
  }
  F& sameCountAs(const char* sibling) {
    f.sameCountAs = sibling;
    return *this;
  }
  F& sameElementsAs(const char* path) {
    // Unlike the sibling of sameCountAs, which is looked up under the same parent, this is a full
    // path from the root, and it counts elements instead of the numbers within one.
    f.sameElementsAs = path;
    return *this;
  }
  F& after(After a) {
    f.after = a;
    return *this;
  }
  F& groupsAt(int n) {
    // After this many numbers the text must go on with one or more groups in parentheses before
    // the remaining numbers.
    f.groupsAt = n;
    return *this;
  }
  F& rising(int at) {
    // The number at this zero-based place must be strictly below the next one. ordered() is the
    // looser form for the first two numbers, which may be equal.
    f.rising = at;
    return *this;
  }
  F& ordered() {
    f.orderedPair = true;
    return *this;
  }
  F& required() {
    f.required = true;
    return *this;
  }
  F& full() {
    f.needsFull = true;
    return *this;
  }
  // Lets a chain of the setters above be handed straight to a function that takes a RangeField.
  // The row is copied here, before the temporary it was built in ends.
  operator RangeField() const { return f; }
};

// The numbers of one peak, in the peaks section and among the reference
// peaks of the analysis model.
void addPeakFields(std::vector<RangeField>& t, GxmlMask section, const std::string& peak,
                   bool needsFull) {
  // The prefix ends in an element marked with *, so each field below is checked in every peak, and
  // refusals number the peak from 1.
  const auto p = [&](const std::string& rest) { return peak + "/" + rest; };
  // Without GXML_FULL the reader keeps a peak's place and limits only.
  const auto add = [&](F field, bool fullOnly) {
    // For the document's own peaks only the fields marked fullOnly wait for GXML_FULL. For the
    // reference peaks needsFull is true, and then the place and limits wait for it as well.
    if (needsFull || fullOnly) field.full();
    t.push_back(field);
  };
  add(F(section, p("ROI"), "a peak's ROI", {&kIndex}), false);
  add(F(section, p("PEAKTYPE"), "a peak's type", {&kCount}), false);
  // A position carries its uncertainty right after it, so the ranges alternate: "1200.4 0.1 1200
  // 0" passes, and a text with just the first two numbers is refused for its count.
  add(F(section, p("CENTROID"), "a peak's position",
        {&kChannelPlace, &kNotNegative, &kChannelPlace, &kNotNegative},
        "centroid,centroid's uncertainty,search position,search position's uncertainty"),
      false);
  add(F(section, p("SIGNIF"), "a peak's significance", {&kNotNegative}), false);
  add(F(section, p("LCHANNEL"), "a peak's first channel", {&kChannel}), false);
  add(F(section, p("RCHANNEL"), "a peak's last channel", {&kChannel}), false);
  const char* pair = "value,uncertainty";
  add(F(section, p("FIT_RESULTS/FIT_PCENT"), "a peak's fitted centroid",
        {&kChannelPlace, &kNotNegative}, pair),
      true);
  add(F(section, p("FIT_RESULTS/FIT_EN"), "a peak's fitted energy", {&kEnergyOrZero, &kNotNegative},
        pair),
      true);
  // Fitted areas, continua and heights can come out negative or extremely small, so any finite
  // value is taken, while the uncertainty beside it must not be negative.
  for (const char* area : {"FIT_AREA", "FIT_AREAUNCORR", "FIT_AREAREF", "FIT_CONT", "FIT_HEIGHT"})
    add(F(section, p(std::string("FIT_RESULTS/") + area), "a peak's fit result",
          {&kFinite, &kNotNegative}, pair),
        true);
  add(F(section, p("FIT_RESULTS/FIT_FWHM"), "a peak's fitted width", {&kNotNegative, &kNotNegative},
        pair),
      true);
  add(F(section, p("FIT_RESULTS/FIT_XDATA"), "a channel of a peak's fitted curve", {&kWhole})
          .list(),
      true);
  // Each fitted value belongs to the channel at the same place in FIT_XDATA, so five channels need
  // exactly five values.
  add(F(section, p("FIT_RESULTS/FIT_YDATA"), "a value of a peak's fitted curve", {&kFinite})
          .list()
          .sameCountAs("FIT_XDATA"),
      true);
  add(F(section, p("IDENTIFIED"), "a peak's identified flag", {&kFlag}), true);
  add(F(section, p("LIB_DATA/LIB_KEY"), "a peak's library key", {&kCount}), true);
  add(F(section, p("LIB_DATA/LIB_TYPE"), "a peak's radiation type", {&kCount}), true);
  add(F(section, p("LIB_DATA/LIB_ANALYTICAL"), "a peak's analytical flag", {&kFlag}), true);
  add(F(section, p("LIB_DATA/LIB_MANUAL"), "a peak's manual flag", {&kFlag}), true);
  add(F(section, p("LIB_DATA/LIB_ENERGY"), "a peak's library energy",
        {&kEnergyOrZero, &kNotNegative}, pair),
      true);
  add(F(section, p("LIB_DATA/LIB_INTENSITY"), "a peak's library intensity",
        {&kIntensity, &kNotNegative}, pair),
      true);
  // The two numbers may be followed by any text, such as a unit. The text does not stand in for a
  // missing number: in "3.5 d" the d is read as the uncertainty and refused as not a number.
  add(F(section, p("LIB_DATA/LIB_HALFLIFE"), "a peak's half-life", {&kNotNegative, &kNotNegative},
        pair)
          .after(After::Text),
      true);
  add(F(section, p("LIB_DATA/LIB_SELFABS"), "a peak's self-absorption correction",
        {&kFactorOrZero}),
      true);
  add(F(section, p("LIB_DATA/LIB_TCS"), "a peak's coincidence summing correction",
        {&kFactorOrZero}),
      true);
  add(F(section, p("LIB_DATA/LIB_CONFIDENCE"), "a peak's line score", {&kFinite}), true);
  add(F(section, p("LIB_DATA/LIB_NUCLIDE"), "a peak's nuclide match", {&kFinite, &kCount},
        "confidence,matched lines"),
      true);
  // Each candidate is one element with exactly these six numbers. A new figure has to be added to
  // the ranges and to the names at the same place, or refusals would name the wrong number.
  add(F(section, p("CANDIDATES/CANDIDATE*"), "a peak's candidate line",
        {&kCount, &kCount, &kFinite, &kFlag, &kFinite, &kCount},
        "library key,radiation type,line score,analytical flag,nuclide confidence,matched lines"),
      true);
  add(F(section, p("QUANTIFIED"), "a peak's quantified flag", {&kFlag}), true);
  for (const char* q : {"QUANT_ACTIVITY", "QUANT_MASS", "QUANT_MDA"})
    add(F(section, p(std::string("QUANT/") + q), "a peak's quantity", {&kFinite, &kNotNegative},
          pair),
        true);
}

// The order of the rows decides which refusal is reported when a file has several faults, since
// the checks stop at the first. Paths are matched literally, with * for an element that repeats
// and @ for an attribute, so a misspelt path that is not required would silently check nothing.
std::vector<RangeField> buildTable() {
  std::vector<RangeField> t;
  const auto add = [&](const RangeField& f) { t.push_back(f); };
  const char* pair = "value,uncertainty";
  const char* triple = "first,second,third";

  // Energy and FWHM calibration.
  const GxmlMask cal = GXML_CALIBRATION;
  // Nine numbers, after which a text in parentheses may follow. The same text between the numbers
  // ends the reading early, and the point is then refused for holding too few.
  add(F(cal, "CALIBRATION/ENERGY/POINTS/POINT*", "an energy calibration point",
        {&kFlag, &kFlag, &kWhole, &kWhole, &kChannelPlace, &kNotNegative, &kEnergyOrZero,
         &kNotNegative, &kNotNegative},
        "use flag,library flag,library key,radiation type,channel,channel's uncertainty,energy,"
        "energy's uncertainty,weight")
          .after(After::Parenthesised));
  add(F(cal, "CALIBRATION/ENERGY/INCWEIGHT", "the energy calibration's weighting flag", {&kFlag}));
  // Being required and of exactly three numbers matters beyond this table: the rules on the energy
  // calibration's meaning let a file pass when they do not find three numbers here.
  add(F(cal, "CALIBRATION/ENERGY/COEFFICIENTS", "an energy calibration coefficient",
        {&kCoefficient, &kCoefficient, &kCoefficient}, "offset,slope,quadratic term")
          .required());
  add(F(cal, "CALIBRATION/ENERGY/COEFFSTD", "an energy calibration coefficient's uncertainty",
        {&kNotNegative, &kNotNegative, &kNotNegative}, triple));
  add(F(cal, "CALIBRATION/ENERGY/CHI2", "the energy calibration's chi-square", {&kNotNegative}));
  add(F(cal, "CALIBRATION/ENERGY/R2", "the energy calibration's R-squared", {&kFinite, &kFinite},
        "R-squared,adjusted R-squared"));
  // Any square count is taken, so 9 numbers pass as 3 by 3 while 8 are refused. The size is not
  // compared with the number of coefficients.
  add(F(cal, "CALIBRATION/ENERGY/COVMAT", "the energy calibration's covariance", {&kCoefficient})
          .square());
  add(F(cal, "CALIBRATION/ENERGY/DEVIATIONPAIRS",
        "an energy calibration deviation pair's energy or offset", {&kCoefficient})
          .list());
  // Width points and energy points are paired by their place, so a file with three energy points
  // and two width points is refused. The count is compared only where the FWHM calibration has a
  // POINTS element.
  add(F(cal, "CALIBRATION/FWHM/POINTS/POINT*", "a FWHM calibration point",
        {&kFlag, &kFlag, &kChannelPlace, &kNotNegative, &kEnergyOrZero, &kNotNegative,
         &kNotNegative},
        "use flag,second flag,width in channels,its uncertainty,width in keV,its uncertainty,"
        "weight")
          .sameElementsAs("CALIBRATION/ENERGY/POINTS/POINT"));
  add(F(cal, "CALIBRATION/FWHM/INCWEIGHT", "the FWHM calibration's weighting flag", {&kFlag}));
  // The width in channels is kept as constant, linear and square-root
  // term; the width in keV as constant, square-root and linear term.
  const char* inChannels = "constant term,linear term,square-root term";
  // The three ranges are alike, so the order changes nothing but the names in refusals here. It
  // must still agree with widthsPositive, which swaps the last two numbers to build its width
  // model.
  const char* inKeV = "constant term,square-root term,linear term";
  add(F(cal, "CALIBRATION/FWHM/COEFFCHAN", "a FWHM calibration coefficient in channels",
        {&kCoefficient, &kCoefficient, &kCoefficient}, inChannels));
  add(F(cal, "CALIBRATION/FWHM/COEFFCHANSTD", "a FWHM calibration coefficient's uncertainty",
        {&kNotNegative, &kNotNegative, &kNotNegative}, inChannels));
  add(F(cal, "CALIBRATION/FWHM/COEFFKEV", "a FWHM calibration coefficient in keV",
        {&kCoefficient, &kCoefficient, &kCoefficient}, inKeV));
  add(F(cal, "CALIBRATION/FWHM/COEFFKEVSTD", "a FWHM calibration coefficient's uncertainty",
        {&kNotNegative, &kNotNegative, &kNotNegative}, inKeV));
  add(F(cal, "CALIBRATION/FWHM/CHI2", "the FWHM calibration's chi-square", {&kNotNegative}));
  add(F(cal, "CALIBRATION/FWHM/R2", "the FWHM calibration's R-squared", {&kFinite, &kFinite},
        "R-squared,adjusted R-squared"));
  add(F(cal, "CALIBRATION/FWHM/COVMAT", "the FWHM calibration's covariance", {&kCoefficient}).square());

  // Efficiency calibration: every group, although only the first is read
  // unless the file says MULTI.
  const GxmlMask eff = GXML_EFFICIENCY;
  // The star makes every row with this prefix run over each GROUP, and refusals then read like
  // "EFFICIENCY/GROUP 2/NUMPARAM".
  const std::string g = "EFFICIENCY/GROUP*/";
  const auto gp = [&](const char* rest) { return g + rest; };
  add(F(eff, "EFFICIENCY/@MULTI", "the efficiency file's group flag", {&kCount}));
  add(F(eff, gp("DETECTOR"), "an efficiency group's detector type", {&kWhole})
          .after(After::Parenthesised));
  add(F(eff, gp("SAMPLE"), "an efficiency group's sample", {&kCount, &kDensity, &kDistance},
        "type,density,distance"));
  add(F(eff, gp("METHOD"), "an efficiency group's method", {&kCount}));
  add(F(eff, gp("MODEL"), "an efficiency group's curve model", {&kCount}));
  // NUMPARAM and POLYDEGREE are two names for the same figure under the same limits. Neither is
  // required, so a group may hold either one.
  add(F(eff, gp("NUMPARAM"), "an efficiency curve's number of parameters", {&kDegree}));
  add(F(eff, gp("POLYDEGREE"), "an efficiency curve's number of parameters", {&kDegree}));
  add(F(eff, gp("NUMPARAM_LOWCURVE"), "the low-energy curve's number of parameters",
        {&kLowDegree}));
  add(F(eff, gp("POLYDEGREE_LOWCURVE"), "the low-energy curve's number of parameters",
        {&kLowDegree}));
  add(F(eff, gp("CROSSOVER"), "an efficiency group's crossover energy", {&kEnergyOrZero}));
  // The last two numbers come as a pair or not at all: five or seven numbers pass and six are
  // refused as "not 5 or 7". Energies must be above 0, because the curve checks divide by them and
  // take their logarithm.
  add(F(eff, gp("POINTS/POINT*"), "an efficiency point",
        {&kEnergy, &kNotNegative, &kEfficiency, &kNotNegative, &kNotNegative, &kFinite, &kFinite},
        "energy,energy's uncertainty,efficiency,efficiency's uncertainty,weight,second value,"
        "second value's uncertainty")
          .counts({5, 7})
          .after(After::Parenthesised));
  add(F(eff, gp("POINTS/POINT*/@INCLUDE"), "an efficiency point's include flag", {&kFlag}));
  add(F(eff, gp("INCWEIGHT"), "an efficiency group's weighting flag", {&kFlag}));
  // The parentheses make a vector of ten pointers to the same range, so exactly ten numbers are
  // required, also for a curve that uses fewer, whose other places hold zeros.
  add(F(eff, gp("COEFFICIENTS"), "an efficiency curve coefficient",
        std::vector<const Range*>(10, &kCoefficient))
          .required());
  add(F(eff, gp("COEFFSTD"), "an efficiency curve coefficient's uncertainty",
        std::vector<const Range*>(10, &kNotNegative)));
  add(F(eff, gp("CHI2"), "an efficiency group's chi-square", {&kNotNegative}));
  add(F(eff, gp("R2"), "an efficiency group's R-squared", {&kFinite, &kFinite},
        "R-squared,adjusted R-squared"));
  // For ten coefficients a full matrix has 100 numbers and one triangle with its diagonal has 10 *
  // 11 / 2 = 55. Both lengths pass, and a refusal names the first one, 100.
  add(F(eff, gp("COVMAT"), "an efficiency curve's covariance", {&kCoefficient})
          .list()
          .counts({100, 55}));
  add(F(eff, gp("COVMAT_LOWCURVE"), "the low-energy curve's covariance", {&kCoefficient})
          .list()
          .counts({100}));

  // The continuum model.
  const GxmlMask bkg = GXML_BACKGROUND;
  add(F(bkg, "BACKGROUND/TYPE", "the continuum type", {&kCount}));
  add(F(bkg, "BACKGROUND/METHOD-SPECTRUM", "the continuum method of the spectrum", {&kCount}));
  add(F(bkg, "BACKGROUND/METHOD-SINGLET", "the continuum method of singlets", {&kCount}));
  add(F(bkg, "BACKGROUND/METHOD-MULTIPLET", "the continuum method of multiplets", {&kCount}));
  add(F(bkg, "BACKGROUND/AVECHAN", "the continuum's averaged channels", {&kAveraged}));
  add(F(bkg, "BACKGROUND/ELT", "the background's live time", {&kTime}));
  add(F(bkg, "BACKGROUND/ERT", "the background's real time", {&kTime}));

  // The analysis model.
  const GxmlMask an = GXML_ANALYSIS;
  // Equal limits pass here, since only a last channel below the first is refused. Whether the
  // region is wide enough for a peak depends on the spectrum and is judged later by regionSpans.
  add(F(an, "ANALYSIS/PEAKSEARCH/LIMITS", "the peak search region", {&kChannel, &kChannel},
        "first channel,last channel")
          .ordered());
  add(F(an, "ANALYSIS/PEAKSEARCH/METHOD", "the peak search method", {&kCount}));
  add(F(an, "ANALYSIS/PEAKSEARCH/SENSITIVIY", "the peak search sensitivity", {&kSensitivity})
          .required());
  add(F(an, "ANALYSIS/PEAKSEARCH/FILTERWIDTH", "the peak search filter width", {&kFilterWidth})
          .required());
  add(F(an, "ANALYSIS/PEAKLIMITS/METHOD", "the peak limits method", {&kCount}));
  add(F(an, "ANALYSIS/PEAKLIMITS/LIMITS", "the peak limits region", {&kChannel, &kChannel},
        "first channel,last channel")
          .ordered());
  add(F(an, "ANALYSIS/PEAKLIMITS/NSIGMA", "the peak limits' sigma factor", {&kSigmas}).required());
  add(F(an, "ANALYSIS/PEAKOVERLAP/METHOD", "the peak overlap method", {&kCount}));
  add(F(an, "ANALYSIS/PEAKOVERLAP/CHANNELS", "the peak overlap channels", {&kChannel}));
  add(F(an, "ANALYSIS/PEAKOVERLAP/COEFFICIENT", "the peak overlap factor", {&kOverlap}));
  add(F(an, "ANALYSIS/NID/ISDONE", "the identification's done flag", {&kFlag}));
  add(F(an, "ANALYSIS/NID/METHOD", "the identification method", {&kCount}));
  add(F(an, "ANALYSIS/NID/DELMETHOD", "the identification window's kind", {&kCount}));
  // Required, and with 0 excluded, so an analysis model that has an NID element must say how wide
  // its window is.
  add(F(an, "ANALYSIS/NID/DELVALUE", "the identification window", {&kWindow}).required());
  add(F(an, "ANALYSIS/NID/CONFIDENCE_THRESHOLD", "the identification confidence", {&kPercent}));
  for (const char* flag : {"FWHM_FROMROIS", "STRUCTURAL", "BACKUPLIB", "TAGSEARCH"}) {
    add(F(an, std::string("ANALYSIS/NID/") + flag, "an identification flag", {&kFlag}));
  }
  // A missing correction flag would leave whatever the document held: the
  // activities would change with no trace of why.
  add(F(an, "ANALYSIS/NID/CORR_COUNTS", "the counts correction flag", {&kFlag}).required());
  add(F(an, "ANALYSIS/NID/CORR_YIELD", "the yield correction flag", {&kFlag}).required());
  add(F(an, "ANALYSIS/NID/CORR_DECAY", "the decay correction flag", {&kFlag}).required());
  // The identifiers are joined by two underscores, as in "3__7__12". A separator at the end leaves
  // an empty entry, which is refused as not a number.
  add(F(an, "ANALYSIS/NID/TAGSEARCH/@TAGIDS", "a tag of the tag search", {&kWhole})
          .list()
          .separator("__"));
  // The energy shift the identification found, read with the peaks: all of
  // it or none.
  const auto shift = [](const char* rest) {
    return std::string("ANALYSIS/NID/ENERGYSHIFT/") + rest;
  };
  // A file without ENERGYSHIFT passes, because the walk never gets as far as the elements within
  // it. Once ENERGYSHIFT is there, leaving out any one of the six is refused.
  add(F(an, shift("LINES"), "the energy shift's number of lines", {&kKey}).required().full());
  add(F(an, shift("RANGE"), "the energy shift's lines", {&kEnergy, &kEnergy}, "lowest,highest")
          .ordered()
          .required()
          .full());
  add(F(an, shift("MEAN"), "the energy shift's mean energy", {&kEnergy}).required().full());
  add(F(an, shift("OFFSET"), "the energy shift", {&kEnergyShift, &kNotNegative}, pair)
          .required()
          .full());
  add(F(an, shift("GAIN"), "the energy shift's gain", {&kGain, &kNotNegative}, pair)
          .required()
          .full());
  add(F(an, shift("RECALIBRATE"), "the energy shift's recalibrate flag", {&kFlag})
          .required()
          .full());
  // Why each peak left unnamed lost (GX_NID_WHY_*).
  add(F(an, "ANALYSIS/NID/NOTNAMED/PEAK*", "an unnamed peak's reason",
        {&kChannelPlace, &kReason, &kCount, &kEnergyOrZero}, "centroid,reason,library key,energy")
          .full());
  add(F(an, "ANALYSIS/PEAKFITTING/METHOD", "the peak fit method", {&kCount}));
  add(F(an, "ANALYSIS/PEAKFITTING/DATA", "a value of the fitted spectrum", {&kFinite})
          .list()
          .full());
  add(F(an, "ANALYSIS/PEAKFITTING/CONT", "a value of the fitted continuum", {&kFinite})
          .list()
          .full());
  add(F(an, "ANALYSIS/PEAKFITTING/REFERENCE/INCLUDE", "the reference correction's flag", {&kFlag})
          .full());
  add(F(an, "ANALYSIS/PEAKFITTING/REFERENCE/BYNUCLIDES", "the reference matching flag", {&kFlag})
          .full());
  add(F(an, "ANALYSIS/PEAKFITTING/REFERENCE/TIMES", "the reference spectrum's times",
        {&kTime, &kTime}, "live time,real time")
          .full());
  // The same fields as the peaks section, all of them checked only when GXML_FULL is set, as the
  // rest of the reference is.
  addPeakFields(t, an, "ANALYSIS/PEAKFITTING/REFERENCE/PEAKS/PEAK*", true);
  const std::string act = "ANALYSIS/QUANTIFICATION/ACTIVITY/";
  const std::string mda = "ANALYSIS/QUANTIFICATION/MDA/";
  const auto q = [](const std::string& base, const char* rest) { return base + rest; };
  add(F(an, q(act, "METHOD"), "the activity method", {&kCode2}).required());
  add(F(an, q(act, "WEIGHTINGMETHOD"), "the activity weighting", {&kCount}));
  add(F(an, q(act, "ATMEASUREMENTSTART"), "the activity's reference flag", {&kFlag}).required());
  add(F(an, q(act, "ATSAMPLEDATE"), "the activity's sample date flag", {&kFlag}).required());
  add(F(an, q(act, "REPORT"), "the activity report choice", {&kCode2}));
  add(F(an, q(act, "NORM"), "the activity normalisation", {&kCode3}).required());
  add(F(an, q(act, "UNIT"), "the activity unit", {&kCount}));
  add(F(an, q(act, "DECIMALS"), "the activity decimals", {&kDecimals}));
  add(F(an, q(act, "MASSCALC"), "the mass calculation flag", {&kFlag}));
  add(F(an, q(act, "MASSUNIT"), "the mass unit", {&kCode3}));
  add(F(an, q(mda, "CALCULATE"), "the detection limit flag", {&kFlag}));
  add(F(an, q(mda, "ISO11929"), "the ISO 11929 flag", {&kFlag}));
  add(F(an, q(mda, "METHOD"), "the detection limit method", {&kCode2}));
  // The three probabilities are percentages above 0 and up to 50. As they are required, a file
  // with an MDA element that leaves one out is refused.
  add(F(an, q(mda, "ERROR1"), "the first detection-limit probability", {&kErrorPercent})
          .required());
  add(F(an, q(mda, "ERROR2"), "the second detection-limit probability", {&kErrorPercent})
          .required());
  add(F(an, q(mda, "ERROR3"), "the third detection-limit probability", {&kErrorPercent})
          .required());
  add(F(an, q(mda, "INCLIB"), "the detection limit's library flag", {&kFlag}));
  add(F(an, q(mda, "EXTLIB"), "the detection limit's external library flag", {&kFlag}));
  add(F(an, q(mda, "REPORT"), "the detection limit report choice", {&kCode2}));
  add(F(an, q(mda, "NORM"), "the detection limit normalisation", {&kCode3}));
  add(F(an, q(mda, "UNIT"), "the detection limit unit", {&kCode5}));
  add(F(an, q(mda, "DECIMALS"), "the detection limit decimals", {&kDecimals}));

  // ROIs and peaks.
  const GxmlMask roi = GXML_ROIS;
  add(F(roi, "ROIS/ROI*/ID", "a ROI's identifier", {&kWhole}));
  add(F(roi, "ROIS/ROI*/BACKTYPE", "a ROI's continuum method", {&kCount}));
  // The limits of a ROI are required in every ROI element, and a refusal gives the number of the
  // ROI, as in "ROIS/ROI 3/LCHANNEL".
  add(F(roi, "ROIS/ROI*/LCHANNEL", "a ROI's first channel", {&kChannel}).required());
  add(F(roi, "ROIS/ROI*/RCHANNEL", "a ROI's last channel", {&kChannel}).required());
  add(F(roi, "ROIS/ROI*/MANUAL", "a ROI's manual flag", {&kFlag}));
  add(F(roi, "ROIS/ROI*/AVECHAN", "a ROI's averaged channels", {&kChannel}));
  add(F(roi, "ROIS/ROI*/FITTED", "a ROI's fit", {&kFlag, &kNotNegative}, "fitted flag,chi-square"));
  add(F(GXML_PEAKS, "PEAKS/QUANT_METHOD", "the peaks' activity method", {&kCode2}));
  addPeakFields(t, GXML_PEAKS, "PEAKS/PEAK*", false);

  // The radiation library: four lists of one value per line, and the labels.
  const GxmlMask rad = GXML_RADLINES;
  // The keys set the length for the four lists after them, which must match entry by entry. An
  // empty list is taken if the others are empty too. A key listed twice passes here and is found
  // by libraryKeysOnce.
  add(F(rad, "RADLINES/RADKEYS", "a radiation line's library key", {&kKey}).list().required());
  add(F(rad, "RADLINES/RADANALYTICAL", "a radiation line's analytical flag", {&kFlag})
          .list()
          .sameCountAs("RADKEYS")
          .required());
  add(F(rad, "RADLINES/CORR_SELFABS", "a radiation line's self-absorption correction", {&kFactor})
          .list()
          .sameCountAs("RADKEYS")
          .required());
  add(F(rad, "RADLINES/CORR_TCS", "a radiation line's coincidence summing correction", {&kFactor})
          .list()
          .sameCountAs("RADKEYS")
          .required());
  // Labels may contain single blanks, so they are split at two underscores, while the keys they
  // are counted against are split at blanks: "a b__c" are two labels and match the keys "11 12".
  add(F(rad, "RADLINES/RADLABELS", "a radiation line's label", {})
          .labels()
          .separator("__")
          .sameCountAs("RADKEYS")
          .required());

  // The procedure.
  const GxmlMask pro = GXML_PROCEDURE;
  add(F(pro, "PROCEDURE/PROC_SAMPLE/MASS", "the procedure's sample mass", {&kAmount, &kNotNegative},
        pair));
  add(F(pro, "PROCEDURE/PROC_SAMPLE/MASS/@UNIT", "the procedure's mass unit", {&kCode3}));
  add(F(pro, "PROCEDURE/PROC_SAMPLE/VOLUME", "the procedure's sample volume",
        {&kAmount, &kNotNegative}, pair));
  add(F(pro, "PROCEDURE/PROC_SAMPLE/VOLUME/@UNIT", "the procedure's volume unit", {&kCode4}));
  add(F(pro, "PROCEDURE/PROC_ACQ/ACQUIRE", "the procedure's acquire flag", {&kFlag}));
  // A preset that is on with a time of 0 is in range here. Whether it would end an acquisition
  // depends on ACQUIRE as well, and presetsOfAnAcquisition decides that from the third number, so
  // the order must stay.
  add(F(pro, "PROCEDURE/PROC_ACQ/TIMEPRESET", "the procedure's time preset",
        {&kFlag, &kFlag, &kTime}, "on flag,kind,time"));
  // The place given to rising() counts from 0, so it compares the third and fourth numbers: "1
  // 1000 200 100 0 -1" is refused because 100 is not above 200, and equal channels are refused
  // too.
  add(F(pro, "PROCEDURE/PROC_ACQ/COUNTSPRESET", "the procedure's counts preset",
        {&kFlag, &kCount, &kChannel, &kChannel, &kFlag, &kIndex},
        "on flag,counts,first channel,last channel,flag,index")
          .rising(2));
  add(F(pro, "PROCEDURE/PROC_TEMPLATES/@FULL", "the procedure's full template flag", {&kFlag}));
  add(F(pro, "PROCEDURE/PROC_TEMPLATES/ROI_FILE/@ONLY", "the procedure's ROIs-only flag",
        {&kFlag}));
  add(F(pro, "PROCEDURE/PROC_REPORT/@INCLUDE", "the procedure's report flag", {&kFlag}));
  add(F(pro, "PROCEDURE/PROC_REPORT/OPTIONS", "the procedure's report options", {&kFlag, &kFlag},
        "print flag,save flag")
          .required());
  add(F(pro, "PROCEDURE/PROC_FILENAME/OPTIONS", "the procedure's file name options",
        {&kFlag, &kFlag, &kFlag, &kFlag}, "first,second,third,fourth"));

  // The certificate: lines of the older form hold their texts in
  // parentheses between the keys and the values.
  const GxmlMask cert = GXML_CERTIFICATE;
  add(F(cert, "CERTIFICATE/CERT_TYPE", "the certificate's type", {&kCount}));
  // Two keys, then the texts in parentheses, then the eight values. All ten numbers are needed,
  // and a line that goes on after the second key without a parenthesis is refused.
  add(F(cert, "CERTIFICATE/CERT_CONTENT/CERT_LINE*", "a certificate line",
        {&kWhole, &kWhole, &kNotNegative, &kNotNegative, &kNotNegative, &kNotNegative, &kEnergy,
         &kNotNegative, &kIntensity, &kNotNegative},
        "library key,radiation type,half-life,half-life's uncertainty,activity,activity's "
        "uncertainty,energy,energy's uncertainty,intensity,intensity's uncertainty")
          .groupsAt(2));
  const std::string line = "CERTIFICATE/CERT_CONTENT/SOURCE_LINE*/";
  add(F(cert, q(line, "KEYS"), "a certificate line's keys", {&kWhole, &kWhole},
        "library key,radiation type"));
  add(F(cert, q(line, "HL"), "a certificate line's half-life", {&kNotNegative, &kNotNegative}, pair)
          .after(After::Text));
  add(F(cert, q(line, "ENERGY"), "a certificate line's energy", {&kEnergy, &kNotNegative}, pair));
  add(F(cert, q(line, "INTENSITY"), "a certificate line's intensity", {&kIntensity, &kNotNegative},
        pair));
  add(F(cert, q(line, "ACTIVITY"), "a certificate line's activity", {&kNotNegative, &kNotNegative},
        pair));
  add(F(cert, q(line, "TYPE"), "a certificate line's type", {&kCount}));

  // Detectors (only read with GXML_FULL), samples and the set-up.
  const GxmlMask det = GXML_DETECTOR;
  // The star is on the first step of the path, so every DETECTOR directly below the root is
  // checked, not only the first.
  add(F(det, "DETECTOR*/TYPE", "a detector's type", {&kIndex}));
  add(F(det, "DETECTOR*/BIAS_VOLTAGE", "a detector's bias voltage", {&kVoltage}));
  add(F(det, "DETECTOR*/RES_POINTS/RES_POINT*", "a detector's resolution point",
        {&kKey, &kResolution}, "radiation key,FWHM"));
  const GxmlMask sam = GXML_SAMPLE;
  add(F(sam, "SAMPLE/CATEGORY", "the sample's category", {&kCount}));
  add(F(sam, "SAMPLE/TYPE", "the sample's type", {&kCount}));
  add(F(sam, "SAMPLE/DENSITY", "the sample's density", {&kDensity, &kNotNegative}, pair));
  add(F(sam, "SAMPLE/MASS", "the sample's mass", {&kAmount, &kNotNegative}, pair));
  add(F(sam, "SAMPLE/MASS/@UNIT", "the sample's mass unit", {&kCode3}));
  add(F(sam, "SAMPLE/VOLUME", "the sample's volume", {&kAmount, &kNotNegative}, pair));
  add(F(sam, "SAMPLE/VOLUME/@UNIT", "the sample's volume unit", {&kCode4}));
  add(F(sam, "SAMPLE/DIST2DET", "the sample's distance to the detector", {&kDistance}));
  add(F(GXML_EXPSETUP, "EXPSETUP/SAM2DET", "the set-up's distance to the detector", {&kDistance}));

  // The device record of a QA/QC definition.
  const GxmlMask dev = GXML_DEVICE;
  for (const char* whole : {"DEVTYPE",      "CAPABILITIES",  "ACQMODE",
                            "MCAMODE",      "INPUTPOLARITY", "PUR",
                            "BLR",          "COARSEGAIN",    "FINEGAIN",
                            "DIGITALGAIN",  "NOCHANNELS",    "ADCLLD",
                            "ADCULD",       "PHALLD",        "PHAULD",
                            "THRESHOLD",    "RISETIME",      "FLATTOP",
                            "DIGITALPZ",    "ANALOGPZ",      "ADCRATE",
                            "PRESETCOUNTS", "MCSNOCHANNELS", "MCSLLD",
                            "MCSULD",       "HVINHIBIT",     "HVINHIBITPOLARITY",
                            "BLRRATE",      "PURGUARD",      "TRPGUARD",
                            "LTTRIM",       "GPIO1MODE",     "GPIO1POLARITY",
                            "GPIO2MODE",    "GPIO2POLARITY"}) {
    // None of the settings is required, so a record may leave out those its device does not have,
    // but one that is present must be a single whole number.
    add(F(dev, std::string("DEVICE/") + whole, "a device setting", {&kWhole}));
  }
  add(F(dev, "DEVICE/PRESETVALUE", "the device's preset value", {&kPresetValue}));
  add(F(dev, "DEVICE/MCSDWELL", "the device's dwell time", {&kTime}));
  add(F(dev, "DEVICE/HVVALUE", "the device's high voltage", {&kVoltage}));
  add(F(dev, "DEVICE/HVMAX", "the device's highest voltage", {&kVoltage}));

  // The QA/QC block, read beside the mask.
  add(F(0, "QA/TYPE", "the QA/QC type", {&kCount}));
  // Rows with section 0 belong to no bit of the mask, and applies() takes them only when the
  // caller asks for the QA/QC block.
  add(F(0, "QA/RECALIBRATE/@INC", "the QA/QC recalibration flag", {&kFlag}));
  add(F(0, "QA/INTERVAL", "the QA/QC interval", {&kCount}));
  add(F(0, "QA/USER/@USER_ID", "the QA/QC user's identifier", {&kIndex}));
  add(F(0, "QA/PARAMTOFOLLOW/@SHOWSTATS", "the QA/QC statistics flag", {&kFlag}));
  add(F(0, "QA/REFVALUE", "the QA/QC reference value", {&kFinite}));
  add(F(0, "QA/REFVALUE/@SET", "the QA/QC reference flag", {&kFlag}));
  return t;
}

// ---- reading the texts ----

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(const char* first, const char* last) {
  while (first < last && isBlank(*first)) ++first;
  while (last > first && isBlank(last[-1])) --last;
  return std::string(first, last);
}

// A printable excerpt of a value for a message.
std::string shown(const std::string& text) {
  // Control characters such as line breaks become blanks so that the message stays on one line. Up
  // to 40 bytes are shown whole, and a longer text is cut to 40 with dots after it.
  std::string out;
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
  if (out.size() > 40) out = out.substr(0, 40) + "...";
  return out;
}

// A nonzero digit before the exponent: the text names a number other than 0.
bool namesNonZero(const std::string& text) {
  // Tells a written zero from a number too small for a double. Both read as 0, but "1e-400" has a
  // nonzero digit before its exponent while "0.0" and "0e5" have none. The digits of the exponent
  // must not count, so the search ends there.
  for (char c : text) {
    if (c == 'e' || c == 'E' || c == 'p' || c == 'P') return false;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

std::vector<std::string> splitBy(const char* first, const char* last, const std::string& sep) {
  std::vector<std::string> out;
  // Without a separator, runs of blanks divide the tokens and no token is empty. With one, empty
  // entries are kept, because they hold a place in the list and must count.
  if (sep.empty()) {
    for (const char* p = first; p < last;) {
      while (p < last && isBlank(*p)) ++p;
      const char* start = p;
      while (p < last && !isBlank(*p)) ++p;
      // Blanks at the end of the text leave nothing after them, and this keeps that from becoming
      // an empty token.
      if (p > start) out.emplace_back(start, p);
    }
    return out;
  }
  const std::string all = trimmed(first, last);
  // A text of blanks is an empty list. Without this it would come back as one empty entry and no
  // longer match an empty list of keys.
  if (all.empty()) return out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = all.find(sep, from);
    out.push_back(
        trimmed(all.data() + from, all.data() + (at == std::string::npos ? all.size() : at)));
    if (at == std::string::npos) break;
    from = at + sep.size();
  }
  return out;
}

// The names of one field's numbers.
std::vector<std::string> namesOf(const RangeField& f) {
  // Names are matched to numbers by place, and a field without names gives an empty result, so
  // refusals then use the field's own wording.
  std::vector<std::string> out;
  std::size_t from = 0;
  while (!f.names.empty()) {
    const std::size_t at = f.names.find(',', from);
    out.push_back(f.names.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return out;
}

// Checks one field at a time against the tree and keeps the refusal, if the caller wants one.
// root_ and finiteOnly_ must be set before the first call of field(): root_ is where sameElements
// starts its path, and finiteOnly_ turns every check into the one for finite numbers.
class Checker {
 public:
  explicit Checker(RangeRefusal* why) : why_(why) {}

  bool field(XmlNode* root, const RangeField& f) {
    // The path is split into its steps once, and walk() then goes down one step per level. The
    // first step is looked for among the children of the root, so paths do not name the root
    // itself.
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
      const std::size_t at = f.path.find('/', from);
      parts.push_back(f.path.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) break;
      from = at + 1;
    }
    return walk(f, root, parts, 0, std::string());
  }

 private:
  // Always returns false so that callers can return its result directly. number counts from 0 and
  // is shown from 1, and -1 means the field as a whole. For the second energy coefficient the
  // place reads "CALIBRATION/ENERGY/COEFFICIENTS, number 2", while a field of one number gets no
  // such addition.
  bool refuse(const RangeField& f, const std::string& where, int number, const std::string& value,
              const std::string& reason) {
    if (!why_) return false;
    const std::vector<std::string> names = namesOf(f);
    why_->what = f.what;
    if (number >= 0 && number < int(names.size()))
      why_->what = "the " + names[std::size_t(number)] + " of " + f.what;
    why_->where = where;
    if (number >= 0 && (f.shape != RangeField::Shape::Fixed || f.numbers.size() > 1))
      why_->where += ", number " + std::to_string(number + 1);
    why_->value = shown(value);
    why_->reason = reason;
    // The caller's refusal may still hold flags from an earlier use, so both are set again each
    // time.
    why_->count = false;
    why_->plural = false;
    return false;
  }

  // A list of the wrong length.
  bool refuseCount(const RangeField& f, const std::string& where, const std::string& value,
                   const std::string& reason) {
    // The flag must be set after this call, because refuse() clears it.
    refuse(f, where, -1, value, reason);
    if (why_) why_->count = true;
    return false;
  }

  // Takes step i of the path below at and calls itself for the next step until the last, where
  // value() judges the text. where is the place as a message shows it and grows with each level.
  // The result is false as soon as one matching element is refused.
  bool walk(const RangeField& f, XmlNode* at, const std::vector<std::string>& parts, std::size_t i,
            const std::string& where) {
    std::string name = parts[i];
    const bool last = i + 1 == parts.size();
    if (name[0] == '@') {
      XmlAttr* a = at->first_attribute(name.c_str() + 1);
      const std::string here = where + ", attribute " + name.substr(1);
      // A missing attribute is accepted unless the field requires it, and the check for finite
      // numbers never asks for one.
      if (!a) return !f.required || finiteOnly_ || refuse(f, here, -1, std::string(), "is missing");
      return value(f, at, a->value(), a->value() + a->value_size(), here);
    }
    const bool every = name.back() == '*';
    if (every) name.pop_back();
    int index = 0;
    bool found = false;
    // With a star every sibling of the name is visited. Without one the loop ends after the first,
    // so later elements of the same name are not checked.
    for (XmlNode* n = at->first_node(name.c_str()); n;
         n = every ? n->next_sibling(name.c_str()) : nullptr) {
      found = true;
      ++index;
      const std::string here = (where.empty() ? std::string() : where + "/") + name +
                               (every ? " " + std::to_string(index) : "");
      // value() gets the parent and not the element itself, because it looks there for the sibling
      // whose count must match.
      if (last ? !value(f, at, n->value(), n->value() + n->value_size(), here)
               : !walk(f, n, parts, i + 1, here))
        return false;
    }
    // Only a missing last element counts: without its parent the reader
    // takes nothing of the kind.
    if (!found && last && f.required && !finiteOnly_)
      return refuse(f, (where.empty() ? std::string() : where + "/") + name, -1, std::string(),
                    "is missing");
    // Compared after the loop, when index holds the number of elements found. That includes 0, so
    // an empty list of points beside a filled one is refused.
    if (last && every && !f.sameElementsAs.empty() && !finiteOnly_)
      return sameElements(f, at, name, index, where);
    return true;
  }

  // The repeated element as many times as the one it pairs with.
  bool sameElements(const RangeField& f, XmlNode* parent, const std::string& name, int count,
                    const std::string& where) {
    (void)parent;
    // Follows the other path from the root, taking the first element at each step and counting all
    // of them at the last. If a step is missing the node becomes null and the count is 0.
    XmlNode* n = root_;
    std::string path = f.sameElementsAs;
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = path.find('/', from);
      const std::string part =
          path.substr(from, at == std::string::npos ? std::string::npos : at - from);
      if (at == std::string::npos) {
        int other = 0;
        for (XmlNode* e = n ? n->first_node(part.c_str()) : nullptr; e;
             e = e->next_sibling(part.c_str()))
          ++other;
        if (other == count) return true;
        return refuseCount(f, where + "/" + name, std::string(),
                           "appears " + std::to_string(count) + " times, not " +
                               std::to_string(other) + " as " + path + " does");
      }
      n = n ? n->first_node(part.c_str()) : nullptr;
      from = at + 1;
    }
  }

  // Judges one text in a fixed order: each number by its range, then how many there are, then how
  // they relate to each other and to a sibling. The later steps rely on the earlier ones, as the
  // comparisons use places whose presence and form are already settled.
  bool value(const RangeField& f, XmlNode* parent, const char* first, const char* last,
             const std::string& where) {
    using Shape = RangeField::Shape;
    if (finiteOnly_) return finite(f, first, last, where);
    std::vector<std::string> tokens;
    std::string rest;
    // Only fixed fields with texts after or among their numbers need the step-by-step reading. For
    // the others, splitting is enough and a stray text is refused as a number.
    if (f.shape == Shape::Fixed && (f.after != RangeField::After::Nothing || f.groupsAt >= 0)) {
      if (!sequential(f, first, last, where, &tokens)) return false;
    } else {
      tokens = splitBy(first, last, f.separator);
    }
    if (!f.labels) {
      for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (f.numbers.empty()) break;
        // Numbers past the last range are held to that last range. This serves lists, and in a
        // fixed field it means a faulty extra number is reported as such before the wrong count
        // is.
        const Range& r = *f.numbers[std::min(k, f.numbers.size() - 1)];
        const std::string reason = refuseNumber(tokens[k], r);
        if (!reason.empty()) return refuse(f, where, int(k), tokens[k], reason);
      }
    }
    const int n = int(tokens.size());
    if (f.shape == Shape::Fixed) {
      std::vector<int> counts = f.counts;
      if (counts.empty()) counts.push_back(int(f.numbers.size()));
      bool taken = false;
      for (int c : counts) taken = taken || c == n;
      if (!taken) {
        std::string wanted;
        for (std::size_t k = 0; k < counts.size(); ++k)
          wanted += (k ? " or " : "") + std::to_string(counts[k]);
        return refuseCount(
            f, where, trimmed(first, last),
            "holds " + std::to_string(n) + (n == 1 ? " number" : " numbers") + ", not " + wanted);
      }
    } else if (f.shape == Shape::Square) {
      // The root is rounded to the nearest whole number and squared again, which avoids trusting a
      // floating-point root: 8 numbers give 3, and 9 is not 8. An empty text has side 0 and
      // passes.
      const int side = int(std::lround(std::sqrt(double(n))));
      if (side * side != n)
        return refuseCount(f, where, std::string(),
                           "holds " + std::to_string(n) + " numbers, which is no square matrix");
    } else if (!f.counts.empty()) {
      bool taken = false;
      for (int c : f.counts) taken = taken || c == n;
      if (!taken)
        return refuseCount(
            f, where, std::string(),
            "holds " + std::to_string(n) + " numbers, not " + std::to_string(f.counts.front()));
    }
    if (f.rising >= 0 && f.rising + 1 < n) {
      double a = 0, b = 0;
      // Called only to read the value, so the returned reason is dropped. These tokens have passed
      // their own ranges above.
      refuseNumber(tokens[std::size_t(f.rising)], kFinite, &a);
      refuseNumber(tokens[std::size_t(f.rising) + 1], kFinite, &b);
      if (!(a < b))
        return refuse(f, where, f.rising + 1, tokens[std::size_t(f.rising) + 1],
                      "not above " + tokens[std::size_t(f.rising)]);
    }
    if (f.orderedPair && n >= 2) {
      double a = 0, b = 0;
      refuseNumber(tokens[0], kFinite, &a);
      refuseNumber(tokens[1], kFinite, &b);
      if (b < a) return refuse(f, where, 1, tokens[1], "below " + tokens[0]);
    }
    if (!f.sameCountAs.empty()) {
      // The sibling is split at blanks whatever separator this field uses. A missing sibling
      // counts as 0, so only an empty list may stand without it.
      XmlNode* other = parent->first_node(f.sameCountAs.c_str());
      const int m =
          other ? int(splitBy(other->value(), other->value() + other->value_size(), "").size()) : 0;
      if (m != n)
        return refuseCount(f, where, std::string(),
                           "holds " + std::to_string(n) + (f.labels ? " texts" : " numbers") +
                               ", not " + std::to_string(m) + " as " + f.sameCountAs + " does");
    }
    return true;
  }

  // Numbers with texts among them or after them, taken in order.
  bool sequential(const RangeField& f, const char* p, const char* last, const std::string& where,
                  std::vector<std::string>* tokens) {
    using After = RangeField::After;
    // The longest form allowed, seven for an efficiency point. Reading stops there, and value()
    // decides afterwards whether the number actually found is one of the allowed counts.
    const std::size_t most = f.counts.empty()
                                 ? f.numbers.size()
                                 : std::size_t(*std::max_element(f.counts.begin(), f.counts.end()));
    const auto skipBlank = [&] {
      while (p < last && isBlank(*p)) ++p;
    };
    for (;;) {
      // Reached once, when the keys have been read, since the next number changes the count.
      // Several groups may follow one another, and a group ends at the first closing parenthesis,
      // so nested ones are not understood.
      if (int(tokens->size()) == f.groupsAt) {
        skipBlank();
        if (p >= last || *p != '(')
          return refuse(f, where, f.groupsAt, std::string(p, last), "not a text in parentheses");
        while (p < last && *p == '(') {
          const char* close = static_cast<const char*>(std::memchr(p, ')', std::size_t(last - p)));
          if (!close)
            return refuse(f, where, f.groupsAt, std::string(p, last),
                          "not a closed text in parentheses");
          p = close + 1;
          skipBlank();
        }
      }
      skipBlank();
      if (p >= last || tokens->size() >= most) break;
      // A parenthesis ends the numbers even before all of them are there. The missing ones are
      // then reported as a wrong count, not as a text that is no number.
      if (*p == '(' && f.after == After::Parenthesised) break;
      const char* start = p;
      while (p < last && !isBlank(*p)) ++p;
      tokens->emplace_back(start, p);
    }
    skipBlank();
    // What follows the last number is accepted if the field allows any text, or if it opens a
    // parenthesis where the field allows that. Otherwise the next token is reported as a value too
    // many.
    if (p >= last || f.after == After::Text) return true;
    if (f.after == After::Parenthesised && *p == '(') return true;
    const char* start = p;
    while (p < last && !isBlank(*p)) ++p;
    return refuse(f, where, int(tokens->size()), std::string(start, p),
                  "a value beyond its " + std::to_string(most) + " numbers");
  }

  // Every number of the field that reads as one is finite; texts, and
  // fields whose form is not the table's, are the reader's to take.
  bool finite(const RangeField& f, const char* first, const char* last, const std::string& where) {
    if (f.labels || f.numbers.empty()) return true;
    std::vector<std::string> tokens;
    if (f.shape == RangeField::Shape::Fixed &&
        (f.after != RangeField::After::Nothing || f.groupsAt >= 0)) {
      // sequential() would write a refusal for a text of another form, which this check has to let
      // pass. The pointer is taken away during the call and put back before a number that is not
      // finite can be reported.
      RangeRefusal* const why = why_;
      why_ = nullptr;
      const bool formed = sequential(f, first, last, where, &tokens);
      why_ = why;
      if (!formed) return true;
    } else {
      tokens = splitBy(first, last, f.separator);
    }
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      double v = 0;
      const char* end = tokens[k].data() + tokens[k].size();
      // Only a token that reads as a number to its very end counts. Anything else is left for the
      // reader, so this check refuses less than the one with ranges.
      if (velotra::readDouble(tokens[k].data(), end, &v) == end && !std::isfinite(v))
        return refuse(f, where, int(k), tokens[k], "not a finite number");
    }
    return true;
  }

 public:
  XmlNode* root_ = nullptr;
  bool finiteOnly_ = false;

 private:
  RangeRefusal* why_;
};

// Decides whether the read takes a row's section. Section 0 is tested first, since no mask has a
// bit in common with it. Detector rows need GXML_FULL as well, and the library rows apply to each
// of the three radiation library bits, because the same elements serve them all.
bool applies(const RangeField& f, GxmlMask mask, bool qa) {
  if (f.section == 0) return qa;
  if (f.needsFull && !(mask & GXML_FULL)) return false;
  if (f.section == GXML_DETECTOR) return (mask & GXML_DETECTOR) && (mask & GXML_FULL);
  if (f.section == GXML_RADLINES)
    return (mask & (GXML_RADLINES | GXML_RADLINES_BACKUP | GXML_RADLINES_EXTERNAL)) != 0;
  return (mask & f.section) != 0;
}

}  // namespace

// Three wordings. A wrong count starts with the place, as in "CALIBRATION/ENERGY/R2 holds 1
// number, not 2 (...)". A refusal without a value, such as a missing element, reads "the yield
// correction flag is missing (...)". The rest give the value, as in "... is 12, not a whole number
// from 1 to 10 (...)". plural is for the rules that judge several numbers together.
std::string RangeRefusal::text() const {
  if (count) return where + " " + reason + " (" + what + (value.empty() ? "" : ": " + value) + ")";
  if (value.empty()) return what + " " + reason + " (" + where + ")";
  return what + (plural ? " are " : " is ") + value + ", " + reason + " (" + where + ")";
}

// Returns an empty text when the number is accepted, otherwise the reason. *value is set as soon
// as the text could be read, even if the range then refuses it, and is left alone when it could
// not.
std::string refuseNumber(const std::string& text, const Range& r, double* value) {
  const std::string expected = std::string("not ") + r.expected;
  if (text.empty()) return "not a number";
  // Whole numbers are read digit by digit, so "5.0" and "1e3" are refused even though their values
  // are whole. A sign is allowed, but a sign alone is not a number.
  if (r.whole) {
    std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size()) return expected;
    long long v = 0;
    for (; i < text.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return expected;
      v = v * 10 + (text[i] - '0');
      // Stops long before a long long could overflow: the value is at most 2^40 before the next
      // digit is added. The whole-number ranges in the table end at INT_MAX, so nothing they would
      // accept is lost.
      if (v > 1LL << 40) return expected;
    }
    if (text[0] == '-') v = -v;
    if (value) *value = double(v);
    if (double(v) < r.lo || double(v) > r.hi) return expected;
    return std::string();
  }
  double v = 0;
  const char* end = text.data() + text.size();
  if (velotra::readDouble(text.data(), end, &v) != end) return "not a number";
  if (value) *value = v;
  // Must come before the comparisons with the limits, because every comparison with a NaN is false
  // and it would pass them all.
  if (!std::isfinite(v)) return expected;
  // Covers both ways a number can be too small: it is read as a denormal, or it is rounded to 0
  // although the text names something else. A written 0 is neither.
  const bool tiny = (v != 0 && std::fabs(v) < DBL_MIN) || (v == 0 && namesNonZero(text));
  if (tiny && !r.subnormalOk)
    return expected + " (a denormal number, too close to 0 to compute with)";
  if (v < r.lo || v > r.hi || (r.loOpen && v == r.lo)) return expected;
  return std::string();
}

// The milder check: missing elements, wrong counts and values out of range all pass, and only a
// number that is infinite or not a number is refused. The QA/QC block is left out, and a null root
// passes.
bool checkSectionsFinite(XmlNode* root, GxmlMask mask, RangeRefusal* why) {
  if (!root) return true;
  Checker c(why);
  c.root_ = root;
  c.finiteOnly_ = true;
  // The peaks' and the fit's results, the document's own and the reference.
  const auto result = [](const RangeField& f) {
    // The slash after the star keeps the test to fields within a peak. The reasons under
    // ANALYSIS/NID/NOTNAMED end at PEAK* without one, so they are still checked.
    return f.path.find("PEAK*/") != std::string::npos ||
           f.path.rfind("ANALYSIS/PEAKFITTING/", 0) == 0;
  };
  for (const RangeField& f : rangeTable())
    if (!result(f) && applies(f, mask, false) && !c.field(root, f)) return false;
  return true;
}

const std::vector<RangeField>& rangeTable() {
  // Built on the first call and shared by all later ones. The reference stays valid for the rest
  // of the program.
  static const std::vector<RangeField> table = buildTable();
  return table;
}

// Returns true for a null root and leaves *why untouched whenever everything passes. The rules in
// gxml_meanings.cpp are meant to run after this check, because they skip a field whose numbers are
// not of the expected count instead of refusing it.
bool checkSectionRanges(XmlNode* root, GxmlMask mask, bool qa, RangeRefusal* why) {
  if (!root) return true;
  Checker c(why);
  c.root_ = root;
  for (const RangeField& f : rangeTable())
    if (applies(f, mask, qa) && !c.field(root, f)) return false;
  return true;
}

}  // namespace gxml
