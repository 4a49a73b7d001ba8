#include "ReportHtml.h"

#include <QLocale>
#include <QObject>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace reports {

const QString kMissingCell = QStringLiteral("<td><FONT COLOR='#ff0000'> -- </FONT></td>");

void appendHead(QStringList* lines, const QString& title) {
  *lines << QStringLiteral("<h2>") + title + QStringLiteral("</h2>")
         << QStringLiteral("<hr class=blockTitle>");
}

QString uncertaintySentence(double k) {
  return QStringLiteral("<br>") + ViewText::tr("All uncertainties are reported at") +
         QStringLiteral(" <b>%L1 sigma</b>.").arg(k, 0, 'F', 1);
}

namespace {

constexpr int kPlainRoom = 48;

// The C locale's digits of a number in fixed notation, written here where
// they are sure to be Qt's, which rounds the exact value half up: the value
// times 10^prec rounds to the same side of a half as the exact product
// unless it lands on the half, and there the product's error (an FMA) tells
// the side. A true tie, a negative or a large value goes to Qt, whose
// conversion was a fifth of a report's tables. The digits go into `text`
// (room for kPlainRoom) as Latin-1; the result is their count, or -1 where
// Qt must write them.
int plainDigits(const QLocale& locale, double value, char fmt, int prec, char* text) {
  static constexpr double kScales[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if ((fmt != 'f' && fmt != 'F') || prec < 0 || prec > 15) return -1;
  if (!(value >= 0.0) || std::signbit(value)) return -1;
  if (locale.language() != QLocale::C) return -1;
  const QLocale::NumberOptions options = locale.numberOptions();
  if (options & ~QLocale::NumberOptions(QLocale::OmitGroupSeparator)) return -1;
  const double scale = kScales[prec];
  const double product = value * scale;
  if (!(product < 0x1p50)) return -1;
  // value * scale == product + error exactly; below 2^50 the fraction and
  // its distance from one half are exact too.
  const double error = std::fma(value, scale, -product);
  const double below = std::floor(product);
  const double fromHalf = (product - below) - 0.5;
  if (fromHalf == -error) return -1;
  std::uint64_t whole = static_cast<std::uint64_t>(below) + (fromHalf > -error ? 1 : 0);
  char reversed[32];
  int length = 0;
  do {
    reversed[length++] = char('0' + whole % 10);
    whole /= 10;
  } while (whole != 0 || length <= prec);
  const int integral = length - prec;
  const bool grouped = !(options & QLocale::OmitGroupSeparator);
  const int separators = grouped ? (integral - 1) / 3 : 0;
  char* to = text;
  for (int i = 0; i < integral; ++i) {
    if (separators > 0 && i > 0 && (integral - i) % 3 == 0) *to++ = ',';
    *to++ = reversed[length - 1 - i];
  }
  if (prec > 0) *to++ = '.';
  for (int i = integral; i < length; ++i) *to++ = reversed[length - 1 - i];
  return int(to - text);
}

QString localDigits(const QLocale& locale, double value, char fmt, int prec) {
  char plain[kPlainRoom];
  const int n = plainDigits(locale, value, fmt, prec, plain);
  return n < 0 ? locale.toString(value, fmt, prec) : QString::fromLatin1(plain, n);
}

// The default locale's digits of a number padded with spaces to |width|,
// on the left for a positive width, as "%L1" takes them: the locale is
// asked for the digits directly, without a pattern to scan and fill.
void appendNumber(QString* out, const QLocale& locale, double value, char fmt, int prec,
                  int width) {
  // Plain digits go in as they are, without a string of their own.
  char plain[kPlainRoom];
  const int n = plainDigits(locale, value, fmt, prec, plain);
  const QString digits = n < 0 ? locale.toString(value, fmt, prec) : QString();
  const int pad = std::max(0, std::abs(width) - (n < 0 ? int(digits.size()) : n));
  if (width > 0)
    for (int i = 0; i < pad; ++i) out->append(QLatin1Char(' '));
  if (n < 0)
    out->append(digits);
  else
    out->append(QLatin1String(plain, n));
  if (width < 0)
    for (int i = 0; i < pad; ++i) out->append(QLatin1Char(' '));
}

void appendPair(QString* out, double value, double uncertainty, char fmt, int prec, int width) {
  const QLocale locale;
  appendNumber(out, locale, value, fmt, prec, width);
  out->append(QLatin1String(" &plusmn; "));
  appendNumber(out, locale, uncertainty, fmt, prec, -width);
}

}  // namespace

QString pairText(double value, double uncertainty, char fmt, int prec, int width) {
  QString text;
  text.reserve(48 + 2 * std::abs(width));
  appendPair(&text, value, uncertainty, fmt, prec, width);
  return text;
}

QString pairCell(double value, double uncertainty, char fmt, int prec, int width) {
  QString cell;
  cell.reserve(64 + 2 * std::abs(width));
  cell.append(QLatin1String("<td> "));
  appendPair(&cell, value, uncertainty, fmt, prec, width);
  cell.append(QLatin1String(" </td>"));
  return cell;
}

QString number(double value, char fmt, int prec) {
  return localDigits(QLocale(), value, fmt, prec);
}

QString numberCell(double value, char fmt, int prec) {
  QString cell;
  cell.reserve(40);
  cell.append(QLatin1String("<td>"));
  appendNumber(&cell, QLocale(), value, fmt, prec, 0);
  cell.append(QLatin1String("</td>"));
  return cell;
}

namespace {

// Where `what` starts in text at or after `from`, or -1: a cell's text is
// short, and QString's search converts the Latin-1 needle for every call.
int findLatin1(const QString& text, QLatin1String what, int from) {
  const QChar* d = text.constData();
  const int last = text.size() - what.size();
  for (int i = from; i <= last; ++i) {
    int k = 0;
    while (k < what.size() && d[i + k] == QLatin1Char(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return -1;
}

}  // namespace

void replaceEvery(QString* text, QLatin1String from, QStringView to) {
  if (from.size() == 0) return;
  int at = findLatin1(*text, from, 0);
  if (at < 0) return;
  QString out;
  out.reserve(text->size() + std::max(0, int(to.size()) - from.size()) * 2);
  int done = 0;
  do {
    out.append(text->constData() + done, at - done);
    out.append(to.data(), int(to.size()));
    done = at + from.size();
    at = findLatin1(*text, from, done);
  } while (at >= 0);
  out.append(text->constData() + done, text->size() - done);
  *text = std::move(out);
}

void shadeRow(QStringList* row, const QString& colour) {
  const QString cell = QStringLiteral("<td style=\"background-color: %1\">").arg(colour);
  for (QString& f : *row) replaceEvery(&f, QLatin1String("<td>"), cell);
}

void appendWeightedRow(QStringList* lines, const QString& label, const QString& value) {
  *lines << QStringLiteral("<tr>")
         << QStringLiteral("<td width=\"25%\">") + label + QStringLiteral("</td>")
         << QStringLiteral("<td width=\"75%\">") + value + QStringLiteral("</td>")
         << QStringLiteral("</tr>");
}

void appendPlainRow(QStringList* lines, const QString& label, const QString& value) {
  *lines << QStringLiteral("<tr>") << QStringLiteral("<td>") + label + QStringLiteral("</td>")
         << QStringLiteral("<td>") + value + QStringLiteral("</td>") << QStringLiteral("</tr>");
}

void appendFileNote(QStringList* lines, const QString& note, const QString& fileName) {
  *lines << QStringLiteral("<br>") + note + QLatin1Char(' ') + quoted(fileName)
         << QStringLiteral("<br />");
}

QString channelsText(int count) {
  return QString::number(count) + QLatin1Char(' ') +
         (count <= 1 ? ViewText::tr("channel") : ViewText::tr("channels"));
}

QString peakSearchMethodName(int code) {
  switch (code) {
    case -1:
    case 0: return ViewText::tr("Error");
    case 1: return QStringLiteral("Hypermet");
    case 2: return QStringLiteral("Digital filter");
    case 3: return QStringLiteral("Top hat");
    case 4: return QStringLiteral("Mariscotti");
    case 5: return QStringLiteral("Phillips-Marlow");
    case 6: return QStringLiteral("Robertson");
    case 7: return QStringLiteral("Sterlinski");
    case 8: return QStringLiteral("Markov chain");
    default: return ViewText::tr("Peak searh method not found");
  }
}

QString roiMarkingMethodName(int code) {
  switch (code) {
    case -1:
    case 0: return ViewText::tr("Error");
    case 1: return QObject::tr("Using FWHM calibration");
    case 2: return QObject::tr("Derive FWHM from 2nd differential");
    case 3: return QObject::tr("Using 1st and 2nd differential");
    case 4: return QObject::tr("Theoretical from detector material");
    default: return ViewText::tr("ROI marking method not found");
  }
}

QString backgroundScopeName(int code) {
  switch (code) {
    case -1: return ViewText::tr("Error");
    case 0: return ViewText::tr("Calculating background for each peak");
    case 1: return ViewText::tr("Calculating the continuum fo entire spectrum");
    default: return QStringLiteral("\n");
  }
}

QString backgroundMethodName(int code) {
  switch (code) {
    case -1: return ViewText::tr("Error");
    case 0: return QObject::tr("No background method is used");
    case 1: return QObject::tr("Linear background model");
    case 2: return QObject::tr("Step function model");
    case 3: return QObject::tr("SNIP background model");
    case 4: return QStringLiteral("Drovix SNIP algorithm");
    case 5: return QStringLiteral("Modified SNIP algorithm");
    case 6: return QStringLiteral("Smoothed SNIP algorithm");
    case 8:
      return QObject::tr("Estimation of the continuum using counts per channel erosion method");
    case 11: return QObject::tr("Computing continuum from a measured background spectrum");
    default: return QStringLiteral("\n");
  }
}

QString peakFitMethodName(int code) {
  switch (code) {
    case -1: return ViewText::tr("Error");
    case 0: return QObject::tr("Non-linear least squares");
    case 1: return QObject::tr("NLS using modified gaussians with tail");
    case 2: return QObject::tr("Bayesian");
    case 3: return QObject::tr("Parameter Optimization by Accelerated Grid Search");
    case 10: return QObject::tr("Bounded Levenberg Marquardt");
    default: return QStringLiteral("\n");
  }
}

namespace {

// erfc after Abramowitz and Stegun 7.1.26.
double erfcApprox(double x) {
  const double ax = std::fabs(x);
  const double u = 1.0 / (1.0 + 0.3275911 * ax);
  const double erf =
      1.0 - u *
                (0.254829592 +
                 u * (-0.284496736 + u * (1.421413741 + u * (-1.453152027 + u * 1.061405429)))) *
                std::exp(-x * x);
  return 1.0 - (x >= 0.0 ? 1.0 : -1.0) * erf;
}

}  // namespace

double iso11929CoverageFactor(double betaPercent) {
  const double p = 1.0 - ((1.0 - betaPercent * 0.01) * 2.0 - 1.0);
  if (p >= 2.0) return -100.0 * std::sqrt(2.0);
  if (p <= 0.0) return 100.0 * std::sqrt(2.0);
  const double pp = p < 1.0 ? p : 2.0 - p;
  const double t = std::sqrt(-2.0 * std::log(pp / 2.0));
  double x = -0.70711 * ((2.30753 + 0.27061 * t) / (1.0 + t * (0.99229 + 0.04481 * t)) - t);
  for (int j = 0; j < 2; ++j) {
    const double err = erfcApprox(x) - pp;
    x += err / (1.1283791670955126 * std::exp(-x * x) - x * err);
  }
  return (p < 1.0 ? x : -x) * 1.4142135623730951;
}

}  // namespace reports
