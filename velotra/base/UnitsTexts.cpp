/*
 * Turns unit indices, type codes, mode words and numbers into factors and display texts. Each kind
 * of unit has one switch for the factor and one for the name; both read the same index, so a new
 * unit has to be added to both. The number formatters write in the default locale, and some change
 * from fixed point to an exponent by size. credentialsText and the short functions at the end read
 * the program-wide tables. Nothing is kept between calls except constant tables built once.
 */
#include "UnitsTexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "HarlinAdminRecords.h"
#include "ProgramTables.h"
#include "UserRights.h"

// The context is fixed to QObject, the one the QT_TRANSLATE_NOOP marks below use; a text marked
// under another context would not be found and would show untranslated.
QString velotra::tr(const char* text) { return QCoreApplication::translate("QObject", text); }

namespace {

using velotra::tr;

// This is the Greek letter U+03BC, while halfLifeText writes the micro sign U+00B5: they look
// alike but do not compare equal, so unit texts must not be matched across the functions.
const QString kMicro = QStringLiteral("\u03BC");
const QString kCubed = QStringLiteral("\u00B3");

}  // namespace

// Multiply by the factor to store a quantity, divide to show it: 5 mg is 5 * 0.001 = 0.005 g. An
// unknown index counts as grams, as in massUnitName.
double massUnitFactor(int index) {
  switch (index) {
    case 1: return 1000.0;
    case 2: return 0.001;
    case 3: return 0.000001;
    default: return 1.0;
  }
}

// 0.25 L is 0.25 * 1000 = 250 cm³. Index 2 needs no case because 1 mL equals 1 cm³, though
// volumeUnitName still tells the two apart.
double volumeUnitFactor(int index) {
  switch (index) {
    case 1: return 1000000.0;
    case 3: return 100.0;
    case 4: return 1000.0;
    default: return 1.0;  // 0 cm³ and 2 mL
  }
}

// The curie units rest on 1 Ci = 3.7e10 Bq: 2 µCi is 2 * 3.7e4 = 74000 Bq. For index 6 the factor
// 1 leaves a percentage as it is; it does not make becquerels of it.
double activityUnitFactor(int index) {
  switch (index) {
    case 1: return 1000.0;
    case 2: return 1000000.0;
    case 3: return 3.7e10;
    case 4: return 3.7e7;
    case 5: return 3.7e4;
    default: return 1.0;  // 0 Bq and 6 %
  }
}

stDataHolder sampleDensity(double massGrams, double massUnc, double volumeCm3, double volumeUnc) {
  stDataHolder d;
  // The negated comparisons also catch NaN, which a test for <= 0 would let through, and they keep
  // zero out of the divisions below.
  if (!(massGrams > 0) || !(volumeCm3 > 0)) return d;
  d.value = massGrams / volumeCm3;
  // Relative uncertainties add in quadrature: 10 ± 0.1 g in 5 ± 0.1 cm³ gives 2 g/cm³ with 2 *
  // sqrt(0.01² + 0.02²), about 0.045.
  const double rm = massUnc / massGrams, rv = volumeUnc / volumeCm3;
  d.uncertainty = d.value * std::sqrt(rm * rm + rv * rv);
  return d;
}

QString massUnitName(int index) {
  switch (index) {
    case 1: return tr("kg");
    case 2: return tr("mg");
    case 3: return kMicro + tr("g");
    default: return tr("g");
  }
}

QString volumeUnitName(int index) {
  switch (index) {
    case 1: return tr("m") + kCubed;
    case 2: return tr("mL");
    case 3: return tr("dL");
    case 4: return tr("L");
    default: return tr("cm") + kCubed;
  }
}

QString activityUnitName(int index) {
  switch (index) {
    case 1: return tr("kBq");
    case 2: return tr("MBq");
    case 3: return tr("Ci");
    case 4: return tr("mCi");
    case 5: return kMicro + tr("Ci");
    case 6: return QStringLiteral("%");
    default: return tr("Bq");
  }
}

QString sampleTypeText(int type) {
  switch (type) {
    case 1: return tr("Reference material");
    case 2: return tr("Calibration source");
    case 3: return tr("Generic");
    default: return tr("Unknown");
  }
}

// An unknown geometry reads Generic, not Unknown as an unknown sample type does.
QString sampleGeometryText(int geometry) {
  switch (geometry) {
    case 1: return tr("Point");
    case 2: return tr("Marinelli beaker");
    case 3: return tr("Filter");
    case 4: return tr("Disc");
    case 5: return tr("Cylinder");
    case 6: return tr("Cube");
    case 7: return tr("Bottle");
    default: return tr("Generic");
  }
}

// The type counts from 1 into the array, whose order also carries the resolution classes: 1 to 5
// medium, 6 to 11 low, 12 to 15 high. An entry put in the middle would shift the codes after it
// and the class limits.
QString detectorTypeText(int type) {
  static const char* const crystals[] = {
      QT_TRANSLATE_NOOP("QObject", "NaI"),
      QT_TRANSLATE_NOOP("QObject", "LaBr<sub>3</sub>"),
      QT_TRANSLATE_NOOP("QObject", "CeBr<sub>3</sub>"),
      QT_TRANSLATE_NOOP("QObject", "SrI<sub>2</sub>"),
      QT_TRANSLATE_NOOP("QObject", "CsI"),
      QT_TRANSLATE_NOOP("QObject", "Bi<sub>4</sub>Ge<sub>3</sub>O<sub>12</sub>"),
      QT_TRANSLATE_NOOP("QObject", "YAlO<sub>3</sub>"),
      QT_TRANSLATE_NOOP("QObject", "Gd<sub>2</sub>SiO<sub>5</sub>"),
      QT_TRANSLATE_NOOP("QObject", "CaF<sub>2</sub>"),
      QT_TRANSLATE_NOOP("QObject", "CdWO<sub>4</sub>"),
      QT_TRANSLATE_NOOP("QObject", "C<sub>14</sub>H<sub>10</sub>O<sub>4</sub>"),
      QT_TRANSLATE_NOOP("QObject", "CdZn"),
      QT_TRANSLATE_NOOP("QObject", "CdZnTe"),
      QT_TRANSLATE_NOOP("QObject", "Si"),
      QT_TRANSLATE_NOOP("QObject", "HPGe"),
  };
  // Keeps type - 1 within the 15 entries; the limit has to follow the array's length.
  if (type < 1 || type > 15) return tr("Not defined");
  // The macro only marks the literals; tr looks them up at run time. Their trailing blank
  // separates class and crystal, as in "Medium resolution NaI" for type 1.
  const char* resolution = type <= 5 ? QT_TRANSLATE_NOOP("QObject", "Medium resolution ")
                           : type <= 11 ? QT_TRANSLATE_NOOP("QObject", "Low resolution ")
                                        : QT_TRANSLATE_NOOP("QObject", "High resolution ");
  return tr(resolution) + tr(crystals[type - 1]);
}

QString acquisitionPresetModeText(int mode) {
  // Below 2 no preset bit is set, as bit 0 alone only chooses the clock. Negative words end here
  // too, before the bit tests.
  if (mode < 2) return tr("Acquire forever");
  QStringList parts;
  // Mode 7 is 4 + 2 + 1 and lists live time and counts; mode 6 lists real time and counts.
  if (mode & 2) parts << ((mode & 1) ? tr("Live time ") : tr("Real time "));
  if (mode & 4) parts << tr("Counts ");
  if (mode & 8) parts << tr("Externally controlled ");
  return parts.join(tr(" or "));
}

QString acquisitionPresetShortText(const stDevice& device) {
  if (device.mcaMode != 0) return QString();
  const int mode = device.acquisitionMode;
  // External control outranks a time or counts preset set along with it.
  if (mode & 8) return tr("external");
  // The mask 6 joins the time and counts bits, so mode 1 is forever here as well.
  if (!(mode & 6)) return tr("forever");
  QString text;
  if (mode & 2) {
    // The cast makes sure of arg's double overload, which takes a format and a precision.
    text = QStringLiteral("%L1s").arg(double(device.presetValue), 0, 'f', 1) + QLatin1Char(' ') +
           ((mode & 1) ? tr("(LT)") : tr("(RT)"));
    if (mode & 4) text += tr(" or ");
  }
  if (mode & 4)
    text += QStringLiteral("%L1cnts").arg(device.presetCounts) +
            QStringLiteral(" (%L1-%L2)").arg(device.phaLowerLevel).arg(device.phaUpperLevel);
  return text;
}

// The codes have gaps: 3, 4, 19 to 25, 27, 28, 31 and 32 give the default text, like codes outside
// the table.
QString gpioSignalText(int function) {
  switch (function) {
    case 1: return tr("External counter 1 input");
    case 2: return tr("External counter 2 input");
    case 5: return tr("ICR output");
    case 6: return tr("OCR output");
    case 7: return tr("TRP input");
    case 8: return tr("TRP output");
    case 9: return tr("HV inhibit input");
    case 10: return tr("HV status output");
    case 11: return tr("Acquisition start input");
    case 12: return tr("Acquisition stop input");
    case 13: return tr("Acquisition start/stop input");
    case 14: return tr("Acquisition suspend/resume input");
    case 15: return tr("Acquisition suspend output");
    case 16: return tr("Acquisition status output");
    case 17: return tr("Acquisition start/stop output");
    case 18: return tr("Acquisition start waiting output");
    case 26: return tr("Live time gate output");
    case 29: return tr("Pulse generator 1 output");
    case 30: return tr("Pulse generator 2 output");
    case 33: return tr("External user output");
    default: return tr("GPIO function not found");
  }
}

QString formatWithKiloPrefix(double cps, int decimals) {
  const int d = qMax(0, decimals);
  // Zero is written without a unit but with a trailing blank; a negative rate or NaN gives a dash.
  if (!(cps > 0.0)) {
    if (cps == 0.0) return QStringLiteral("%L1 ").arg(0.0, 0, 'f', d);
    return QStringLiteral("-");
  }
  double value = cps;
  QString unit = tr("cps");
  bool exponent;
  if (cps >= 1000.0) {
    value = cps / 1000.0;
    unit = tr("kcps");
    exponent = value > 1000000.0;
  } else {
    // Below the smallest step the decimals can show, fixed point would lose the digits: with d = 2
    // the limit is 0.01, so 0.004 reads 4.00e-03 and not 0.00.
    exponent = value < std::pow(10.0, -d);
  }
  return QStringLiteral("%L1 %2").arg(value, 0, exponent ? 'e' : 'f', d).arg(unit);
}

// The decimals follow from the place of the leading digit: 0.0123 with 6 digits has lead -2, so 6
// - 1 + 2 = 7 decimals give 0.0123000, trimmed to 0.0123. Digits before the decimal point stay
// even when they exceed the number asked for.
QString readableNumber(double value, int significant) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  const int digits = std::max(1, significant);
  const double magnitude = std::fabs(value);
  // This has to come before the logarithm: log10 of zero is minus infinity, which no int can hold.
  if (value == 0 || !std::isfinite(value)) return locale.toString(value, 'f', 0);
  const QChar point = locale.decimalPoint();
  // No zeros after the last significant digit, nor a point left bare.
  const auto trimmed = [&](QString digitsText) {
    // Without a point the zeros belong to the whole number, and trimming would turn 5000 into 5.
    if (digitsText.contains(point)) {
      while (digitsText.endsWith(locale.zeroDigit())) digitsText.chop(1);
      if (digitsText.endsWith(point)) digitsText.chop(1);
    }
    return digitsText;
  };
  if (magnitude >= 1e9 || magnitude < 1e-4) {
    const QString text = locale.toString(value, 'E', digits - 1);
    // Only the mantissa is trimmed; the zero of an exponent such as E+10 has to stay.
    const int e = text.indexOf(locale.exponential(), 0, Qt::CaseInsensitive);
    return e < 0 ? text : trimmed(text.left(e)) + text.mid(e);
  }
  const int lead = int(std::floor(std::log10(magnitude)));
  return trimmed(locale.toString(value, 'f', std::max(0, digits - 1 - lead)));
}

QString readableWithUncertainty(double value, double uncertainty, const QString& sep) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  const double u = std::fabs(uncertainty);
  const double big = std::max(std::fabs(value), u);
  // The negation takes in a NaN uncertainty as well as zero. The lower limit on u keeps the number
  // of decimals small.
  if (!(u > 0) || !std::isfinite(u) || big >= 1e9 || u < 1e-6)
    return readableNumber(value, 6) + sep + readableNumber(uncertainty, 2);
  // For u = 0.034 the logarithm's floor is -2, so d = 3 and 1.23456 reads 1.235 beside 0.034. From
  // u = 10 upwards d is 0.
  const int d = std::max(0, 1 - int(std::floor(std::log10(u))));
  return locale.toString(value, 'f', d) + sep + locale.toString(u, 'f', d);
}

QString durationText(double seconds) {
  // Round to the shown tenth first, so that 59.96 s reads 1m, not 60.0s.
  const double total = std::round(seconds * 10.0) / 10.0;
  // Hours and minutes stay doubles, so a very long time cannot overflow an integer. 3725.5 s
  // splits into 1 h, 2 min and 5.5 s.
  const double hours = std::floor(total / 3600.0);
  const double minutes = std::floor((total - hours * 3600.0) / 60.0);
  const double rest = total - hours * 3600.0 - minutes * 60.0;
  QString text;
  if (hours > 0) text += QStringLiteral("%L1h ").arg(hours, 0, 'f', 0);
  if (minutes > 0) text += QStringLiteral("%L1m ").arg(minutes, 0, 'f', 0);
  // Zero seconds are left out after hours or minutes, but a duration of 0 still reads 0.0s.
  if (rest > 0 || text.isEmpty()) text += QStringLiteral("%L1s").arg(rest, 0, 'f', 1);
  return text.trimmed();
}

QString halfLifeText(const QString& stored) {
  const QStringList parts = stored.simplified().split(QLatin1Char(' '));
  static const QHash<QString, QString> units{{QStringLiteral("Y"), QStringLiteral("y")},
                                             {QStringLiteral("D"), QStringLiteral("d")},
                                             {QStringLiteral("H"), QStringLiteral("h")},
                                             {QStringLiteral("M"), QStringLiteral("min")},
                                             {QStringLiteral("S"), QStringLiteral("s")},
                                             {QStringLiteral("MS"), QStringLiteral("ms")},
                                             {QStringLiteral("US"), QStringLiteral("\u00b5s")},
                                             {QStringLiteral("NS"), QStringLiteral("ns")},
                                             {QStringLiteral("PS"), QStringLiteral("ps")}};
  // A text of another shape or unit goes back exactly as stored, blanks included. Units match in
  // either case.
  if (parts.size() < 2 || parts.size() > 3 || !units.contains(parts[1].toUpper())) return stored;
  QString value = parts[0];
  const QString unit = units.value(parts[1].toUpper());
  if (parts.size() == 3) {
    bool digits = !parts[2].isEmpty();
    for (QChar c : parts[2]) digits = digits && c.isDigit();
    // An uncertainty that is not all digits cannot refer to the last digits, so it follows the
    // unit.
    if (!digits) return value + QLatin1Char(' ') + unit + QLatin1Char(' ') + parts[2];
    // The uncertainty belongs to the mantissa's last digits: before an exponent.
    const int e = value.indexOf(QRegularExpression(QStringLiteral("[eE]")));
    const QString bracket = QLatin1Char('(') + parts[2] + QLatin1Char(')');
    // "1.3E9 Y 1" becomes "1.3(1)E9 y".
    value = e < 0 ? value + bracket : value.left(e) + bracket + value.mid(e);
  }
  return value + QLatin1Char(' ') + unit;
}

QString credentialsText(const QString& credentials) {
  const UserRights r = UserRights::fromCredentials(credentials);
  // An administrator's other bits are not listed. An invalid text yields no bits at all and so
  // ends as an empty list.
  if (r.test(1)) return userActionName(1);
  auto n = [](int c) { return userActionName(c); };
  // Codes 10, 22, 60, 65 and 68 only lend their names as headings to the codes below them; their
  // own bits are not tested here.
  const QString options = n(65) + QStringLiteral(": ");
  // Bit and its text, in the order the list shows them.
  const QList<QPair<int, QString>> pieces{
      {2, n(2)},   {4, n(4)},   {5, n(5)},   {31, n(31)}, {32, n(32)}, {34, n(34)}, {33, n(33)},
      {41, n(41)}, {42, n(42)}, {43, n(43)}, {44, n(44)}, {49, n(49)}, {50, n(50)}, {51, n(51)},
      {52, n(52)}, {53, n(53)}, {47, n(47)}, {48, n(48)},
      {11, n(10) + QLatin1Char(' ') + n(11)},
      {12, n(12)}, {16, n(16)}, {17, n(17)}, {18, n(18)}, {20, n(20)}, {19, n(19)}, {21, n(21)},
      {23, n(22) + QLatin1Char(' ') + n(23)},
      {24, n(22) + QLatin1Char(' ') + n(24)},
      {67, options + n(67)},
      {61, options + n(60) + QLatin1Char(' ') + n(61)},
      {62, options + n(60) + QLatin1Char(' ') + n(62)},
      {66, options + n(66)},
      {63, options + n(68) + QLatin1Char(' ') + n(63)},
      {64, options + n(68) + QLatin1Char(' ') + n(64)},
  };
  QStringList names;
  for (const auto& p : pieces)
    if (r.test(p.first)) names << p.second;
  return names.join(QStringLiteral(", ")).trimmed();
}

QString userActionName(int code) { return userActionNames().value(code); }

QString fileFormatDescription(const QString& extension) { return imageFormatNames().value(extension); }

QStringList imageFileFilters(const QStringList& extensions) {
  QStringList filters;
  // arg works on the pattern alone, before the joining, so a percent sign in the description is
  // left untouched.
  for (const QString& e : extensions) filters << fileFormatDescription(e) + QStringLiteral(" (*.%1)").arg(e);
  return filters;
}

QString reportTagDescription(const QString& tag) { return reportTagDescriptions().value(tag); }

QString peakColumnTitle(const QString& key) { return peakColumnTitleTable().value(key); }

QString acquisitionColumnTitle(const QString& key) { return acquisitionColumnTitleTable().value(key); }

QStringList reportTemplateTags() { return reportTemplateTagList(); }

QStringList peakColumnTitles() { return peakColumnTitleTable().keys(); }

QStringList acquisitionColumnTitles() { return acquisitionColumnTitleTable().keys(); }
