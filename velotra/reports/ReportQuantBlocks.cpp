/*
 * Reads the quantification settings and results from a document and turns them into the texts,
 * factors and table cells that report sections put into their HTML. A section first takes the
 * settings, derives the unit and factor from them, then fetches the results by index and builds
 * its rows. The functions keep nothing between calls; the document handle is passed in each time.
 * Only GroupHeaders and WarningLegend carry state, which records the headings and warnings already
 * written, so their calls must follow the order of the rows.
 */
#include "ReportQuantBlocks.h"

#include <QDateTime>
#include <QLocale>
#include <vector>

#include "ProgramTables.h"
#include "ReportHtml.h"
#include "SpectrumExchange.h"
#include "UnitsTexts.h"
#include "gx.h"

namespace reports {

// The defaults are set before the document is asked, so a value that a call leaves untouched still
// has a usable setting. The return codes are not passed on to the caller.
QuantSettings readQuantSettings(void* doc) {
  QuantSettings s;
  s.activity.report = 1;
  s.activity.decimals = 3;
  s.activity.atMeasurementStart = true;
  // Room for any path the document can hold; the name is cut, never overrun.
  std::vector<char> file(4096, '\0');
  // The buffer starts zero-filled and its last byte is set to zero again afterwards, so the
  // conversion to QString always finds an end within it.
  gxMDAGetCalcSettingsN(doc, &s.calcMda, &s.iso11929, &s.mdaMethod, &s.alpha, &s.beta, &s.gamma,
                        &s.includeLibrary, &s.externalLibrary, file.data(),
                        static_cast<int>(file.size()), &s.mdaReport, &s.mdaNorm, &s.mdaUnit,
                        &s.mdaDecimals);
  file.back() = '\0';
  s.externalFile = QString::fromLocal8Bit(file.data());
  gxPEAKGetActivitySettings(doc, &s.activity);
  gxPEAKGetMassCalcSettings(doc, &s.calcMass, nullptr, nullptr, &s.massUnit);
  return s;
}

// The factor is built in two steps, first per amount, then per activity unit. An amount of 2 and
// an activity factor of 1000 give 1 / 2 / 1000 = 0.0005, so 4000 Bq is reported as 2. The mass
// unit comes from the caller, the volume unit from the document.
ReportUnit reportUnit(void* doc, int normalisation, int activityUnit, int decimals, int massUnit) {
  // The document refuses a null uncertainty output, so both are asked for.
  double mass = 0, massU = 0, volume = 0, volumeU = 0;
  int volumeUnit = 0;
  // A failed read is treated like a missing amount and ends in the "not available" branch below.
  if (gxSAMGetSampleMass(doc, &mass, &massU, nullptr) != 0) mass = 0;
  if (gxSAMGetSampleVolume(doc, &volume, &volumeU, &volumeUnit) != 0) volume = 0;
  const double massInUnit = mass / massUnitFactor(massUnit);
  const double volumeInUnit = volume / volumeUnitFactor(volumeUnit);

  ReportUnit u;
  u.unit = activityUnitName(activityUnit);
  // Per mass or volume: the amount in its unit, which must be there.
  auto perAmount = [&](const QString& what, double amount, const QString& name,
                       const QString& missing) {
    u.normalisation = what + QStringLiteral(" (%L1 %2)").arg(amount, 0, 'F', decimals).arg(name);
    u.unit += QLatin1Char('/') + name;
    if (amount > 0.0) {
      u.f = 1.0 / amount;
    } else {
      // Zero marks the missing amount and avoids dividing by it. It survives the later division by
      // the activity factor, so callers can still recognise it.
      u.f = 0.0;
      u.normalisation +=
          QStringLiteral(" <font color='#ff0000'>") + missing + QStringLiteral("</font>");
    }
  };
  switch (normalisation) {
    case 0: u.normalisation = ViewText::tr("No normalization"); break;
    case 1:
      perAmount(ViewText::tr("per sample mass"), massInUnit, massUnitName(massUnit),
                ViewText::tr("no sample mass: the normalised values are not available (--)"));
      break;
    case 2:
      perAmount(ViewText::tr("per sample volume"), volumeInUnit, volumeUnitName(volumeUnit),
                ViewText::tr("no sample volume: the normalised values are not available (--)"));
      break;
    case 3:
      // Neither the factor nor the unit text is touched here, so the values are reported as with
      // no normalisation, and the text says so.
      u.normalisation = ViewText::tr("per sample area") + QStringLiteral(" (") +
                        ViewText::tr("the sample has no area: values are not normalised") +
                        QLatin1Char(')');
      break;
    default: u.normalisation = ViewText::tr("Unknown normalization"); break;
  }
  // Comes after the switch because it scales whatever factor the normalisation left. Units from 6
  // upwards are not converted.
  if (activityUnit < 6) u.f /= activityUnitFactor(activityUnit);
  return u;
}

QString reportingMethodText(int report) {
  const QStringList& names = reportingMethodNames();
  return report >= 0 && report < names.size() ? names.at(report) : ViewText::tr("Unknown method");
}

// Only method 2 has a weighting basis, which is added in brackets when its index is known. The
// remark about bold print belongs to basis 0 and to callers whose tables do highlight those lines.
QString weightingText(const stActivitySettings& s, bool boldNote) {
  const QStringList& methods = nuclideActivityMethodNames();
  if (s.method < 0 || s.method >= methods.size()) return ViewText::tr("Unknown method");
  QString text = methods.at(s.method);
  const QStringList& bases = activityWeightingNames();
  if (s.method == 2 && s.weightingMethod >= 0 && s.weightingMethod < bases.size()) {
    text += QStringLiteral(" (") + bases.at(s.weightingMethod);
    if (boldNote && s.weightingMethod == 0)
      text +=
          QStringLiteral(", ") + ViewText::tr("which are highlighted in bold within the tables");
    text += QLatin1Char(')');
  }
  return text;
}

QString activityReferenceText(void* doc, const stActivitySettings& s) {
  QDateTime when;
  QString what;
  // The sample date takes precedence over the measurement start when both flags are set; the stop
  // time is used when neither is.
  if (s.atSampleDate) {
    gxSAMGetSampleDateTime(doc, &when);
    what = ViewText::tr("sample date/time");
  } else if (s.atMeasurementStart) {
    gxMESGetStart(doc, &when);
    what = ViewText::tr("measurement start date/time");
  } else {
    gxMESGetStop(doc, &when);
    what = ViewText::tr("measurement stop date/time");
  }
  return what + QStringLiteral(" (") + measurementStartText(when) + QLatin1Char(')');
}

QString mdaMethodText(int method) {
  if (method == 1) return QStringLiteral("KTA [Ref: German Standard DIN 32645]");
  if (method == 2)
    return QStringLiteral(
        "ISO 11929 [Ref: ISO 11929:2010 Determination of the characteristic limits for "
        "measurements of ionizing "
        "radiation, Geneva]");
  return QStringLiteral("Currie");
}

// The caller passes the opening cell tag, with any attributes it needs, and this function closes
// the cell. The percent sign after %L1 is printed as it stands, since no digit follows it.
QString decisionErrorsCell(double alpha, double beta, int decimals, const QString& open) {
  return open + QStringLiteral("&alpha; = %L1% (").arg(alpha, 0, 'F', decimals) +
         ViewText::tr("1st kind, deciding that the signal is present when it is not") +
         QStringLiteral(")<br>") + QStringLiteral("&beta; = %L1% (").arg(beta, 0, 'F', decimals) +
         ViewText::tr("2nd kind, failing to decide that the signal is present when it is") +
         QStringLiteral(")</td>");
}

// A context may bring its own functions for reading the results; without them the document is
// asked directly. -1 means the count could not be read, as opposed to 0 for no results.
int nuclideResultCount(const ReportContext& c) {
  int n = 0;
  const int rc =
      c.quantifyCount ? c.quantifyCount(c.document, &n) : gxDOCQuantifyGetNumber(c.document, &n);
  return rc == 0 ? n : -1;
}

// After false the contents of *out must not be used.
bool nuclideResult(const ReportContext& c, int index, CNuclideResults* out) {
  const int rc = c.quantifyResult ? c.quantifyResult(c.document, index, out)
                                  : gxDOCQuantifyGetNuclideResult(c.document, index, out);
  return rc == 0;
}

void GroupHeaders::open(QStringList* rows, const QString& title) const {
  *rows << QStringLiteral("<tr>")
        << QStringLiteral(
               "<td style=\"background-color: #E6E6E6\" align=\"center\" colspan=\"%1\"> ")
                   .arg(columns_) +
               title + QStringLiteral(" </td>")
        << QStringLiteral("</tr>");
}

// Call this for each line just before its row is added, in table order, since it writes the
// heading at the current end of the rows. Identified lines get no heading.
void GroupHeaders::forLine(QStringList* rows, const CNuclideResults& r) {
  if (r.label.isEmpty()) {
    // Peaks without a label have a flag of their own, so they do not affect the two counters for
    // library lines.
    if (!peaklessShown_)
      open(rows, ViewText::tr("Peaks not associated with any library radiation"));
    peaklessShown_ = true;
    return;
  }
  if (r.identified || (library_ > 0 && external_ > 0)) return;
  if (r.external) {
    // Only the count of 0 opens the heading. The rows library, library, external therefore get
    // headings before the first and the third. Rows are not regrouped, so the caller has to supply
    // them sorted by group.
    if (external_++ == 0) open(rows, ViewText::tr("Radiations from external library"));
  } else if (library_++ == 0) {
    open(rows,
         ViewText::tr("Library radiations which were not associated with any identified peak"));
  }
}

// Uses the same counters as forLine, so one object serves one table; a second table needs a new
// object to get its headings again.
void GroupHeaders::forNuclide(QStringList* rows, const CNuclideResults& r) {
  if (r.identified || r.label.isEmpty() || (library_ > 0 && external_ > 0)) return;
  if (r.external) {
    if (external_++ == 0) open(rows, ViewText::tr("Nuclides from external library"));
  } else if (library_++ == 0) {
    open(rows, ViewText::tr("Library nuclides which were not associated with any identified peak"));
  }
}

void WarningLegend::explain(int code) {
  if (explained_.contains(code)) return;
  explained_.insert(code);
  // The first entry has no line break before it, so the legend does not start with an empty line.
  lines_ << (lines_.isEmpty() ? QString() : QStringLiteral("<br>")) +
                QStringLiteral("<font color='#ff0000'>") + CNuclideResults::strErrorMessage(code) +
                QStringLiteral("</font>");
}

QString lineLabel(void* doc, const stNuclideLineResults& line, bool kindSuffix, bool gammaLabel,
                  const QString& gammaPattern, const QString& marks) {
  QString label;
  // Peak numbers start at 1; a lower one means the line has no peak and its label stays empty. A
  // failed read clears whatever the call may have left.
  if (line.peakId >= 1 && gxPEAKGetLabel(doc, line.peakId, &label) != 0) label.clear();
  // Escaped before any markup is added, because escaping later would show the tags as text.
  label = esc(label);
  if (kindSuffix && line.radiationType != 1) {
    // The string goes in as a pattern and comes back as the finished text, so it is used only when
    // the call succeeds; otherwise a raw "%r" could reach the report.
    QString kind = QStringLiteral(" [%r]");
    if (gxNUKGetNucLibLabelFormatted(doc, line.radiationKey, line.radiationType, &kind) == 0)
      label += kind;
  }
  // Replaces the label built so far, including the kind suffix. The caller's pattern is copied
  // first because the call overwrites its argument, and on failure the earlier label stays.
  if (gammaLabel) {
    QString gamma = gammaPattern;
    if (gxNUKGetNucLibLabelFormatted(doc, line.radiationKey, line.radiationType, &gamma) == 0)
      label = gamma;
  }
  // Added last so that the marks remain even when the gamma label has replaced everything before
  // them.
  if (!marks.isEmpty())
    label += QStringLiteral(" <font color='#ff0000'>") + marks + QStringLiteral("</font>");
  return label;
}

QString nuclideCell(void* doc, const CNuclideResults& r, const stNuclideLineResults& line) {
  if (r.label.isEmpty())
    return QStringLiteral("<td> ") + ViewText::tr("Not identified") + QStringLiteral(" </td>");
  QString kind;
  if (line.radiationType != 1) {
    kind = QStringLiteral(" [%r]");
    if (gxNUKGetNucLibLabelFormatted(doc, line.radiationKey, line.radiationType, &kind) != 0)
      kind.clear();
  }
  return QStringLiteral("<td><nobr> ") + esc(r.label) + kind + QStringLiteral(" </nobr></td>");
}

void referenceTexts(const stNuclideLineResults& line, double k, int decimals, QString* energy,
                    QString* intensity) {
  energy->clear();
  intensity->clear();
  // Both texts are given or neither is. The negated comparison also turns away NaN, which a plain
  // "<= 0" test would let through.
  if (!(line.energy.value > 0.0) || !(line.intensity.value > 0.0)) return;
  *energy = pairText(line.energy.value, k * line.energy.uncertainty, 'F', decimals, 0);
  *intensity = pairText(line.intensity.value, k * line.intensity.uncertainty, 'F', decimals, 0);
}

}  // namespace reports
