/*
 * Builds the opening markup of an HTML report and formats result values as text. The header
 * function wraps the style sheet, which is assembled as one string of CSS rules: a colour scheme
 * is picked first, from the grayscale flag or the stored preference, and a helper then turns each
 * selector with its declarations into text. Rules of equal weight are settled by their position in
 * the sheet, so their sequence matters. The number formatter stands apart from this and keeps no
 * state; it takes a power of ten from the value and applies it to the uncertainty as well.
 */
#include "ReportStyle.h"

#include <QStringList>
#include <cmath>

#include "VelotraSettings.h"

namespace {

struct Accents {
  const char* accent;
  const char* border;
  const char* shade;
};

Accents accents(bool grayscale) {
  static const Accents blue{"#1063E7", "#87B2F7", "#B3DAFF"};
  static const Accents green{"#07820F", "#86F98E", "#CFFCD2"};
  static const Accents black{"#000000", "#BFBFBF", "#E6E6E6"};
  static const Accents orange{"#EC850A", "#FAC585", "#FDE8CE"};
  // Decided before the settings store is opened, so a grayscale report does not depend on the
  // stored scheme. In colour the preference is read afresh on each call, and a changed scheme
  // shows in the next report.
  if (grayscale) return black;
  VelotraSettings s;
  switch (s.value(QStringLiteral("preferences/program/iconscolorschema"), 0).toInt()) {
    case 1: return green;
    case 2: return black;
    case 3: return orange;
    default: return blue;
  }
}

// One rule: the selector, then each declaration on its own line.
QString rule(const QString& selector, const QStringList& lines) {
  QString r = selector + QStringLiteral(" {\n");
  for (const QString& l : lines) r += l.endsWith(QLatin1Char('\n')) ? l : QStringLiteral("  ") + l + QStringLiteral(";\n");
  return r + QStringLiteral("}\n");
}

}  // namespace

// The font size reaches the body and the table cells, while h1, h2 and h4 keep fixed sizes. The
// family goes into the CSS exactly as passed, so a list such as "Arial, sans-serif" works, and a
// name that needs quotes must arrive with them.
QString reportCreateStyles(bool grayscale, const QString& fontFamily, int fontSize) {
  const Accents a = accents(grayscale);
  // Both strings end in a newline because rule() then copies them as they are; without it they
  // would get a second indent and semicolon.
  const QString size = QStringLiteral("  font-size: %1pt;\n").arg(fontSize);
  const QString family = QStringLiteral("  font-family: ") + fontFamily + QStringLiteral(";\n");
  const QString accent = QLatin1String(a.accent), border = QLatin1String(a.border), shade = QLatin1String(a.shade);
  QString s = QStringLiteral("<style type=text/css>\n");
  s += rule(QStringLiteral("body"), {QStringLiteral("color: #000000"), QStringLiteral("padding: 0"),
                                     QStringLiteral("margin-left: 0.5em"), QStringLiteral("margin-right: 0.5em"), size,
                                     family, QStringLiteral("font-weight: normal")});
  s += rule(QStringLiteral("img"), {QStringLiteral("border: 0")});
  s += rule(QStringLiteral("h1"), {QStringLiteral("background: ") + accent, QStringLiteral("color: white"),
                                   QStringLiteral("width: 100%"), QStringLiteral("font-size: 18pt"), family,
                                   QStringLiteral("font-weight: bold")});
  s += rule(QStringLiteral("h2"), {QStringLiteral("color: ") + accent, QStringLiteral("text-align: left"),
                                   QStringLiteral("margin-top: 1.2em"), QStringLiteral("margin-bottom: 0"),
                                   QStringLiteral("padding: 0 0.2em"), QStringLiteral("font-size: 15pt"), family,
                                   QStringLiteral("font-weight: bold")});
  s += rule(QStringLiteral("h4"), {QStringLiteral("font-size: 8pt"), QStringLiteral("font-weight: normal"),
                                   QStringLiteral("padding: 0"), QStringLiteral("margin: 0")});
  s += rule(QStringLiteral("table, th, td"),
            {size, family, QStringLiteral("font-weight: normal"), QStringLiteral("border: 0"),
             QStringLiteral("border-collapse: collapse"), QStringLiteral("background-color: #FFFFFF"),
             QStringLiteral("text-align: left"), QStringLiteral("valign: center"), QStringLiteral("padding: 2")});
  s += rule(QStringLiteral("table"), {QStringLiteral("width: 100%")});
  s += rule(QStringLiteral("table.TableRes, table.TableRes th, table.TableRes td, table.TableParams, "
                           "table.TableParams th, table.TableParams td"),
            {QStringLiteral("text-align: center"), size, family, QStringLiteral("border: 1px solid ") + border,
             QStringLiteral("border-collapse: collapse"), QStringLiteral("valign: center"),
             QStringLiteral("padding: 2"), QStringLiteral("cellspacing: 0"), QStringLiteral("cellpadding: 2"),
             QStringLiteral("color: black")});
  // The general cell rule above paints th white. This selector also names the table's class, so it
  // outranks that rule and the header cells take the shade.
  s += rule(QStringLiteral("table.TableRes th, table.TableParams th"), {QStringLiteral("background-color: ") + shade});
  // The grouped rule above gives the table element centred text with the same weight, so this one
  // wins by coming later. The cells are matched by the grouped rule directly and stay centred.
  s += rule(QStringLiteral("table.TableRes"), {QStringLiteral("width: 100%"), QStringLiteral("text-align: left")});
  s += rule(QStringLiteral("table.TableRes tr td, table.TableRes tr th"), {QStringLiteral("page-break-inside: avoid")});
  s += rule(QStringLiteral("table.TableParams tr td, table.TableParams tr th"),
            {QStringLiteral("page-break-inside: avoid")});
  s += rule(QStringLiteral("table.TableParams"), {QStringLiteral("width: 50%"), QStringLiteral("text-align: left")});
  // The nested block is passed with its closing newline so that rule() adds no semicolon after the
  // brace. It makes a table's head repeat on each printed page.
  s += rule(QStringLiteral("@media print"), {QStringLiteral("  thead { display: table-header-group; }\n")});
  s += rule(QStringLiteral("hr.s1"), {QStringLiteral("border: 0"), QStringLiteral("border-bottom: 1px dashed ") + shade});
  s += rule(QStringLiteral("hr.blockTitle"), {QStringLiteral("margin: 1px"), QStringLiteral("padding: 0"),
                                              QStringLiteral("border: 0"),
                                              QStringLiteral("border-bottom: 2px solid ") + accent});
  return s + QStringLiteral("</style>\n");
}

QString reportCreateHeader(bool grayscale, const QString& fontFamily, int fontSize) {
  return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n") + reportCreateStyles(grayscale, fontFamily, fontSize) +
         QStringLiteral("</head>\n");
}

QString getScientificNotation(double value, double uncertainty, int decimals, bool withUncertainty) {
  const int d = qMax(0, decimals);
  // The exponent of the value as "%E" would write it, so that a value that
  // rounds up to the next power (9.9999999E+02) takes that power.
  const QString e6 = QString::number(value, 'E', 6);
  const int cut = e6.indexOf(QLatin1Char('E'));
  // Infinity and NaN are written without an "E", so the search fails and the exponent falls back
  // to 0.
  const int e = cut < 0 ? 0 : e6.mid(cut + 1).toInt();
  const double scale = std::pow(10.0, -e);
  const double mantissa = value * scale;
  // Half a unit of the last decimal rounds a real uncertainty up; an
  // uncertainty of 0 stays 0 rather than showing one unit.
  const double scaledUnc = uncertainty > 0 ? uncertainty * scale + 5.0 * std::pow(10.0, -(d + 1)) : 0.0;

  QString exponent;
  if (e == 0) {
    exponent = QStringLiteral("E+00");
  } else {
    exponent = e > 0 ? QStringLiteral("E+%L1").arg(e) : QStringLiteral("E%L1").arg(e);
    // Pads to two digits behind the sign at index 1: "E+3" becomes "E+03" and "E-5" becomes
    // "E-05". Exponents of two or three digits are left alone.
    if (e >= -9 && e <= 9) exponent.insert(2, QLatin1Char('0'));
  }
  if (withUncertainty)
    return QStringLiteral("(%L1 &plusmn; %L2)%3").arg(mantissa, 0, 'f', d).arg(scaledUnc, 0, 'f', d).arg(exponent);
  return QStringLiteral("%L1%2").arg(mantissa, 0, 'f', d).arg(exponent);
}
