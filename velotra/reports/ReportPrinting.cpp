#include "ReportPrinting.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVariantList>

#include "Prompts.h"
#include "VelotraSettings.h"

namespace reports {

namespace {

bool saveBytes(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  return true;
}

QPageSize::PageSizeId pageSizeId(int value) {
  const bool known = value >= 0 && value <= QPageSize::LastPageSize && value != QPageSize::Custom;
  return known ? QPageSize::PageSizeId(value) : QPageSize::A4;
}

}  // namespace

ReportPageSetup reportPageSetup() {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("reports"));
  ReportPageSetup setup;
  setup.orientation = s.value(QStringLiteral("pageOrientation"), 0).toInt();
  setup.pageSize = s.value(QStringLiteral("pageSize"), 0).toInt();
  setup.showPreview = s.value(QStringLiteral("showPreview"), false).toBool();
  const QVariant m = s.value(QStringLiteral("margins"));
  const QStringList parts = m.type() == QVariant::StringList || m.type() == QVariant::List ? m.toStringList()
                                                                                          : m.toString().split(QLatin1Char(','));
  if (parts.size() == 4) {
    bool all = true;
    for (int i = 0; i < 4; ++i) {
      bool ok = false;
      setup.margins[i] = parts[i].trimmed().toDouble(&ok);
      all = all && ok && setup.margins[i] >= 0.0;
    }
    setup.hasMargins = all;
  }
  s.endGroup();
  return setup;
}

void applyReportPageSetup(QPrinter* printer, const ReportPageSetup& setup) {
  printer->setFullPage(true);
  printer->setDuplex(QPrinter::DuplexLongSide);
  printer->setPageSize(QPageSize(pageSizeId(setup.pageSize)));
  printer->setPageOrientation(setup.orientation == 0 ? QPageLayout::Portrait : QPageLayout::Landscape);
  if (setup.hasMargins)
    printer->setPageMargins(QMarginsF(setup.margins[0], setup.margins[1], setup.margins[2], setup.margins[3]),
                            QPageLayout::Millimeter);
}

std::unique_ptr<QPrinter> createReportPrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  applyReportPageSetup(printer.get(), reportPageSetup());
  return printer;
}

bool printReportDocument(QTextDocument* document, QPrinter* printer, QWidget* parent) {
  if (!reportPageSetup().showPreview) {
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
    applyReportPageSetup(&printer, reportPageSetup());
    printer.setOutputFormat(QPrinter::PdfFormat);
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
