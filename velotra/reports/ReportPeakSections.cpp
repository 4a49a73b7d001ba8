// The peak sections: manually added peaks, every peak with the search
// settings, and the peaks of the automatic search.
#include <vector>

#include "ProgramTables.h"
#include "ReportCells.h"
#include "ReportHtml.h"
#include "gx.h"

namespace reports {

namespace {

// The kind selects both peaks and columns. Results takes every peak, while Manual and Search
// divide them by isAutomatic; Manual alone has no significance column.
enum class PeakSection { Manual, Results, Search };

// Every type other than these two counts as manual, peakNone included, so each peak belongs to
// exactly one of the Manual and Search sections.
bool isAutomatic(peakType t) { return t == peakAutoInRoi || t == peakSearch; }

// A type outside the table takes the name at index 3, so the table must hold at least four names.
QString typeName(peakType t) {
  const QStringList& names = peakTypeNames();
  const int i = static_cast<int>(t);
  return i >= 0 && i < names.size() ? names.at(i) : names.at(3);
}

// Appends a complete table of its own, so it can go into the head of the search report or into the
// separate settings list of the results report.
void appendSearchSettings(QStringList* l, void* doc) {
  int method = -1, width = 0;
  double sensitivity = 0;
  gxPSGetMethod(doc, &method);
  gxPSGetSensitivity(doc, &sensitivity);
  gxPSGetFilterWidth(doc, &width);
  *l << QStringLiteral("<table>");
  appendWeightedRow(l, ViewText::tr("Method:"), peakSearchMethodName(method).trimmed());
  appendPlainRow(l, ViewText::tr("Sensitivity:"),
                 QStringLiteral("%L1").arg(sensitivity, 0, 'F', 2));
  appendPlainRow(l, ViewText::tr("Filter width:"), channelsText(width).trimmed());
  *l << QStringLiteral("</table>") << QStringLiteral("<br />");
}

// The peaks of the document in its order, read into a buffer of its count.
std::vector<stDataHolder> peakCentroids(void* doc, int peaks) {
  std::vector<stDataHolder> c(static_cast<size_t>(qMax(peaks, 0)));
  int count = 0;
  // The test for peaks comes first, so the call is not made with an empty buffer. A failed read
  // gives an empty list, and the sections then behave as if no peak was met.
  if (peaks <= 0 || gxPEAKGetCentroidsN(doc, c.data(), peaks, &count) != 0) return {};
  // Drops entries that were not filled and guards against a count beyond the buffer: with room for
  // 5 peaks, a count of 3 leaves 3 and a count of 7 leaves 5.
  c.resize(static_cast<size_t>(qBound(0, count, peaks)));
  return c;
}

// Carries what outlives a single row: which kinds of peak were met, and whether a region's cell
// from an earlier row still spans the current one. Each report starts with a fresh state.
struct PeakTableState {
  bool metAuto = false, metManual = false;
  QString previousRelated;
  bool spanOpen = false;
};

// Builds the table rows of one section into `table`; returns whether a peak
// of the section's kind was met (with or without a row).
bool appendPeakRows(QStringList* table, void* doc, double k, PeakSection kind, int peaks,
                    int identifiedCount, PeakTableState* state) {
  const bool results = kind == PeakSection::Results, search = kind == PeakSection::Search;
  const QString missing =
      search ? QStringLiteral("<td><FONT COLOR='#ff0000'> - </td>") : kMissingCell;
  bool met = false;
  for (const stDataHolder& c : peakCentroids(doc, peaks)) {
    peakType type = peakNone;
    QString label, roiLabel;
    bool identified = false;
    stNucLib lib;
    void* roi = nullptr;
    int roiPeaks = 1;
    double significance = 0;
    bool libOk = false;
    // Shared by both branches below, which need it at different moments: Results reads it for
    // every peak, the other kinds only after a peak has passed the type filter. A failed region
    // lookup leaves a null handle, which is treated as no region.
    auto readAssignmentAndRoi = [&]() {
      libOk = gxPEAKGetNucLibData(doc, c.value, &identified, &lib) == 0;
      if (gxPEAKGetRoiHandler(doc, c.value, &roi) != 0) roi = nullptr;
      if (roi) {
        gxROIGetLabel(doc, roi, &roiLabel);
        gxROIGetType(doc, roi, &roiPeaks);
      }
    };
    if (results) {
      readAssignmentAndRoi();
      gxPEAKGetType(doc, c.value, &type);
      gxPEAKGetSignificance(doc, c.value, &significance);
      gxPEAKGetLabel(doc, c.value, &label);
    } else {
      gxPEAKGetType(doc, c.value, &type);
      // Both sides are booleans: Search skips peaks that are not automatic and Manual skips those
      // that are.
      if (isAutomatic(type) != search) continue;
      if (search) gxPEAKGetSignificance(doc, c.value, &significance);
      gxPEAKGetLabel(doc, c.value, &label);
      readAssignmentAndRoi();
    }
    // Recorded before the energy check below, so a peak without a usable energy still counts as
    // met, and the report does not claim that no such peak exists.
    met = true;
    (isAutomatic(type) ? state->metAuto : state->metManual) = true;
    const bool assigned = libOk && identified;

    double e = 0, eu = 0;
    if (gxCALEnGetEnOfChnWithUnc(doc, c.value, c.uncertainty, &e, &eu) != 0 || !(e > 0.0)) continue;

    QStringList row;
    row << QStringLiteral("<tr>") << QStringLiteral("<td> ") + esc(label) + QStringLiteral(" </td>")
        << QStringLiteral("<td> ") + typeName(type) + QStringLiteral(" </td>");
    if (results) {
      QString related = QStringLiteral("--");
      if (roi) {
        // The previous text may carry the multiplet note after the label, so it is searched for
        // the label and not compared as a whole. When the label is not in it, a new region has
        // begun and needs its own cell.
        if (!state->previousRelated.contains(esc(roiLabel))) state->spanOpen = false;
        related = esc(roiLabel);
        if (roiPeaks > 1) related += QStringLiteral("<br>") + ViewText::tr(" (Multiplet)");
      } else {
        roiPeaks = 1;
      }
      // A region of three peaks writes one cell with a rowspan of 3 in its first row, and its next
      // two rows add no cell because the span is open. This relies on the peaks of a region
      // following each other in the list.
      if (roiPeaks <= 1) {
        row << QStringLiteral("<td> ") + related + QStringLiteral(" </td>");
        state->spanOpen = false;
      } else if (!state->spanOpen) {
        row << QStringLiteral("<td align=center rowspan=%1> ").arg(roiPeaks) + related +
                   QStringLiteral(" </td>");
        state->spanOpen = true;
      }
      state->previousRelated = related;
    } else {
      QString related = QStringLiteral("--");
      if (roi) {
        // No cells are merged in the Manual and Search tables, so each row names its region
        // itself, with "ROI" standing in for an empty label.
        related = roiLabel.isEmpty() ? QStringLiteral("ROI") : esc(roiLabel);
        if (roiPeaks > 1)
          related += search ? QStringLiteral(" ") + ViewText::tr("(Multiplet)")
                            : ViewText::tr(" (Multiplet)");
      }
      row << QStringLiteral("<td> ") + related + QStringLiteral(" </td>");
    }
    row << (c.value > 0.0 ? pairCell(c.value, k * c.uncertainty, 'F', 2, 10) : missing)
        << pairCell(e, k * eu, 'F', 2, 10);
    if (kind != PeakSection::Manual)
      row << (significance > 0.0 ? QStringLiteral("<td> %L1 </td>").arg(significance, 10, 'F', 2)
                                 : missing);
    // Uses the same condition as the heading in appendTableHead; the two must change together or
    // the columns shift.
    if (identifiedCount > 0)
      row << (assigned ? QStringLiteral("<td> ") + esc(lib.label) + QStringLiteral(" </td>")
                       : unnamedPeakCell(doc, c.value));
    row << QStringLiteral("</tr>");
    // Unassigned peaks are shaded only if the document has identified peaks at all; otherwise
    // every row would be coloured and the shading would tell nothing.
    if (!assigned && identifiedCount != 0) shadeRow(&row, QStringLiteral("#FFF0F0"));
    *table << row;
  }
  return met;
}

// Writes five columns for every kind, one more for significance and one more if peaks are
// identified: five for Manual without identified peaks, seven for Results with them. The table is
// left open, and the caller closes it after the rows.
void appendTableHead(QStringList* table, double k, PeakSection kind, int identifiedCount) {
  const bool search = kind == PeakSection::Search;
  *table
      << uncertaintySentence(k)
      << (search
              ? QStringLiteral(
                    "<table class=TableRes table border=1 style=border-style:solid cellspacing=-1 "
                    "cellpadding=2>")
              : QStringLiteral("<table class=TableRes>"))
      << QStringLiteral("<thead>") << QStringLiteral("<tr>")
      << QStringLiteral("<th>") + ViewText::tr("Label") + QStringLiteral("</th>")
      << QStringLiteral("<th>") + ViewText::tr("Type") + QStringLiteral("</th>")
      << (search
              ? QStringLiteral("<th>") + ViewText::tr("Related") + QStringLiteral("<br>") +
                    ViewText::tr("ROI") + QStringLiteral("</th>")
              : QStringLiteral("<th>") + ViewText::tr("Related") + QStringLiteral("<br>ROI</th>"))
      << QStringLiteral("<th>") + ViewText::tr("Position") + QStringLiteral("<br>[chn]</th>")
      << QStringLiteral("<th>") + ViewText::tr("Position") + QStringLiteral("<br>[keV]</th>");
  if (kind != PeakSection::Manual)
    *table << QStringLiteral("<th>") + ViewText::tr("Significance") +
                  QStringLiteral("<br>[aunits]</th>");
  if (identifiedCount > 0)
    *table << QStringLiteral("<th>") + ViewText::tr("Identified nuclide") +
                  QStringLiteral("<br>(NID)</th>");
  *table << QStringLiteral("</tr>") << QStringLiteral("</thead>");
}

// A failure counts as no identified peaks, which removes the nuclide column and the shading.
int identifiedPeaks(void* doc) {
  int n = 0;
  if (gxPEAKGetNumberIdentified(doc, &n) != 0) return 0;
  return n;
}

}  // namespace

QString reportManualPeaks(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  QStringList head, table;
  appendHead(&head, ViewText::tr("Manually added peaks report"));
  int peaks = 0;
  gxPEAKGetNumber(doc, &peaks);
  const QString none = ViewText::tr("No manual peaks have been found");
  if (peaks <= 0) return joined(head << none);
  const int identified = identifiedPeaks(doc);
  appendTableHead(&table, c.k, PeakSection::Manual, identified);
  PeakTableState state;
  // The table is built before it is known whether it is needed: with only automatic peaks met is
  // false, and the finished table is dropped for the message.
  const bool met = appendPeakRows(&table, doc, c.k, PeakSection::Manual, peaks, identified, &state);
  table << QStringLiteral("</table>") << QStringLiteral("<br /><br />");
  return met ? joined(head, table) : joined(head << none);
}

// The settings are kept apart from the head because only the finished rows tell whether any
// automatic peak was met. Without the title the sections can stand under a heading supplied by the
// caller.
QString reportPeakResults(const ReportContext& c, bool withTitle) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  QStringList head, settings, table;
  if (withTitle) appendHead(&head, ViewText::tr("Peak results report"));
  int peaks = 0;
  gxPEAKGetNumber(doc, &peaks);
  if (peaks == 0) return joined(head << ViewText::tr("No peaks have been included..."));
  settings << QStringLiteral("<h3>") + ViewText::tr("Settings for automatic peak search:") +
                  QStringLiteral("</h3>");
  appendSearchSettings(&settings, doc);
  const int identified = identifiedPeaks(doc);
  appendTableHead(&table, c.k, PeakSection::Results, identified);
  PeakTableState state;
  appendPeakRows(&table, doc, c.k, PeakSection::Results, peaks, identified, &state);
  table << QStringLiteral("</table>") << QStringLiteral("<br /><br />");
  // Search settings are shown only with at least one automatic peak; otherwise a sentence after
  // the table says there was none.
  if (state.metAuto)
    head << settings;
  else
    table << ViewText::tr("There are no peaks found by auto Peak Search engine.");
  if (!state.metManual) table << ViewText::tr("There are no manually inserted peaks.");
  return joined(head, table);
}

QString reportPeakSearch(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  QStringList head, table;
  appendHead(&head, ViewText::tr("Automatic peak search report"));
  // Unlike in the results report, the settings go into the head before the peaks are counted, so
  // they are printed even when the search found nothing.
  appendSearchSettings(&head, doc);
  int peaks = 0;
  gxPEAKGetNumber(doc, &peaks);
  if (peaks <= 0)
    return joined(head << QStringLiteral("No peaks found by auto Peak Search engine"));
  const int identified = identifiedPeaks(doc);
  appendTableHead(&table, c.k, PeakSection::Search, identified);
  PeakTableState state;
  const bool met = appendPeakRows(&table, doc, c.k, PeakSection::Search, peaks, identified, &state);
  table << QStringLiteral("</table>") << QStringLiteral("<br />");
  return met ? joined(head, table)
             : joined(head << ViewText::tr("No peaks found by auto Peak Search engine"));
}

}  // namespace reports
