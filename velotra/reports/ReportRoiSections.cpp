// The ROI sections: the marking settings and one row per ROI with its
// limits, centroid, widths, Gaussian ratio and areas; the combined
// Peaks/ROIs section; the centroids of the four methods.
#include <cmath>
#include <vector>

#include "ProgramTables.h"
#include "ReportCells.h"
#include "ReportHtml.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace reports {

// A stored text that is no number becomes 0 through toInt, so it reads as the first method, while
// a number outside the list is kept as it is. Callers therefore have to check the range before
// they use the result as an index, as centroidMethodText does.
int roiCentroidMethodSetting() {
  // The default is the one the document applies to a new manual ROI, so the
  // report names the method that was used.
  VelotraSettings settings;
  return settings
      .value(QStringLiteral("preferences/model/roi/centroidmethod"), kDefaultRoiCentroidMethod)
      .toInt();
}

// Takes the uncertainty unscaled and multiplies it by k here, so a caller must not scale it first.
QString gaussRatioCell(double ratio, double uncertainty, double k) {
  // The negated comparison also catches NaN, which a plain test for ratio <= 0.0 would let
  // through.
  if (!(ratio > 0.0)) return kMissingCell;
  const QString text = pairText(ratio, k * uncertainty, 'F', 3, 0);
  // Both limits belong to the normal range, and the test uses the ratio before rounding. 0.65 and
  // 1.1 stay plain, 0.60 turns orange, and so does 1.1004, although it prints with three decimals
  // as 1.100.
  if (ratio >= 0.65 && ratio <= 1.1)
    return QStringLiteral("<td> ") + text + QStringLiteral(" </td>");
  return QStringLiteral("<td><FONT COLOR='#ff9900'> ") + text + QStringLiteral(" </td>");
}

namespace {

// Selects the title, the columns, the row filter and the closing message in roiSection. Auto and
// Manual filter the ROIs by origin, while All and PeaksRois take both origins.
enum class RoiSection { All, Auto, Manual, PeaksRois };

// Returns an empty list when there is no ROI or the library call fails, so the callers need just
// one test for both cases. The qMax matters because the buffer is sized before rois is checked: a
// negative count cast to size_t would ask for a huge allocation.
std::vector<void*> roiHandles(void* doc, int rois) {
  std::vector<void*> handles(static_cast<size_t>(qMax(rois, 0)), nullptr);
  int count = 0;
  if (rois <= 0 || gxROIGetHandlersN(doc, handles.data(), rois, &count) != 0) return {};
  // The reported count is held between 0 and the buffer size, so the list never grows past what
  // was allocated. With rois = 5, a count of 3 gives three handles and a count of 7 gives five.
  handles.resize(static_cast<size_t>(qBound(0, count, rois)));
  return handles;
}

// A count of 0, which is what remains when the type could not be read, is also shown as a singlet.
// A count of 3 gives "Multiplet (3)".
QString typeCell(int n) {
  if (n < 2) return QStringLiteral("<td>") + ViewText::tr("Singlet") + QStringLiteral("</td>");
  return QStringLiteral("<td>") + ViewText::tr("Multiplet") + QStringLiteral(" (%1) </td>").arg(n);
}

QString originCell(bool manual) {
  return QStringLiteral("<td>") + (manual ? ViewText::tr("Manual") : ViewText::tr("Auto")) +
         QStringLiteral("</td>");
}

QString centroidMethodText() {
  const int method = roiCentroidMethodSetting();
  const QStringList& names = roiCentroidMethodNames();
  // The method number comes straight from the settings, so it is checked against the list of names
  // before it is used as an index.
  return method >= 0 && method < names.size() ? names.at(method) : ViewText::tr("Unknown method");
}

// One ROI as the rows show it.
struct RoiValues {
  bool manual = false;
  int low = 0, high = 0;
  int32_t integral = 0;
  // Each value is followed by its uncertainty, marked U, before the factor k is applied. The cell
  // builders multiply by k, so scaling here as well would count it twice.
  double centroid = 0, centroidU = 0, net = 0, netU = 0, back = 0, backU = 0;
  double fwhm = 0, fwhmU = 0, fwhmPerc = 0, fwhmPercU = 0, gauss = 0, gaussU = 0;
  // These four stay 0 without an energy calibration or when a conversion fails, and the cells then
  // show the missing mark.
  double energy = 0, energyU = 0, fwhmKeV = 0, fwhmKeVU = 0;
  bool calibrated = false;
  QString label;
  // Number of peaks in the ROI. It stays 0 if the type cannot be read, and the combined section
  // then leaves the ROI out.
  int peaks = 0;
  // Read only by the combined section, which drops an ROI when either is false. The other sections
  // keep the row and judge each cell by its value.
  bool limitsOk = false, dataOk = false;
};

RoiValues readRoi(void* doc, void* roi) {
  RoiValues v;
  gxROIGetIsManual(doc, roi, &v.manual);
  v.limitsOk = gxROIGetLimits(doc, roi, &v.low, &v.high) == 0;
  QString text;
  bool calibrated = false;
  // The ROI counts as calibrated only if the call succeeds and the flag it fills in is true.
  v.calibrated = gxCALEnIsDone(doc, &calibrated, &text) == 0 && calibrated;
  // The arguments are matched by position, and nullptr stands for an output the report does not
  // use. When a value is added, its place in this list has to be kept exactly, because many
  // neighbours share the type double and the compiler would not notice a swap.
  v.dataOk = gxROIGetAllData(doc, roi, &v.integral, nullptr, nullptr, &v.centroid, &v.centroidU,
                             &v.net, &v.netU, &v.back, &v.backU, &v.fwhm, &v.fwhmU, &v.fwhmPerc,
                             &v.fwhmPercU, nullptr, nullptr, &v.gauss, &v.gaussU, &v.label) == 0;
  if (v.calibrated && v.centroid > 0.0) {
    // A failed conversion sets the value and its uncertainty back to 0, so that a half-filled
    // result is not printed. The energy and the width are converted independently, so one can be
    // shown without the other.
    if (gxCALEnGetEnOfChnWithUnc(doc, v.centroid, v.centroidU, &v.energy, &v.energyU) != 0)
      v.energy = v.energyU = 0;
    if (gxCALEnGetFwhmEnFromFwhmChan(doc, v.centroid, v.centroidU, v.fwhm, v.fwhmU, &v.fwhmKeV,
                                     &v.fwhmKeVU) != 0)
      v.fwhmKeV = v.fwhmKeVU = 0;
  }
  gxROIGetType(doc, roi, &v.peaks);
  return v;
}

// The resolution in percent of the energy: 100 FWHM/E from the keV values
// with a calibration, else the ROI's own percent.
void resolution(const RoiValues& v, bool documentPercent, double* p, double* pu) {
  *p = *pu = 0.0;
  // The Peaks/ROIs section asks for the document's own percentage even when a calibration exists,
  // and the other sections do so only without one.
  if (documentPercent || !v.calibrated) {
    *p = v.fwhmPerc;
    *pu = v.fwhmPercU;
    return;
  }
  // The relative uncertainties are added in quadrature. A FWHM of 2 ± 0.02 keV at 1000 ± 0.1 keV
  // gives 0.2 %, with sqrt(0.01² + 0.0001²) ≈ 0.01 of that, so ± 0.002. If either value is 0 the
  // result stays 0, which avoids the division and leads to a missing cell.
  if (v.energy > 0.0 && v.fwhmKeV > 0.0) {
    *p = 100.0 * v.fwhmKeV / v.energy;
    *pu = *p * std::sqrt(std::pow(v.fwhmKeVU / v.fwhmKeV, 2) + std::pow(v.energyU / v.energy, 2));
  }
}

// The cells from Limits to Total background.
void appendRoiCells(QStringList* row, const RoiValues& v, double k, bool documentPercent) {
  // Applies k and swaps in the missing mark when the value is not usable. The cells that follow
  // must keep the order of the column headings in roiSection, since nothing but their position
  // ties a value to its heading.
  auto pair = [&](bool ok, double value, double unc) {
    return ok ? pairCell(value, k * unc, 'F', 2, 0) : kMissingCell;
  };
  double p = 0, pu = 0;
  resolution(v, documentPercent, &p, &pu);
  *row << QStringLiteral("<td> %L1 - %L2 </td>").arg(v.low).arg(v.high)
       << pair(v.centroid > 0.0, v.centroid, v.centroidU)
       << pair(v.energy > 0.0 && v.calibrated, v.energy, v.energyU)
       << pair(v.fwhm > 0.0, v.fwhm, v.fwhmU)
       << pair(v.fwhmKeV > 0.0 && v.calibrated, v.fwhmKeV, v.fwhmKeVU) << pair(p > 0.0, p, pu)
       << gaussRatioCell(v.gauss, v.gaussU, k)
       << (v.integral < 1
               ? kMissingCell
               : QStringLiteral("<td> ") + QString::number(v.integral) + QStringLiteral("</td>"))
       << (v.net > 0.0 ? pairCell(v.net, k * v.netU, 'E', 2, 0) : kMissingCell)
       << (v.back > 0.0 ? pairCell(v.back, k * v.backU, 'E', 2, 0) : kMissingCell);
}

// The marking rows: the automatic marking, then the manual centroid method.
void appendMarkingRows(QStringList* l, void* doc, bool withHeadings, bool withManual) {
  // The return codes of the getters below are not checked, so these starting values are what the
  // report shows for a setting that cannot be read.
  int method = 0, overlap = 0, channels = 0;
  double sigma = 0, factor = 0;
  bool fixed = false, unused = false;
  gxPMGetMethod(doc, &method);
  gxPMGetSigmaCoeff(doc, &sigma);
  gxPMGetFixCalib(doc, &fixed);
  gxPOGetMethod(doc, &overlap);
  // The overlap method decides which of the two amounts is printed: method 2 uses the factor, so
  // 1.5 appears as "1.50 FWHM", and method 0 uses the channel count. Both are read beforehand,
  // whichever is needed.
  gxPOGetFactor(doc, &factor, &unused);
  gxPOGetChannels(doc, &channels);
  auto heading = [&](const QString& text) {
    if (withHeadings)
      *l << QStringLiteral("<tr>") << QStringLiteral("<td><u>") + text + QStringLiteral("</u></td>")
         << QStringLiteral("</tr>");
  };
  heading(ViewText::tr("Automatically marked ROI"));
  appendWeightedRow(l, ViewText::tr("ROI marking method used:"),
                    roiMarkingMethodName(method).trimmed());
  appendPlainRow(l, ViewText::tr("Sigma factor:"), QStringLiteral("%L1").arg(sigma, 0, 'F', 2));
  // The fixed FWHM flag is printed for marking method 4 only; for other methods it is read but
  // left out.
  if (method == 4)
    appendPlainRow(l, ViewText::tr("Using fixed FWHM:"),
                   fixed ? ViewText::tr("True") : ViewText::tr("False"));
  // An overlap method the model dock never stores is named as unknown.
  const QString overlapText = overlap == 2   ? QStringLiteral("%L1 FWHM").arg(factor, 0, 'F', 2)
                              : overlap == 0 ? channelsText(channels)
                                             : ViewText::tr("Unknown method");
  appendPlainRow(l, ViewText::tr("ROI overlaps within:"), overlapText.trimmed());
  if (withManual) {
    heading(ViewText::tr("Manually marked ROI"));
    appendPlainRow(l, ViewText::tr("Manual ROI centroid calculation method:"),
                   centroidMethodText().trimmed());
  }
}

// The peak label, position and significance cells of the Peaks/ROIs section.
bool appendPeakCells(QStringList* row, void* doc, void* roi, int n) {
  // Needs n above 0, which roiSection checks before the call. The row is touched only after the
  // loop, so a false return leaves it without half a set of peak cells.
  std::vector<stDataHolder> peaks(static_cast<size_t>(n));
  int got = 0;
  if (gxROIGetPeaksN(doc, roi, peaks.data(), n, &got) != 0) return false;
  const QString red = QStringLiteral("<font color='#ff0000'>--</font>");
  QString labels, positions, significances;
  for (int i = 0; i < n; ++i) {
    const double position = peaks[static_cast<size_t>(i)].value;
    double significance = 0;
    QString label;
    // The peak is looked up by its position. The label is asked for only once the significance has
    // been found; otherwise the label stays empty and the significance shows red dashes.
    if (gxPEAKGetSignificance(doc, position, &significance) == 0)
      gxPEAKGetLabel(doc, position, &label);
    else
      significance = 0;
    const QString pos = position > 0.0 ? QStringLiteral("%L1").arg(position, 0, 'F', 2) : red;
    const QString sig =
        significance > 0.0 ? QStringLiteral("%L1").arg(significance, 0, 'F', 2) : red;
    // Every peak adds one line to each of the three cells, even when its label is empty. That
    // keeps label, position and significance of the same peak side by side in a multiplet.
    auto add = [i](QString* cell, const QString& value) {
      *cell += i == 0 ? value : QStringLiteral("<br><nobr>") + value + QStringLiteral("</nobr>");
    };
    add(&labels, esc(label));
    add(&positions, pos);
    add(&significances, sig);
  }
  *row << QStringLiteral("<td>") + labels + QStringLiteral("</td>")
       << QStringLiteral("<td>") + positions + QStringLiteral("</td>")
       << QStringLiteral("<td>") + significances + QStringLiteral("</td>");
  return true;
}

QString roiSection(const ReportContext& c, RoiSection kind) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  const bool all = kind == RoiSection::All, autoOnly = kind == RoiSection::Auto,
             manualOnly = kind == RoiSection::Manual, combined = kind == RoiSection::PeaksRois;
  // The two parts are collected separately so that the endings without a matching ROI can return
  // the head and drop the half-built table.
  QStringList head, table;
  appendHead(&head, all          ? ViewText::tr("ROI report")
                    : autoOnly   ? ViewText::tr("Automatically marked ROI report")
                    : manualOnly ? ViewText::tr("Manually marked ROI report")
                                 : ViewText::tr("Peaks/ROIs report"));
  int rois = 0;
  if (gxROIGetNoOfRois(doc, &rois) != 0 || rois <= 0) {
    head << (combined ? ViewText::tr("No ROI has been marked")
                      : ViewText::tr("No ROI has been found"));
    return joined(head);
  }
  QString file;
  gxROIGetFileName(doc, &file);
  // In the manual section the file note belongs to the table part, so it appears below the
  // settings and disappears with the table when no manual ROI exists. In the others it stands in
  // the head and is kept.
  QStringList& noteList = manualOnly ? table : head;
  if (!file.isEmpty())
    appendFileNote(&noteList, ViewText::tr("NOTE: ROIs were loaded from file"), file);
  if (combined) head << reportPeakResults(c, false);
  if (manualOnly) {
    head << QStringLiteral("<table>");
    appendWeightedRow(&head, ViewText::tr("Manual ROI centroid calculation method:"),
                      centroidMethodText().trimmed());
    head << QStringLiteral("</table>") << QStringLiteral("<br />");
  } else {
    head << QStringLiteral("<h3>") +
                (autoOnly ? ViewText::tr("Settings:") : ViewText::tr("Settings for marked ROI:")) +
                QStringLiteral("</h3>")
         << QStringLiteral("<table>");
    // The automatic section gets neither the subheadings nor the manual centroid row, while All
    // and PeaksRois get both.
    appendMarkingRows(&head, doc, !autoOnly, !autoOnly);
    head << QStringLiteral("</table>") << QStringLiteral("<br />");
  }

  table << uncertaintySentence(c.k) << QStringLiteral("<table class=TableRes>")
        << QStringLiteral("<thead>") << QStringLiteral("<tr>") << th(ViewText::tr("Label"));
  // The combined section puts Origin before Type and the others put Type first. The row code
  // further down follows the same two orders, so a column moved here has to be moved there too.
  if (combined)
    table << th(ViewText::tr("Origin")) << th(ViewText::tr("Type"))
          << QStringLiteral("<th>") + ViewText::tr("Peak") + QStringLiteral("<br>") +
                 ViewText::tr("label") + QStringLiteral("</th>")
          << QStringLiteral("<th>") + ViewText::tr("Peak") + QStringLiteral("<br>") +
                 ViewText::tr("position") + QStringLiteral("<br>[chn]</th>")
          << QStringLiteral("<th>") + ViewText::tr("Peak") + QStringLiteral("<br>") +
                 ViewText::tr("significance") + QStringLiteral("<br>[aunits]</th>");
  else {
    table << th(ViewText::tr("Type"));
    if (all) table << th(ViewText::tr("Origin"));
  }
  table << th(ViewText::tr("Limits"), "<br>[chn]</th>")
        << th(ViewText::tr("Centroid"), "<br>[chn]</th>")
        << th(ViewText::tr("Centroid"), "<br>[keV]</th>")
        << th(ViewText::tr("FWHM"), "<br>[chn]</th>") << th(ViewText::tr("FWHM"), "<br>[keV]</th>")
        << th(ViewText::tr("FWHM"), "<br>[%]</th>")
        << th(ViewText::tr("Gaussian ratio"), "<br>[aunits]</th>")
        << th(ViewText::tr("Integral"), "<br>[cnts]</th>")
        << th(ViewText::tr("Net area"), "<br>[cnts]</th>")
        << th(ViewText::tr("Total background"), "<br>[cnts]</th>") << QStringLiteral("</tr>")
        << QStringLiteral("</thead>");

  const std::vector<void*> handles = roiHandles(doc, rois);
  bool anyOfKind = false;
  for (void* roi : handles) {
    const RoiValues v = readRoi(doc, roi);
    // The origin is known only after the ROI has been read, so the filter comes here and not when
    // the handles are fetched.
    if ((autoOnly && v.manual) || (manualOnly && !v.manual)) continue;
    anyOfKind = true;
    // Each row is built in its own list and joins the table when complete. A continue below thus
    // discards the opened row together with its label.
    QStringList row;
    row << QStringLiteral("<tr>")
        << QStringLiteral("<td> ") + esc(v.label) + QStringLiteral(" </td>");
    if (combined) {
      // An ROI without readable limits, data or peaks has nothing to combine and is skipped. This
      // also guarantees the positive count that appendPeakCells needs.
      if (!v.limitsOk || !v.dataOk || v.peaks <= 0) continue;
      row << originCell(v.manual) << typeCell(v.peaks);
      if (!appendPeakCells(&row, doc, roi, v.peaks)) continue;
    } else {
      row << typeCell(v.peaks);
      if (all) row << originCell(v.manual);
    }
    appendRoiCells(&row, v, c.k, combined);
    row << QStringLiteral("</tr>");
    table << row;
  }
  table << QStringLiteral("</table>") << QStringLiteral("<br /><br />");

  // The order of these tests matters: if the handles could not be read, the automatic and manual
  // sections answer with their own message, and the general one is left for All and PeaksRois.
  if (autoOnly && !anyOfKind)
    return joined(head) + QStringLiteral("\nNo ROI marked by automatic engine");
  if (manualOnly && !anyOfKind) return joined(head) + QStringLiteral("\nNo ROI manually marked");
  if (handles.empty()) return joined(head) + QStringLiteral("\nNo ROI has been found");
  return joined(head, table);
}

}  // namespace

QString reportRoisAll(const ReportContext& c) { return roiSection(c, RoiSection::All); }
QString reportRoisAuto(const ReportContext& c) { return roiSection(c, RoiSection::Auto); }
QString reportRoisManual(const ReportContext& c) { return roiSection(c, RoiSection::Manual); }
QString reportPeakSearchMarking(const ReportContext& c) {
  return roiSection(c, RoiSection::PeaksRois);
}

// Sets the four centroid methods side by side for each ROI, independent of the method chosen in
// the settings.
QString reportRoiCentroids(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  QStringList head, table;
  appendHead(&head, ViewText::tr("ROI centroids by all methods"));
  int rois = 0;
  if (gxROIGetNoOfRois(doc, &rois) != 0 || rois <= 0) {
    head << ViewText::tr("No ROI has been found");
    return joined(head);
  }
  QString file;
  gxROIGetFileName(doc, &file);
  if (!file.isEmpty())
    appendFileNote(&table, ViewText::tr("NOTE: ROIs were loaded from file"), file);
  table << uncertaintySentence(c.k) << QStringLiteral("<table class=TableRes>")
        << QStringLiteral("<thead>") << QStringLiteral("<tr>") << th(ViewText::tr("Label"))
        << th(ViewText::tr("Type")) << th(ViewText::tr("Origin"));
  // The words are marked for translation here because tr receives them through a variable, which
  // the extraction tool cannot read. Their order has to match the getters array below.
  for (const char* word : {QT_TRANSLATE_NOOP("TovrinSplitWidget", "Corrected"),
                           QT_TRANSLATE_NOOP("TovrinSplitWidget", "Uncorrected"),
                           QT_TRANSLATE_NOOP("TovrinSplitWidget", "Parabole"),
                           QT_TRANSLATE_NOOP("TovrinSplitWidget", "Gaussian")})
    table << QStringLiteral("<th>") + ViewText::tr("Centroid") + QStringLiteral("<br>") +
                 ViewText::tr(word) + QStringLiteral("<br>[chn]</th>");
  table << QStringLiteral("</tr>") << QStringLiteral("</thead>");

  const std::vector<void*> handles = roiHandles(doc, rois);
  using Getter = int (*)(void*, void*, double*, double*);
  // The four functions share one signature, so index m means the same method in the headings, the
  // values and the cells.
  const Getter getters[4] = {gxROIGetCentroidCorrected, gxROIGetCentroidUncorrected,
                             gxROIGetCentroidParabole, gxROIGetCentroidGaussian};
  for (void* roi : handles) {
    bool manual = false;
    gxROIGetIsManual(doc, roi, &manual);
    // A method that fails is set back to 0 and ends as red dashes in its own column, without
    // affecting the other three.
    double v[4] = {}, u[4] = {};
    for (int m = 0; m < 4; ++m)
      if (getters[m](doc, roi, &v[m], &u[m]) != 0) v[m] = u[m] = 0;
    int n = 0;
    QString label;
    gxROIGetType(doc, roi, &n);
    gxROIGetLabel(doc, roi, &label);
    table << QStringLiteral("<tr>")
          << QStringLiteral("<td> ") + esc(label) + QStringLiteral(" </td>") << typeCell(n)
          << originCell(manual);
    for (int m = 0; m < 4; ++m)
      table << (v[m] > 0.0 ? pairCell(v[m], c.k * u[m], 'F', 2, 0)
                           : QStringLiteral("<td><FONT COLOR='#ff0000'>--</td>"));
    table << QStringLiteral("</tr>");
  }
  table << QStringLiteral("</table>") << QStringLiteral("<br /><br />");
  // The ROI count was positive, but no handle could be read. The file note sits in the table part
  // and is dropped with it.
  if (handles.empty()) return joined(head) + QStringLiteral("\nNo ROI has been found");
  return joined(head, table);
}

}  // namespace reports
