// The nuclide identification: its settings, then per peak the identified
// line with the other candidates or the shift from the library energy.
#include <QLocale>
#include <cmath>
#include <vector>

#include "CalibrationCheck.h"
#include "ReportCells.h"
#include "ReportHtml.h"
#include "gx.h"

namespace reports {

namespace {

// The structural search flag is tested apart from the method, so its note can follow any of the
// three texts, the unknown one included. The joining space is an HTML entity, so the result is
// markup and not plain text.
QString methodText(int method, unsigned flags) {
  QString text = method == GX_NID_METHOD_TENTATIVE ? ViewText::tr("Tentative search")
                 : method == GX_NID_METHOD_MATRIX  ? ViewText::tr("With correction")
                                                   : ViewText::tr("Unknown method");
  if (flags & GX_NID_SEARCH_STRUCTURAL)
    text += QStringLiteral("&nbsp;") + ViewText::tr("(including structural search)");
  return text;
}

// The unit of width depends on the method: keV, a fraction of the energy, or a multiple of the
// FWHM. Any other method gives the unknown text and width is not printed.
QString intervalText(int method, double width) {
  switch (method) {
    case GX_NID_WINDOW_KEV:
      return ViewText::tr("Search by energy interval") +
             QStringLiteral(" &Delta;En = %L1 keV").arg(width, 0, 'F', 1);
    case GX_NID_WINDOW_RELATIVE:
      // The relative width is stored as a fraction and shown as a whole percent, so 0.02 is
      // multiplied by 100 and prints as 2%.
      return ViewText::tr("Search by percent interval") +
             QStringLiteral(" &Delta;En = En &#8729; %L1%").arg(width * 100.0, 0, 'F', 0);
    case GX_NID_WINDOW_FWHM:
      return ViewText::tr("Search by FWHM interval using") +
             QStringLiteral(" &Delta;En = %L1 &#8729; FWHM[keV]").arg(width, 0, 'F', 1);
    default: return ViewText::tr("Unknown method");
  }
}

// Each bit is tested on its own and the order of the names is fixed, so decay and counts together
// give "Decay, Counts". Bits other than these three are ignored, and a value without any of the
// three reads "None".
QString correctionsText(unsigned corrections) {
  QStringList parts;
  if (corrections & GX_NID_CORR_DECAY) parts << ViewText::tr("Decay");
  if (corrections & GX_NID_CORR_YIELD) parts << ViewText::tr("Intensity");
  if (corrections & GX_NID_CORR_COUNTS) parts << ViewText::tr("Counts");
  return parts.isEmpty() ? ViewText::tr("None") : parts.join(QStringLiteral(", "));
}

// The confidence is already in percent and is printed without scaling, unlike the relative search
// width. The leading space lets the text be appended straight after a nuclide label.
QString confidenceText(double confidence) {
  return QStringLiteral(" (") + number(confidence, 'F', 2) + QStringLiteral("%)");
}

QString candidatesText(void* doc, double centroid, bool identified, const stNucLib& assigned,
                       bool withConfidence) {
  std::vector<stNucLib> candidates;
  // A failed query and an empty candidate list look the same to the reader: both give two dashes.
  if (gxPEAKGetNIDcandidates(doc, centroid, &candidates) != 0 || candidates.empty())
    return QStringLiteral("--");
  QString text;
  for (const stNucLib& cand : candidates) {
    // The label variable holds the pattern on the way in and the formatted text on the way out, so
    // it has to be set afresh for each candidate. The radiation type picks which fields the
    // pattern asks for.
    QString label = cand.radiationType <= 1   ? QStringLiteral("%s-%a [%e]")
                    : cand.radiationType == 8 ? QStringLiteral("%r")
                                              : QStringLiteral("%s-%a %r [%e]");
    if (gxNUKGetNucLibLabelFormatted(doc, cand.radiationKey, cand.radiationType, &label) != 0)
      continue;
    // The assigned line already stands in the identified column, so it is left out here. Key and
    // type must both match, so a candidate with the same key but another type stays listed. For an
    // unidentified peak the assigned data is not looked at.
    if (identified && cand.radiationKey == assigned.radiationKey &&
        cand.radiationType == assigned.radiationType)
      continue;
    text += label;
    if (withConfidence) text += confidenceText(cand.nuclideConfidence);
    text += QStringLiteral("<br>");
  }
  // Takes off the four characters of the last "<br>". If every candidate was skipped the text is
  // empty, chopping leaves it so, and the cell stays blank instead of showing dashes.
  text.chop(4);
  return text;
}

// The two Peak/Lib shift cells. The uncertainty of the difference combines
// both energies' uncertainties; the percent shift adds the library
// energy's relative uncertainty.
void appendShiftCells(QStringList* row, double e, double eu, double l, double lu, double k) {
  // Written as negated comparisons so that NaN is turned away together with zero and negative
  // energies. Two missing cells are still added, because the row must keep its number of columns.
  if (!(e > 0.0) || !(l > 0.0)) {
    *row << kMissingCell << kMissingCell;
    return;
  }
  // The sign is kept for the keV cell, while the percent cell uses the magnitude. For a peak at
  // 661.70 keV against a library line at 661.66 keV, d is 0.04 keV and the percent shift is 100 /
  // 661.66 * 0.04, about 0.006.
  const double d = e - l, a = std::fabs(d);
  const double ud = std::sqrt(eu * eu + lu * lu);
  const QString below = QStringLiteral("<td> &lt; %1 </td>").arg(0.001, 0, 'F', 3);
  *row << (a < 0.001 ? below : pairCell(d, ud * k, 'F', 3, 10));
  const double p = 100.0 / l * a;
  // With a shift of exactly zero this division has no usable result, but p is then 0 and the next
  // line prints the "< 0.001" cell without reading pu. The two cells are tested separately: 0.005
  // keV at 1000 keV prints as a number in keV but is only 0.0005 percent.
  const double pu = p * std::sqrt(std::pow(ud / a, 2) + std::pow(lu / l, 2));
  *row << (p < 0.001 ? below : pairCell(p, pu * k, 'F', 3, 10));
}

// The energy shift the identification measured on the spectrum's lines and
// corrected its windows by, at 1461 keV where its lines reach that far,
// else at the highest of them; empty where none was found.
QString energyShiftText(void* doc, double k, bool* recalibrate) {
  double shift = 0, unc = 0, low = 0, high = 0;
  int lines = 0;
  *recalibrate = false;
  // The first query serves mainly to learn the range from low to high that the lines cover. A
  // failure or a line count of zero gives an empty string, and the caller then leaves out the
  // settings row.
  if (gxNIDgetEnergyShift(doc, 1460.82, &shift, &unc, &lines, &low, &high, recalibrate) != 0 ||
      lines <= 0)
    return QString();
  // With lines from 60 to 1332 keV the reference energy lies outside the range, so the shift is
  // asked for again at 1332 keV. The second query overwrites the shift and its uncertainty, so the
  // values printed belong to the energy printed beside them.
  const double at = low <= 1460.82 && 1460.82 <= high ? 1460.82 : high;
  gxNIDgetEnergyShift(doc, at, &shift, &unc, &lines, &low, &high, recalibrate);
  // The shift is printed with an explicit sign, which shows its direction even when positive. Only
  // the uncertainty is scaled by the coverage factor k.
  return ViewText::tr("%1 &plusmn; %2 keV at %3 keV (from %4 lines, %5 to %6 keV)")
      .arg(QString::asprintf("%+.2f", shift))
      .arg(unc * k, 0, 'f', 2)
      .arg(at, 0, 'f', 0)
      .arg(lines)
      .arg(low, 0, 'f', 0)
      .arg(high, 0, 'f', 0);
}

// Why an unnamed peak is not its best candidate's, or what explains it
// best, with the counts the model of the peak list expected and those
// found; empty where none is known.
QString whyNotNamedText(void* doc, double centroid) {
  // The meaning of the outputs depends on the reason: the second count is usually what was found,
  // but for a peak that is not significant it is printed as the uncertainty of the first.
  int reason = GX_NID_WHY_NONE, key = 0, artefact = 0;
  double at = 0, expected = 0, found = 0;
  if (gxPEAKGetNIDexplanation(doc, centroid, &reason, &key, &at, &expected, &found, &artefact) != 0 ||
      reason == GX_NID_WHY_NONE)
    return QString();
  QString who = QStringLiteral("%s-%a [%e]");
  // Key 0 means that no nuclide is named, and the call is then skipped by the short circuit.
  // Dashes replace the pattern here and on failure, since otherwise the raw "%s-%a [%e]" could
  // reach the page.
  if (key == 0 || gxNUKGetNucLibLabelFormatted(doc, key, 1, &who) != 0) who = QStringLiteral("--");
  const QString e = QString::number(at, 'f', 1);
  // Counts are shown as whole numbers and never below zero: 12.6 prints as 13 and -3.2 as 0. The C
  // locale keeps their format independent of the user's settings.
  const auto counts = [](double v) { return QLocale::c().toString(std::max(0.0, v), 'f', 0); };
  const QString n = counts(expected), m = counts(found);
  QString why;
  // Cases that return at once give a complete sentence of their own. Those that set why and break
  // are completed after the switch with the name of the best candidate, so a new case must choose
  // one of the two ways.
  switch (reason) {
    case GX_NID_WHY_NO_LINE: return ViewText::tr("No nuclide of the library has a line within 3 keV");
    case GX_NID_WHY_XRAY: return ViewText::tr("Lead or bismuth x-ray at %1 keV of the shield").arg(e);
    case GX_NID_WHY_ARTEFACT: {
      QString kind;
      switch (artefact) {
        case 9: kind = ViewText::tr("Compton edge"); break;
        case 10: kind = ViewText::tr("backscatter"); break;
        case 11: kind = ViewText::tr("crystal x-ray escape"); break;
        case 12: kind = ViewText::tr("single escape"); break;
        case 13: kind = ViewText::tr("sum peak"); break;
        case 14: kind = ViewText::tr("double escape"); break;
        default: return ViewText::tr("artefact of the %1 keV peak").arg(e);
      }
      // Without any counts there is nothing to compare, so the text falls back to the plain
      // wording that unlisted artefact kinds also get.
      if (expected == 0 && found == 0) return ViewText::tr("artefact of the %1 keV peak").arg(e);
      // The four texts go in through one arg call, which replaces all markers in a single pass.
      // Chained calls could mistake a percent sign and digit inside an inserted label for a
      // marker.
      return ViewText::tr("Best explained as %1 of %2: %3 of %4 counts expected")
          .arg(kind, esc(who), n, m);
    }
    case GX_NID_WHY_UNEXPLAINED: why = ViewText::tr("explains %1 of %2 counts").arg(n, m); break;
    case GX_NID_WHY_NOT_SIGNIFICANT:
      why = ViewText::tr("%1 &plusmn; %2 counts at %3 keV, not significant").arg(n, m, e);
      break;
    case GX_NID_WHY_SERIES:
      why = ViewText::tr("a member of its series that must be there is not: its line at %1 keV, "
                         "%2 counts expected, %3 found")
                .arg(e, n, m);
      break;
    case GX_NID_WHY_CONTRADICTED:
      // The counts are quoted only if at least one is positive; otherwise the text names the line
      // alone.
      why = expected > 0 || found > 0
                ? ViewText::tr("refused by its line at %1 keV: %2 counts expected, %3 found").arg(e, n, m)
                : ViewText::tr("contradicted by its line at %1 keV").arg(e);
      break;
    case GX_NID_WHY_KEY_LINE_MISSING: why = ViewText::tr("key line missing at %1 keV").arg(e); break;
    case GX_NID_WHY_CONFIDENCE: why = ViewText::tr("below the confidence threshold"); break;
    case GX_NID_WHY_WEAK: why = ViewText::tr("a weak line its strong lines do not put here"); break;
    case GX_NID_WHY_NO_KEY_PEAK: why = ViewText::tr("no peak of its key line at %1 keV").arg(e); break;
    case GX_NID_WHY_FAINT:
      why = ViewText::tr("its only peak stands out by less than 3 standard deviations");
      break;
    case GX_NID_WHY_ALONE_FAINT_LINE:
      why = ViewText::tr("shown only by its line at %1 keV, below 1 %").arg(e);
      break;
    case GX_NID_WHY_CLOSER_LINE: why = ViewText::tr("the peak lies closer to the line at %1 keV").arg(e); break;
    default: return QString();
  }
  return ViewText::tr("Best candidate %1: %2").arg(esc(who), why);
}

// An unnamed peak's cell with why its best candidate lost, where the
// peak took part in the identification.
QString withReason(QString cell, void* doc, double centroid) {
  const QString why = whyNotNamedText(doc, centroid);
  // The reason has to go inside the cell, so it is added only if the cell ends in its closing tag.
  // The tag's five characters are cut off and written again after the reason; any other cell is
  // returned unchanged.
  if (why.isEmpty() || !cell.endsWith(QLatin1String("</td>"))) return cell;
  cell.chop(5);
  return cell + QStringLiteral("<br>") + why + QStringLiteral("</td>");
}

}  // namespace

// Builds head, settings and results as separate lists, because an early exit returns the head with
// a message and drops the rest. Rows are found by walking the regions of interest and the peaks in
// each, so a peak gets a row only through its region.
QString reportNuclideIdentification(const ReportContext& c, int variant) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  // Variant -1 lists unidentified peaks, 1 identified ones, and 2 all peaks with shift columns
  // instead of candidates. Any other value becomes 0, which lists all peaks with their candidates.
  if (variant != -1 && variant != 1 && variant != 2) variant = 0;
  QStringList head, settings, results;
  QString title = ViewText::tr("Nuclide identification (NID) results report");
  if (variant == -1)
    title += QStringLiteral(" (") + ViewText::tr("only not identified peaks") + QStringLiteral(")");
  if (variant == 1)
    title += QStringLiteral(" (") + ViewText::tr("only identified peaks") + QStringLiteral(")");
  if (variant == 2) title += QStringLiteral(" (") + ViewText::tr("extended") + QStringLiteral(")");
  appendHead(&head, title);
  int peaks = 0;
  gxPEAKGetNumber(doc, &peaks);
  if (peaks == 0) return joined(head << ViewText::tr("No peaks have been included..."));
  int lines = 0;
  gxNUKGetNucLines(doc, &lines);
  // This is only a notice: unlike the check for peaks above, it does not end the report, and the
  // settings and table still follow.
  if (lines == 0)
    head << ViewText::tr("No radiation lines have been included yet on this document...");

  int method = -1, interval = -1;
  double width = 0, confidence = 0;
  unsigned flags = 0, corrections = 0;
  gxNIDgetNIDsettings(doc, &method, &interval, &width, &confidence, &flags, &corrections);
  settings << QStringLiteral("<h3>") + ViewText::tr("Settings for NID") + QStringLiteral("</h3>")
           << QStringLiteral("<table>");
  appendWeightedRow(&settings, ViewText::tr("Method:"), methodText(method, flags).trimmed());
  appendPlainRow(&settings, ViewText::tr("Search interval method:"),
                 intervalText(interval, width).trimmed());
  // Decides in one place whether confidences appear: in the settings rows, the column headings,
  // the identified nuclide and the candidates.
  const bool withConfidence = method == GX_NID_METHOD_MATRIX;
  if (withConfidence) {
    appendPlainRow(&settings, ViewText::tr("Nuclide confidence:"),
                   QString::number(confidence, 'f', 1) + QLatin1Char('%'));
    appendPlainRow(&settings, ViewText::tr("Extra corrections included:"),
                   correctionsText(corrections).trimmed());
  }
  bool recalibrate = false;
  const QString shift = energyShiftText(doc, c.k, &recalibrate);
  if (!shift.isEmpty()) appendPlainRow(&settings, ViewText::tr("Energy shift found:"), shift);
  settings << QStringLiteral("</table>");
  // What the spectrum says of its calibrations: the windows followed a
  // shift, the stored calibration did not change.
  for (QString w : calibrationWarnings(doc)) {
    // The loop variable is a copy, so its first letter can be raised here. Together with the full
    // stop added below, this turns the warning into a sentence.
    w[0] = w[0].toUpper();
    settings << QStringLiteral("<p><FONT COLOR='#ff0000'>") + esc(w) +
                    QStringLiteral(".</font></p>");
  }

  const QString confidenceHead =
      withConfidence ? QStringLiteral("<br>") + ViewText::tr("(nuclide confidence)") : QString();
  results << uncertaintySentence(c.k) << QStringLiteral("<table class=TableRes>")
          << QStringLiteral("<thead>") << QStringLiteral("<tr>")
          << QStringLiteral("<th>") + ViewText::tr("Label") + QStringLiteral("</th>")
          << QStringLiteral("<th>") + ViewText::tr("Position") + QStringLiteral("<br>[chn]</th>")
          << QStringLiteral("<th>") + ViewText::tr("Position") + QStringLiteral("<br>[keV]</th>")
          << QStringLiteral("<th>") + ViewText::tr("Identified nuclide") + confidenceHead +
                 QStringLiteral("</th>");
  // These headings must agree with the cells added per row further down: two shift columns for
  // variant 2, one candidates column otherwise.
  if (variant == 2)
    results << QStringLiteral("<th>") + ViewText::tr("Peak/Lib shift") +
                   QStringLiteral("<br>[keV]</th>")
            << QStringLiteral("<th>") + ViewText::tr("Peak/Lib shift") +
                   QStringLiteral("<br>[%]</th>");
  else
    results << QStringLiteral("<th>") + ViewText::tr("Candidates") + confidenceHead +
                   QStringLiteral("</th>");
  results << QStringLiteral("<th>") + ViewText::tr("Analytical") + QStringLiteral("</th>")
          << QStringLiteral("</tr>") << QStringLiteral("</thead>");

  int rois = 0;
  if (gxROIGetNoOfRois(doc, &rois) != 0 || rois <= 0)
    return joined(head << ViewText::tr("No ROI has been marked"));
  std::vector<void*> handles(static_cast<size_t>(rois), nullptr);
  int count = 0;
  if (gxROIGetHandlersN(doc, handles.data(), rois, &count) != 0) count = 0;
  // The reported count is held to the buffer's size, so the loop cannot index past the handles.
  // After a failed call it is 0 and no rows are made.
  count = qMin(count, rois);

  bool anyRow = false, anyGreen = false, anyRed = false;
  for (int r = 0; r < count; ++r) {
    void* roi = handles[static_cast<size_t>(r)];
    int n = 0;
    // The value read as the region's type is used as its number of peaks and sizes the buffer
    // below. Regions without peaks are passed over.
    if (gxROIGetType(doc, roi, &n) != 0 || n <= 0) continue;
    std::vector<stDataHolder> positions(static_cast<size_t>(n));
    int got = 0;
    if (gxROIGetPeaksN(doc, roi, positions.data(), n, &got) != 0) continue;
    for (int i = 0; i < qMin(got, n); ++i) {
      const stDataHolder& pos = positions[static_cast<size_t>(i)];
      bool identified = false;
      stNucLib lib;
      // After a failed lookup both outputs are reset, so nothing half filled is shown and the peak
      // counts as not identified.
      if (gxPEAKGetNucLibData(doc, pos.value, &identified, &lib) != 0) {
        identified = false;
        lib = stNucLib();
      }
      QString identifiedText;
      if (identified) {
        identifiedText = esc(lib.label);
        if (withConfidence) identifiedText += confidenceText(lib.nuclideConfidence);
      }
      if ((variant == -1 && identified) || (variant == 1 && !identified)) continue;
      QString label;
      gxPEAKGetLabel(doc, pos.value, &label);
      double e = 0, eu = 0;
      // Zeroing both values on failure makes the energy cell, and in variant 2 both shift cells,
      // appear as missing; the peak keeps its row.
      if (gxCALEnGetEnOfChnWithUnc(doc, pos.value, pos.uncertainty, &e, &eu) != 0) e = eu = 0;

      QStringList row;
      row << QStringLiteral("<tr>")
          << QStringLiteral("<td> ") + esc(label) + QStringLiteral(" </td>")
          << pairCell(pos.value, pos.uncertainty * c.k, 'F', 2, 10)
          << (e > 0.0 ? pairCell(e, eu * c.k, 'F', 3, 10) : kMissingCell)
          << (identified ? QStringLiteral("<td>") + identifiedText + QStringLiteral("</td>")
                         : withReason(unnamedPeakCell(doc, pos.value), doc, pos.value));
      if (variant == 2)
        appendShiftCells(&row, e, eu, lib.energy.value, lib.energy.uncertainty, c.k);
      else
        row << QStringLiteral("<td>") +
                   candidatesText(doc, pos.value, identified, lib, withConfidence) +
                   QStringLiteral("</td>");
      row << QStringLiteral("<td>") + (lib.analytical ? ViewText::tr("YES") : ViewText::tr("NO")) +
                 QStringLiteral("</td>")
          << QStringLiteral("</tr>");
      // Red marks an unidentified peak and green an identified analytical one; an identified peak
      // that is not analytical stays unshaded. The flags make sure the notes below the table
      // explain only colours that occur in it.
      if (!identified) {
        shadeRow(&row, QStringLiteral("#FFF0F0"));
        anyRed = true;
      } else if (lib.analytical) {
        shadeRow(&row, QStringLiteral("#E6FFE6"));
        anyGreen = true;
      }
      results << row;
      anyRow = true;
    }
  }
  results << QStringLiteral("</table>");
  const QString indent = QStringLiteral("<br>&nbsp;&nbsp;&nbsp;&nbsp;");
  if (anyGreen)
    results << indent + ViewText::tr(
                            "Identified (and analytical) peaks are highlighted with light-green "
                            "colored background.");
  if (anyRed)
    results << indent +
                   ViewText::tr(
                       "Not identified peaks are highlighted with light-red colored background.");
  results << QStringLiteral("<br /><br />");
  // The table is known to be empty only after all regions are read, for instance when variant 1
  // finds no identified peak. The settings and the empty table are then replaced by the message.
  if (!anyRow) return joined(head << ViewText::tr("No NID results available..."));
  return joined(head + settings, results);
}

}  // namespace reports
