// Activity and MDA quantification, the ISO 11929 characteristic limits and
// the short activity report.
#include <QDateTime>
#include <QLocale>

#include "ReportHtml.h"
#include "ReportQuantBlocks.h"
#include "ReportStyle.h"
#include "SpectrumExchange.h"
#include "UnitsTexts.h"
#include "gx.h"

namespace reports {

namespace {

// Only the markup is fixed when the program starts; the sentence replaces %1 at the moment
// noGammaLine() runs, so no translation is looked up during static initialisation.
const QString kNoGamma = QStringLiteral("<br><br><font color='#ff0000'>%1</font>");

QString noGammaLine() {
  return kNoGamma.arg(ViewText::tr("No gamma radiations have been found to quantify"));
}

// Every uncertainty these sections print, activities, masses and limits
// included, is k times the standard one (k(beta) for the values reported
// after ISO 11929), as the sentence above the table says.
QString sci(double value, double uncertainty, int decimals) {
  return getScientificNotation(value, uncertainty, decimals, true);
}

// With on set, an empty text still comes back as a pair of tags, so the result is then never an
// empty string. With on clear, the text is returned unchanged.
QString bold(const QString& text, bool on) {
  return on ? QStringLiteral("<b>") + text + QStringLiteral("</b>") : text;
}

// Meant as the second argument of th(): it puts the unit on its own line under the title and
// closes the header cell itself, so nothing may be appended to the heading after it.
QString unitClosing(const QString& unit) {
  return QStringLiteral("<br>[") + unit + QStringLiteral("]</th>");
}

// The checks that stop a quantification section after its head.
struct Counts {
  // Filled step by step by availability(). An early stop leaves the later counts at zero, and a
  // getter that reports failure also gives zero, so a failed call reads as "none found". The
  // report functions look at quantified; the other counts serve the checks themselves.
  int peaks = 0, lines = 0, identified = 0, fitted = 0, quantified = 0;
};

// Activities and limits are per second of live time: a spectrum that holds
// none (a text table) is named, not measured, and the section says why.
bool liveTimeOrSaid(void* doc, QStringList* head) {
  // Adds the sentence to the head but leaves it to the caller when to stop, so that a second
  // reason can still be added below it.
  double live = 0, real = 0;
  // A failed call and a live time of zero end in the same message. The real time is fetched
  // because the call delivers both; it plays no part in the decision.
  if (gxSPCGetAcqTimes(doc, &live, &real) == 0 && live > 0) return true;
  *head << ViewText::tr(
      "No live time: activities need the spectrum's live time, which this spectrum does not hold.");
  return false;
}

// Runs the checks in order and stops at the first failure, leaving its sentence in head. The
// external library skips the four peak checks, and calcMda lifts the last three, so a true result
// does not mean that something was quantified: callers still have to test n.quantified > 0 ||
// s.calcMda before they build a table.
bool availability(void* doc, const QuantSettings& s, bool external, QStringList* head, Counts* n) {
  if (external && s.externalFile.trimmed().isEmpty()) {
    *head << ViewText::tr("External library file not available...");
    return false;
  }
  // Asked before the efficiency but acted on after it: a spectrum that lacks both gets both
  // sentences, the live time first. Returning here at once would hide the missing calibration.
  const bool timed = liveTimeOrSaid(doc, head);
  bool done = false;
  // The return value is not looked at. Because done starts as false, a call that does not set it
  // counts as no calibration.
  gxCALEffIsDone(doc, &done);
  if (!done) {
    *head << ViewText::tr("No efficiency calibration available...");
    return false;
  }
  if (!timed) return false;
  if (activitiesNeedUnknownStart(doc)) {
    *head << ViewText::tr(
        "The measurement start is unknown: activities decayed to the sample date need it and are not computed.");
    return false;
  }
  // The refusal is itself the text to print; an empty string means that the sample date raises no
  // objection.
  const QString date = sampleDateRefusal(doc);
  if (!date.isEmpty()) {
    *head << date;
    return false;
  }
  if (gxPEAKGetNumber(doc, &n->peaks) != 0) n->peaks = 0;
  if (gxNUKGetNucLines(doc, &n->lines) != 0) n->lines = 0;
  // Library lines can stand in for peaks when limits are wanted: 0 peaks and 12 lines pass with
  // calcMda set, but stop without it. With 0 peaks and 0 lines both settings stop, each with its
  // own sentence.
  if (!external && n->peaks == 0 && !(s.calcMda && n->lines > 0)) {
    *head << (s.calcMda ? ViewText::tr("No peaks nor library lines have been included...")
                        : ViewText::tr("No peaks have been included..."));
    return false;
  }
  if (gxPEAKGetNumberIdentified(doc, &n->identified) != 0) n->identified = 0;
  // From here on calcMda is enough to continue, since a detection limit can be given without an
  // identified, fitted or quantified peak. The counts are still fetched, because the callers use
  // the last one.
  if (!external && n->identified == 0 && !s.calcMda) {
    *head << ViewText::tr("No peaks have been identified...");
    return false;
  }
  if (gxPEAKGetNumberFitted(doc, &n->fitted) != 0) n->fitted = 0;
  if (!external && n->fitted == 0 && !s.calcMda) {
    *head << ViewText::tr("No peaks have been fitted...");
    return false;
  }
  if (gxPEAKGetNumberQuantified(doc, &n->quantified) != 0) n->quantified = 0;
  if (!external && n->quantified == 0 && !s.calcMda) {
    *head << ViewText::tr("No peaks have been quantified...");
    return false;
  }
  return true;
}

QString settingsHeading(bool calcMda) {
  return QStringLiteral("<h3>") +
         (calcMda ? ViewText::tr("Settings for activity/MDA quantification:")
                  : ViewText::tr("Settings for activity quantification:")) +
         QStringLiteral("</h3>");
}

// The blue mark of message 10, set beside a limit whose report code carries the ISO 11929
// qualification. The sentence that explains it comes from strQualifyISO11929(10) in the legend, so
// the two numbers have to stay the same.
QString isoMark() {
  return QStringLiteral("<font color='#0000ff'>") + CNuclideResults::strMessageIndicator(10) +
         QStringLiteral("</font>");
}

// The settings table of the activity/MDA quantification.
QStringList quantSettingsTable(void* doc, const QuantSettings& s, const ReportUnit& unit, bool ext,
                               int quantified) {
  const stActivitySettings& a = s.activity;
  QStringList settings;
  settings << QStringLiteral("<table>");
  appendPlainRow(&settings, ViewText::tr("Reporting method:"),
                 reportingMethodText(a.report).trimmed());
  // The weighting says how the lines are combined into a nuclide's activity, so the row is left
  // out when the report goes line by line, for the external library, and when nothing was
  // quantified.
  if (perNuclide(a.report) && !ext && quantified > 0)
    appendWeightedRow(&settings, ViewText::tr("Weighting method:"),
                      weightingText(a, true).trimmed());
  appendPlainRow(&settings, ViewText::tr("Activity calculated at:"),
                 activityReferenceText(doc, a).trimmed());
  appendPlainRow(&settings, ViewText::tr("Normalization:"), unit.normalisation.trimmed());
  appendPlainRow(&settings, ViewText::tr("Unit for report:"), unit.unit.trimmed());
  if (s.calcMda) {
    appendPlainRow(&settings, ViewText::tr("MDA calculation method:"), mdaMethodText(s.mdaMethod));
    // Built by hand rather than with appendPlainRow() because decisionErrorsCell() takes the
    // opening tag and supplies the whole second cell.
    settings << QStringLiteral("<tr>")
             << QStringLiteral("<td>") + ViewText::tr("MDA decision errors:") +
                    QStringLiteral("</td>")
             << decisionErrorsCell(s.alpha, s.beta, a.decimals, QStringLiteral("<td>"))
             << QStringLiteral("</tr>");
    if (s.externalLibrary)
      appendPlainRow(&settings, ViewText::tr("External library:"), esc(s.externalFile.trimmed()));
  }
  settings << QStringLiteral("</table>");
  return settings;
}

// The heads of the quantification table, one per column its rows fill.
QStringList quantHeads(const QuantSettings& s, const ReportUnit& unit, bool ext) {
  // The conditions here must mirror those in lineRow() and nuclideRow(), or values slide under the
  // wrong title. With method 0, no external library, and both MDA and mass on, there are 9 heads:
  // label, two positions, nuclide, energy, intensity, activity, MDA and mass. The size of this
  // list is also the column count handed to the group headers.
  const stActivitySettings& a = s.activity;
  const bool byNuclide = perNuclide(a.report);
  QStringList heads;
  if (a.report == 0 && !ext)
    heads << th(ViewText::tr("Line label"))
          << th(ViewText::tr("Position"), QStringLiteral("<br>[chn]</th>"))
          << th(ViewText::tr("Position"), QStringLiteral("<br>[keV]</th>"));
  if (a.report == 0 && ext) heads << th(ViewText::tr("Radiation"));
  heads << th(ViewText::tr("Nuclide"));
  if (byNuclide) heads << th(ext ? ViewText::tr("Radiations") : ViewText::tr("Line labels"));
  heads << th(ViewText::tr("Reference energy"), QStringLiteral("<br>[keV]</th>"))
        << th(ViewText::tr("Reference intensity"), QStringLiteral("<br>[%]</th>"));
  if (!ext) heads << th(ViewText::tr("Line activity"), unitClosing(unit.unit));
  if (!ext && byNuclide) heads << th(ViewText::tr("Nuclide activity"), unitClosing(unit.unit));
  if (s.calcMda) heads << th(ViewText::tr("Line MDA"), unitClosing(unit.unit));
  if (s.calcMda && byNuclide) heads << th(ViewText::tr("Nuclide MDA"), unitClosing(unit.unit));
  if (!ext && s.calcMass)
    heads << th(ViewText::tr("Line mass"), unitClosing(massUnitName(s.massUnit)));
  if (!ext && s.calcMass && byNuclide)
    heads << th(ViewText::tr("Nuclide mass"), unitClosing(massUnitName(s.massUnit)));
  return heads;
}

// The rows of the quantification table, a nuclide at a time: one row per
// line (reporting method 0) or one per nuclide with its lines stacked in
// the cells, and the legend of their warning marks.
class QuantRows {
 public:
  // s_ and a_ are references into the caller's settings, which must outlive this object.
  // Activities and limits are multiplied by f_, whereas masses are divided by g_. A mass unit
  // outside 0 to 3 gives a g_ of 1.0, which leaves masses unscaled and keeps massUnitFactor() from
  // being called with an index out of range.
  QuantRows(const ReportContext& c, const QuantSettings& s, const ReportUnit& unit, bool ext,
            int columns)
      : doc_(c.document),
        k_(c.k),
        s_(s),
        a_(s.activity),
        dec_(s.activity.decimals),
        byNuclide_(perNuclide(s.activity.report)),
        f_(unit.f),
        g_(s.massUnit >= 0 && s.massUnit < 4 ? massUnitFactor(s.massUnit) : 1.0),
        ext_(ext),
        isoOn_(s.mdaMethod == 2 && s.iso11929),
        groups_(columns) {}

  void add(const CNuclideResults& r);

  QStringList rows;
  WarningLegend legend;
  // Said once when an ISO 11929 value of the table is qualified.
  QString isoWarning;

 private:
  // A nuclide's lines as its row stacks them.
  struct Stacked {
    // Entries are joined with line breaks, so a line's texts match up by their position in the
    // lists. Energies and intensities leave out lines without a radiation key; mdas and masses
    // stay empty unless their setting is on.
    QStringList labels, energies, intensities, activities, mdas, masses;
    // Lines whose activity was withheld and that show a warning mark; nuclideRow() compares this
    // with the nuclide's number of lines.
    int disqualified = 0;
  };
  void noteIso(int code);
  void addLine(const CNuclideResults& r, const stNuclideLineResults& line, double activity,
               Stacked* stacked);
  void lineRow(const CNuclideResults& r, const stNuclideLineResults& line, const QString& label,
               const QString& energy, const QString& intensity, const QString& activityText,
               const QString& mdaText, const QString& massText);
  void nuclideRow(const CNuclideResults& r, const Stacked& stacked, double activity,
                  const stDataHolder& nuclideMda);

  void* doc_;
  double k_;
  const QuantSettings& s_;
  const stActivitySettings& a_;
  int dec_;
  bool byNuclide_;
  double f_, g_;
  bool ext_, isoOn_;
  // Radiation keys already shown with a peak of an identified nuclide. The set lasts for the whole
  // table, so the order in which nuclides are added decides which later lines are dropped as
  // repeats.
  QSet<int> reported_;
  GroupHeaders groups_;
};

// A report code above 9 is an ordinary code with 10 added as a qualification: 13 is reason 3,
// qualified. The first such code writes the sentence, and the test for an empty isoWarning keeps
// later ones from repeating it.
void QuantRows::noteIso(int code) {
  if (isoOn_ && isoWarning.isEmpty() && code > 9)
    isoWarning = QStringLiteral("<br><font color='#0000ff'>") +
                 CNuclideResults::strQualifyISO11929(10) + QStringLiteral("</font>");
}

// Passes the nuclide's lines through addLine(), which either writes a row at once (method 0) or
// fills stacked. The nuclide's own row follows from the stack when the method reports by nuclide.
void QuantRows::add(const CNuclideResults& r) {
  if (!ext_ && !r.analytical) return;
  noteIso(r.iso11929.reportCode);
  // Method 2 takes the limit from the ISO 11929 record, other methods from the plain MDA.
  // addLine() makes the same choice for a line, so both MDA columns of a row rest on one method.
  const stDataHolder nuclideMda = s_.mdaMethod == 2 ? r.iso11929.mda : r.mda;
  if (ext_ && !r.external) return;
  const double activity = r.activity.value * f_;
  Stacked stacked;
  for (const stNuclideLineResults& line : r.lines) addLine(r, line, activity, &stacked);
  // No row is written for an unidentified nuclide without a label, nor for one with no stacked
  // energy. This comes before the group header is asked for, so a skipped nuclide leaves no
  // heading without a row.
  if (!byNuclide_ || !(r.identified || !r.label.isEmpty()) ||
      stacked.energies.join(QStringLiteral("<br>")).isEmpty())
    return;
  if (!ext_) groups_.forNuclide(&rows, r);
  nuclideRow(r, stacked, activity, nuclideMda);
}

// Turns one line's results into texts. The order matters: repeats are dropped before any warning
// enters the legend, so the legend does not explain marks of a line that is not shown.
void QuantRows::addLine(const CNuclideResults& r, const stNuclideLineResults& line, double activity,
                        Stacked* stacked) {
  if (!ext_ && !line.analytical) return;
  noteIso(line.iso11929.reportCode);
  // A line with a peak of an identified nuclide registers its radiation and is always kept.
  // Another line with the same key is dropped if it comes later, unless its nuclide is from the
  // external library, where repeats are allowed.
  if (line.peakId > 0 && r.identified)
    reported_.insert(line.radiationKey);
  else if (!r.external && reported_.contains(line.radiationKey))
    return;

  QString marks;
  // Codes -6, -7 and -9 are remarks that leave the value standing; any other code withholds the
  // activity and mass. Showing a mark is a separate matter: with codes -7 and -8 under method 0,
  // only -7 is marked, yet -8 still clears valid. Under the other methods both are marked.
  bool valid = true;
  for (int code : line.warningCodes) {
    if (code != -7 && code != -6 && code != -9) valid = false;
    if (a_.report == 0 && (code == -9 || code == -8)) continue;
    marks += CNuclideResults::strMessageIndicator(code);
    legend.explain(code);
  }
  if (!valid && !marks.isEmpty()) ++stacked->disqualified;
  const QString label = lineLabel(
      doc_, line, a_.report != 0, !(activity > 0.0),
      line.radiationType != 1 ? QStringLiteral("&gamma;[%r]") : QStringLiteral("&gamma;"), marks);
  QString energy, intensity;
  referenceTexts(line, k_, dec_, &energy, &intensity);
  // An identified nuclide shows dashes where a value is missing, an unidentified one a blank.
  const QString empty = r.identified ? QStringLiteral("--") : QString();
  QString activityText = empty, mdaText = empty, massText = empty;
  // The conversion applies to value and uncertainty, k to the uncertainty alone: an activity of
  // 2.0 with uncertainty 0.1, f_ 1000 and k 2 goes to sci() as 2000 and 200. The mass sits inside
  // this test, so a line without a printed activity prints no mass either.
  if (line.activity.value * f_ > 0.0 && valid) {
    activityText = sci(line.activity.value * f_, k_ * line.activity.uncertainty * f_, dec_);
    if (s_.calcMass && line.mass.value / g_ > 0.0)
      massText = sci(line.mass.value / g_, k_ * line.mass.uncertainty / g_, dec_);
  }
  // The limit does not depend on valid: a line whose activity was withheld because of a warning
  // can still show its MDA.
  const stDataHolder lineMda = s_.mdaMethod == 2 ? line.iso11929.mda : line.mda;
  if (s_.calcMda && lineMda.value * f_ > 0.0) {
    mdaText = sci(lineMda.value * f_, k_ * lineMda.uncertainty * f_, dec_);
    if (s_.iso11929 && line.iso11929.reportCode > 9) mdaText += QLatin1Char(' ') + isoMark();
  }

  if (a_.report == 0) {
    lineRow(r, line, label, energy, intensity, activityText, mdaText, massText);
    return;
  }
  // Bold picks out the key line under method 2 with weighting method 0; with other settings no
  // line is singled out. The external library gives no activities, so its lines stay plain.
  const bool b = !ext_ && line.keyLine && a_.method == 2 && a_.weightingMethod == 0;
  stacked->labels << QStringLiteral("<nobr>") + bold(label, b) + QStringLiteral("</nobr>");
  if (line.radiationKey > 0) {
    stacked->energies << bold(energy, b);
    stacked->intensities << bold(intensity, b);
  }
  // Pushed even when the text is blank or dashes. Skipping an entry would move the following
  // activities up beside the wrong label.
  stacked->activities << bold(activityText, b);
  if (s_.calcMda) stacked->mdas << bold(mdaText, b);
  if (s_.calcMass) stacked->masses << bold(massText, b);
}

void QuantRows::lineRow(const CNuclideResults& r, const stNuclideLineResults& line,
                        const QString& label, const QString& energy, const QString& intensity,
                        const QString& activityText, const QString& mdaText,
                        const QString& massText) {
  if (!ext_) groups_.forLine(&rows, r);
  rows << QStringLiteral("<tr>")
       << QStringLiteral("<td><nobr> ") + label + QStringLiteral(" </nobr></td>");
  if (!ext_) {
    // A line without a peak has no position, but it needs its two empty cells to keep the later
    // columns in place.
    if (line.peakId < 1) {
      rows << QStringLiteral("<td></td>") << QStringLiteral("<td></td>");
    } else {
      stDataHolder position;
      gxPEAKGetCentroid(doc_, line.peakId, &position);
      // The centroid is in channels and is converted to keV together with its uncertainty. If the
      // conversion fails, both are set to zero and the energy cell shows dashes, while the channel
      // cell keeps its value.
      double e = 0, eu = 0;
      if (gxCALEnGetEnOfChnWithUnc(doc_, position.value, position.uncertainty, &e, &eu) != 0)
        e = eu = 0;
      rows << pairCell(position.value, k_ * position.uncertainty, 'F', 3, 0)
           << (e > 0.0 ? pairCell(e, k_ * eu, 'F', 3, 0) : QStringLiteral("<td> -- </td>"));
    }
  }
  rows << nuclideCell(doc_, r, line) << QStringLiteral("<td> ") + energy + QStringLiteral(" </td>")
       << QStringLiteral("<td> ") + intensity + QStringLiteral(" </td>");
  // The external library gets neither activity nor mass cells, matching the heads that
  // quantHeads() leaves out.
  if (!ext_) rows << QStringLiteral("<td><nobr> ") + activityText + QStringLiteral(" </nobr></td>");
  if (s_.calcMda)
    rows << QStringLiteral("<td align='left'><nobr> ") + mdaText + QStringLiteral(" </nobr></td>");
  if (!ext_ && s_.calcMass)
    rows << QStringLiteral("<td><nobr> ") + massText + QStringLiteral(" </nobr></td>");
  rows << QStringLiteral("</tr>");
}

void QuantRows::nuclideRow(const CNuclideResults& r, const Stacked& stacked, double activity,
                           const stDataHolder& nuclideMda) {
  const QString br = QStringLiteral("<br>");
  QString marks;
  // These are the nuclide's own warnings, judged apart from those of its lines. Here -6 and -7
  // alone leave the values standing; -9, which a line tolerates, withholds the nuclide's activity
  // and mass.
  bool valid = true;
  for (int code : r.warningCodes) {
    marks += CNuclideResults::strMessageIndicator(code);
    legend.explain(code);
    if (code != -7 && code != -6) valid = false;
  }
  QString label = esc(r.label);
  if (!marks.isEmpty())
    label += QStringLiteral(" <font color='#ff0000'>") + marks + QStringLiteral("</font>");
  const QString none = r.identified ? QStringLiteral("<td> -- </td>") : QStringLiteral("<td></td>");
  rows << QStringLiteral("<tr>")
       << QStringLiteral("<td><nobr> ") + label + QStringLiteral(" </nobr></td>")
       << QStringLiteral("<td> ") + stacked.labels.join(br) + QStringLiteral(" </td>")
       << QStringLiteral("<td> ") + stacked.energies.join(br) + QStringLiteral(" </td>")
       << QStringLiteral("<td> ") + stacked.intensities.join(br) + QStringLiteral(" </td>");
  // The activity arrives already multiplied by f_, its uncertainty does not, hence the factor in
  // the second argument. A nuclide with 3 lines of which 3 are disqualified gets the placeholder
  // even if its own warnings are harmless.
  if (!ext_) {
    rows << QStringLiteral("<td> ") + stacked.activities.join(br) + QStringLiteral(" </td>");
    rows << (activity > 0.0 && valid && stacked.disqualified < static_cast<int>(r.lines.size())
                 ? QStringLiteral("<td><nobr> ") +
                       sci(activity, k_ * r.activity.uncertainty * f_, dec_) +
                       QStringLiteral(" </nobr></td>")
                 : none);
  }
  if (s_.calcMda) {
    rows << QStringLiteral("<td> ") + stacked.mdas.join(br) + QStringLiteral(" </td>");
    rows << (nuclideMda.value * f_ > 0.0
                 ? QStringLiteral("<td align='left'><nobr> ") +
                       sci(nuclideMda.value * f_, k_ * nuclideMda.uncertainty * f_, dec_) +
                       QLatin1Char(' ') +
                       (s_.iso11929 && r.iso11929.reportCode > 9 ? isoMark() : QString()) +
                       QStringLiteral("</nobr></td>")
                 : QStringLiteral("<td> -- </td>"));
  }
  if (!ext_ && s_.calcMass) {
    rows << QStringLiteral("<td> ") + stacked.masses.join(br) + QStringLiteral(" </td>");
    rows << (r.mass.value / g_ > 0.0 && valid
                 ? QStringLiteral("<td><nobr> ") +
                       sci(r.mass.value / g_, k_ * r.mass.uncertainty / g_, dec_) +
                       QStringLiteral(" </nobr></td>")
                 : none);
  }
  rows << QStringLiteral("</tr>");
}

}  // namespace

// Head, settings and results are collected apart and joined at the end, so an early return can
// give the reader whatever was ready by then: the head with a reason, or the head and settings. A
// context that is not readable gives an empty string.
QString reportQuantification(const ReportContext& c, int externalLibrary) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  const bool ext = externalLibrary != 0;
  // Has to live until the table is finished, since QuantRows keeps references into it.
  const QuantSettings s = readQuantSettings(doc);
  QStringList head, settings, results;
  appendHead(&head, ext         ? ViewText::tr("MDA quantification for external library")
                    : s.calcMda ? ViewText::tr("Activity/MDA quantification report")
                                : ViewText::tr("Activity quantification report"));
  Counts n;
  if (!availability(doc, s, ext, &head, &n)) return joined(head);
  if (!ext) settings << settingsHeading(s.calcMda);
  const stActivitySettings& a = s.activity;
  const ReportUnit unit = reportUnit(doc, a.normalisation, a.unit, a.decimals, s.massUnit);
  settings << quantSettingsTable(doc, s, unit, ext, n.quantified);
  // Reached with false when nothing was quantified and no limits are wanted, which the external
  // library's path through availability() allows. The settings are then shown without a table.
  if (!(n.quantified > 0 || s.calcMda)) return joined(head + settings);

  const QStringList heads = quantHeads(s, unit, ext);
  // The rows are produced before the table is opened, because only then is it known whether there
  // are rows and which warnings the legend must explain.
  QuantRows table(c, s, unit, ext, heads.size());
  const int count = nuclideResultCount(c);
  for (int i = 0; i < count; ++i) {
    // A fresh record for each nuclide, so that nothing of the previous one can remain in it. A
    // result that cannot be read is skipped without ending the table.
    CNuclideResults r;
    if (nuclideResult(c, i, &r)) table.add(r);
  }
  if (table.rows.isEmpty()) {
    results << noGammaLine();
    return joined(head + settings + results);
  }
  results << uncertaintySentence(c.k) << QStringLiteral("<table class=TableRes>")
          << QStringLiteral("<thead>") << QStringLiteral("<tr>") << heads << QStringLiteral("</tr>")
          << QStringLiteral("</thead>") << table.rows << QStringLiteral("</table>");
  // The warnings come first and the ISO 11929 sentence last. Without either, a line break stands
  // in for the block.
  QStringList legendLines = table.legend.lines();
  if (!table.isoWarning.isEmpty()) legendLines << table.isoWarning;
  if (legendLines.isEmpty())
    results << QStringLiteral("<br />");
  else
    results << QStringLiteral("<blockquote>") << legendLines << QStringLiteral("</blockquote>");
  // The limits follow as an embedded section. The first 0 leaves out its reporting rows, because
  // the main settings table stands above; the second keeps it to the analysis results instead of
  // the external library.
  if (!ext && s.calcMda && s.iso11929)
    results << reportIso11929(c, 0, 0);
  else
    results << QStringLiteral("<br />");
  return joined(head + settings + results);
}

namespace {

// The settings table of the ISO 11929 limits; the reporting rows only where
// the section stands alone.
QStringList isoSettingsTable(const QuantSettings& s, const ReportUnit& unit,
                             bool withReportSettings, bool ext) {
  QStringList settings;
  // arg() works on the literal alone, before the translated text is added, so a percent sign in a
  // translation is not taken for a placeholder. The %L1 writes gamma with the separators of the
  // user's locale, to one decimal.
  settings << QStringLiteral("<h3>") + ViewText::tr("Settings for ISO-11929:2010 standard:") +
                  QStringLiteral("</h3>")
           << QStringLiteral("<table>") << QStringLiteral("<tr>")
           << QStringLiteral("<td width=\"25%\">") + ViewText::tr("MDA decision errors:") +
                  QStringLiteral("</td>")
           << decisionErrorsCell(s.alpha, s.beta, 1, QStringLiteral("<td width=\"75%\">"))
           << QStringLiteral("</tr>") << QStringLiteral("<tr>")
           << QStringLiteral("<td>") + ViewText::tr("Bayesian confidence probability:") +
                  QStringLiteral("</td>")
           << QStringLiteral("<td>&gamma; = %L1% (").arg(s.gamma, 0, 'F', 1) +
                  ViewText::tr("Risk of exceeding quoted confidence limits") +
                  QStringLiteral(")</td>")
           << QStringLiteral("</tr>");
  if (withReportSettings) {
    appendPlainRow(&settings, ViewText::tr("Reporting method:"),
                   reportingMethodText(s.mdaReport).trimmed());
    if (perNuclide(s.mdaReport) && !ext)
      appendWeightedRow(&settings, ViewText::tr("Weighting method:"),
                        weightingText(s.activity, true).trimmed());
    appendPlainRow(&settings, ViewText::tr("Normalization:"), unit.normalisation.trimmed());
    appendPlainRow(&settings, ViewText::tr("Unit for report:"), unit.unit.trimmed());
  }
  settings << QStringLiteral("</table>");
  return settings;
}

// The heads of the ISO 11929 table; without an identified nuclide there is
// no confidence interval nor best estimate.
QStringList isoHeads(int report, bool noIdentified, const ReportUnit& unit) {
  // The optional columns must match the cells written by IsoRows. With report 0 there are 9 heads
  // when a nuclide is identified and 7 when none is, the difference being the confidence interval
  // and the best estimate.
  QStringList heads;
  if (report == 0)
    heads << th(noIdentified ? ViewText::tr("Radiation") : ViewText::tr("Line label"));
  heads << th(ViewText::tr("Nuclide"));
  if (perNuclide(report))
    heads << th(noIdentified ? ViewText::tr("Radiations") : ViewText::tr("Line labels"));
  heads << th(ViewText::tr("Reference energy"), QStringLiteral("<br>[keV]</th>"))
        << th(ViewText::tr("Reference intensity"), QStringLiteral("<br>[%]</th>"))
        << th(ViewText::tr("Decision threshold"), unitClosing(unit.unit))
        << th(ViewText::tr("Detection limit (MDA)"), unitClosing(unit.unit));
  if (!noIdentified)
    heads << th(ViewText::tr("Confidence interval"), unitClosing(unit.unit))
          << th(ViewText::tr("Best estimate"), unitClosing(unit.unit));
  heads << th(ViewText::tr("Report as"), unitClosing(unit.unit));
  return heads;
}

// The rows of the ISO 11929 table, a nuclide at a time, with the legend of
// their warning marks and the blue legend of why each value is reported as
// it is.
class IsoRows {
 public:
  // Decimals and reporting method come from the MDA settings, not from the activity settings; a_
  // is kept for the key-line test. It refers into the caller's settings, which must outlive this
  // object.
  IsoRows(const ReportContext& c, const QuantSettings& s, const ReportUnit& unit, bool ext,
          bool noIdentified, int columns)
      : doc_(c.document),
        k_(c.k),
        // The coverage factor of the reported values; at beta 0 or 50 % and
        // beyond it means nothing (141 or 0), and k is used instead.
        kBeta_(s.beta > 0.0 && s.beta < 50.0 ? iso11929CoverageFactor(s.beta) : c.k),
        a_(s.activity),
        dec_(s.mdaDecimals),
        report_(s.mdaReport),
        byNuclide_(perNuclide(s.mdaReport)),
        f_(unit.f),
        ext_(ext),
        noIdentified_(noIdentified),
        groups_(columns) {}

  void add(const CNuclideResults& r);

  QStringList rows;
  WarningLegend legend;
  QString blue;

 private:
  // The values of one ISO 11929 record in the report unit, and the texts
  // every row shows of them.
  struct IsoTexts {
    // Zero or less means there is nothing to print. The code is held without the added 10, whose
    // presence is remembered by blueMark instead.
    double threshold = 0, limit = 0, lower = 0, upper = 0, best = 0;
    QString blueMark, thresholdText, limitText, intervalText, bestText, reportAs;
    int code = 0;
  };
  IsoTexts texts(const stMDAISO11929& rec, bool nuclide);
  void explainBlue(const IsoTexts& t);
  void lineRow(const CNuclideResults& r, const stNuclideLineResults& line, const QString& label,
               const QString& energy, const QString& intensity);
  void nuclideRow(const CNuclideResults& r, const QStringList& labels, const QStringList& energies,
                  const QStringList& intensities);

  void* doc_;
  double k_, kBeta_;
  const stActivitySettings& a_;
  int dec_, report_;
  bool byNuclide_;
  double f_;
  bool ext_, noIdentified_;
  // Codes whose sentence already stands in blue, with 10 kept for the qualification, so that each
  // reason is given once however many rows share it.
  QSet<int> explainedBlue_;
  // Serves the same purpose as in QuantRows, but belongs to this table: what the activity table
  // has shown does not suppress lines here.
  QSet<int> reported_;
  GroupHeaders groups_;
};

// Converts one record, of a line or of a nuclide, and works out its "Report as" text. It also adds
// to the blue legend, so it must be called once for each row and only for rows that are really
// written.
IsoRows::IsoTexts IsoRows::texts(const stMDAISO11929& rec, bool nuclide) {
  IsoTexts t;
  const double act = rec.activity.value * f_, actU = rec.activity.uncertainty * f_;
  t.threshold = rec.decisionThreshold * f_;
  t.limit = rec.mda.value * f_;
  const double limitU = rec.mda.uncertainty * f_;
  t.best = rec.bestEstimate.value * f_;
  const double bestU = rec.bestEstimate.uncertainty * f_;
  t.lower = rec.ciLower * f_;
  t.upper = rec.ciUpper * f_;
  t.code = rec.reportCode;
  // Takes the qualification off the code: 13 becomes reason 3 with the blue mark, while a plain 3
  // stays as it is and gets no mark.
  if (t.code > 10) {
    t.code -= 10;
    t.blueMark = isoMark();
  }
  // Without a positive limit nothing is reported, whatever the code says. Nuclide rows pad the
  // number to dec_ + 6 characters, 8 for two decimals, the length of a text such as 1.23E+04; line
  // rows are not padded.
  if (t.limit > 0.0) {
    const int width = nuclide ? dec_ + 6 : 0;
    // Codes 1 and 2 report an upper bound, "less than" the decision threshold or the detection
    // limit. Code 3 reports the best estimate and code 4 the activity, both with the coverage
    // factor kBeta_. If the chosen value is not positive, the text stays empty.
    switch (t.code) {
      case 1:
        if (t.threshold > 0.0)
          t.reportAs = QStringLiteral("&lt; ") +
                       getScientificNotation(t.threshold, 0, dec_, false).rightJustified(width);
        break;
      case 2:
        t.reportAs = QStringLiteral("&lt; ") +
                     getScientificNotation(t.limit, limitU, dec_, false).rightJustified(width);
        break;
      case 3:
        if (t.best > 0.0) t.reportAs = sci(t.best, kBeta_ * bestU, dec_);
        break;
      case 4:
        if (act > 0.0) t.reportAs = sci(act, kBeta_ * actU, dec_);
        break;
      default: break;
    }
  }
  if (t.threshold > 0.0) t.thresholdText = getScientificNotation(t.threshold, 0, dec_, false);
  // The limit and best-estimate columns use k_, whereas the reported value uses kBeta_. The same
  // best estimate can therefore appear in one row with two different uncertainties.
  if (t.limit > 0.0) {
    t.limitText = sci(t.limit, k_ * limitU, dec_);
    if (!t.blueMark.isEmpty()) t.limitText += QLatin1Char(' ') + t.blueMark;
  }
  // Both ends must be above zero, otherwise the text stays empty.
  if (t.lower > 0.0 && t.upper > 0.0)
    t.intervalText =
        QStringLiteral("%L1 - %L2").arg(t.lower, 0, 'E', dec_).arg(t.upper, 0, 'E', dec_);
  if (t.best > 0.0) t.bestText = sci(t.best, k_ * bestU, dec_);
  // The reason for the reported value, explained once in the blue legend.
  if (t.code >= 1 && nuclide == (report_ != 0)) {
    const QString mark = CNuclideResults::strMessageIndicator(t.code);
    if (!mark.isEmpty() && !t.reportAs.isEmpty())
      t.reportAs += QStringLiteral(" <font color='#0000ff'>") + mark + QStringLiteral("</font>");
    explainBlue(t);
  }
  return t;
}

// The qualification goes to the front and the reasons follow in order of first use. If a row with
// code 2 is followed by one with 13, the legend reads 10, 2, 3. Reasons are added only when the
// row has a reported value.
void IsoRows::explainBlue(const IsoTexts& t) {
  const QString font = QStringLiteral("<font color='#0000ff'>");
  if (!t.blueMark.isEmpty() && !explainedBlue_.contains(10)) {
    explainedBlue_.insert(10);
    blue.prepend(font + CNuclideResults::strQualifyISO11929(10) + QStringLiteral("</font>") +
                 (blue.isEmpty() ? QString() : QStringLiteral("<br />")));
  }
  if (!explainedBlue_.contains(t.code) && !t.reportAs.isEmpty()) {
    explainedBlue_.insert(t.code);
    blue += (blue.isEmpty() ? QString() : QStringLiteral("<br>")) + font +
            CNuclideResults::strQualifyISO11929(t.code) + QStringLiteral("</font>");
  }
}

// Follows the same path as QuantRows: filter the nuclide, drop repeated radiations, then write
// line rows or stack the lines for one nuclide row. It must keep the same rules if both tables are
// to show the same lines.
void IsoRows::add(const CNuclideResults& r) {
  if (!ext_ && !r.analytical) return;
  if (ext_ && !r.external) return;
  const bool noActivity = !(r.iso11929.activity.value * f_ > 0.0);
  QStringList labels, energies, intensities;
  for (const stNuclideLineResults& line : r.lines) {
    if (!ext_ && !line.analytical) continue;
    if (line.peakId > 0 && r.identified)
      reported_.insert(line.radiationKey);
    else if (!r.external && reported_.contains(line.radiationKey))
      continue;
    // Taken from the ISO 11929 record, not from the line's general warnings. Here they add marks
    // and legend entries but do not withhold a value.
    QString marks;
    for (int code : line.iso11929.warningCodes) {
      marks += CNuclideResults::strMessageIndicator(code);
      legend.explain(code);
    }
    const QString label = lineLabel(
        doc_, line, report_ != 0, noActivity,
        line.radiationType != 1 ? QStringLiteral("&gamma;%r") : QStringLiteral("&gamma;"), marks);
    QString energy, intensity;
    referenceTexts(line, k_, dec_, &energy, &intensity);
    if (report_ == 0) {
      lineRow(r, line, label, energy, intensity);
    } else {
      const bool b = !ext_ && line.keyLine && a_.method == 2 && a_.weightingMethod == 0;
      labels << QStringLiteral("<nobr>") + bold(label, b) + QStringLiteral("</nobr>");
      if (line.radiationKey > 0) {
        energies << bold(energy, b);
        intensities << bold(intensity, b);
      }
    }
  }
  // As in the activity table, the decision comes before the group header, so that no heading is
  // left without a row.
  if (!byNuclide_ || !(r.identified || !r.label.isEmpty()) ||
      energies.join(QStringLiteral("<br>")).isEmpty())
    return;
  if (!ext_) groups_.forNuclide(&rows, r);
  nuclideRow(r, labels, energies, intensities);
}

void IsoRows::lineRow(const CNuclideResults& r, const stNuclideLineResults& line,
                      const QString& label, const QString& energy, const QString& intensity) {
  const IsoTexts t = texts(line.iso11929, false);
  if (!ext_) groups_.forLine(&rows, r);
  rows << QStringLiteral("<tr>")
       << QStringLiteral("<td><nobr> ") + label + QStringLiteral(" </nobr></td>")
       << nuclideCell(doc_, r, line) << QStringLiteral("<td> ") + energy + QStringLiteral(" </td>")
       << QStringLiteral("<td> ") + intensity + QStringLiteral(" </td>")
       << QStringLiteral("<td><nobr> ") + t.thresholdText + QStringLiteral(" </nobr></td>")
       << QStringLiteral("<td align='left'><nobr> ") + t.limitText +
              QStringLiteral(" </nobr></td>");
  if (!noIdentified_)
    rows << QStringLiteral("<td><nobr> ") + t.intervalText + QStringLiteral(" </nobr></td>")
         << QStringLiteral("<td><nobr> ") + t.bestText + QStringLiteral(" </nobr></td>");
  // The reported value needs both a threshold and a limit; otherwise a blank cell holds the
  // column.
  rows << (t.threshold > 0.0 && t.limit > 0.0 ? QStringLiteral("<td align='right'><nobr> ") +
                                                    t.reportAs + QStringLiteral(" </nobr></td>")
                                              : QStringLiteral("<td>  </td>"))
       << QStringLiteral("</tr>");
}

void IsoRows::nuclideRow(const CNuclideResults& r, const QStringList& labels,
                         const QStringList& energies, const QStringList& intensities) {
  const QString br = QStringLiteral("<br>");
  QString marks;
  // A mark already in the text is not added again, so codes that share an indicator show it once.
  // Each code still goes to the legend.
  for (int code : r.iso11929.warningCodes) {
    const QString mark = CNuclideResults::strMessageIndicator(code);
    if (!marks.contains(mark)) marks += mark;
    legend.explain(code);
  }
  QString label = esc(r.label);
  if (!marks.isEmpty())
    label += QStringLiteral(" <font color='#ff0000'>") + marks + QStringLiteral("</font>");
  const IsoTexts t = texts(r.iso11929, true);
  const QString none = r.identified ? QStringLiteral("<td> -- </td>") : QStringLiteral("<td></td>");
  rows << QStringLiteral("<tr>")
       << QStringLiteral("<td><nobr> ") + label + QStringLiteral(" </nobr></td>")
       << QStringLiteral("<td> ") + labels.join(br) + QStringLiteral(" </td>")
       << QStringLiteral("<td> ") + energies.join(br) + QStringLiteral(" </td>")
       << QStringLiteral("<td> ") + intensities.join(br) + QStringLiteral(" </td>")
       << (t.threshold > 0.0 ? QStringLiteral("<td> %L1 </td>").arg(t.threshold, 0, 'E', dec_)
                             : none)
       << (t.limit > 0.0 ? QStringLiteral("<td align='left'><nobr> ") +
                               sci(t.limit, k_ * r.iso11929.mda.uncertainty * f_, dec_) +
                               QLatin1Char(' ') + t.blueMark + QStringLiteral("</nobr></td>")
                         : none);
  if (!noIdentified_)
    rows << (t.lower > 0.0 && t.upper > 0.0 ? QStringLiteral("<td><nobr> %L1 - %L2 </nobr></td>")
                                                  .arg(t.lower, 0, 'E', dec_)
                                                  .arg(t.upper, 0, 'E', dec_)
                                            : none)
         << (t.best > 0.0
                 ? QStringLiteral("<td><nobr> ") + t.bestText + QStringLiteral(" </nobr></td>")
                 : none);
  // Goes by the text itself, because texts() leaves it empty when the limit or the value chosen by
  // the code is not positive.
  rows << (!t.reportAs.isEmpty() ? QStringLiteral("<td align='right'><nobr> ") + t.reportAs +
                                       QStringLiteral(" </nobr></td>")
                                 : none)
       << QStringLiteral("</tr>");
}

// Whether none of the results is of an identified nuclide (always so for
// the external library's table).
bool noneIdentified(const ReportContext& c, int count, bool ext) {
  // The answer decides the number of columns, so the results have to be scanned before the heads
  // and rows are built. The first identified nuclide settles it and ends the scan.
  if (ext) return true;
  for (int i = 0; i < count; ++i) {
    CNuclideResults r;
    if (nuclideResult(c, i, &r) && r.identified) return false;
  }
  return true;
}

}  // namespace

// Can stand alone or be embedded by reportQuantification(). It makes its own shorter checks, live
// time and efficiency, because limits do not depend on peaks having been quantified.
QString reportIso11929(const ReportContext& c, int withReportSettings, int externalLibrary) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  const bool ext = externalLibrary != 0;
  const QuantSettings s = readQuantSettings(doc);
  QStringList head, settings, results;
  appendHead(&head, ViewText::tr("ISO-11929:2010 standard characteristic limits"));
  // The result is kept until the efficiency has been checked, so that both reasons can appear, as
  // in availability().
  const bool timed = liveTimeOrSaid(doc, &head);
  bool done = false;
  gxCALEffIsDone(doc, &done);
  if (!done) return joined(head << ViewText::tr("No efficiency calibration available..."));
  if (!timed) return joined(head);

  // Uses the unit, normalisation and decimals of the MDA settings, which can differ from those of
  // the activity table above it.
  const ReportUnit unit = reportUnit(doc, s.mdaNorm, s.mdaUnit, s.mdaDecimals, s.massUnit);
  settings << isoSettingsTable(s, unit, withReportSettings != 0, ext);
  const int count = nuclideResultCount(c);
  // With the ISO 11929 evaluation switched off, or no results, the reader still sees the settings,
  // followed by the red sentence in place of a table.
  if (count < 1 || !s.iso11929) return joined(head + settings) + QLatin1Char('\n') + noGammaLine();

  const bool noIdentified = noneIdentified(c, count, ext);
  const QStringList heads = isoHeads(s.mdaReport, noIdentified, unit);
  IsoRows table(c, s, unit, ext, noIdentified, heads.size());
  for (int i = 0; i < count; ++i) {
    CNuclideResults r;
    if (nuclideResult(c, i, &r)) table.add(r);
  }
  if (table.rows.isEmpty()) return joined(head + settings) + QLatin1Char('\n') + noGammaLine();
  // Both legends stand side by side under the table, the warnings in the left cell and the blue
  // reasons in the right one. The right cell is opened here and closed below, so it exists even
  // when there is no reason to explain.
  results << uncertaintySentence(c.k) << QStringLiteral("<table class=TableRes>")
          << QStringLiteral("<thead>") << QStringLiteral("<tr>") << heads << QStringLiteral("</tr>")
          << QStringLiteral("</thead>") << table.rows << QStringLiteral("</table>")
          << QStringLiteral("<blockquote>") << QStringLiteral("<table>") << QStringLiteral("<tr>")
          << QStringLiteral("<td>") << table.legend.lines() << QStringLiteral("</td>")
          << QStringLiteral("<td>");
  if (!table.blue.isEmpty()) results << table.blue;
  results << QStringLiteral("</td>") << QStringLiteral("</tr>") << QStringLiteral("</table>")
          << QStringLiteral("</blockquote>") << QStringLiteral("<br />");
  return joined(head + settings + results);
}

// One row per nuclide, without its lines. It shares availability() with the full report and so
// stops for the same reasons; compact replaces the settings with the identification of the
// measurement and the sample.
QString reportActivityShort(const ReportContext& c, int externalLibrary, int compact) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  const double k = c.k;
  const bool ext = externalLibrary != 0, small = compact != 0;
  const QuantSettings s = readQuantSettings(doc);
  const stActivitySettings& a = s.activity;
  const int dec = a.decimals;
  QStringList head, settings, results;
  appendHead(&head, ext         ? ViewText::tr("MDA short report for external library")
                    : s.calcMda ? ViewText::tr("Activity/MDA short report")
                                : ViewText::tr("Activity short report"));
  Counts n;
  if (!availability(doc, s, ext, &head, &n)) return joined(head);
  if (!ext && !small) settings << settingsHeading(s.calcMda);

  const ReportUnit unit = reportUnit(doc, a.normalisation, a.unit, dec, s.massUnit);
  const double f = unit.f;
  settings << QStringLiteral("<table>");
  if (!small) {
    if (perNuclide(a.report) && !ext && n.quantified > 0)
      appendWeightedRow(&settings, ViewText::tr("Weighting method:"),
                        weightingText(a, true).trimmed());
    appendPlainRow(&settings, ViewText::tr("Activity calculated at:"),
                   activityReferenceText(doc, a).trimmed());
  }
  // The date shown as the analysis time is the stop time of the measurement. The identifiers are
  // free text and pass through esc(), so that characters such as < do not break the HTML.
  if (small) {
    QDateTime stop;
    QString measurement, sample;
    gxMESGetStop(doc, &stop);
    gxMESGetID(doc, &measurement);
    gxSAMGetSampleID(doc, &sample);
    appendPlainRow(&settings, ViewText::tr("Analysis date/time:"),
                   QLocale().toString(stop, QLocale::ShortFormat));
    appendPlainRow(&settings, ViewText::tr("Measurement ID:"), esc(measurement));
    appendPlainRow(&settings, ViewText::tr("Sample ID:"), esc(sample));
  } else if (s.calcMda) {
    appendPlainRow(&settings, ViewText::tr("MDA calculation method:"), mdaMethodText(s.mdaMethod));
    if (s.externalLibrary)
      appendPlainRow(&settings, ViewText::tr("External library:"), esc(s.externalFile.trimmed()));
  }
  settings << QStringLiteral("</table>");
  if (!(n.quantified > 0 || s.calcMda)) return joined(head + settings);

  QStringList rows;
  // Four is the widest form of this table: nuclide, activity, uncertainty and MDA.
  GroupHeaders groups(4);
  const int count = nuclideResultCount(c);
  for (int i = 0; i < count; ++i) {
    CNuclideResults r;
    if (!nuclideResult(c, i, &r)) continue;
    if (!ext && !r.analytical) continue;
    if (ext && !r.external) continue;
    // A result that is neither identified nor labelled would give a row with no name. The test
    // comes before the group header so that it cannot leave an empty group.
    if (!r.identified && r.label.isEmpty()) continue;
    if (!ext) groups.forNuclide(&rows, r);
    rows << QStringLiteral("<tr>")
         << QStringLiteral("<td><nobr> ") + esc(r.label) + QStringLiteral(" </nobr></td>");
    if (!ext) {
      // Value and uncertainty have a column each, so every branch writes two cells. The
      // uncertainty is multiplied by k and f, the value by f alone. With two decimals, 1234.5 is
      // written as 1.23E+03.
      const double activity = r.activity.value * f;
      if (activity > 0.0)
        rows << QStringLiteral("<td><nobr> %1 </nobr></td>").arg(activity, 0, 'E', dec)
             << QStringLiteral("<td><nobr> %1 </nobr></td>")
                    .arg(k * r.activity.uncertainty * f, 0, 'E', dec);
      else if (r.identified)
        rows << QStringLiteral("<td> -- </td>") << QStringLiteral("<td> -- </td>");
      else
        rows << QStringLiteral("<td></td>") << QStringLiteral("<td></td>");
    }
    if (s.calcMda) {
      // The choice by method is the same as in the full table, so both reports give the same
      // nuclide limit.
      const double mda = (s.mdaMethod == 2 ? r.iso11929.mda.value : r.mda.value) * f;
      rows << (mda > 0.0 ? QStringLiteral("<td align='center'><nobr> %1 </nobr></td>")
                               .arg(mda, 0, 'E', dec)
                         : QStringLiteral("<td> -- </td>"));
    }
    rows << QStringLiteral("</tr>");
  }
  if (rows.isEmpty()) return joined(head + settings) + QLatin1Char('\n') + noGammaLine();
  // The heads are written after the rows and under the same two conditions, ext and calcMda, that
  // chose the cells; a change to one needs the same change in the other.
  results << (small ? QStringLiteral("<br />") : uncertaintySentence(k))
          << QStringLiteral("<table class=TableRes>") << QStringLiteral("<thead>")
          << QStringLiteral("<tr>") << th(ViewText::tr("Nuclide"));
  if (!ext)
    results << th(ViewText::tr("Nuclide activity"), unitClosing(unit.unit))
            << th(ViewText::tr("Activity uncertainty"), unitClosing(unit.unit));
  if (s.calcMda) results << th(ViewText::tr("Nuclide MDA"), unitClosing(unit.unit));
  results << QStringLiteral("</tr>") << QStringLiteral("</thead>") << rows
          << QStringLiteral("</table>") << QStringLiteral("<br />") << QStringLiteral("<br />");
  return joined(head + settings + results);
}

}  // namespace reports
