// Printing and exporting report pages. Every printer takes its page set-up
// from setUpReportPrinter (ReportPrinter.h), the preview from
// reports/showPreview.
#pragma once

#include <QString>
#include <memory>

#include "ReportPrinter.h"

class QPrinter;
class QTextDocument;
class QWidget;

namespace reports {

// A high-resolution printer of the whole page, double-sided, with the set-up.
std::unique_ptr<QPrinter> createReportPrinter();

// Prints the document on the printer; with showPreview the print preview
// (through the prompts seam) comes first and prints only when accepted.
// False when nothing was printed.
bool printReportDocument(QTextDocument* document, QPrinter* printer, QWidget* parent);

// "<folder>/<base name>_Report.<extension>" beside the document.
QString reportFileName(const QString& documentPath, const QString& extension);

// The page written as a UTF-8 HTML file or printed to a PDF file. Both
// replace the target only when complete; false with the reason otherwise.
bool writeReportHtml(const QString& path, const QString& page, QString* error = nullptr);
bool writeReportPdf(const QString& path, const QString& page, QString* error = nullptr);

}  // namespace reports
