// Report export to HTML or PDF, printing and the print preview.
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>

#include "ExtFileDialog.h"
#include "MainWindow.h"
#include "ProgressWork.h"
#include "Prompts.h"
#include "ReportPrinting.h"
#include "SavingFolders.h"
#include "TovrinSplitWidget.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"

namespace {

const QStringList kReportFormats = {QStringLiteral("html"), QStringLiteral("pdf")};

// The page is written as UTF-8 and says so, so that µ, ³ and ± survive
// whatever the reader's default encoding is.
QString withCharset(const QString& html) {
  if (html.contains(QRegularExpression(QStringLiteral("<meta[^>]*charset"), QRegularExpression::CaseInsensitiveOption)))
    return html;
  const QString meta = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
  const QRegularExpression head(QStringLiteral("<head[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = head.match(html);
  if (m.hasMatch()) return QString(html).insert(m.capturedEnd(), meta);
  return QStringLiteral("<head>") + meta + QStringLiteral("</head>") + html;
}

// A printer that goes nowhere: no system printer and no output file.
bool hasNoDestination(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName().isEmpty()
                                                          : printer.outputFileName().isEmpty();
}

}  // namespace

bool MainWindow::writeReportFile(TovrinSplitWidget* view, const QString& file, const QString& format) {
  // Both replace the file only once complete, so a failure keeps an older one.
  QString why;
  bool written = false;
  if (format == QLatin1String("pdf")) {
    // The pages are laid out on a worker thread, the file dialog already
    // gone from the screen; the printer is made here, where printers are.
    const QString page = view->paperReportHtml(false);
    auto printer = reports::createReportPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    runShowingProgress(this, tr("Writing the report into %1...").arg(QDir::toNativeSeparators(file)),
                       [&]() { written = reports::writeReportPdf(file, page, printer.get(), &why); });
  } else {
    written = reports::writeReportHtml(file, withCharset(view->paperReportHtml(false, true)), &why);
  }
  if (written) return true;
  const QString text = tr("The report could not be exported into %1: %2").arg(file, why);
  setStatus(text, true);
  if (!silentMode) prompts().critical(this, tr("Velotra"), text);
  return false;
}

void MainWindow::exportReport() {
  TovrinSplitWidget* view = commandView(UserAction::Reports);
  if (!view) return;
  VelotraSettings settings;
  QString format = settings.value(QStringLiteral("reportexport/fileformat"), kReportFormats[0]).toString();
  if (!kReportFormats.contains(format)) format = kReportFormats[0];
  const QStringList filters = imageFileFilters(kReportFormats);

  ExtFileDialog dialog(this, 0);
  dialog.setObjectName(QStringLiteral("exportReportDialog"));
  dialog.setWindowTitle(tr("Export current report into a file..."));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setLineEditVisible(false);
  dialog.setNameFilters(filters);
  if (settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool()) {
    const QString root = settings.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();
    dialog.setDirectory(settings.value(QStringLiteral("default_saving_dirs/Reports"), root).toString());
  }
  dialog.setDefaultSuffix(format);
  dialog.selectNameFilter(filters[kReportFormats.indexOf(format)]);
  dialog.selectFile(QFileInfo(view->getFileName()).baseName() + QStringLiteral("_Report.") + format);
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& f) {
    const int i = filters.indexOf(f);
    if (i >= 0) dialog.setDefaultSuffix(kReportFormats[i]);
  });
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;

  // The suffix the name ends with decides, so that "x.pdf" typed under the
  // HTML filter is a PDF; a name with any other suffix gets the filter's.
  QString file = dialog.selectedFiles().first();
  const QString typed = QFileInfo(file).suffix().toLower();
  if (typed == QLatin1String("pdf"))
    format = QStringLiteral("pdf");
  else if (typed == QLatin1String("html") || typed == QLatin1String("htm"))
    format = QStringLiteral("html");
  else {
    format = kReportFormats.contains(dialog.defaultSuffix()) ? dialog.defaultSuffix() : kReportFormats[0];
    file += QLatin1Char('.') + format;
  }
  if (!writeReportFile(view, file, format)) {
    insertLogBookEntry(actionCode(UserAction::Reports), tr("The report could not be exported"),
                       file);
    return;
  }
  settings.setValue(QStringLiteral("reportexport/fileformat"), format);
  setStatus(tr("Report exported into %1").arg(QDir::toNativeSeparators(file)), StatusKind::Success);
  insertLogBookEntry(
      actionCode(UserAction::Reports),
      tr("Report of %1 exported successfully").arg(QFileInfo(view->getFileName()).fileName()),
      file);
}

void MainWindow::printReport(bool rebuild) {
  TovrinSplitWidget* view = commandView(UserAction::Reports);
  if (!view) return;
  // The page the pane shows, the preview and the PDF alike.
  const QString page = view->paperReportHtml(rebuild);
  std::unique_ptr<QPrinter> printer = reports::createReportPrinter();
  printer->setDuplex(QPrinter::DuplexAuto);
  if (VelotraSettings().value(QStringLiteral("reports/showPreview"), false).toBool()) {
    reports::printReportPage(page, printer.get(), this, true);
    return;
  }
  if (hasNoDestination(*printer)) {
    setStatus(tr("No printer is available: the report was not printed"), true);
    return;
  }
  reports::printReportPage(page, printer.get(), this, false);
  setStatus(tr("Report sent to the printer %1").arg(printer->printerName()), StatusKind::Success);
}

void MainWindow::printPreview() { printReport(false); }
