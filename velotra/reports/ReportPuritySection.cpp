// The purity control sheet of one reference nuclide: settings, every
// quantified nuclide with its share of the total, the purity and a
// signature block.
#include <QDateTime>
#include <QLocale>
#include <string>

#include "ReportHtml.h"
#include "ReportQuantBlocks.h"
#include "ReportStyle.h"
#include "SpectrumExchange.h"
#include "UnitsTexts.h"
#include "elements.h"
#include "gx.h"

namespace reports {

namespace {

// "Co-60", "Co60", "60Co" and "co60" all name Co-60; "Co60m" Co-60m.
bool normalisedNuclide(const QString& text, QString* name) {
  // The isomer mark is taken from the text itself, because decodeNuclide is only asked for Z and A
  // here. A closing "m" gives the suffix "m"; otherwise the last two characters count if they
  // start with "m", so "Co60m1" gives "m1" and "Co60" gives none.
  QString suffix;
  const QString candidate = text.endsWith(QLatin1Char('m')) ? text.right(1) : text.right(2);
  if (candidate.startsWith(QLatin1Char('m'))) suffix = candidate;
  int z = -1, a = 0;
  // Both numbers start at values that fail this test, so a decoder that leaves them unset is
  // refused too. *name is written only on success, and callers must not use it after false.
  if (!decodeNuclide(std::string(text.toLocal8Bit().constData()), nullptr, &z, &a) || z <= 0 ||
      a <= 0)
    return false;
  *name =
      QString::fromLatin1(getChemicalSymbol(z)).trimmed() + QStringLiteral("-%1").arg(a) + suffix;
  return true;
}

QString efficiencyText(void* doc) {
  int method = 0, model = 0;
  gxCALEffGetMethod(doc, &method);
  gxCALEffGetFitCurveModel(doc, &model);
  const QString m = method == 1   ? ViewText::tr("Linear General Minimum Leasts Squares algorithm")
                    : method == 2 ? ViewText::tr("Non-linear Levenberg Marquardt algorithm")
                                  : QStringLiteral("Unknown model");
  const QString curve = model == 0   ? QStringLiteral("Single curve")
                        : model == 1 ? QStringLiteral("Dual curve")
                                     : QStringLiteral("Unknown method");
  return m + QStringLiteral(": ") + curve;
}

// The line breaks are there for the callers, which split the text so that each tag becomes an
// entry of its own, as in the other rows.
QString spacerRow() { return QStringLiteral("<tr>\n<td>&#8199;</td>\n<td>&#8199;</td>\n</tr>"); }

}  // namespace

// Works in two passes. The first collects the quantified nuclides and their total, the second
// writes the rows, because each share needs the finished total. The five lists are filled
// separately and joined at the end; the early exits return the heading with one message and drop
// the settings gathered so far. Only an unreadable document gives an empty string.
QString reportPurity(const ReportContext& c, const QString& nuclide) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  const double k = c.k;
  QStringList head, settings, table, summary, signature;
  head << QStringLiteral("<h2>") + ViewText::tr("Purity Quality Control Report") +
              QStringLiteral(" (") + esc(nuclide) + QStringLiteral(")") + QStringLiteral("</h2>")
       << QStringLiteral("<hr class=blockTitle>");
  if (nuclide.isEmpty())
    return joined(head << QStringLiteral("<br>") +
                              ViewText::tr("No reference nuclide has been defined."));
  // From here on the nuclide is compared through this normalised name, which must match the result
  // labels exactly; the text as typed serves only for the heading.
  QString reference;
  if (!normalisedNuclide(nuclide, &reference)) {
    head << QStringLiteral("<br>") + ViewText::tr("Nuclide not found or wrongly defined...")
         << QStringLiteral("<br><i>") + ViewText::tr("examples of accepted nuclide formats:") +
                QStringLiteral(" Co-60, Cs137, Co60m,...") + QStringLiteral("</i>");
    return joined(head);
  }

  const QuantSettings s = readQuantSettings(doc);
  const stActivitySettings& a = s.activity;
  const int dec = a.decimals;
  QString sampleId;
  double live = 0, real = 0;
  QDateTime start;
  gxSAMGetSampleID(doc, &sampleId);
  // When the times cannot be read both become 0, which also makes the dead time 0 below.
  if (gxSPCGetAcqTimes(doc, &live, &real) != 0) live = real = 0;
  gxMESGetStart(doc, &start);
  // Dead time is the part of the real time that was not live: 950 s live in 1000 s real gives (1 -
  // 0.95) * 100 = 5.00%. The test keeps a real time of 0 from being a divisor.
  const double dead = real > 0.0 ? (1.0 - live / real) * 100.0 : 0.0;

  settings << QStringLiteral("<table>");
  appendPlainRow(&settings, ViewText::tr("Filename:"), esc(c.documentPath));
  appendPlainRow(&settings, ViewText::tr("Sample ID:"), esc(sampleId));
  appendPlainRow(&settings, ViewText::tr("Measurement start date/time:"),
                 measurementStartText(start));
  appendPlainRow(&settings, ViewText::tr("Measurement live time:"),
                 QString::number(live, 'f', 2) + QStringLiteral(" s"));
  appendPlainRow(&settings, ViewText::tr("Measurement dead time:"),
                 QString::number(dead, 'f', 2) + QLatin1Char('%'));
  appendPlainRow(&settings, ViewText::tr("Efficiency method/model:"), efficiencyText(doc));
  settings << spacerRow().split(QLatin1Char('\n'));
  appendPlainRow(&settings, ViewText::tr("Activity/MDA units for report:"),
                 activityUnitName(a.unit).trimmed());
  // The note about bold print is switched off because the table of this sheet highlights no lines.
  appendPlainRow(&settings, ViewText::tr("Activity calculation method:"), weightingText(a, false));
  appendPlainRow(&settings, ViewText::tr("Activity calculated at:"),
                 activityReferenceText(doc, a).trimmed());
  appendPlainRow(&settings, ViewText::tr("MDA calculation method:"),
                 mdaMethodText(s.mdaMethod).trimmed());
  settings << QStringLiteral("<tr>")
           << QStringLiteral("<td>") + ViewText::tr("MDA decision errors:") +
                  QStringLiteral("</td>")
           << QStringLiteral("<td>") + QStringLiteral("&alpha; = %L1% ").arg(s.alpha, 0, 'F', 1) +
                  ViewText::tr("(1st kind, deciding that the signal is present when it is not)") +
                  QStringLiteral("</td>")
           << QStringLiteral("<tr>") << QStringLiteral("<td></td>")
           << QStringLiteral("<td>") + QStringLiteral("&beta; = %L1% ").arg(s.beta, 0, 'F', 1) +
                  ViewText::tr(
                      "(2nd kind, failing to decide that the signal is present when it is)") +
                  QStringLiteral("</td>")
           << QStringLiteral("</tr>");
  // Gamma is listed only for method 2, ISO 11929, the same case in which the detection limits
  // below are taken from the iso11929 results.
  if (s.mdaMethod == 2)
    settings << QStringLiteral("<tr>") << QStringLiteral("<td></td>")
             << QStringLiteral("<td>") + QStringLiteral("&gamma; = %L1% ").arg(s.gamma, 0, 'F', 1) +
                    ViewText::tr(
                        "(Bayesian confidence probability, i.e., risk of exceeding quoted "
                        "confidence limits)") +
                    QStringLiteral("</td>")
             << QStringLiteral("</tr>");
  appendPlainRow(&settings, ViewText::tr("Uncertainties quoted at:"),
                 QStringLiteral("%L1 sigma").arg(k, 0, 'F', 1));
  settings << QStringLiteral("</table>") << QStringLiteral("<br />");

  // The count is -1 when it cannot be read, so this test covers a failed call as well as an empty
  // result.
  const int count = nuclideResultCount(c);
  if (count < 1)
    return joined(head << QStringLiteral("<br>") + ViewText::tr("No nuclide has been quantified."));
  // Turns document values into the report unit by dividing by the unit's factor. Units outside 0
  // to 5 are not looked up, and their values stay unscaled.
  const double u = a.unit >= 0 && a.unit <= 5 ? 1.0 / activityUnitFactor(a.unit) : 1.0;

  // The nuclides counted once each, in the document's order.
  struct Counted {
    // Activity, uncertainty and MDA are already in the report unit. The uncertainty is still
    // without the coverage factor k, which is applied when the row is printed.
    QString label;
    double activity, activityU, mda;
  };
  QList<Counted> counted;
  QSet<QString> seen;
  double total = 0, referenceActivity = 0;
  bool referenceFound = false;
  for (int i = 0; i < count; ++i) {
    CNuclideResults r;
    // Results that cannot be read or are not analytical are skipped before the label is recorded,
    // so they do not block a later valid result with the same label. Of several valid ones the
    // first counts; a second would enter the total twice.
    if (!nuclideResult(c, i, &r) || !r.analytical || seen.contains(r.label)) continue;
    seen.insert(r.label);
    const double mda = s.mdaMethod == 2 ? r.iso11929.mda.value : r.mda.value;
    const Counted n{r.label, r.activity.value * u, r.activity.uncertainty * u, mda * u};
    // A nuclide without a positive activity enters with its MDA, the most it might contribute.
    // This makes the total an upper estimate and the purity a lower one. With Co-60 at 980 and
    // Cs-137 not detected with an MDA of 20, the total is 1000 and the purity 98%.
    total += n.activity > 0.0 ? n.activity : n.mda;
    if (r.label == reference) {
      referenceActivity = n.activity;
      referenceFound = true;
    }
    counted << n;
  }
  if (!referenceFound)
    return joined(head << QStringLiteral("<br>") +
                              ViewText::tr("Reference nuclide has not been quantified."));

  // Without a total there is no share to show.
  const bool shares = total > 0.0;
  const QString unitName = activityUnitName(a.unit);
  table << QStringLiteral("<table class=\"TableRes\">") << QStringLiteral("<thead>")
        << QStringLiteral("<tr>")
        << QStringLiteral("<th width=\"15%\">") + ViewText::tr("Nuclide") + QStringLiteral("</th>")
        << QStringLiteral("<th width=\"25%\">") + ViewText::tr("(Activity &plusmn; Uncertainty)") +
               QStringLiteral(" [%1]</th>").arg(unitName)
        << QStringLiteral("<th width=\"25%\">") + ViewText::tr("MDA") +
               QStringLiteral(" [%1]</th>").arg(unitName)
        << QStringLiteral("<th width=\"25%\">") + ViewText::tr("Rel. Impurity") +
               QStringLiteral(" [%1]</th>").arg(QStringLiteral("%"))
        << QStringLiteral("</tr>") << QStringLiteral("</thead>");
  // The sum of everything except the reference and its metastable states, using the same
  // activity-or-MDA value as the total. Both places have to choose alike, or the shares would not
  // fit the total.
  double others = 0;
  for (const Counted& n : counted) {
    const double v = n.activity > 0.0 ? n.activity : n.mda;
    if (n.label != reference) {
      // What is left of the label once the reference name is removed tells an isomer from another
      // nuclide. For the reference Ag-110, "Ag-110m" leaves "m" and is not added to the
      // impurities. It still has its own row and its part in the total, so purity and other
      // impurities need not add up to 100%. For the reference Ag-110m, plain Ag-110 does count as
      // an impurity.
      QString rest = n.label;
      const bool metastable =
          n.label.contains(reference) && rest.remove(reference).startsWith(QLatin1Char('m'));
      if (!metastable) others += v;
    }
    // Stays empty for the reference nuclide, whose share appears as the purity in the summary.
    QString relative;
    if (n.label != reference) {
      if (shares) {
        const double r = v / total * 100.0;
        relative = QString::number(r, 'f', dec);
        // Figure spaces are as wide as a digit, so they stand in for the missing leading digits
        // and keep the decimal points in line: two before 2.500, one before 25.000, none before
        // 100.000.
        if (r < 10.0)
          relative.prepend(QStringLiteral("&#8199;&#8199;"));
        else if (r < 100.0)
          relative.prepend(QStringLiteral("&#8199;"));
        // The "less than" sign marks a share that comes from an MDA. Measured shares get blank
        // space in its place to keep the column aligned.
        relative.prepend(n.activity > 0.0 ? QStringLiteral("&#8199;&#8199;")
                                          : QStringLiteral("&lt;&#8199;"));
      } else {
        relative = QStringLiteral("--");
      }
    }
    // Each row shows either the activity with its uncertainty at k sigma or the MDA, and leaves
    // the other cell empty, by the same test that chose the value for the total.
    table << QStringLiteral("<tr>")
          << QStringLiteral("<td>") + esc(n.label) + QStringLiteral("</td>")
          << QStringLiteral("<td>") +
                 (n.activity > 0.0 ? getScientificNotation(n.activity, n.activityU * k, dec, true)
                                   : QString()) +
                 QStringLiteral("</td>")
          << QStringLiteral("<td>") +
                 (n.activity > 0.0 ? QString() : QString::number(n.mda, 'E', dec)) +
                 QStringLiteral("</td>")
          << QStringLiteral("<td>") + relative + QStringLiteral("</td>") << QStringLiteral("</tr>");
  }
  table << QStringLiteral("</table>") << QStringLiteral("<br />");

  const QString dash = QStringLiteral("--");
  // Impurities are given as upper bounds and the purity as a lower bound, because undetected
  // nuclides were counted at their MDA. In the example of 980 and 20 the sheet reads "< 2%" and ">
  // 98%".
  summary << QStringLiteral("<h3>") + ViewText::tr("Summary:") + QStringLiteral("</h3>")
          << QStringLiteral("<hr>") << QStringLiteral("<table style=\"margin-left: 10px\">")
          << QStringLiteral("<tr>")
          << QStringLiteral("<td>") + ViewText::tr("Other impurities Abs.:") +
                 QStringLiteral("</td>")
          << QStringLiteral("<td>&lt;&#8199; ") + QString::number(others, 'E', dec) +
                 QLatin1Char(' ') + unitName + QStringLiteral("</td>")
          << QStringLiteral("<td width=\"50%\"> </td>") << QStringLiteral("</tr>")
          << QStringLiteral("<tr>")
          << QStringLiteral("<td>") + ViewText::tr("Other impurities Rel.:") +
                 QStringLiteral("</td>")
          << QStringLiteral("<td>&lt;&#8199; ") +
                 (shares ? QString::number(others * 100.0 / total, 'f', dec) : dash) +
                 QStringLiteral("%</td>")
          << QStringLiteral("</tr>") << spacerRow().split(QLatin1Char('\n'))
          << QStringLiteral("<tr>")
          << QStringLiteral("<td>") + ViewText::tr("Purity:") + QStringLiteral("</td>")
          << QStringLiteral("<td>&gt;&#8199; ") +
                 (shares ? QString::number(referenceActivity * 100.0 / total, 'f', dec) : dash) +
                 QStringLiteral("%</td>")
          << QStringLiteral("</tr>") << QStringLiteral("</table>");
  // Explains the dashes above. The total is 0 only when no nuclide has a positive activity and the
  // MDAs add nothing either.
  if (!shares)
    summary << QStringLiteral("<br><font color='#ff0000'>") +
                   ViewText::tr(
                       "NOTE: the total of activities and MDAs is 0: relative impurities and the "
                       "purity cannot "
                       "be calculated.") +
                   QStringLiteral("</font>");
  summary << QStringLiteral("<hr>") << QStringLiteral("<br />");

  // The opening tag is left unfinished on purpose: each use appends its width or alignment and the
  // closing bracket.
  const QString cell = QStringLiteral("<td style=\"padding:0 15px 0 15px;\"");
  signature << QStringLiteral("<br /><br />") << QStringLiteral("<table width=\"100%\">")
            << QStringLiteral("<tr>") << cell + QStringLiteral(" width=\"50%\"><hr></td>")
            << cell + QStringLiteral(" width=\"25%\"><hr></td>")
            << cell + QStringLiteral(" width=\"25%\"><hr></td>") << QStringLiteral("</tr>")
            << QStringLiteral("<tr>");
  for (const QString& word :
       {ViewText::tr("Analyzed by"), ViewText::tr("Date"), ViewText::tr("Signature")})
    signature << cell + QStringLiteral(" align=\"center\">") + word + QStringLiteral("</td>");
  signature << QStringLiteral("</tr>") << QStringLiteral("</table>") << QStringLiteral("<br />");
  return joined(head + settings + table + summary + signature);
}

}  // namespace reports
