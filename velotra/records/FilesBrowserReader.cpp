/*
 * Reads an open measurement document through the gx calls into a flat list of cells, each a
 * display text plus a typed value under a group and leaf, and shows such lists as table rows.
 * readBrowserDocument is the entry point: it collects fixed parameters, peaks and regions in that
 * order, then adds the detector, sample type and peak rows that filtering works on. Cell order
 * matters, because BrowserTableModel::setTable shows the first cell found under a key and ignores
 * later ones. The model copies no cells; it points into the BrowserDocument objects it was given,
 * so these must stay alive and unchanged until the next setTable.
 */
#include "FilesBrowserReader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QBrush>
#include <QSet>
#include <QTextDocumentFragment>
#include <algorithm>
#include <vector>

#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"
#include "ProgramTables.h"
#include "ResultSections.h"
#include "UnitsTexts.h"
#include "gx.h"

// Joins group and leaf into a cell's keyText: group DEVICE and leaf SN give "DEVICE_-_SN". A cell
// without a group uses the leaf alone, as FILE does.
const char kBrowserKeySeparator[] = "_-_";

namespace {

QString yesNo(bool b) { return QCoreApplication::translate("FilesBrowser", b ? "YES" : "NO"); }
QString dateText(const QDateTime& t) {
  return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}
// Six significant digits in the default locale, so 1234567 is shown as 1.23457e+06. The text is
// rounded; the exact number travels separately as the cell's value.
QString general(double v) { return QStringLiteral("%L1").arg(v, 0, 'g', 6); }
QString grouped(int v) { return QStringLiteral("%L1").arg(v); }

// A type outside the list is shown as its number, so an unknown code is still visible and never
// indexes past the list.
QString peakTypeName(int type) {
  const QStringList& names = peakTypeNames();
  return type >= 0 && type < names.size() ? names.at(type) : QString::number(type);
}

// The report's name of a method; empty where it has none but its text for
// an error or an unknown code.
QString methodName(QString (*name)(int), int code) {
  // Negative codes are treated as "not set" and get no name, which makes Cells::named fall back to
  // the bare number.
  if (code < 0) return QString();
  const QString n = name(code).trimmed();
  // The lookup is probed with -1 and 1048576 to learn its own fallback texts. A result equal to
  // either is taken as no name, so the caller shows the code instead of a generic phrase.
  return n.isEmpty() || n == name(-1).trimmed() || n == name(1 << 20).trimmed() ? QString() : n;
}

// Collects the cells of one document under the current group.
struct Cells {
  QVector<BrowserCell> out;
  // The group and the tooltip are sticky: every cell added takes the current ones, so a reader
  // must set or clear them before it moves to the next section.
  QString group;
  QString toolTip;

  // All the other adders end here. A red cell keeps its text but loses its value, so a placeholder
  // such as -1 can be seen but not used as a number.
  void add(const QString& leaf, const QString& text, const QVariant& value, bool red = false) {
    BrowserCell c;
    c.group = group;
    c.leaf = leaf;
    c.keyText = group.isEmpty() ? leaf : group + QLatin1String(kBrowserKeySeparator) + leaf;
    c.text = text;
    c.red = red;
    c.value = red ? QVariant() : value;
    c.toolTip = toolTip;
    out << c;
  }
  void text(const QString& leaf, const QString& v) { add(leaf, v, v); }
  // An invalid date gives an empty text and an empty value rather than an invalid QDateTime in the
  // value.
  void date(const QString& leaf, const QDateTime& t) {
    add(leaf, dateText(t), t.isValid() ? QVariant(t) : QVariant());
  }
  void real(const QString& leaf, double v) { add(leaf, general(v), v); }
  // The value stays a float in the QVariant, while the text is made from the widened double.
  // Widening 0.1f gives about 0.100000001, which six digits still show as 0.1.
  void single(const QString& leaf, float v) { add(leaf, general(v), v); }
  // Only the exact value -1 counts as missing, and only when the caller asks for it. Without the
  // flag, -1 is an ordinary number with a value.
  void whole(const QString& leaf, int v, bool redWhenMissing = false) {
    add(leaf, QString::number(v), v, redWhenMissing && v == -1);
  }
  void truth(const QString& leaf, bool v) { add(leaf, yesNo(v), v); }
  // A quantity the document could not give: shown as "-", no number.
  void none(const QString& leaf) { add(leaf, QStringLiteral("-"), QVariant()); }
  // A result the document does not hold: nothing shown, no number.
  void blank(const QString& leaf) { add(leaf, QString(), QVariant()); }
  // A kind or a method stored as a number, shown by its name where it has
  // one; the number stays the value.
  void named(const QString& leaf, int v, const QString& name) {
    // Here -1 is red without any flag, unlike in whole(). A code 7 that has no name is shown as
    // "7" and keeps 7 as its value.
    add(leaf, name.isEmpty() ? QString::number(v) : name, v, v == -1);
  }
};

// Adds the cells that occur once per document. Return codes are not tested here; each output
// variable is given a starting value before its call, and that is what the cell shows if the call
// leaves it unwritten. For most codes and channels this start is -1, the mark for missing.
void readFixed(void* doc, Cells& c) {
  QString name;
  gxDOCGetFileName(doc, &name);
  c.group.clear();
  // The text is the bare file name, while the value holds the name as the document gives it,
  // including any path.
  c.add(QStringLiteral("FILE"), QFileInfo(name).fileName(), name);
  QDateTime fileTime;
  gxDOCGetFileDateTime(doc, &fileTime);
  c.date(QStringLiteral("DATETIME"), fileTime);

  c.group = QStringLiteral("MEASUREMENT");
  QString measurementId;
  gxMESGetID(doc, &measurementId);
  c.text(QStringLiteral("ID"), measurementId.trimmed());
  QString op;
  gxMESGetOpName(doc, &op);
  c.text(QStringLiteral("OPERATOR"), op);
  QDateTime start, stop;
  gxMESGetStart(doc, &start);
  gxMESGetStop(doc, &stop);
  c.date(QStringLiteral("START"), start);
  c.date(QStringLiteral("STOP"), stop);

  c.group = QStringLiteral("EXPSETUP");
  // These three strings are only there to receive outputs of the call; the distance is the one
  // result that becomes a cell.
  QString id, setupName, comments;
  double distance = 0;
  gxEXPSetupGet(doc, &id, &setupName, &comments, &distance);
  c.real(QStringLiteral("SAM2DET"), distance);

  c.group = QStringLiteral("SPECTRUM");
  double live = 0, real = 0;
  gxSPCGetAcqTimes(doc, &live, &real);
  c.real(QStringLiteral("ELT"), live);
  c.real(QStringLiteral("ERT"), real);
  int first = 0, last = 0;
  gxSPCGetMinMaxChannels(doc, &first, &last);
  c.whole(QStringLiteral("CHNNLSTART"), first);
  c.whole(QStringLiteral("CHNNLEND"), last);
  double cps = 0, cpsWindow = 0;
  gxSPCGetCPS(doc, &cps, &cpsWindow);
  c.real(QStringLiteral("CPS-TOTAL"), cps);
  c.real(QStringLiteral("CPS-WR"), cpsWindow);

  c.group = QStringLiteral("DEVICE");
  // Starts from a complete default record, so fields the call does not fill still have defined
  // contents.
  stDevice d = defaultDeviceRecord();
  gxDEVGetDevice(doc, &d);
  c.text(QStringLiteral("NAME"), d.name);
  c.text(QStringLiteral("PATH"), d.path);
  c.text(QStringLiteral("SN"), d.serialNumber);
  c.whole(QStringLiteral("DEVTYPE"), d.deviceType);
  c.text(QStringLiteral("PRODUCTIONDATE"), d.productionDate);
  c.text(QStringLiteral("FIRMWAREDATE"), d.firmwareDate);
  c.text(QStringLiteral("FIRMWARE"), d.firmware);
  // The integer settings are split into three lists so that the float settings between them keep
  // their place in the cell order. They are added without the missing flag, so -1 appears here as
  // a plain number.
  const std::pair<const char*, int> before[] = {{"CAPABILITIES", d.capabilities},
                                                {"ACQMODE", d.acquisitionMode}};
  for (const auto& [leaf, v] : before) c.whole(QLatin1String(leaf), v);
  c.single(QStringLiteral("PRESETVALUE"), d.presetValue);
  const std::pair<const char*, int> middle[] = {
      {"MCAMODE", d.mcaMode},           {"INPUTPOLARITY", d.inputPolarity},
      {"PUR", d.pileUpRejection},       {"BLR", d.baselineRestorer},
      {"COARSEGAIN", d.coarseGain},     {"FINEGAIN", d.fineGain},
      {"DIGITALGAIN", d.digitalGain},   {"NOCHANNELS", d.numberOfChannels},
      {"ADCLLD", d.adcLowerLevel},      {"ADCULD", d.adcUpperLevel},
      {"PHALLD", d.phaLowerLevel},      {"PHAULD", d.phaUpperLevel},
      {"THRESHOLD", d.threshold},       {"RISETIME", d.riseTime},
      {"FLATTOP", d.flatTop},           {"DIGITALPZ", d.digitalPoleZero},
      {"ANALOGPZ", d.analogPoleZero},   {"ADCRATE", d.adcRate},
      {"PRESETCOUNTS", d.presetCounts}, {"MCSNOCHANNELS", d.mcsNumberOfChannels},
      {"MCSLLD", d.mcsLowerLevel},      {"MCSULD", d.mcsUpperLevel}};
  for (const auto& [leaf, v] : middle) c.whole(QLatin1String(leaf), v);
  c.single(QStringLiteral("MCSDWELL"), d.mcsDwellTime);
  c.single(QStringLiteral("HVVALUE"), d.highVoltage);
  c.single(QStringLiteral("HVMAX"), d.highVoltageMax);
  const std::pair<const char*, int> after[] = {
      {"BLRRATE", d.baselineRestorerRate}, {"PURGUARD", d.pileUpGuard},
      {"TRPGUARD", d.trapezoidGuard},      {"LTTRIM", d.liveTimeTrim},
      {"GPIO1MODE", d.gpio1Mode},          {"GPIO1POLARITY", d.gpio1Polarity},
      {"GPIO2MODE", d.gpio2Mode},          {"GPIO2POLARITY", d.gpio2Polarity}};
  for (const auto& [leaf, v] : after) c.whole(QLatin1String(leaf), v);

  c.group = QStringLiteral("BACKGROUND");
  int v = -1;
  gxBKGGetBackgroundType(doc, &v);
  c.named(QStringLiteral("TYPE"), v, methodName(reports::backgroundScopeName, v));
  // The shared variable goes back to -1 before each call. Otherwise a call that wrote nothing
  // would show the previous setting's code under this leaf.
  v = -1;
  gxBKGGetBackMethodSinglet(doc, &v);
  c.named(QStringLiteral("METHOD-SINGLET"), v, methodName(reports::backgroundMethodName, v));
  v = -1;
  gxBKGGetBackMethodMultiplet(doc, &v);
  c.named(QStringLiteral("METHOD-MULTIPLET"), v, methodName(reports::backgroundMethodName, v));
  v = -1;
  gxBKGGetBackNoAveChannels(doc, &v);
  c.whole(QStringLiteral("AVECHAN"), v, true);

  c.group = QStringLiteral("CALIBRATION");
  QDateTime calibrated;
  gxCALGetDateTime(doc, &calibrated);
  c.date(QStringLiteral("DATE"), calibrated);
  // Used for both calibration curves, which differ only in their group and getters. It changes the
  // current group, so cells added after it no longer belong to CALIBRATION. The uncertainties in u
  // are fetched because the call returns them, but no cell is made from them.
  const auto coefficients = [&](const QString& group, auto weightGetter, auto coeffGetter) {
    c.group = group;
    bool weighted = false;
    weightGetter(doc, &weighted);
    c.truth(QStringLiteral("INCWEIGHT"), weighted);
    double a[3] = {0, 0, 0}, u[3] = {0, 0, 0};
    coeffGetter(doc, &a[0], &u[0], &a[1], &u[1], &a[2], &u[2]);
    for (int i = 0; i < 3; ++i) c.real(QStringLiteral("A%1").arg(i), a[i]);
  };
  coefficients(QStringLiteral("ENERGY"), gxCALEnGetWeightWithUnc, gxCALEnGetCoeff);
  coefficients(QStringLiteral("FWHM"), gxCALFwhmGetWeightWithUnc, gxCALFwhmGetCoeff);

  // The text shows both ends but the value is the lower channel only: 100 and 8191 give "100 -
  // 8,191" in an English locale with value 100. The lower end alone decides whether the range is
  // missing.
  const auto region = [&](const QString& leaf, int from, int to) {
    c.add(leaf, QStringLiteral("%1 - %2").arg(grouped(from), grouped(to)), from, from == -1);
  };
  c.group = QStringLiteral("PEAKSEARCH");
  v = -1;
  gxPSGetMethod(doc, &v);
  c.named(QStringLiteral("METHOD"), v, methodName(reports::peakSearchMethodName, v));
  int from = -1, to = -1;
  gxPSGetRegion(doc, &from, &to);
  region(QStringLiteral("LIMITS"), from, to);
  double x = 0;
  gxPSGetSensitivity(doc, &x);
  c.real(QStringLiteral("SENSITIVIY"), x);
  v = -1;
  gxPSGetFilterWidth(doc, &v);
  c.whole(QStringLiteral("FILTERWIDTH"), v, true);

  c.group = QStringLiteral("PEAKLIMITS");
  v = -1;
  gxPMGetMethod(doc, &v);
  c.named(QStringLiteral("METHOD"), v, methodName(reports::roiMarkingMethodName, v));
  // Both ends are reset so that the peak search limits read above cannot reappear as the peak
  // limits.
  from = to = -1;
  gxPMGetRegion(doc, &from, &to);
  region(QStringLiteral("LIMITS"), from, to);
  x = 0;
  gxPMGetSigmaCoeff(doc, &x);
  c.real(QStringLiteral("NSIGMA"), x);

  c.group = QStringLiteral("NID");
  int method = -1, windowMethod = -1;
  double window = 0, confidence = 0;
  unsigned int flags = 0, corrections = 0;
  gxNIDgetNIDsettings(doc, &method, &windowMethod, &window, &confidence, &flags, &corrections);
  c.whole(QStringLiteral("METHOD"), method, true);
  c.whole(QStringLiteral("DELMETHOD"), windowMethod, true);
  c.real(QStringLiteral("DELVALUE"), window);
  // Bit 0x20 of the flags. The cell below shows it as YES or NO only when the window method is 2
  // and otherwise as "-", yet the value always carries the bit.
  const bool fromRois = flags & 0x20;
  c.add(QStringLiteral("FWHM_FROMROIS"), windowMethod == 2 ? yesNo(fromRois) : QStringLiteral("-"),
        fromRois);
  c.truth(QStringLiteral("STRUCTURAL"), flags & 0x10);

  c.group = QStringLiteral("PEAKFITTING");
  v = -1;
  gxPFGetMethod(doc, &v);
  c.named(QStringLiteral("METHOD"), v, methodName(reports::peakFitMethodName, v));

  c.group = QStringLiteral("ACTIVITY");
  // The fields set here are the starting values for the call below; the cells then show whatever
  // the record holds afterwards.
  stActivitySettings activity;
  activity.report = 1;
  activity.decimals = 3;
  activity.atMeasurementStart = true;
  gxPEAKGetActivitySettings(doc, &activity);
  c.whole(QStringLiteral("METHOD"), activity.method, true);
  c.truth(QStringLiteral("ATSAMPLEDATE"), activity.atSampleDate);
  c.truth(QStringLiteral("ATMEASUREMENTSTART"), activity.atMeasurementStart);

  c.group = QStringLiteral("MDA");
  bool calculate = false, iso = false, includeLibrary = false, external = false;
  int mdaMethod = -1, report = 0, normalisation = 0, unit = 0, decimals = 0;
  double e1 = 0, e2 = 0, e3 = 0;
  // The call needs a buffer and its size for a file name. Neither that name nor the report,
  // normalisation, unit and decimals outputs become cells.
  char file[1024] = {};
  gxMDAGetCalcSettingsN(doc, &calculate, &iso, &mdaMethod, &e1, &e2, &e3, &includeLibrary,
                        &external, file, int(sizeof file), &report, &normalisation, &unit,
                        &decimals);
  c.whole(QStringLiteral("METHOD"), mdaMethod, true);
  c.real(QStringLiteral("ERROR1"), e1);
  c.real(QStringLiteral("ERROR2"), e2);
  // The third error is shown only when the iso flag is set. Its number stays in the value even
  // when the text is "-".
  c.add(QStringLiteral("ERROR3"), iso ? general(e3) : QStringLiteral("-"), e3);

  c.group = QStringLiteral("DETECTOR");
  int detectorType = -1;
  QString detectorName, serial, model, maker;
  // The two null arguments are outputs not wanted here; detectorOf makes the same call with both
  // of them filled.
  gxDETGetDetectorData(doc, &detectorType, &detectorName, nullptr, &serial, &model, &maker,
                       nullptr);
  // The type text may contain HTML, so it is reduced to plain text for the cell. For -1 the lookup
  // is skipped and the cell shows a red "-1".
  c.named(QStringLiteral("TYPE"), detectorType,
          detectorType == -1 ? QString() : QTextDocumentFragment::fromHtml(detectorTypeText(detectorType)).toPlainText());
  c.text(QStringLiteral("NAME"), detectorName);
  c.text(QStringLiteral("MODEL"), model);
  c.text(QStringLiteral("SN"), serial);
  c.text(QStringLiteral("MANUFACTURER"), maker);

  c.group = QStringLiteral("SAMPLE");
  QString sampleId;
  gxSAMGetSampleID(doc, &sampleId);
  c.text(QStringLiteral("ID"), sampleId.trimmed());
  QString sampleOperator;
  gxSAMGetSampleOperator(doc, &sampleOperator);
  c.text(QStringLiteral("OPERATOR"), sampleOperator);
  QDateTime sampleDate;
  gxSAMGetSampleDateTime(doc, &sampleDate);
  c.date(QStringLiteral("DATE"), sampleDate);
  int category = -1, geometry = -1;
  gxSAMGetSampleCategory(doc, &category);
  // Unlike named(), this shows the lookup's text even for -1, in red and without a value.
  c.add(QStringLiteral("CATEGORY"), sampleTypeText(category), category, category == -1);
  gxSAMGetSampleType(doc, &geometry);
  c.add(QStringLiteral("TYPE"), sampleGeometryText(geometry), geometry, geometry == -1);
  double density = 0, volume = 0, mass = 0, unc = 0;
  // The unit and the uncertainty are scratch outputs reused by the calls below. Neither is kept,
  // so the cells hold bare numbers with no unit.
  int valueUnit = 0;
  gxSAMGetSampleDensity(doc, &density, &unc);
  c.real(QStringLiteral("DENSITY"), density);
  gxSAMGetSampleVolume(doc, &volume, &unc, &valueUnit);
  c.real(QStringLiteral("VOLUME"), volume);
  gxSAMGetSampleMass(doc, &mass, &unc, &valueUnit);
  c.real(QStringLiteral("MASS"), mass);
  QString material, composition;
  gxSAMGetSampleMaterial(doc, &material);
  c.text(QStringLiteral("MAT-NAME"), material);
  gxSAMGetSampleComposition(doc, &composition);
  // Line ends are turned into " + " so that a composition of several lines fits in one cell: two
  // lines A and B become "A + B".
  composition.replace(QLatin1Char('\r'), QStringLiteral(" + "))
      .replace(QLatin1Char('\n'), QStringLiteral(" + "));
  c.text(QStringLiteral("MAT-COMPOSITION"), composition);
}

// Makes one group of cells for each distinct peak label. The first pass settles the labels, the
// second writes the cells, so a peak can name the later ones it hides. Peaks without a label all
// share the empty label, so only the first of them is written and its keys are bare leaves such as
// CENTROID.
void readPeaks(void* doc, Cells& c) {
  int n = 0;
  if (gxPEAKGetNumber(doc, &n) != 0 || n <= 0) return;
  std::vector<stDataHolder> centroids(static_cast<size_t>(n));
  int count = 0;
  gxPEAKGetCentroidsN(doc, centroids.data(), n, &count);
  // The reported count may not exceed the vector, which has room for n entries; this cap keeps the
  // loops below inside it.
  count = std::min(count, n);
  // The group of each peak first, so that the first of two peaks with one
  // label can say that the other is not shown.
  QStringList groups;
  for (int i = 0; i < count; ++i) {
    const double centroid = centroids[size_t(i)].value;
    QString label;
    gxPEAKGetLabel(doc, centroid, &label);
    bool identified = false;
    stNucLib nuclide;
    // An identified nuclide line overrides the peak's own label. peaksOf applies the same rule,
    // and the two must agree for its rows to carry the group names used here.
    if (gxPEAKGetNucLibData(doc, centroid, &identified, &nuclide) == 0 && identified)
      label = nuclide.label;
    groups << label;
  }
  QSet<QString> done;
  for (int i = 0; i < count; ++i) {
    // With labels A, B, A the third peak is skipped here. The first has already listed the third
    // one's centroid in its tooltip.
    if (done.contains(groups[i])) continue;
    done.insert(groups[i]);
    const double centroid = centroids[size_t(i)].value;
    c.group = groups[i];
    // Cleared for each peak, since a tooltip is copied into every cell added while it is set.
    c.toolTip.clear();
    QStringList others;
    for (int j = i + 1; j < count; ++j)
      if (groups[j] == groups[i]) others << general(centroids[size_t(j)].value);
    if (!others.isEmpty())
      c.toolTip = QCoreApplication::translate(
                      "FilesBrowser",
                      "Another peak of this document has the same label (centroid %1); "
                      "only the first is shown")
                      .arg(others.join(QStringLiteral(", ")));

    peakType type = peakNone;
    const bool typed = gxPEAKGetType(doc, centroid, &type) == 0;
    // When the type cannot be read, -1 is used in place of peakNone, so "could not read" stays
    // distinct from a real type and gives a red "-".
    const int typeValue = typed ? int(type) : -1;
    c.add(QStringLiteral("TYPE"), typeValue < 0 ? QStringLiteral("-") : peakTypeName(typeValue),
          typeValue, typeValue == -1);
    c.real(QStringLiteral("CENTROID"), centroid);
    double significance = 0;
    gxPEAKGetSignificance(doc, centroid, &significance);
    // A significance of 0 or less is shown as "-", but the cell still holds the number.
    c.add(QStringLiteral("SIGNIF"), significance > 0 ? general(significance) : QStringLiteral("-"),
          significance);
    int left = -1, right = -1;
    gxPEAKGetLimits(doc, centroid, &left, &right);
    c.whole(QStringLiteral("LCHANNEL"), left, true);
    c.whole(QStringLiteral("RCHANNEL"), right, true);
    stFitResults fit;
    gxPEAKGetFitResults(doc, centroid, &fit);
    c.real(QStringLiteral("FIT_PCENT"), fit.centroid.value);
    c.real(QStringLiteral("FIT_EN"), fit.energy.value);
    c.real(QStringLiteral("FIT_FWHM"), fit.fwhm.value);
    double fwhmEnergy = 0, fwhmEnergyUnc = 0;
    // Converts the fitted width from channels to energy. Every branch adds both leaves, so each
    // peak yields the same set of keys whether or not the conversion works.
    if (gxCALEnGetFwhmEnFromFwhmChan(doc, fit.centroid.value, fit.centroid.uncertainty,
                                     fit.fwhm.value, fit.fwhm.uncertainty, &fwhmEnergy,
                                     &fwhmEnergyUnc) == 0) {
      c.real(QStringLiteral("FIT_FWHM_EN"), fwhmEnergy);
      // The width as a percentage of the peak energy: 2 at 1000 gives 0.2. An energy of 0 or less
      // has no meaningful ratio, and 0 would divide by zero.
      if (fit.energy.value > 0)
        c.real(QStringLiteral("FIT_FWHM_PERC"), 100 * fwhmEnergy / fit.energy.value);
      else
        c.none(QStringLiteral("FIT_FWHM_PERC"));
    } else {
      c.none(QStringLiteral("FIT_FWHM_EN"));
      c.none(QStringLiteral("FIT_FWHM_PERC"));
    }
    c.real(QStringLiteral("FIT_AREA"), fit.area.value);
    c.real(QStringLiteral("FIT_CONT"), fit.continuum.value);
    c.real(QStringLiteral("FIT_HEIGHT"), fit.height.value);
    const std::pair<const char*, int (*)(void*, double, stDataHolder*)> quantities[] = {
        {"QUANT_ACTIVITY", gxPEAKGetActivity},
        {"QUANT_MASS", gxPEAKGetMass},
        {"QUANT_MDA", gxPEAKGetMDA}};
    // An activity, mass or MDA is above 0 where the document has one; a
    // line it did not quantify (or an MDA it did not compute) holds 0,
    // which is no result: the cell stays blank.
    for (const auto& [leaf, getter] : quantities) {
      // Declared inside the loop, so a result from one getter cannot carry over to the next.
      stDataHolder q;
      if (getter(doc, centroid, &q) == 0 && q.value > 0)
        c.real(QLatin1String(leaf), q.value);
      else
        c.blank(QLatin1String(leaf));
    }
  }
  // Without this, the last peak's tooltip would also appear on the region cells that readRois adds
  // next.
  c.toolTip.clear();
}

// Adds the cells of each region under its trimmed label. Regions with equal labels are not merged
// here: all of them are added, and the table shows the first under each key. LCHANNEL and RCHANNEL
// are also peak leaves, so a region labelled like a peak produces the same keyText as that peak,
// whose cells come first.
void readRois(void* doc, Cells& c) {
  int n = 0;
  if (gxROIGetNoOfRois(doc, &n) != 0 || n <= 0) return;
  std::vector<void*> rois(static_cast<size_t>(n), nullptr);
  int count = 0;
  if (gxROIGetHandlersN(doc, rois.data(), n, &count) != 0 || count <= 0) return;
  count = std::min(count, n);
  for (int i = 0; i < count; ++i) {
    void* roi = rois[size_t(i)];
    QString label;
    // Cleared on failure so that a partly written label cannot become a group name.
    if (gxROIGetLabel(doc, roi, &label) != 0) label.clear();
    c.group = label.trimmed();
    int peaks = -1;
    if (gxROIGetType(doc, roi, &peaks) != 0) peaks = -1;
    c.add(QStringLiteral("ROITYPE"), peaks < 0 ? QStringLiteral("-") : grouped(peaks), peaks,
          peaks == -1);
    bool manual = false;
    // Three states: 1 for manual, 0 for not manual and -1 when the call fails.
    const int manualValue = gxROIGetIsManual(doc, roi, &manual) == 0 ? int(manual) : -1;
    // This cell is not marked red, so add() would keep a -1 as its value; the empty QVariant is
    // therefore passed explicitly.
    c.add(QStringLiteral("MANUAL"), manualValue == -1 ? QStringLiteral("-") : grouped(manualValue),
          manualValue == -1 ? QVariant() : QVariant(manualValue));
    int first = -1, last = -1;
    gxROIGetLimits(doc, roi, &first, &last);
    c.whole(QStringLiteral("LCHANNEL"), first, true);
    c.whole(QStringLiteral("RCHANNEL"), last, true);
    int32_t gross = 0, maxCounts = 0;
    int maxChannel = 0;
    // The call returns everything at once. The array u, the widths and several other outputs are
    // received only to satisfy it; the cells below use four of the numbers.
    double centroid = 0, net = 0, back = 0, fwhm = 0, fwhmPerc = 0, fwtm = 0, gauss = 0, u[7] = {};
    QString roiLabel;
    gxROIGetAllData(doc, roi, &gross, &maxCounts, &maxChannel, &centroid, &u[0], &net, &u[1], &back,
                    &u[2], &fwhm, &u[3], &fwhmPerc, &u[4], &fwtm, &u[5], &gauss, &u[6], &roiLabel);
    // For these four results, zero or less counts as no result: a net area of -12.5 still reads
    // "-12.5", but in red and with no value.
    c.add(QStringLiteral("MAXCHANNEL"), QString::number(maxChannel), maxChannel, maxChannel <= 0);
    c.add(QStringLiteral("MAXCOUNTS"), QString::number(maxCounts), int(maxCounts), maxCounts <= 0);
    c.add(QStringLiteral("INTEGRAL"), QString::number(gross), int(gross), gross <= 0);
    c.add(QStringLiteral("NETTO"), QString::number(net, 'g', 6), net, net <= 0);
  }
}

}  // namespace

// The order of the three readers decides which cell wins when two share a key: fixed parameters
// before peaks, peaks before regions. A null document gives an empty list.
QVector<BrowserCell> readDocumentCells(void* doc) {
  Cells c;
  if (!doc) return c.out;
  readFixed(doc, c);
  readPeaks(doc, c);
  readRois(doc, c);
  return c.out;
}

namespace {

QString translated(const char* text) { return QCoreApplication::translate("FilesBrowser", text); }

// The detector as the filter knows it: false when it cannot be read.
bool detectorOf(void* doc, QString* key, QString* text) {
  int type = 0;
  QString name, crystal, serial, model, maker, comments;
  // On failure the key and text are left as the caller had them, and the false result makes the
  // document unfilterable.
  if (gxDETGetDetectorData(doc, &type, &name, &crystal, &serial, &model, &maker, &comments) != 0)
    return false;
  *key = serial.isEmpty() ? translated("Unknown") : serial;
  *text = *key;
  // Serial 1234 with name D1 and crystal C2 gives "1234 - D1/C2"; with the crystal alone it gives
  // "1234 - C2". The key is just the serial, so all detectors without one share the key "Unknown".
  if (!name.isEmpty() || !crystal.isEmpty()) {
    *text += QStringLiteral(" - ");
    if (!name.isEmpty() && !crystal.isEmpty())
      *text += name + QLatin1Char('/') + crystal;
    else
      *text += name.isEmpty() ? crystal : name;
  }
  return true;
}

// Each peak of the document as a peak row would be: its label (the
// nuclide line's when identified), its line and its fitted energy.
QVector<stFilesBrowserPeak> peaksOf(void* doc, bool* any) {
  // Unlike readPeaks, this keeps every peak, including those with equal labels, so a filter can
  // match peaks that have no cells of their own.
  QVector<stFilesBrowserPeak> out;
  *any = false;
  int n = 0;
  if (gxPEAKGetNumber(doc, &n) != 0 || n <= 0) return out;
  std::vector<stDataHolder> centroids(static_cast<size_t>(n));
  int count = 0;
  if (gxPEAKGetCentroidsN(doc, centroids.data(), n, &count) != 0) return out;
  count = std::min(count, n);
  *any = count > 0;
  for (int i = 0; i < count; ++i) {
    const double c = centroids[size_t(i)].value;
    stFilesBrowserPeak row;
    gxPEAKGetLabel(doc, c, &row.label);
    stFitResults fit;
    // When the fit cannot be read, the row keeps its default energy and is still added.
    if (gxPEAKGetFitResults(doc, c, &fit) == 0) row.energy = fit.energy.value;
    stNucLib lib;
    bool identified = false;
    if (gxPEAKGetNucLibData(doc, c, &identified, &lib) == 0 && identified) {
      row.identified = true;
      row.radiationKey = lib.radiationKey;
      row.radiationType = lib.radiationType;
      row.label = lib.label;  // the reader names the columns so
    }
    out << row;
  }
  return out;
}

}  // namespace

// Gathers all that the browser needs from one document, so the results can be used without calling
// the document again. With a null document only the path is set and every other field keeps its
// default.
BrowserDocument readBrowserDocument(void* doc, const QString& path) {
  BrowserDocument d;
  d.path = path;
  if (!doc) return d;
  d.cells = readDocumentCells(doc);
  const bool detector = detectorOf(doc, &d.detectorKey, &d.detectorText);
  d.sampleKnown = gxSAMGetSampleType(doc, &d.sampleType) == 0;
  // Filtering needs both the detector and the sample type, so failing to read either one excludes
  // the document. Its cells and peaks are filled in regardless.
  d.filterable = detector && d.sampleKnown;
  d.peaks = peaksOf(doc, &d.hasPeaks);
  return d;
}

// Replaces the whole table: keys are the columns, names their headings by position, and rows the
// documents. For each row it works out once which cell belongs in which column, so that painting
// needs no key search.
void BrowserTableModel::setTable(const QStringList& keys, const QVector<ParameterName>& names,
                                 const QVector<const BrowserDocument*>& rows) {
  beginResetModel();
  keys_ = keys;
  names_ = names;
  // Colours are stored by a position that depends on the column count, so old entries would land
  // on the wrong cells of the new table.
  colours_.clear();
  rows_.clear();
  rows_.reserve(rows.size());
  QHash<QString, int> columnOf;
  // If a key occurs twice, the last column with it takes the cells and the earlier one stays
  // empty.
  for (int c = 0; c < keys.size(); ++c) columnOf.insert(keys[c], c);
  for (const BrowserDocument* d : rows) {
    Row r;
    r.cells = &d->cells;
    // One entry per column, where -1 means that this document has no cell for it.
    r.cellOfColumn.fill(-1, keys.size());
    for (int i = 0; i < d->cells.size(); ++i) {
      // Cells whose key is not among the columns get -1 and are skipped.
      const int c = columnOf.value(d->cells[i].key(), -1);
      // Of two cells under one key the first is shown, as the reader says.
      if (c >= 0 && r.cellOfColumn[c] < 0) r.cellOfColumn[c] = i;
    }
    rows_ << r;
  }
  endResetModel();
}

// Returns null both for a position outside the table and for a column the document has no cell
// for. The pointer leads into the caller's BrowserDocument, so it should not be kept beyond the
// next setTable.
const BrowserCell* BrowserTableModel::cell(int row, int column) const {
  if (row < 0 || row >= rows_.size() || column < 0 || column >= keys_.size()) return nullptr;
  const int i = rows_[row].cellOfColumn[column];
  return i < 0 ? nullptr : &(*rows_[row].cells)[i];
}

void BrowserTableModel::setColours(int row, int column, const QColor& background,
                                   const QColor& foreground, bool notice) {
  if (row < 0 || row >= rows_.size() || column < 0 || column >= keys_.size()) return;
  // Row and column packed into one number: with 5 columns, row 2 and column 3 give 13. The 64-bit
  // type keeps the product from overflowing in large tables.
  const qint64 at = qint64(row) * keys_.size() + column;
  // Two invalid colours remove the entry. If only one is valid the entry is kept, and data()
  // treats the other as not set.
  if (!background.isValid() && !foreground.isValid())
    colours_.remove(at);
  else
    colours_.insert(at, {background, foreground});
  // A caller that colours many cells can pass false here and then call notifyColumn once, which
  // saves a signal per cell.
  if (notice)
    emit dataChanged(index(row, column), index(row, column),
                     {Qt::BackgroundRole, Qt::ForegroundRole});
}

void BrowserTableModel::notifyColumn(int column) {
  // With no rows the last index would have row -1, which is not a valid range to signal.
  if (column < 0 || column >= keys_.size() || rows_.isEmpty()) return;
  emit dataChanged(index(0, column), index(rows_.size() - 1, column),
                   {Qt::BackgroundRole, Qt::ForegroundRole});
}

int BrowserTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent, which would be a cell, has no children. columnCount
  // follows the same rule.
  return parent.isValid() ? 0 : rows_.size();
}

int BrowserTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : keys_.size();
}

QVariant BrowserTableModel::data(const QModelIndex& index, int role) const {
  const BrowserCell* c = cell(index.row(), index.column());
  // Colours are handled before the test for a missing cell, so a position without a cell can still
  // be coloured.
  if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
    const auto it = colours_.constFind(qint64(index.row()) * keys_.size() + index.column());
    if (it != colours_.constEnd()) {
      const QColor& colour = role == Qt::BackgroundRole ? it->first : it->second;
      if (colour.isValid()) return QBrush(colour);
    }
    // Reached when no valid foreground was set, so a red cell with only a background colour keeps
    // its red text.
    if (role == Qt::ForegroundRole && c && c->red) return QBrush(Qt::red);
    return QVariant();
  }
  if (!c) return QVariant();
  switch (role) {
    case Qt::DisplayRole: return c->text;
    // The typed value behind the text, without rounding or locale formatting. It is empty for red
    // cells and for those that hold no result.
    case Qt::UserRole + 1: return c->value;
    case Qt::ToolTipRole: return c->toolTip.isEmpty() ? QVariant() : QVariant(c->toolTip);
    default: return QVariant();
  }
}

QVariant BrowserTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= keys_.size())
    return QAbstractTableModel::headerData(section, orientation, role);
  // The list of names may be shorter than the keys; a column without a name uses its key as the
  // leaf, with no group.
  const ParameterName name =
      section < names_.size() ? names_[section] : ParameterName{QString(), keys_[section]};
  switch (role) {
    case Qt::DisplayRole:
      // The group goes on a line above the leaf, so a header with a group is two lines high.
      return name.group.isEmpty() ? name.leaf : name.group + QLatin1Char('\n') + name.leaf;
    case kWordsRole: return name.whole();
    // The key, as a QA/QC definition follows it.
    case Qt::ToolTipRole: return name.whole() + QLatin1Char('\n') + keys_[section];
    default: return QAbstractTableModel::headerData(section, orientation, role);
  }
}

Qt::ItemFlags BrowserTableModel::flags(const QModelIndex& index) const {
  // Cells can be selected but not edited, as the editable flag is not given.
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
