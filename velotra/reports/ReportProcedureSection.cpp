// The procedure the document carries: identity, sample, presets, the
// files it applies and what it does with the report.
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "FileKinds.h"
#include "HarlinAdminRecords.h"
#include "PageSections.h"
#include "ReportHtml.h"
#include "UnitsTexts.h"
#include "gx.h"

namespace reports {

// Builds a three-column HTML table as a list of fragments that joined() turns into the result. An
// unreadable document, or one that holds no procedure, gives an empty string. With deviceConnected
// the table also shows the acquisition presets and the name of the saved full file.
QString reportProcedure(const ReportContext& c, bool deviceConnected) {
  if (!readable(c)) return QString();
  bool present = false;
  if (gxPROCIsProcedure(c.document, &present) != 0 || !present) return QString();
  stProcedureData p;
  gxPROCGetData(c.document, &p);

  const QString empty = QStringLiteral("<td> </td>");
  QStringList lines;
  appendHead(&lines, ViewText::tr("Procedure settings report"));
  lines << QStringLiteral("<table>");
  // A group row puts its bold label in the first column; item rows leave that column empty and use
  // the second and third. Each row must fill three cells, or the columns no longer line up.
  auto group = [&](const QString& label) {
    lines << QStringLiteral("<tr>") << QStringLiteral("<td><b>") + label + QStringLiteral("</b></td>") << empty << empty
          << QStringLiteral("</tr>");
  };
  auto itemCell = [&](const QString& label, const QString& cell) {
    lines << QStringLiteral("<tr>") << empty << QStringLiteral("<td>") + label + QStringLiteral("</td>") << cell
          << QStringLiteral("</tr>");
  };
  // The value goes into the markup as it is, so text taken from the document has to pass through
  // esc() before it gets here.
  auto item = [&](const QString& label, const QString& value) {
    itemCell(label, QStringLiteral("<td>%1</td>").arg(value));
  };
  auto yesNo = [](bool b) { return b ? ViewText::tr("Yes") : ViewText::tr("No"); };

  group(ViewText::tr("Procedure:"));
  item(ViewText::tr("Name/ID:"), esc(p.id));
  item(ViewText::tr("Operator:"), esc(p.operatorName));
  item(ViewText::tr("Reference document:"), esc(p.referenceDocument));

  group(ViewText::tr("Sample:"));
  item(ViewText::tr("ID:"), esc(p.sampleId));
  item(ViewText::tr("Operator:"), esc(p.sampleOperator));
  itemCell(ViewText::tr("Date/time:"),
           QStringLiteral("<td>") + QLocale().toString(p.sampleDate, QLocale::ShortFormat) + QStringLiteral("</td>"));
  item(ViewText::tr("Mass:"), valueWithUncertainty(p.sampleMass.value, p.sampleMass.uncertainty, massUnitName(0)));
  item(ViewText::tr("Volume:"),
       valueWithUncertainty(p.sampleVolume.value, p.sampleVolume.uncertainty, volumeUnitName(0)));

  if (deviceConnected) {
    group(ViewText::tr("Acquisition:"));
    // The mode is put together from the presets that are on: time and counts give, for example,
    // "Live time + Counts", and neither gives "Forever".
    QString mode;
    if (p.timePresetOn) mode += p.timePresetKind != 0 ? ViewText::tr("Real time") : ViewText::tr("Live time");
    if (p.countsPresetOn) {
      if (!mode.isEmpty()) mode += QStringLiteral(" + ");
      mode += ViewText::tr("Counts");
    }
    if (mode.isEmpty()) mode = ViewText::tr("Forever");
    item(ViewText::tr("Acquisition mode:"), mode);
    // %L1 follows the default locale, so 3600 reads "3,600.00 s" in an English one.
    if (p.timePresetOn)
      itemCell(ViewText::tr("Preset value:"), QStringLiteral("<td>%L1 s</td>").arg(p.timePresetValue, 0, 'f', 2));
    if (p.countsPresetOn) {
      // Number first, then unit. Parameters 2 and 3 are the channel limits; parameter 1 is the
      // number of counts and reuses the pattern with another unit.
      const QString channels = QStringLiteral("<td>%L1 %2</td>");
      itemCell(ViewText::tr("ROI low limit:"), channels.arg(p.countsPresetParam2).arg(ViewText::tr("channels")));
      itemCell(ViewText::tr("ROI high limit:"), channels.arg(p.countsPresetParam3).arg(ViewText::tr("channels")));
      itemCell(ViewText::tr("Preset value on counts:"),
               channels.arg(p.countsPresetParam1).arg(ViewText::tr("counts")));
    }
  }

  group(ViewText::tr("Templates:"));
  // A full template stands in for the separate calibration, efficiency, ROI, analysis and
  // radiations files, so either it or they are listed.
  if (p.fullTemplate) {
    item(ViewText::tr("Full template used:"), esc(p.fullTemplateFile));
  } else {
    item(ViewText::tr("Calibration file:"), esc(p.energyCalibrationFile));
    item(ViewText::tr("Efficiency file:"), esc(p.efficiencyFile));
    // Written out by hand because the first column, empty in item rows, can carry the "use only
    // file" mark. Without an ROI file the row is dropped, while the other files keep their row
    // even when the name is empty.
    if (!p.roiFile.isEmpty())
      lines << QStringLiteral("<tr>")
            << (p.roiFileOnly ? QStringLiteral("<td>[") + ViewText::tr("use only file") + QStringLiteral("]</td>") : empty)
            << QStringLiteral("<td>") + ViewText::tr("ROIs file:") + QStringLiteral("</td>")
            << QStringLiteral("<td>%1</td>").arg(esc(p.roiFile)) << QStringLiteral("</tr>");
    item(ViewText::tr("Analysis file:"), esc(p.modelFile));
    item(ViewText::tr("Radiations file:"), esc(p.libraryFile));
  }

  group(ViewText::tr("Report:"));
  if (p.includeReport) {
    item(ViewText::tr("Template filename:"), esc(p.reportTemplate));
    item(ViewText::tr("Print report?"), yesNo(p.reportOption1));
    item(ViewText::tr("Save report?"), yesNo(p.reportOption2));
  } else {
    lines << QStringLiteral("<tr>") << empty
          << QStringLiteral("<td>") + ViewText::tr("Not generated") + QStringLiteral("</td>") << empty
          << QStringLiteral("</tr>");
  }

  // The two file rows below depend on these same conditions, so the group opens only when at least
  // one of them follows.
  if (p.reportOption2 || deviceConnected) {
    group(ViewText::tr("Output files:"));
    item(ViewText::tr("Location:"), esc(QFileInfo(p.fileName).absolutePath()));
    // Only the bare name is shown, since the directory already stands under "Location:". Both
    // output names are derived from p.fileName.
    if (p.reportOption2) item(ViewText::tr("Saved report:"), esc(QFileInfo(toHtmlFileName(p.fileName)).fileName()));
    if (deviceConnected)
      item(ViewText::tr("Saved full file:"), esc(QFileInfo(toGxmlFileName(p.fileName)).fileName()));
  }
  lines << QStringLiteral("</table>") << QStringLiteral("<br /><br />");
  return joined(lines);
}

}  // namespace reports
