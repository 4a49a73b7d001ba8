// Printing and exporting report pages. Every printer takes its page set-up
// from setUpReportPrinter (ReportPrinter.h), the preview from
// reports/showPreview.
#pragma once

#include <QRectF>
#include <QString>
#include <memory>

#include "ReportPrinter.h"

#include <QTextDocument>

class QPrinter;
class QWidget;

namespace reports {

// A high-resolution printer of the whole page, double-sided, with the set-up:
// the printer of every report page, on paper, in the preview and in a PDF.
std::unique_ptr<QPrinter> createReportPrinter();

// The report page as paper shows it: the one document that the print
// preview, a printer and a PDF print (through printFitted).
std::unique_ptr<QTextDocument> paperDocument(const QString& page);

// Prints the page on the printer; with preview the print preview (through
// the prompts seam) comes first, and prints only when accepted, each page
// set-up it is given kept for the next print. False when nothing was
// printed.
bool printReportPage(const QString& page, QPrinter* printer, QWidget* parent, bool preview);

// A report laid out for the pages of one printer: made by fitReport, on
// any thread, and printed by printFittedReport on the thread that owns the
// printer. The document lives in the program's main thread.
struct FittedReport {
  std::unique_ptr<QTextDocument> document;
  double scale = 1.0;
  double dpi = 96.0;
  QString heading;
  QRectF pageInches;  // the printer's page (pageRect in inches) it is laid out for
  bool fitsPage(const QRectF& inches) const { return document && inches == pageInches; }
};

// The document laid out for pages of pageInches so that nothing is cut in
// the middle: text wraps only between words, a value stays with its
// uncertainty, the first row of a table made of header cells comes again
// on every page, a table row is never cut by a page's foot, and no
// heading, table caption or table head is left at the foot of a page. The
// orientation is kept: a picture wider than the page is made as wide as
// the page, a table wider than the page puts uncertainties under their
// values and takes smaller type; only what is wider still makes the type
// of the whole report smaller. The spectrum picture prints as wide as the
// text of an upright page, whichever the orientation. Every page is headed
// by the document's title (its identity) and "Page n of m".
FittedReport fitReport(std::unique_ptr<QTextDocument> document, const QRectF& pageInches);
void printFittedReport(const FittedReport& report, QPrinter* printer);
// Both on a copy of the document, for the printer's pages.
void printFitted(const QTextDocument& document, QPrinter* printer);
// The page as printFitted reads it: a value and its uncertainty joined by
// non-breaking spaces, and a table's leading row of header cells marked as
// its head.
QString pageForPrinting(const QString& page);

// The width printFitted leaves for text on the printer's pages, in the
// units a QTextDocument lays out in.
double textWidthOn(const QPrinter& printer);
// The width, in points, that printFitted leaves for text on an upright
// page of paper the given number of points wide, on a report printer
// (which prints the whole page).
double textColumnPoints(double paperWidthPoints);
// The spectrum picture's alt text, by which printFitted knows it: on
// paper it is as wide as the text of the paper's upright page in either
// orientation, so that its type prints at the size it was drawn for.
QString spectrumPictureAlt();

// "<folder>/<base name>_Report.<extension>" beside the document.
QString reportFileName(const QString& documentPath, const QString& extension);

// The page written as a UTF-8 HTML file or printed to a PDF file on a
// report printer. Both replace the target only when complete; false with
// the reason otherwise.
bool writeReportHtml(const QString& path, const QString& page, QString* error = nullptr);
bool writeReportPdf(const QString& path, const QString& page, QString* error = nullptr);
// The same on a printer made by the caller's thread (createReportPrinter),
// so that it can run on a worker thread.
bool writeReportPdf(const QString& path, const QString& page, QPrinter* printer,
                    QString* error = nullptr);
// The document printed by printFitted on the printer (made a PDF printer)
// into a PDF file, which replaces the target only when complete.
bool writePdf(const QString& path, const QTextDocument& document, QPrinter* printer,
              QString* error = nullptr);

}  // namespace reports
