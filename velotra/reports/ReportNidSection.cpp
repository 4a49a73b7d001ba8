// The nuclide identification: its settings, then per peak the identified
// line with the other candidates or the shift from the library energy.
#include <cmath>
#include <vector>

#include "ReportCells.h"
#include "ReportHtml.h"
#include "gx.h"

namespace reports {

namespace {

QString methodText(int method, unsigned flags) {
  QString text = method == GX_NID_METHOD_TENTATIVE ? ViewText::tr("Tentative search")
                 : method == GX_NID_METHOD_MATRIX  ? ViewText::tr("With correction")
                                                   : ViewText::tr("Unknown method");
  if (flags & GX_NID_SEARCH_STRUCTURAL)
    text += QStringLiteral("&nbsp;") + ViewText::tr("(including structural search)");
  return text;
}

QString intervalText(int method, double width) {
  switch (method) {
    case GX_NID_WINDOW_KEV:
      return ViewText::tr("Search by energy interval") +
             QStringLiteral(" &Delta;En = %L1 keV").arg(width, 0, 'F', 1);
    case GX_NID_WINDOW_RELATIVE:
      return ViewText::tr("Search by percent interval") +
             QStringLiteral(" &Delta;En = En &#8729; %L1%").arg(width * 100.0, 0, 'F', 0);
    case GX_NID_WINDOW_FWHM:
      return ViewText::tr("Search by FWHM interval using") +
             QStringLiteral(" &Delta;En = %L1 &#8729; FWHM[keV]").arg(width, 0, 'F', 1);
    default: return ViewText::tr("Unknown method");
  }
}

QString correctionsText(unsigned corrections) {
  QStringList parts;
  if (corrections & GX_NID_CORR_DECAY) parts << ViewText::tr("Decay");
  if (corrections & GX_NID_CORR_YIELD) parts << ViewText::tr("Intensity");
  if (corrections & GX_NID_CORR_COUNTS) parts << ViewText::tr("Counts");
  return parts.isEmpty() ? ViewText::tr("None") : parts.join(QStringLiteral(", "));
}

QString confidenceText(double confidence) {
  return QStringLiteral(" (%L1%)").arg(confidence, 0, 'F', 2);
}

QString candidatesText(void* doc, double centroid, bool identified, const stNucLib& assigned,
                       bool withConfidence) {
  std::vector<stNucLib> candidates;
  if (gxPEAKGetNIDcandidates(doc, centroid, &candidates) != 0 || candidates.empty())
    return QStringLiteral("--");
  QString text;
  for (const stNucLib& cand : candidates) {
    QString label = cand.radiationType <= 1   ? QStringLiteral("%s-%a [%e]")
                    : cand.radiationType == 8 ? QStringLiteral("%r")
                                              : QStringLiteral("%s-%a %r [%e]");
    if (gxNUKGetNucLibLabelFormatted(doc, cand.radiationKey, cand.radiationType, &label) != 0)
      continue;
    if (identified && cand.radiationKey == assigned.radiationKey &&
        cand.radiationType == assigned.radiationType)
      continue;
    text += label;
    if (withConfidence) text += confidenceText(cand.nuclideConfidence);
    text += QStringLiteral("<br>");
  }
  text.chop(4);
  return text;
}

// The two Peak/Lib shift cells. The uncertainty of the difference combines
// both energies' uncertainties; the percent shift adds the library
// energy's relative uncertainty.
void appendShiftCells(QStringList* row, double e, double eu, double l, double lu, double k) {
  if (!(e > 0.0) || !(l > 0.0)) {
    *row << kMissingCell << kMissingCell;
    return;
  }
  const double d = e - l, a = std::fabs(d);
  const double ud = std::sqrt(eu * eu + lu * lu);
  const QString below = QStringLiteral("<td> &lt; %1 </td>").arg(0.001, 0, 'F', 3);
  *row << (a < 0.001 ? below : pairCell(d, ud * k, 'F', 3, 10));
  const double p = 100.0 / l * a;
  const double pu = p * std::sqrt(std::pow(ud / a, 2) + std::pow(lu / l, 2));
  *row << (p < 0.001 ? below : pairCell(p, pu * k, 'F', 3, 10));
}

}  // namespace

QString reportNuclideIdentification(const ReportContext& c, int variant) {
  if (!readable(c)) return QString();
  void* doc = c.document;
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
  const bool withConfidence = method == GX_NID_METHOD_MATRIX;
  if (withConfidence) {
    appendPlainRow(&settings, ViewText::tr("Nuclide confidence:"),
                   QString::number(confidence, 'f', 1) + QLatin1Char('%'));
    appendPlainRow(&settings, ViewText::tr("Extra corrections included:"),
                   correctionsText(corrections).trimmed());
  }
  settings << QStringLiteral("</table>");

  const QString confidenceHead =
      withConfidence ? QStringLiteral("<br>") + ViewText::tr("(nuclide confidence)") : QString();
  results << uncertaintySentence(c.k) << QStringLiteral("<table class=TableRes>")
          << QStringLiteral("<thead>") << QStringLiteral("<tr>")
          << QStringLiteral("<th>") + ViewText::tr("Label") + QStringLiteral("</th>")
          << QStringLiteral("<th>") + ViewText::tr("Position") + QStringLiteral("<br>[chn]</th>")
          << QStringLiteral("<th>") + ViewText::tr("Position") + QStringLiteral("<br>[keV]</th>")
          << QStringLiteral("<th>") + ViewText::tr("Identified nuclide") + confidenceHead +
                 QStringLiteral("</th>");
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
  count = qMin(count, rois);

  bool anyRow = false, anyGreen = false, anyRed = false;
  for (int r = 0; r < count; ++r) {
    void* roi = handles[static_cast<size_t>(r)];
    int n = 0;
    if (gxROIGetType(doc, roi, &n) != 0 || n <= 0) continue;
    std::vector<stDataHolder> positions(static_cast<size_t>(n));
    int got = 0;
    if (gxROIGetPeaksN(doc, roi, positions.data(), n, &got) != 0) continue;
    for (int i = 0; i < qMin(got, n); ++i) {
      const stDataHolder& pos = positions[static_cast<size_t>(i)];
      bool identified = false;
      stNucLib lib;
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
      if (gxCALEnGetEnOfChnWithUnc(doc, pos.value, pos.uncertainty, &e, &eu) != 0) e = eu = 0;

      QStringList row;
      row << QStringLiteral("<tr>")
          << QStringLiteral("<td> ") + esc(label) + QStringLiteral(" </td>")
          << pairCell(pos.value, pos.uncertainty * c.k, 'F', 2, 10)
          << (e > 0.0 ? pairCell(e, eu * c.k, 'F', 3, 10) : kMissingCell)
          << (identified ? QStringLiteral("<td>") + identifiedText + QStringLiteral("</td>")
                         : unnamedPeakCell(doc, pos.value));
      if (variant == 2)
        appendShiftCells(&row, e, eu, lib.energy.value, lib.energy.uncertainty, c.k);
      else
        row << QStringLiteral("<td>") +
                   candidatesText(doc, pos.value, identified, lib, withConfidence) +
                   QStringLiteral("</td>");
      row << QStringLiteral("<td>") + (lib.analytical ? ViewText::tr("YES") : ViewText::tr("NO")) +
                 QStringLiteral("</td>")
          << QStringLiteral("</tr>");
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
  if (!anyRow) return joined(head << ViewText::tr("No NID results available..."));
  return joined(head + settings, results);
}

}  // namespace reports
