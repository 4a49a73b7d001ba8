// The page set-up of printed and exported reports, from the settings group
// "reports" (pageOrientation, pageSize, margins, showPreview), in one place
// for Preview, Print and PDF export, the main window's commands included.
#pragma once

#include <QString>
#include <memory>

class QPrinter;
class QTextDocument;
class QWidget;

namespace reports {

struct ReportPageSetup {
  int orientation = 0;     // 0 portrait, other landscape
  int pageSize = 0;        // Qt's page-size numbering; unknown sizes print as A4
  bool hasMargins = false;
  double margins[4] = {};  // left, top, right, bottom in millimetres
  bool showPreview = false;
};
ReportPageSetup reportPageSetup();

// A high-resolution printer of the whole page, double-sided, with the set-up.
std::unique_ptr<QPrinter> createReportPrinter();
void applyReportPageSetup(QPrinter* printer, const ReportPageSetup& setup);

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
