// The peak fit: method and reference correction, one row per peak with its
// position, width, area, continuum and the reduced chi-square of its ROI,
// and the warnings about missing values.
#include <cmath>
#include <vector>

#include "ReportCells.h"
#include "ReportHtml.h"
#include "gx.h"

namespace reports {

// Returns text without cell tags, since reportPeakFit may put it in a cell spanning several rows.
// The negated test also catches NaN. With prec 2, 12.5 gives an orange 12.50 and 250 a red
// 2.50E+02.
QString roiChi2Text(double chi2, int prec) {
  if (!(chi2 > 0.0)) return QStringLiteral("<FONT COLOR='#ff0000'>--");
  if (chi2 < 10.0) return number(chi2, 'F', prec);
  if (chi2 < 100.0) return QStringLiteral("<FONT COLOR='#ff9900'> %L1").arg(chi2, 0, 'F', prec);
  return QStringLiteral("<FONT COLOR='#ff0000'> %L1").arg(chi2, 0, 'E', prec);
}

// Returns a complete cell; the caller can pass its own opening tag to add attributes. The tests
// run from the most specific reason to the most general, so a peak without an area is not
// described as lying below the threshold.
QString unnamedPeakCell(void* doc, double centroid, const QString& open) {
  // A peak whose fit failed has no area to weigh: it takes part in no
  // identification and no activity.
  stFitResults fit;
  // isPresent() separates a fit that failed from a peak that has no fit results. The latter, like
  // a failed query, falls through to the tests below.
  if (gxPEAKGetFitResults(doc, centroid, &fit) == 0 && fit.isPresent() && !fit.hasArea())
    return open + QStringLiteral("<FONT COLOR='#808080'>") +
           ViewText::tr("Fit failed: no area, not named") + QStringLiteral("</font></td>");
  bool significant = true;
  // If the query fails the peak counts as significant, so an error leads to the red "Not
  // identified" and not to the grey text that would excuse the peak.
  if (gxPEAKGetIsSignificant(doc, centroid, &significant) != 0) significant = true;
  if (!significant)
    return open + QStringLiteral("<FONT COLOR='#808080'>") +
           ViewText::tr("Below the decision threshold") + QStringLiteral("</font></td>");
  return open + QStringLiteral("<FONT COLOR='#ff0000'>") + ViewText::tr("Not identified") +
         QStringLiteral("</font></td>");
}

namespace {

const QString kRed = QStringLiteral("<FONT COLOR='#ff0000'>");

// Builds the numeric cells and remembers across rows what was missing. One object has to serve the
// whole table, because the warnings under it are chosen from the two public flags after the last
// row.
class FitTable {
 public:
  FitTable(double k, int prec, bool absolute, bool showUnc, bool correctionEnabled)
      : k_(k),
        prec_(prec),
        absolute_(absolute),
        showUnc_(showUnc),
        correction_(correctionEnabled) {}

  // Starts true and is only ever cleared. reportPeakFit also clears it directly for a peak without
  // a fitted curve.
  bool allPresent = true;
  bool belowReference = false;

  // Has a side effect: it also triggers the warning under the table. Call it only for a cell that
  // is really written; the conditional expressions below evaluate it just when it is chosen.
  QString red() {
    allPresent = false;
    return QStringLiteral("<td>") + kRed + QStringLiteral("--</td>");
  }
  // Picks exponent notation when the uncertainty would round away at the given precision. With
  // prec 2 the limit is 0.01: 0.5 stays fixed, 0.004 goes to 'E', and so does a negative
  // uncertainty. The value uses the same format as its uncertainty.
  char areaFormat(double s) const { return std::pow(10.0, -prec_) <= s ? 'F' : 'E'; }

  // A value column: the value cell and, when shown, its uncertainty cell.
  void values(QStringList* row, double v, double s, char fmt) {
    *row << (v > 0.0 ? numberCell(v, fmt, prec_) : red());
    // A negative uncertainty marks a missing one, while 0 is accepted. A missing value makes its
    // uncertainty missing too, since the relative form divides by the value.
    if (showUnc_) *row << (s < 0.0 || !(v > 0.0) ? red() : uncertainty(v, s, fmt));
  }
  // FWHM [%]: the uncertainty is tested on the width in keV.
  void percent(QStringList* row, double p, double pu, double fwhm, double fwhmU) {
    *row << (p > 0.0 ? numberCell(p, 'F', prec_) : red());
    if (showUnc_) *row << (fwhmU < 0.0 || !(fwhm > 0.0) ? red() : uncertainty(p, pu, 'F'));
  }
  // Area and Corrected Area: "**" in orange where the correction took the
  // area down to the reference or below.
  void area(QStringList* row, const stFitResults& fit, double f) {
    const double v = f * fit.area.value, s = f * fit.area.uncertainty;
    // A non-positive area is put down to the correction only when the correction is on and both
    // the uncorrected area and the reference are positive. Uncorrected 120 with reference 130
    // leaves -10 and gives "**"; with a reference of 0 the same -10 gives a red "--".
    const bool corrected =
        fit.areaUncorrected.value > 0.0 && correction_ && fit.areaReference.value > 0.0;
    const QString stars = QStringLiteral("<td><FONT COLOR='#ff9900'>**</font></td>");
    const char fmt = areaFormat(s);
    if (v > 0.0) {
      *row << numberCell(v, fmt, prec_);
    } else if (corrected) {
      *row << stars;
      // Leads to the separate orange warning. allPresent is left alone, because the area was
      // computed and is not missing.
      belowReference = true;
    } else {
      *row << red();
    }
    if (!showUnc_) return;
    if (s < 0.0 || !(v > 0.0))
      *row << (corrected ? stars : red());
    else
      *row << uncertainty(v, s, fmt);
  }
  // Reference Area: missing values leave the cell empty.
  void reference(QStringList* row, double v, double s) {
    // Empty cells are used in place of red(), so a peak without a counterpart in the reference
    // spectrum raises no warning.
    const char fmt = areaFormat(s);
    *row << (v > 0.0 ? numberCell(v, fmt, prec_) : QStringLiteral("<td></td>"));
    if (showUnc_)
      *row << (s < 0.0 || !(v > 0.0) ? QStringLiteral("<td></td>") : uncertainty(v, s, fmt));
  }
  // Continuum texts (without the cell).
  QString continuum(double v, double s, QString* uncText) {
    // Returns the value text and hands the uncertainty text back through uncText, without tags, so
    // that the caller can choose between a plain cell and one with a rowspan. uncText is not
    // touched when uncertainties are hidden.
    const char fmt = areaFormat(s);
    if (showUnc_) {
      if (s < 0.0 || !(v > 0.0)) {
        allPresent = false;
        *uncText = kRed + QStringLiteral("--");
      } else {
        *uncText = uncertaintyText(v, s, fmt);
      }
    }
    if (v > 0.0) return number(v, fmt, prec_);
    allPresent = false;
    return kRed + QStringLiteral("--");
  }

 private:
  // With v = 200, s = 5 and k = 2 the absolute form prints 10 and the relative one 100 / 200 * 5 *
  // 2 = 5 %. v must be above 0, which the callers check first. The relative form ignores fmt and
  // is fixed-point.
  QString uncertaintyText(double v, double s, char fmt) const {
    if (absolute_) return number(s * k_, fmt, prec_);
    return number(100.0 / v * s * k_, 'F', prec_) + QStringLiteral(" %");
  }
  QString uncertainty(double v, double s, char fmt) const {
    if (absolute_) return numberCell(s * k_, fmt, prec_);
    return QStringLiteral("<td>") + uncertaintyText(v, s, fmt) + QStringLiteral("</td>");
  }

  // Multiplies an uncertainty just before it is printed; the tests for missing values and the
  // choice of format use the unmultiplied one.
  double k_;
  int prec_;
  bool absolute_, showUnc_, correction_;
};

// Uses the limits of roiChi2Text but has no text for a missing value, because the caller skips the
// row unless the value is above 0. The font tag is closed here since the text stands inside a
// longer cell.
QString overallChi2Text(double chi2, int prec) {
  if (chi2 < 10.0) return number(chi2, 'F', prec);
  if (chi2 < 100.0)
    return QStringLiteral("<font color='#ff9900'> %L1 </font>").arg(chi2, 0, 'F', prec);
  return QStringLiteral("<font color='#ff0000'> %L1 </font>").arg(chi2, 0, 'E', prec);
}

}  // namespace

// Collects two lists: head for title, warnings and method, table for everything after. The early
// exits return head with a message, so a table that was begun is dropped whole and no open tags
// reach the page.
QString reportPeakFit(const ReportContext& c, bool showUncertainties, bool referenceCorrection) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  QStringList head, table;
  appendHead(&head, ViewText::tr("Peak fitting results report"));
  bool fitted = false;
  gxDOCGetFitIsDone(doc, &fitted);
  if (!fitted) return joined(head << ViewText::tr("No fitting results available."));
  bool energyDone = false, fwhmDone = false;
  QString text;
  gxCALEnIsDone(doc, &energyDone, &text);
  // A missing energy calibration only adds a warning; the report goes on with the default one.
  if (!energyDone)
    head << QStringLiteral("<br><b><font color='#ff0000'>") +
                ViewText::tr(
                    "WARNING: Energy calibration has not yet been done, using default...") +
                QStringLiteral("</font></b>")
         << QStringLiteral("<br />");
  gxCALFwhmIsDone(doc, &fwhmDone, &text);
  int method = -1;
  gxPFGetMethod(doc, &method);
  head << QStringLiteral("<table>");
  appendWeightedRow(&head, ViewText::tr("Method used:"), peakFitMethodName(method).trimmed());
  bool enabled = false, byNuclide = false;
  QString referenceFile;
  if (referenceCorrection) {
    gxPFGetReferenceCorrection(doc, &enabled, &byNuclide, &referenceFile);
    appendWeightedRow(
        &head, ViewText::tr("Area correction with reference spectrum:"),
        byNuclide ? ViewText::tr("by nuclide's radiations") : ViewText::tr("by peak's energy"));
    appendWeightedRow(&head, ViewText::tr("Reference filename for area correction:"),
                      enabled && !referenceFile.trimmed().isEmpty()
                          ? esc(referenceFile.trimmed())
                          : ViewText::tr("correction not included in the analysis"));
  }
  // The reference columns appear only if they were asked for, the correction is on and a file is
  // named. Otherwise the ordinary table is built. This flag controls header, rows and column count
  // alike, so the three stay in step.
  const bool referenceTable = referenceCorrection && enabled && !referenceFile.trimmed().isEmpty();
  head << QStringLiteral("</table>");
  int peaks = 0;
  gxPEAKGetNumber(doc, &peaks);
  const QString noPeaks = ViewText::tr("No peaks have been fitted");
  if (peaks <= 0) return joined(head << noPeaks);

  table << uncertaintySentence(c.k);
  bool absolute = true, cps = false;
  int prec = 2;
  // The variables hold defaults for values the call does not set; null is passed for the settings
  // this report does not use.
  gxPFGetReportSettings(doc, nullptr, &absolute, &cps, &prec, nullptr);
  // Scales areas and continuum from counts to rates: a live time of 200 s gives 0.005, so 1000
  // counts print as 5.
  double f = 1.0;
  if (cps) {
    double live = 0, real = 0;
    if (gxSPCGetAcqTimes(doc, &live, &real) == 0 && live > 0.0) f = 1.0 / live;
  }
  int identifiedCount = 0;
  gxPEAKGetNumberIdentified(doc, &identifiedCount);
  // Without an identified peak the nuclide column would hold no name, so it is dropped.
  const bool idColumn = identifiedCount > 0;
  const int u = showUncertainties ? 1 : 0;
  // Must equal the number of body columns, as the overall chi-square row spans them. With
  // uncertainties the ordinary table has 2 + 4 + 10 + 1 = 17 and the reference table 2 + 4 + 6 =
  // 12; without them they have 10 and 7. The nuclide column adds one.
  const int columns =
      (referenceTable ? 2 + 2 * (1 + u) + 3 * (1 + u) : 2 + 2 * (1 + u) + 5 * (1 + u) + 1) +
      (idColumn ? 1 : 0);

  const QString counts = cps ? QStringLiteral("<br>[cps]</th>") : QStringLiteral("<br>[cnts]</th>");
  // A heading spans two columns when uncertainties are shown, because FitTable then writes value
  // and uncertainty as separate cells.
  auto column = [&](const QString& title, const QString& closing) {
    return showUncertainties ? QStringLiteral("<th colspan=2>") + title + QStringLiteral(" | ") +
                                   ViewText::tr("Std.Dev.") + closing
                             : QStringLiteral("<th>") + title + closing;
  };
  table << QStringLiteral("<div style=overflow-x:auto;>")
        << QStringLiteral("<table class=TableRes>") << QStringLiteral("<thead>")
        << QStringLiteral("<tr>")
        << QStringLiteral("<th>") + ViewText::tr("Peak") + QStringLiteral("<br>") +
               ViewText::tr("label") + QStringLiteral("</th>")
        << QStringLiteral("<th>") + ViewText::tr("Related") + QStringLiteral("<br>ROI</th>")
        << column(ViewText::tr("Position"), QStringLiteral("<br>[chn]</th>"))
        << column(ViewText::tr("Position"), QStringLiteral("<br>[keV]</th>"));
  if (referenceTable) {
    table << column(ViewText::tr("Uncorrected Area"), counts)
          << column(ViewText::tr("Reference Area"), counts)
          << column(ViewText::tr("Corrected Area"), counts);
  } else {
    table << column(ViewText::tr("FWHM"), QStringLiteral("<br>[chn]</th>"))
          << column(ViewText::tr("FWHM"), QStringLiteral("<br>[keV]</th>"))
          << column(ViewText::tr("FWHM"), QStringLiteral("<br>[%]</th>"))
          << column(ViewText::tr("Area"), counts) << column(ViewText::tr("Continuum"), counts)
          << QStringLiteral("<th>") + ViewText::tr("Reduced") +
                 QStringLiteral(" &chi;<sup>2</sup><br>[aunits]</th>");
  }
  if (idColumn)
    table << QStringLiteral("<th>") + ViewText::tr("Identified nuclide") +
                 QStringLiteral("<br>(NID)</th>");
  table << QStringLiteral("</tr>") << QStringLiteral("</thead>");

  std::vector<stDataHolder> centroids(static_cast<size_t>(peaks));
  int count = 0;
  if (gxPEAKGetCentroidsN(doc, centroids.data(), peaks, &count) != 0) count = 0;
  // The count is limited to the size of the buffer, so the loop cannot read past its end.
  count = qMin(count, peaks);
  if (count <= 0) return joined(head << noPeaks);
  bool correction = false;
  // Asked again because the query above runs only when the reference details were requested, while
  // the ordinary table also needs the state to mark areas with "**".
  gxPFGetReferenceCorrection(doc, &correction, nullptr, nullptr);

  FitTable cells(c.k, prec, absolute, showUncertainties, correction);
  QString previousRoi;
  // spanOpen tells that the shared cells of the current multiplet are already written.
  // havePrevious tells whether previousRoi holds the ROI of the row just before.
  bool havePrevious = false, spanOpen = false;
  for (int i = 0; i < count; ++i) {
    const double centroid = centroids[static_cast<size_t>(i)].value;
    void* roi = nullptr;
    // A peak without a ROI keeps these values: it is laid out as a single peak, with "--" as ROI
    // and a red "--" for chi-square.
    int n = 1;
    double chi2 = 0;
    QString roiText = QStringLiteral("--");
    if (gxPEAKGetRoiHandler(doc, centroid, &roi) == 0 && roi) {
      QString roiLabel;
      gxROIGetLabel(doc, roi, &roiLabel);
      gxROIGetType(doc, roi, &n);
      gxROIGetFittedChi2(doc, roi, &chi2);
      // A new label ends the span of the ROI before it. Only neighbouring rows are compared, so
      // the peaks of one multiplet must follow each other. For a ROI with n = 2 the first row
      // writes cells with rowspan 2, the second leaves them out, and the next label starts afresh.
      if (!havePrevious || roiLabel != previousRoi) spanOpen = false;
      previousRoi = roiLabel;
      havePrevious = true;
      roiText = esc(roiLabel);
      if (n > 1) roiText += QStringLiteral("<br>") + ViewText::tr("(Multiplet)");
    } else {
      havePrevious = false;
    }
    stFitResults fit;
    gxPEAKGetFitResults(doc, centroid, &fit);
    // Brings up the warning under the table even if every number in the row could be printed.
    if (fit.curveChannels.empty()) cells.allPresent = false;
    QString label;
    gxPEAKGetLabel(doc, centroid, &label);
    bool identified = false;
    stNucLib lib;
    if (gxPEAKGetNucLibData(doc, centroid, &identified, &lib) != 0) identified = false;
    double fe = 0, feu = 0;
    // The width in keV is derived from the one in channels at the peak's position. On failure both
    // results become 0, which the cells show as missing.
    if (gxCALEnGetFwhmEnFromFwhmChan(doc, fit.centroid.value, fit.centroid.uncertainty,
                                     fit.fwhm.value, fit.fwhm.uncertainty, &fe, &feu) != 0)
      fe = feu = 0;

    QStringList row;
    row << QStringLiteral("<tr>") << QStringLiteral("<td>") + esc(label) + QStringLiteral("</td>");
    // Has to be worked out before spanOpen is changed further down, since the continuum and
    // chi-square cells use the same answer as the ROI cell.
    const bool firstOfMultiplet = n > 1 && !spanOpen;
    if (n <= 1)
      row << QStringLiteral("<td>") + roiText + QStringLiteral("</td>");
    else if (firstOfMultiplet)
      row << QStringLiteral("<td rowspan=%1>").arg(n) + roiText + QStringLiteral("</td>");
    cells.values(&row, fit.centroid.value, fit.centroid.uncertainty, 'F');
    cells.values(&row, fit.energy.value, fit.energy.uncertainty, 'F');
    if (referenceTable) {
      cells.values(&row, f * fit.areaUncorrected.value, f * fit.areaUncorrected.uncertainty,
                   cells.areaFormat(f * fit.areaUncorrected.uncertainty));
      cells.reference(&row, f * fit.areaReference.value, f * fit.areaReference.uncertainty);
      cells.area(&row, fit, f);
      // In this table the ROI cell is the only shared one, so the span counts as open once the row
      // is written.
      spanOpen = n > 1;
    } else {
      cells.values(&row, fit.fwhm.value, fit.fwhm.uncertainty, 'F');
      cells.values(&row, fe, feu, 'F');
      const double e = fit.energy.value, eu = fit.energy.uncertainty;
      double p = 0, pu = 0;
      // Both energy and width are divisors here. A width of 1.8 keV at 600 keV gives 0.3 %, and
      // the relative uncertainties of the two are added in quadrature. If the test fails p stays 0
      // and the cell is red.
      if (e != 0.0 && fe > 0.0) {
        p = 100.0 * fe / e;
        pu = p * std::sqrt(std::pow(feu / fe, 2) + std::pow(eu / e, 2));
      }
      cells.percent(&row, p, pu, fe, feu);
      cells.area(&row, fit, f);
      QString uncText;
      // Called for later rows of a multiplet too, although their text is not written, so a
      // continuum missing there still raises the warning.
      const QString contText =
          cells.continuum(f * fit.continuum.value, f * fit.continuum.uncertainty, &uncText);
      const QString chiText = roiChi2Text(chi2, prec);
      QStringList texts{contText};
      if (showUncertainties) texts << uncText;
      texts << chiText;
      // Continuum and chi-square are shown once per ROI: a single peak gets plain cells, the first
      // row of a multiplet gets cells spanning n rows, and the following rows get none. The order
      // in texts must match the header.
      if (n <= 1) {
        for (const QString& t : texts) row << QStringLiteral("<td>") + t + QStringLiteral("</td>");
        spanOpen = false;
      } else if (firstOfMultiplet) {
        for (const QString& t : texts)
          row << QStringLiteral("<td rowspan=%1>").arg(n) + t + QStringLiteral("</td>");
        spanOpen = true;
      }
    }
    if (idColumn)
      row << (identified ? QStringLiteral("<td>") + esc(lib.label) + QStringLiteral("</td>")
                         : unnamedPeakCell(doc, centroid));
    row << QStringLiteral("</tr>");
    // Rows without a nuclide are shaded, but only when some other peak has one. The replacement
    // covers just the start of the tag, so attributes such as rowspan stay in place behind the
    // style.
    if (identifiedCount > 0 && !identified) {
      const QString shaded = QStringLiteral("<td style=\"background-color: #FFF0F0\"");
      for (QString& line : row) replaceEvery(&line, QLatin1String("<td"), shaded);
    }
    table << row;
  }

  double overall = 0;
  gxDOCGetFitOverallChi2(doc, &overall);
  // The row is left out when there is no positive value, which also covers a query that left the
  // initial 0.
  if (overall > 0.0)
    table << QStringLiteral("<tr><td colspan=%1 align='right'>").arg(columns) +
                 ViewText::tr("Overall reduced") + QStringLiteral(" &chi;<sup>2</sup> = ") +
                 overallChi2Text(overall, prec) + QStringLiteral("</td></tr>");
  table << QStringLiteral("</table>") << QStringLiteral("</div>");
  // The flags are final only here, after the last row. The three notes are independent and can
  // appear together.
  if (!cells.allPresent)
    table << QStringLiteral("<br align='center'><FONT COLOR='#ff0000'>") +
                 ViewText::tr("WARNING: check your detector, calibration and/or fit parameters.") +
                 QStringLiteral("</font>");
  if (cells.belowReference)
    table << QStringLiteral("<br align='center'><FONT COLOR='#ff9900'>") +
                 ViewText::tr("WARNING: area lower than or equal to reference value.") +
                 QStringLiteral("</font>");
  if (!fwhmDone)
    table << QStringLiteral("<br align='center'><FONT COLOR='#0000ff'>") +
                 ViewText::tr("NOTE: FWHM calibration has not yet been done, using default.") +
                 QStringLiteral("</font>");
  table << QStringLiteral("<br /><br />");
  return joined(head, table);
}

}  // namespace reports
