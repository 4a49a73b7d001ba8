#include "ReportPrinting.h"

#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include "FileIo.h"
#include "Prompts.h"
#include "VelotraSettings.h"

namespace reports {

namespace {

bool saveBytes(const QString& path, const QByteArray& bytes, QString* error) {
  return velotra::replaceFile(path, bytes, error);
}

}  // namespace

std::unique_ptr<QPrinter> createReportPrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setFullPage(true);
  printer->setDuplex(QPrinter::DuplexLongSide);
  setUpReportPrinter(printer.get());
  return printer;
}

bool printReportDocument(QTextDocument* document, QPrinter* printer, QWidget* parent) {
  if (!VelotraSettings().value(QStringLiteral("reports/showPreview"), false).toBool()) {
    document->print(printer);
    return true;
  }
  QPrintPreviewDialog preview(printer, parent);
  preview.setWindowTitle(QObject::tr("current report print preview"));
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [document](QPrinter* p) { document->print(p); });
  return prompts().exec(&preview) == QDialog::Accepted;
}

QString reportFileName(const QString& documentPath, const QString& extension) {
  const QFileInfo info(documentPath);
  return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("_Report.") + extension);
}

bool writeReportHtml(const QString& path, const QString& page, QString* error) {
  return saveBytes(path, page.toUtf8(), error);
}

bool writeReportPdf(const QString& path, const QString& page, QString* error) {
  // QPrinter writes by file name; it prints into a scratch file first, so a
  // failed export never leaves half a PDF over the old one.
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    if (error) *error = scratch.errorString();
    return false;
  }
  const QString printed = scratch.filePath(QStringLiteral("report.pdf"));
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    setUpReportPrinter(&printer);
    printer.setOutputFileName(printed);
    QTextDocument document;
    document.setHtml(page);
    document.print(&printer);
  }
  QFile pdf(printed);
  if (!pdf.open(QIODevice::ReadOnly)) {
    if (error) *error = pdf.errorString();
    return false;
  }
  return saveBytes(path, pdf.readAll(), error);
}

}  // namespace reports
