// The background model used under the peaks and the radiation lines of the
// document's library.
#include "ReportHtml.h"
#include "cLibRadiation.h"
#include "gx.h"

namespace reports {

// Returns an empty string, without even a head, when there is no document or the fitting thread
// has it. Otherwise the codes read from the document are turned into text by the name functions of
// ReportHtml and set as settings rows.
QString reportBackgroundModel(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  QStringList l;
  appendHead(&l, ViewText::tr("Background model report"));
  // A setting that cannot be read shows as "Error".
  int scope = -1, singlet = -1, multiplet = -1, channels = 0;
  // The results of these four calls are not checked, so the starting values matter: -1 is the code
  // the name functions show as "Error", while a channel count left untouched prints as 0.
  gxBKGGetBackgroundType(doc, &scope);
  gxBKGGetBackMethodSinglet(doc, &singlet);
  gxBKGGetBackMethodMultiplet(doc, &multiplet);
  gxBKGGetBackNoAveChannels(doc, &channels);
  l << QStringLiteral("<table>");
  // For a code they don't know the name functions return a lone line feed; trimmed() turns that
  // into an empty value cell.
  appendWeightedRow(&l, ViewText::tr("Method used:"), backgroundScopeName(scope).trimmed());
  appendPlainRow(&l, ViewText::tr("Method used for singlets:"),
                 backgroundMethodName(singlet).trimmed());
  appendPlainRow(&l, ViewText::tr("Method used for multiplets:"),
                 backgroundMethodName(multiplet).trimmed());
  appendPlainRow(&l, ViewText::tr("Channels on each side of ROI for average calculation:"),
                 QStringLiteral("%L1").arg(channels));
  l << QStringLiteral("</table>") << QStringLiteral("<br /><br />");
  return joined(l);
}

// Collects the head in a and the table in b, and joins them only at the end, so the early returns
// can give the head alone or the head with a sentence.
QString reportRadiationLines(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  QStringList a, b;
  appendHead(&a, ViewText::tr("Included radiation lines from nuclide library"));
  int n = 0;
  gxNUKGetNucLines(doc, &n);
  if (n == 0) {
    a << ViewText::tr("No radiation lines have been included...");
    return joined(a);
  }
  if (n < 0) return joined(a);

  b << QStringLiteral("<table class=TableRes>") << QStringLiteral("<thead>")
    << QStringLiteral("<tr>")
    << QStringLiteral("<th>") + ViewText::tr("Label") + QStringLiteral("</th>")
    << QStringLiteral("<th>") + ViewText::tr("Reference") + QStringLiteral("<br>") +
           ViewText::tr("library nuclide") + QStringLiteral("</th>")
    << QStringLiteral("<th>") + ViewText::tr("Energy") + QStringLiteral("<br>[keV]</th>")
    << QStringLiteral("<th>") + ViewText::tr("Intensity") + QStringLiteral("<br>[%]</th>")
    << QStringLiteral("<th>") + ViewText::tr("Half life") + QStringLiteral("</th>")
    << QStringLiteral("<th>") + ViewText::tr("Self absorption") + QStringLiteral("<br>") +
           ViewText::tr("factor") + QStringLiteral("</th>")
    << QStringLiteral("<th>") + ViewText::tr("TCS") + QStringLiteral("<br>") +
           ViewText::tr("factor") + QStringLiteral("</th>")
    << QStringLiteral("<th>") + ViewText::tr("Analytical") + QStringLiteral("</th>")
    << QStringLiteral("</tr>") << QStringLiteral("</thead>");

  // Raised by any row of the table and read after the loop, where each decides whether its note is
  // written.
  bool anyKey = false, anyAnalytical = false, anyRed = false;
  for (int i = 0; i < n; ++i) {
    cLibRadiation r;
    // An entry that cannot be read gets no row and the loop goes on, so the table can have fewer
    // than n rows.
    if (gxNUKGetNucLibRadiation(doc, i, &r) != 0) continue;
    QString label, halfLife;
    stDataHolder energy, intensity;
    bool analytical = false, keyLine = false;
    int key = 0, type = 0;
    // If the getter leaves these untouched, 1.0 shows red as a self absorption factor but passes
    // as a TCS factor.
    double selfAbs = 1.0, tcs = 1.0;
    r.bGetLabel(&label);
    r.bGetEnergy(&energy);
    r.bGetIntensity(&intensity);
    r.bGetPublishHL(&halfLife);
    r.bGetIsAnalytical(&analytical);
    r.bGetIsKeyLine(&keyLine);
    r.bGetKey(&key);
    r.bGetType(&type);
    r.bGetCorrFactors(&selfAbs, &tcs);

    // The string goes in as the pattern and comes back as the formatted label. On failure it is
    // cleared, so that the raw pattern is not printed and the cell shows the red dashes.
    QString reference = type <= 1   ? QStringLiteral("%s-%a")
                        : type == 8 ? QStringLiteral("%r")
                                    : QStringLiteral("%s-%a %r");
    if (gxNUKGetNucLibLabelFormatted(doc, key, type, &reference) != 0) reference.clear();

    QString style;
    // The attribute's quote is left open here so that the weight can be added: a line that is both
    // ends in "#E6FFE6;font-weight:bold" and the closing quote, one that is only analytical gets
    // just the quote.
    if (analytical) style = QStringLiteral(" style=\"background-color:#E6FFE6");
    if (keyLine)
      style += style.isEmpty() ? QStringLiteral(" style=\"font-weight:bold\"")
                               : QStringLiteral(";font-weight:bold\"");
    else if (!style.isEmpty())
      style += QLatin1Char('"');
    anyKey |= keyLine;
    anyAnalytical |= analytical;

    const QString open = QStringLiteral("<td") + style + QLatin1Char('>');
    const QString red = open + QStringLiteral("<FONT COLOR='#ff0000'> -- </FONT></td>");
    auto text = [&](const QString& t) {
      if (t.isEmpty()) {
        anyRed = true;
        return red;
      }
      return open + QLatin1Char(' ') + esc(t) + QStringLiteral(" </td>");
    };
    auto pair = [&](const stDataHolder& v) {
      // Written as a negation so that NaN is caught along with zero and negative values. The
      // uncertainty is not tested.
      if (!(v.value > 0.0)) {
        anyRed = true;
        return red;
      }
      // With width 10 and three decimals, 661.657 gets three spaces before it and an uncertainty
      // of 0.003 five after it.
      return open + QLatin1Char(' ') + pairText(v.value, v.uncertainty, 'F', 3, 10) +
             QStringLiteral(" </td>");
    };
    // Unlike the other cells, an invalid factor keeps its number and is only coloured red.
    auto factor = [&](double f, bool valid) {
      if (valid) return open + QLatin1Char(' ') + number(f, 'F', 3) + QStringLiteral(" </td>");
      anyRed = true;
      return open + QStringLiteral("<font color='#ff0000'> ") + number(f, 'F', 3) +
             QStringLiteral(" </font></td>");
    };
    b << QStringLiteral("<tr>") << text(label) << text(reference) << pair(energy) << pair(intensity)
      << text(halfLife) << factor(selfAbs, selfAbs > 0.0 && selfAbs < 1.0) << factor(tcs, tcs > 0.0)
      << open + (analytical ? ViewText::tr("YES") : ViewText::tr("NO")) + QStringLiteral("</td>")
      << QStringLiteral("</tr>");
  }
  b << QStringLiteral("</table>");
  const QString indent = QStringLiteral("<br>&nbsp;&nbsp;&nbsp;&nbsp;");
  if (anyKey) b << indent + ViewText::tr("Key radiations are highlighted in bold.");
  if (anyAnalytical)
    b << indent + ViewText::tr(
                      "Radiations set as analytical are highlighted with light-green colored "
                      "background.");
  if (anyRed)
    b << indent + ViewText::tr("Any missing or not valid value is highlighted with red fonts.");
  b << QStringLiteral("<br /><br />");
  return joined(a, b);
}

}  // namespace reports
