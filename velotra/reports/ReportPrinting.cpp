#include "ReportPrinting.h"

#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

#include "FileIo.h"
#include "Prompts.h"
#include "VelotraFileIo.h"
#include "VelotraSettings.h"

namespace reports {

namespace {

bool saveBytes(const QString& path, const QByteArray& bytes, QString* error) {
  return velotra::replaceFile(path, bytes, error);
}

// Qt's line breaking finds break opportunities inside numbers ("1." and
// "48E+03"); a short cell is kept on one line instead, and its column
// widens. Only long texts (comments, paths) wrap, between words.
constexpr int kUnbrokenCellText = 48;
// Type is made no smaller than this share of its size, and every page keeps
// this margin (in millimetres) inside the printer's own.
constexpr double kSmallestScale = 0.4;
constexpr double kPageMarginMm = 10.0;

void keepCellsWhole(QTextTable* table) {
  for (int r = 0; r < table->rows(); ++r)
    for (int c = 0; c < table->columns(); ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      if (cell.row() != r || cell.column() != c) continue;
      for (auto it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (!b.isValid() || b.text().size() > kUnbrokenCellText) continue;
        QTextCursor cursor(b);
        QTextBlockFormat f = b.blockFormat();
        f.setNonBreakableLines(true);
        cursor.setBlockFormat(f);
      }
    }
}

// A table whose first row holds only header cells repeats it on every page.
// The importer gives those cells bold, centred text; the report's own data
// rows are never all bold.
void prepareTables(QTextFrame* frame) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) {
      keepCellsWhole(table);
      QTextTableFormat f = table->format();
      if (f.headerRowCount() == 0 && table->rows() > 1) {
        bool header = table->columns() > 0;
        for (int c = 0; c < table->columns() && header; ++c) {
          const QTextTableCell cell = table->cellAt(0, c);
          const QTextBlock b = cell.firstCursorPosition().block();
          header = b.isValid() && b.charFormat().fontWeight() >= QFont::Bold &&
                   (b.blockFormat().alignment() & Qt::AlignHCenter);
          if (header && cell.column() != c) header = false;
        }
        if (header) {
          f.setHeaderRowCount(1);
          table->setFormat(f);
        }
      }
    }
    prepareTables(child);
  }
}

// How wide the document lies out on a page of the given width.
double laidOutWidth(QTextDocument* d, const QSizeF& page) {
  d->setPageSize(page);
  return d->documentLayout()->documentSize().width();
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
    printFitted(*document, printer);
    return true;
  }
  QPrintPreviewDialog preview(printer, parent);
  preview.setWindowTitle(QObject::tr("current report print preview"));
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [document](QPrinter* p) { printFitted(*document, p); });
  return prompts().exec(&preview) == QDialog::Accepted;
}

QString pageForPrinting(const QString& page) {
  QString out = page;
  // "1.48E+03 ± 1.2E+01" is one value: never a line end inside it.
  out.replace(QRegularExpression(QStringLiteral("\\s*&plusmn;\\s*")),
              QStringLiteral("&nbsp;&plusmn;&nbsp;"));
  out.replace(QRegularExpression(QStringLiteral("\\s*\\x{00B1}\\s*")),
              QStringLiteral("&nbsp;&plusmn;&nbsp;"));
  return out;
}

void printFitted(const QTextDocument& source, QPrinter* printer) {
  std::unique_ptr<QTextDocument> d(source.clone());
  QTextOption option = d->defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  d->setDefaultTextOption(option);
  prepareTables(d->rootFrame());

  // The page in the document's own units (its layout's pixels).
  const QPaintDevice* device = d->documentLayout()->paintDevice();
  const double dpi = device ? device->logicalDpiX() : 96.0;
  auto pageOf = [&](const QPrinter& pr) {
    const QRectF inches = pr.pageRect(QPrinter::Inch);
    return QSizeF(inches.width() * dpi, inches.height() * dpi);
  };
  // A margin of its own on every page, kept at one size on paper whatever
  // the scale.
  auto setMargin = [&](double scale) {
    QTextFrameFormat f = d->rootFrame()->frameFormat();
    f.setMargin(kPageMarginMm / 25.4 * dpi / scale);
    d->rootFrame()->setFrameFormat(f);
  };
  setMargin(1.0);
  QSizeF page = pageOf(*printer);
  double need = laidOutWidth(d.get(), page);
  if (need > page.width() + 0.5 && printer->pageLayout().orientation() == QPageLayout::Portrait) {
    printer->setPageOrientation(QPageLayout::Landscape);
    page = pageOf(*printer);
    need = laidOutWidth(d.get(), page);
  }
  // Smaller type: the page laid out wider, then printed to the sheet's size.
  double scale = 1.0;
  for (int i = 0; i < 8 && need > page.width() / scale + 0.5 && scale > kSmallestScale; ++i) {
    scale = std::max(kSmallestScale, page.width() / need * 0.98);
    setMargin(scale);
    need = laidOutWidth(d.get(), page / scale);
  }
  d->setPageSize(page / scale);
  d->print(printer);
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
    document.setHtml(pageForPrinting(page));
    printFitted(document, &printer);
  }
  QFile pdf(printed);
  if (!pdf.open(QIODevice::ReadOnly)) {
    if (error) *error = pdf.errorString();
    return false;
  }
  return saveBytes(path, pdf.readAll(), error);
}

}  // namespace reports
