// The report pane: one section by its code, the page built from the shared
// report settings, and the complete page for saving. The sections are the
// report's result sections; none is built while the document is with the
// fitting thread.
#include <QMap>
#include <QTextEdit>
#include <algorithm>
#include <functional>

#include "ReportPage.h"
#include "ReportTemplate.h"
#include "ResultSections.h"
#include "TovrinSplitWidget.h"
#include "gx.h"

namespace {
using Section = std::function<QString(const reports::ReportContext&)>;

// The result sections by their template tag.
const QMap<QString, Section>& sectionsByTag() {
  using namespace reports;
  using C = ReportContext;
  static const QMap<QString, Section> sections = {
      {QStringLiteral("_TABBACKMODEL"), [](const C& c) { return reportBackgroundModel(c); }},
      {QStringLiteral("_TABRADLINES"), [](const C& c) { return reportRadiationLines(c); }},
      {QStringLiteral("_TABCALALL"), [](const C& c) { return reportAllCalibrations(c); }},
      {QStringLiteral("_TABCALEN"), [](const C& c) { return reportEnergyCalibration(c); }},
      {QStringLiteral("_TABCALFWHM"), [](const C& c) { return reportFwhmCalibration(c); }},
      {QStringLiteral("_TABCALENFWHM"), [](const C& c) { return reportEnergyFwhmCalibration(c); }},
      {QStringLiteral("_TABCALEFF"), [](const C& c) { return reportEfficiencyCalibration(c); }},
      {QStringLiteral("_TABROIALL"), [](const C& c) { return reportRoisAll(c); }},
      {QStringLiteral("_TABROIAUTO"), [](const C& c) { return reportRoisAuto(c); }},
      {QStringLiteral("_TABROIMANUAL"), [](const C& c) { return reportRoisManual(c); }},
      {QStringLiteral("_TABROICENTROIDS"), [](const C& c) { return reportRoiCentroids(c); }},
      {QStringLiteral("_TABPEAKSEARCHMARKING"), [](const C& c) { return reportPeakSearchMarking(c); }},
      {QStringLiteral("_TABPEAKSRESULTS"), [](const C& c) { return reportPeakResults(c, true); }},
      {QStringLiteral("_TABPSRESULTS"), [](const C& c) { return reportPeakSearch(c); }},
      {QStringLiteral("_TABPEAKMANUALRESULTS"), [](const C& c) { return reportManualPeaks(c); }},
      {QStringLiteral("_TABFIT"), [](const C& c) { return reportPeakFit(c, true, false); }},
      {QStringLiteral("_TABFIT:NOUNC"), [](const C& c) { return reportPeakFit(c, false, false); }},
      {QStringLiteral("_TABFIT:REFCORR"), [](const C& c) { return reportPeakFit(c, true, true); }},
      {QStringLiteral("_TABFIT:REFCORR:NOUNC"), [](const C& c) { return reportPeakFit(c, false, true); }},
      {QStringLiteral("_TABNIDALL"), [](const C& c) { return reportNuclideIdentification(c, 0); }},
      {QStringLiteral("_TABNIDNOTID"), [](const C& c) { return reportNuclideIdentification(c, -1); }},
      {QStringLiteral("_TABNIDYESID"), [](const C& c) { return reportNuclideIdentification(c, 1); }},
      {QStringLiteral("_TABNIDEXTENDED"), [](const C& c) { return reportNuclideIdentification(c, 2); }},
      {QStringLiteral("_TABQUANTIFY"), [](const C& c) { return reportQuantification(c, 0); }},
      {QStringLiteral("_TABQUANTIFYSIMPLIFIED"), [](const C& c) { return reportActivityShort(c, 0, 0); }},
      {QStringLiteral("_TABEXTLIBMDA"), [](const C& c) { return reportQuantification(c, 1); }},
      {QStringLiteral("_TABISO11929"), [](const C& c) { return reportIso11929(c, 1, 0); }},
  };
  return sections;
}

// The fit tag follows the document's fit report settings.
QString fitTag(void* doc) {
  bool uncertainties = true, referenceCorrection = false;
  gxPFGetReportSettings(doc, &uncertainties, nullptr, nullptr, nullptr, &referenceCorrection);
  QString tag = QStringLiteral("_TABFIT");
  if (referenceCorrection) tag += QStringLiteral(":REFCORR");
  if (!uncertainties) tag += QStringLiteral(":NOUNC");
  return tag;
}

QString tagOfCode(int code, void* doc) {
  static const QMap<int, QString> tags = {
      {2, QStringLiteral("_TABCALALL")},        {3, QStringLiteral("_TABCALEN")},
      {4, QStringLiteral("_TABCALFWHM")},       {5, QStringLiteral("_TABCALENFWHM")},
      {7, QStringLiteral("_TABCALEFF")},        {10, QStringLiteral("_TABROIALL")},
      {12, QStringLiteral("_TABROIMANUAL")},    {14, QStringLiteral("_TABPEAKSEARCHMARKING")},
      {19, QStringLiteral("_TABPEAKSRESULTS")}, {23, QStringLiteral("_TABNIDALL")},
      {28, QStringLiteral("_TABQUANTIFY")},
  };
  return code == 21 ? fitTag(doc) : tags.value(code);
}

// The tags of the built-in report types (1 short, 2 full).
QStringList reportTypeTags(int type) {
  QStringList tags = {QStringLiteral("_TABCALALL"), QStringLiteral("_TABPEAKSRESULTS"),
                      QStringLiteral("_TABNIDALL"), QStringLiteral("_TABQUANTIFY")};
  if (type == 2) {
    tags.insert(1, QStringLiteral("_TABROIALL"));
    tags.insert(3, QStringLiteral("_TABFIT"));
  }
  return tags;
}
}  // namespace

QString TovrinSplitWidget::reportSection(const QString& tag) {
  if (!gxHandle || bFitRunning) return QString();
  const Section section = sectionsByTag().value(tag);
  if (!section) return QString();
  reports::ReportContext context;
  context.document = gxHandle;
  context.k = dReportUncFactor;
  context.documentPath = strFileName;
  return section(context);
}

void TovrinSplitWidget::showReport(int iRepCode) {
  iLastReport = iRepCode;
  if (bFitRunning) return;
  const QString section = reportSection(tagOfCode(iRepCode, gxHandle));
  if (reportTemplate && reportTemplate->appendMode())
    strReportHtml += section;
  else
    strReportHtml = section;
  reportView->setHtml(reportHtml(true));
}

void TovrinSplitWidget::buildTemplateReport() {
  if (bFitRunning) return;
  const int type = reportTemplate ? reportTemplate->reportType() : 1;
  const QStringList lines =
      type == 3 && reportTemplate ? reportTemplate->templateLines() : reportTypeTags(type);
  QString body;
  for (const QString& line : lines) {
    const QString tag = line.trimmed();
    body += tag.startsWith(QLatin1String("_TAB")) ? reportSection(tag) : line + QLatin1Char('\n');
  }
  strReportHtml = body;
  reportView->setHtml(reportHtml(true));
}

QString TovrinSplitWidget::reportHtml(bool) {
  const QFont font = reportView->font();
  return reports::reportPage(strReportHtml, false, font.family(), std::max(1, font.pointSize()));
}

void TovrinSplitWidget::updateReport() { buildTemplateReport(); }

void TovrinSplitWidget::clearReport() {
  reportView->clear();
  strReportHtml.clear();
}
