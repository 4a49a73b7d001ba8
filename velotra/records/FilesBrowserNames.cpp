/*
 * Turns the keys under which a file's parameters are stored into translated words, and sorts each
 * parameter under a kind. Static tables hold the known sections and leaves with their source
 * texts, and the translation is made at each lookup. parameterName chooses the table by where the
 * key stands and fills a ParameterName, passing a peak's label through lineWords; sectionWords
 * names the sections for the tree. A key that no table knows is shown as it is, so new parameters
 * appear without a change here.
 */
#include "FilesBrowserNames.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The context has to be the one used to mark the texts in the tables below; under another context
// the lookup would find no translation and return the source text.
QString tr(const char* text) { return QCoreApplication::translate("FilesBrowser", text); }

// One known leaf: the key as stored, its untranslated words and the kind that replaces the general
// one of a peak or an ROI. The pointers refer to string literals, so copies stay valid.
struct Words {
  const char* leaf;
  const char* words;
  ParameterKind kind;
};

using K = ParameterKind;

// The leaves of a peak and of an ROI.
const Words kPeakLeaves[] = {
    {"TYPE", QT_TRANSLATE_NOOP("FilesBrowser", "peak type"), K::Peak},
    {"CENTROID", QT_TRANSLATE_NOOP("FilesBrowser", "centroid [channel]"), K::Centroid},
    {"SIGNIF", QT_TRANSLATE_NOOP("FilesBrowser", "significance"), K::Peak},
    {"LCHANNEL", QT_TRANSLATE_NOOP("FilesBrowser", "first channel"), K::Peak},
    {"RCHANNEL", QT_TRANSLATE_NOOP("FilesBrowser", "last channel"), K::Peak},
    {"FIT_PCENT", QT_TRANSLATE_NOOP("FilesBrowser", "fitted centroid [channel]"), K::Centroid},
    {"FIT_EN", QT_TRANSLATE_NOOP("FilesBrowser", "energy [keV]"), K::Centroid},
    {"FIT_FWHM", QT_TRANSLATE_NOOP("FilesBrowser", "FWHM [channel]"), K::Fwhm},
    {"FIT_FWHM_EN", QT_TRANSLATE_NOOP("FilesBrowser", "FWHM [keV]"), K::Fwhm},
    {"FIT_FWHM_PERC", QT_TRANSLATE_NOOP("FilesBrowser", "FWHM [%]"), K::Fwhm},
    {"FIT_AREA", QT_TRANSLATE_NOOP("FilesBrowser", "net area [counts]"), K::Area},
    {"FIT_CONT", QT_TRANSLATE_NOOP("FilesBrowser", "continuum [counts]"), K::Peak},
    {"FIT_HEIGHT", QT_TRANSLATE_NOOP("FilesBrowser", "height [counts]"), K::Peak},
    {"QUANT_ACTIVITY", QT_TRANSLATE_NOOP("FilesBrowser", "activity [Bq]"), K::Activity},
    {"QUANT_MASS", QT_TRANSLATE_NOOP("FilesBrowser", "mass [g]"), K::Peak},
    {"QUANT_MDA", QT_TRANSLATE_NOOP("FilesBrowser", "MDA [Bq]"), K::Mda},
};
// Kept apart from the peak's leaves because the same key can belong to both: LCHANNEL is a Peak
// figure there and an Roi figure here. The areas of both share the kind Area.
const Words kRoiLeaves[] = {
    {"ROITYPE", QT_TRANSLATE_NOOP("FilesBrowser", "peaks in it"), K::Roi},
    {"MANUAL", QT_TRANSLATE_NOOP("FilesBrowser", "set by hand"), K::Roi},
    {"LCHANNEL", QT_TRANSLATE_NOOP("FilesBrowser", "first channel"), K::Roi},
    {"RCHANNEL", QT_TRANSLATE_NOOP("FilesBrowser", "last channel"), K::Roi},
    {"MAXCHANNEL", QT_TRANSLATE_NOOP("FilesBrowser", "channel of the maximum"), K::Roi},
    {"MAXCOUNTS", QT_TRANSLATE_NOOP("FilesBrowser", "counts at the maximum"), K::Roi},
    {"INTEGRAL", QT_TRANSLATE_NOOP("FilesBrowser", "gross area [counts]"), K::Area},
    {"NETTO", QT_TRANSLATE_NOOP("FilesBrowser", "net area [counts]"), K::Area},
};

// A section of the document: its words as the group of its parameters,
// its kind and its leaves.
struct Section {
  const char* name;
  const char* words;
  // The leaves carry no kind of their own, so every parameter of a section is sorted under this
  // one.
  ParameterKind kind;
  std::initializer_list<std::pair<const char*, const char*>> leaves;
};

// Yields the literal unchanged, so the tables hold source texts that still have to pass through
// tr. The name is undefined again after the last table.
#define W(text) QT_TRANSLATE_NOOP("FilesBrowser", text)
// A leaf means something only within its section: TYPE is the scope of the background but the
// geometry of the sample, and A0 is in keV for the energy and in channels for the FWHM. The
// section is therefore looked up before the leaf.
const Section kSections[] = {
    {"MEASUREMENT", W("Measurement"), K::Measurement,
     {{"ID", W("ID")}, {"OPERATOR", W("operator")}, {"START", W("start")}, {"STOP", W("stop")}}},
    {"EXPSETUP", W("Experimental setup"), K::Sample,
     {{"SAM2DET", W("sample-to-detector distance [cm]")}}},
    {"SPECTRUM", W("Spectrum"), K::Measurement,
     {{"ELT", W("live time [s]")},
      {"ERT", W("real time [s]")},
      {"CHNNLSTART", W("first channel")},
      {"CHNNLEND", W("last channel")},
      {"CPS-TOTAL", W("count rate [cps]")},
      {"CPS-WR", W("count rate in the peak region [cps]")}}},
    {"DEVICE", W("Device"), K::Device,
     {{"NAME", W("name")},
      {"PATH", W("path")},
      {"SN", W("serial number")},
      {"DEVTYPE", W("type")},
      {"PRODUCTIONDATE", W("production date")},
      {"FIRMWAREDATE", W("firmware date")},
      {"FIRMWARE", W("firmware")},
      {"CAPABILITIES", W("capabilities")},
      {"ACQMODE", W("acquisition mode")},
      {"PRESETVALUE", W("preset value")},
      {"MCAMODE", W("MCA mode")},
      {"INPUTPOLARITY", W("input polarity")},
      {"PUR", W("pile-up rejection")},
      {"BLR", W("baseline restorer")},
      {"COARSEGAIN", W("coarse gain")},
      {"FINEGAIN", W("fine gain")},
      {"DIGITALGAIN", W("digital gain")},
      {"NOCHANNELS", W("channels")},
      {"ADCLLD", W("ADC lower level")},
      {"ADCULD", W("ADC upper level")},
      {"PHALLD", W("PHA lower level")},
      {"PHAULD", W("PHA upper level")},
      {"THRESHOLD", W("threshold")},
      {"RISETIME", W("rise time")},
      {"FLATTOP", W("flat top")},
      {"DIGITALPZ", W("digital pole-zero")},
      {"ANALOGPZ", W("analog pole-zero")},
      {"ADCRATE", W("ADC rate")},
      {"PRESETCOUNTS", W("preset counts")},
      {"MCSNOCHANNELS", W("MCS channels")},
      {"MCSLLD", W("MCS lower level")},
      {"MCSULD", W("MCS upper level")},
      {"MCSDWELL", W("MCS dwell time")},
      {"HVVALUE", W("high voltage [V]")},
      {"HVMAX", W("highest high voltage [V]")},
      {"BLRRATE", W("baseline restorer rate")},
      {"PURGUARD", W("pile-up guard")},
      {"TRPGUARD", W("trapezoid guard")},
      {"LTTRIM", W("live-time trim")},
      {"GPIO1MODE", W("GPIO 1 mode")},
      {"GPIO1POLARITY", W("GPIO 1 polarity")},
      {"GPIO2MODE", W("GPIO 2 mode")},
      {"GPIO2POLARITY", W("GPIO 2 polarity")}}},
    {"BACKGROUND", W("Background"), K::Analysis,
     {{"TYPE", W("scope")},
      {"METHOD-SINGLET", W("method for single peaks")},
      {"METHOD-MULTIPLET", W("method for multiplets")},
      {"AVECHAN", W("channels averaged at the ends")}}},
    {"CALIBRATION", W("Calibration"), K::Calibration, {{"DATE", W("date")}}},
    // The energy is A0 + A1 x + A2 x² of the channel x; the FWHM in
    // channels A0 + A1 √x + A2 x.
    {"ENERGY", W("Energy calibration"), K::Calibration,
     {{"INCWEIGHT", W("weighted by uncertainties")},
      {"A0", W("offset [keV]")},
      {"A1", W("gain [keV/channel]")},
      {"A2", W("quadratic term [keV/channel²]")}}},
    {"FWHM", W("FWHM calibration"), K::Calibration,
     {{"INCWEIGHT", W("weighted by uncertainties")},
      {"A0", W("constant term [channel]")},
      {"A1", W("square-root term [√channel]")},
      {"A2", W("linear term")}}},
    {"PEAKSEARCH", W("Peak search"), K::Analysis,
     {{"METHOD", W("method")},
      {"LIMITS", W("channel region")},
      {"SENSITIVIY", W("sensitivity")},
      {"FILTERWIDTH", W("filter width [channels]")}}},
    {"PEAKLIMITS", W("Peak limits"), K::Analysis,
     {{"METHOD", W("method")}, {"LIMITS", W("channel region")}, {"NSIGMA", W("sigma factor")}}},
    {"NID", W("Identification"), K::Analysis,
     {{"METHOD", W("method")},
      {"DELMETHOD", W("energy window kind")},
      {"DELVALUE", W("energy window")},
      {"FWHM_FROMROIS", W("FWHM from the ROIs")},
      {"STRUCTURAL", W("structural lines")}}},
    {"PEAKFITTING", W("Peak fit"), K::Analysis, {{"METHOD", W("method")}}},
    {"ACTIVITY", W("Activity calculation"), K::Analysis,
     {{"METHOD", W("method")},
      {"ATSAMPLEDATE", W("at the sample date")},
      {"ATMEASUREMENTSTART", W("at the measurement start")}}},
    {"MDA", W("MDA calculation"), K::Analysis,
     {{"METHOD", W("method")},
      {"ERROR1", W("\u03b1 [%]")},
      {"ERROR2", W("\u03b2 [%]")},
      {"ERROR3", W("\u03b3 [%]")}}},
    {"DETECTOR", W("Detector"), K::Detector,
     {{"TYPE", W("type")},
      {"NAME", W("name")},
      {"MODEL", W("model")},
      {"SN", W("serial number")},
      {"MANUFACTURER", W("manufacturer")}}},
    // Stored in grams, cubic centimetres and g/cm³.
    {"SAMPLE", W("Sample"), K::Sample,
     {{"ID", W("ID")},
      {"OPERATOR", W("operator")},
      {"DATE", W("reference date")},
      {"CATEGORY", W("category")},
      {"TYPE", W("geometry")},
      {"DENSITY", W("density [g/cm³]")},
      {"VOLUME", W("volume [cm³]")},
      {"MASS", W("mass [g]")},
      {"MAT-NAME", W("material")},
      {"MAT-COMPOSITION", W("composition")}}},
};
// The tree's sections that group others and hold no leaves of their own.
const std::pair<const char*, const char*> kGroupingSections[] = {
    {"PEAKS", W("Peaks")},
    {"ROIS", W("ROIs")},
    {"ANALYSIS", W("Analysis settings")},
    {"QUANTIFICATION", W("Quantification")},
};
#undef W

// Compares whole keys, case included, and returns a pointer into the static table, or null for an
// unknown leaf. begin and end must belong to the same table.
const Words* leafOf(const Words* begin, const Words* end, const QString& leaf) {
  for (const Words* w = begin; w != end; ++w)
    if (leaf == QLatin1String(w->leaf)) return w;
  return nullptr;
}

// Returns null for an unknown name, and also for the grouping sections such as PEAKS, which stand
// in a table of their own.
const Section* sectionOf(const QString& name) {
  for (const Section& s : kSections)
    if (name == QLatin1String(s.name)) return &s;
  return nullptr;
}

// A label's energy as the library writes it, in the C locale or the
// program's; false when it is none.
bool energyOf(const QString& text, double* energy) {
  // The C locale goes first, so "661.66" is read as such even where the program's locale uses the
  // point to group digits. *energy is overwritten even when the result is false, and zero or a
  // negative number counts as no energy.
  bool ok = false;
  *energy = QLocale::c().toDouble(text, &ok);
  if (!ok) *energy = QLocale().toDouble(text, &ok);
  return ok && *energy > 0;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new kind lacks a title. A value outside
// the cases gives an empty string.
QString parameterKindTitle(ParameterKind kind) {
  switch (kind) {
    case K::Activity: return tr("Activity");
    case K::Mda: return tr("MDA");
    case K::Area: return tr("Area");
    case K::Centroid: return tr("Centroid and energy");
    case K::Fwhm: return tr("FWHM");
    case K::Calibration: return tr("Calibration");
    case K::Measurement: return tr("Measurement");
    case K::Peak: return tr("Other peak figures");
    case K::Roi: return tr("ROI");
    case K::Sample: return tr("Sample");
    case K::Detector: return tr("Detector");
    case K::Device: return tr("Device");
    case K::Analysis: return tr("Analysis settings");
    case K::File: return tr("File");
  }
  return QString();
}

// Gives "Spectrum: live time [s]" for a grouped parameter and the bare leaf for one without a
// group. The exported tables use this as the column header.
QString ParameterName::whole() const {
  return group.isEmpty() ? leaf : group + QStringLiteral(": ") + leaf;
}

// Rewrites a peak's label with its energy rounded to one decimal: "Cs-137 [661.66]" becomes
// "Cs-137 661.7 keV" where the point is the decimal sign. A label of any other form is returned
// exactly as given, with its outer spaces.
QString lineWords(const QString& label) {
  // "Backscatter [Cs-137 [661.66]]": an artefact of a line.
  static const QRegularExpression artefact(QStringLiteral("^([^\\[\\]]+?)\\s*\\[(.+\\[[^\\[\\]]+\\])\\]$"));
  // "Cs-137 [661.66]", "Pb-214 X-ray-K\u03b1 [74.81]": a line and its energy.
  static const QRegularExpression line(QStringLiteral("^([^\\[\\]]+?)\\s*\\[([^\\[\\]]+)\\]$"));
  const QString text = label.trimmed();
  QRegularExpressionMatch m = artefact.match(text);
  if (m.hasMatch()) {
    // The inner line is worded by a second call: "Backscatter [Cs-137 [661.66]]" gives
    // "Backscatter of Cs-137 661.7 keV". The captured part cannot end in two closing brackets, so
    // the call goes no deeper. If the inner text comes back unchanged, it held no energy and the
    // whole label is kept.
    const QString of = lineWords(m.captured(2));
    if (of != m.captured(2)) return tr("%1 of %2").arg(m.captured(1), of);
    return label;
  }
  m = line.match(text);
  double energy = 0;
  // The bracket must hold a positive number. Something like "Cs-137 [abc]" has the right form but
  // falls through to the unchanged label.
  if (m.hasMatch() && energyOf(m.captured(2).trimmed(), &energy)) {
    // An energy is written without group separators: "1332.5 keV".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return QStringLiteral("%1 %2 keV").arg(m.captured(1), locale.toString(energy, 'f', 1));
  }
  return label;
}

// The leaf starts as the raw key and is replaced only when a table knows it. For the section
// SPECTRUM and the leaf ELT the result is the group "Spectrum", the leaf "live time [s]" and the
// kind Measurement.
ParameterName parameterName(KeyGroup where, const QString& group, const QString& leaf) {
  ParameterName n;
  n.leaf = leaf;
  switch (where) {
    case KeyGroup::Root:
      // The group stays empty for the file's own entries, so whole() gives the leaf alone and the
      // printed head lets the column name itself over both rows.
      n.kind = K::File;
      if (leaf == QLatin1String("FILE")) n.leaf = tr("File");
      if (leaf == QLatin1String("DATETIME")) n.leaf = tr("File saved");
      return n;
    case KeyGroup::Peak:
    case KeyGroup::Roi: {
      const bool peak = where == KeyGroup::Peak;
      // A peak's group is the label of its line and is put into words; an ROI's is taken over
      // unchanged.
      n.group = peak ? lineWords(group) : group;
      n.kind = peak ? K::Peak : K::Roi;
      const Words* table = peak ? std::begin(kPeakLeaves) : std::begin(kRoiLeaves);
      const Words* end = peak ? std::end(kPeakLeaves) : std::end(kRoiLeaves);
      // FIT_FWHM_EN of a peak becomes "FWHM [keV]" under Fwhm. An unknown leaf keeps its key and
      // the general kind Peak or Roi set above.
      if (const Words* w = leafOf(table, end, leaf)) {
        n.leaf = tr(w->words);
        n.kind = w->kind;
      }
      return n;
    }
    case KeyGroup::Section:
      break;
  }
  const Section* s = sectionOf(group);
  // An unknown section keeps both raw names and is sorted under the analysis settings.
  if (!s) {
    n.group = group;
    n.kind = K::Analysis;
    return n;
  }
  n.group = tr(s->words);
  n.kind = s->kind;
  // An unknown leaf of a known section keeps its key but still gets the section's words and kind.
  for (const auto& l : s->leaves)
    if (leaf == QLatin1String(l.first)) n.leaf = tr(l.second);
  return n;
}

// The grouping sections are tried first, as sectionOf does not know them. A section's words here
// are those of parameterName's groups, except for ENERGY and FWHM, which are shortened; table
// headers keep the longer "Energy calibration" because they lack the tree's parent.
QString sectionWords(const QString& section) {
  for (const auto& s : kGroupingSections)
    if (section == QLatin1String(s.first)) return tr(s.second);
  if (const Section* s = sectionOf(section)) {
    // Under "Calibration" the tree says "Energy" and "FWHM".
    if (section == QLatin1String("ENERGY")) return tr("Energy");
    if (section == QLatin1String("FWHM")) return tr("FWHM");
    return tr(s->words);
  }
  return section;
}
