// The report pane: the view's report members forward to the report page's
// assembly, over a context that reads this view. No section is built while
// the document is with the fitting thread.
#include <QTextEdit>

#include "OutputPair.h"
#include "ReportAssembly.h"
#include "ReportTemplate.h"
#include "ResultSections.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"

reports::ReportContext TovrinSplitWidget::reportContext() const {
  reports::ReportContext context;
  context.document = gxHandle;
  context.k = dReportUncFactor;
  context.documentPath = strFileName;
  context.busy = [this]() { return isFitRunning(); };
  context.grapher = plot ? plot->grapher() : nullptr;
  context.laterPictures = laterPictures.get();
  context.silentRun = bSilenceMode;
  context.deviceConnected = deviceHandle != nullptr;
  context.user = userSession().user();
  return context;
}

void TovrinSplitWidget::setUpReport(ReportTemplate* settings) {
  // A view made without the main window's shared settings (a test, a tool)
  // keeps settings of its own, so the report members always have some.
  reportTemplate = settings ? settings : new ReportTemplate(this);
  reportSections = std::make_unique<reports::ReportSections>([this]() { return reportContext(); });
  reportAssembly = std::make_unique<reports::ReportAssembly>(reportView, reportTemplate, reportSections.get());
}

QString TovrinSplitWidget::reportSection(const QString& tag) {
  if (!gxHandle || isFitRunning()) return QString();
  return reportAssembly->reportSectionForTag(tag);
}

void TovrinSplitWidget::showReport(int iRepCode) {
  iLastReport = iRepCode;
  if (isFitRunning() || iRepCode < 0) return;
  reportAssembly->showReport(static_cast<unsigned>(iRepCode));
}

void TovrinSplitWidget::showChosenReport(int iRepCode) {
  iLastReport = iRepCode;
  if (isFitRunning() || iRepCode < 0) return;
  reportAssembly->showChosenReport(static_cast<unsigned>(iRepCode));
}

QString TovrinSplitWidget::paperReportHtml(bool rebuild, bool interactive) {
  if (!isFitRunning() && (rebuild || !reportAssembly->holdsPaperReport())) buildTemplateReport();
  return reportHtml(interactive);
}

// Nobody looked at the plot of an unattended run: its picture in the report
// is drawn from the analysed document, not taken of the plot as it stands.
void TovrinSplitWidget::drawPlotForUnattendedReport() {
  if ((bSilenceMode || bBatchMode) && plot && gxHandle) plot->showAnalysedDocument(gxHandle);
}

void TovrinSplitWidget::buildTemplateReport() {
  if (isFitRunning()) return;
  drawPlotForUnattendedReport();
  reportAssembly->buildTemplateReport();
}

bool TovrinSplitWidget::buildTemplateReportFromFile(const QString& path) {
  if (isFitRunning()) return false;
  drawPlotForUnattendedReport();
  return reportAssembly->buildTemplateReportFromFile(path);
}

bool TovrinSplitWidget::buildTemplateReportFromLines(const QStringList& lines, QString* why) {
  if (isFitRunning()) {
    *why = tr("The document is being fitted: no report was made.");
    return false;
  }
  drawPlotForUnattendedReport();
  if (reportAssembly->buildTemplateReport(lines, why)) return true;
  *why = tr("The report was not made: %1").arg(*why);
  return false;
}

QString TovrinSplitWidget::reportHtml(bool interactive) {
  // The page of a file is made from the report's body: a pane that nobody
  // looks at (a silent run's) is not laid out for it, which for a long
  // report costs far more than the report itself.
  if (!isFitRunning()) reportAssembly->buildRequestedReport();
  return reportAssembly->exportedHtml(interactive);
}

QByteArray TovrinSplitWidget::reportFilePage(const QString& runStamp) {
  if (!isFitRunning()) reportAssembly->buildRequestedReport();
  return reportAssembly->exportedUtf8(true, [&runStamp](const QString& before) {
    return runStamp.isEmpty() ? before : stampedReportPage(before, runStamp);
  });
}

QString TovrinSplitWidget::quantificationReportHtml() {
  // The page as the pane lays it out.
  ensureReportPane();
  return reportAssembly->quantificationReportHtml();
}

QString TovrinSplitWidget::reportAll() const { return reportSections->reportAll(); }

void TovrinSplitWidget::updateReport() { buildTemplateReport(); }

void TovrinSplitWidget::clearReport() { reportAssembly->clearReport(); }
