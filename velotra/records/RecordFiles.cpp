/*
 * Replaces whole files on disk and prints HTML to PDF files. writePdfPage hands its finished bytes
 * to writeWholeFile, so its target is touched only in the last step. In both functions error may
 * be null.
 */
#include "RecordFiles.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <string>

#include "VelotraFileIo.h"

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  std::string why;
  if (velotra::replaceFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                           size_t(bytes.size()), &why))
    return true;
  if (error) *error = QString::fromStdString(why);
  return false;
}

bool writePdfPage(const QString& path, const QString& html, bool landscape, QString* error) {
  // QPrinter writes by name: it prints into a scratch folder, and only a
  // complete PDF replaces the target.
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    if (error) *error = scratch.errorString();
    return false;
  }
  const QString printed = scratch.filePath(QStringLiteral("page.pdf"));
  {
    // The inner block ends the printer's life before the PDF is read back, so that the file is
    // complete by then.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setOutputFileName(printed);
    QTextDocument document;
    document.setHtml(html);
    document.print(&printer);
  }
  QFile pdf(printed);
  // QTextDocument::print returns nothing, so a failed print shows only here, as a missing or empty
  // file.
  if (!pdf.open(QIODevice::ReadOnly) || pdf.size() == 0) {
    if (error) *error = QObject::tr("The PDF could not be printed.");
    return false;
  }
  return writeWholeFile(path, pdf.readAll(), error);
}
