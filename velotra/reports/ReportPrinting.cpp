#include "ReportPrinting.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "FileIo.h"
#include "ProgressWork.h"
#include "Prompts.h"
#include "ReportHtml.h"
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
// A table too wide for the page gets type down to this share of the
// report's before the whole report is made smaller.
constexpr double kSmallestTableScale = 0.7;
constexpr double kPageMarginMm = 10.0;
// What may run this far into the margin (a table's own offset, a column a
// pixel too wide) is no reason to make anything smaller.
constexpr double kMarginSlackMm = 2.0;
// The running head: its type, and the room it takes above the text.
constexpr double kHeadPointSize = 7.0;
constexpr double kHeadBandMm = 7.0;
// A PDF longer than this is not read back for the move into place.
constexpr size_t kLargestPdf = size_t(512) << 20;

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

// Text in bold: every fragment of the block that is not blank.
bool isAllBold(const QTextBlock& b) {
  if (b.text().trimmed().isEmpty()) return false;
  for (auto it = b.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    if (f.isValid() && !f.text().trimmed().isEmpty() && f.charFormat().fontWeight() < QFont::Bold)
      return false;
  }
  return true;
}

// A table whose first row holds only header cells repeats it on every page.
// The importer gives those cells centred text, bold unless a style sheet
// says otherwise, as the report's does where it shades them instead; the
// report's own data rows are never all bold or shaded apart from the row
// below.
void prepareTables(QTextFrame* frame) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) {
      keepCellsWhole(table);
      QTextTableFormat f = table->format();
      if (f.headerRowCount() == 0 && table->rows() > 1) {
        bool header = table->columns() > 0;
        for (int c = 0; c < table->columns() && header; ++c) {
          const QTextTableCell cell = table->cellAt(0, c);
          if (cell.column() != c) continue;  // spanned by the cell before
          const QTextBlock b = cell.firstCursorPosition().block();
          const QBrush shade = cell.format().background();
          const QBrush below = table->cellAt(1, c).format().background();
          const bool shaded = shade.style() != Qt::NoBrush && shade != below;
          header = b.isValid() && (isAllBold(b) || shaded) &&
                   (b.blockFormat().alignment() & Qt::AlignHCenter);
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

void tablesIn(QTextFrame* frame, QVector<QTextTable*>* out) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) *out << table;
    tablesIn(child, out);
  }
}

double widthOf(QTextDocument* d, QTextTable* t) {
  return d->documentLayout()->frameBoundingRect(t).width();
}

// Every block of a table's cells, in order.
template <typename F>
void forEachCellBlock(QTextTable* t, F f) {
  for (QTextBlock b = t->firstCursorPosition().block();
       b.isValid() && b.position() <= t->lastPosition(); b = b.next())
    f(b);
}

// A table too wide for the page puts the uncertainty under its value:
// "1.48E+03" over "± 1.2E+01", both still whole.
void uncertaintiesUnderValues(QTextTable* t) {
  const QString joined = QStringLiteral("\u00a0\u00b1");
  QTextCursor edit(t->document());
  edit.beginEditBlock();
  forEachCellBlock(t, [&](const QTextBlock& b) {
    const QString text = b.text();
    for (int i = text.lastIndexOf(joined); i > 0; i = text.lastIndexOf(joined, i - 1)) {
      QTextCursor c(b);
      c.setPosition(b.position() + i);
      c.setPosition(b.position() + i + 1, QTextCursor::KeepAnchor);
      c.insertText(QString(QChar::LineSeparator));
    }
  });
  edit.endEditBlock();
}

// A table too wide for the page lets the titles of its columns wrap
// between words ("Identified" over "nuclide (NID)"); its values stay whole.
void headerTitlesWrap(QTextTable* t) {
  const int rows = std::min(t->rows(), t->format().headerRowCount());
  if (rows == 0) return;
  const QTextTableCell last = t->cellAt(rows - 1, t->columns() - 1);
  QTextCursor edit(t->document());
  edit.beginEditBlock();
  for (QTextBlock b = t->firstCursorPosition().block();
       b.isValid() && b.position() <= last.lastCursorPosition().position(); b = b.next()) {
    if (!b.text().contains(QLatin1Char(' ')) || !b.blockFormat().nonBreakableLines()) continue;
    QTextBlockFormat f;
    f.setNonBreakableLines(false);
    QTextCursor(b).mergeBlockFormat(f);
  }
  edit.endEditBlock();
}

// The type of one table, smaller by the factor.
void scaleTableType(QTextTable* t, double factor, double defaultPoints) {
  struct Run {
    int from, to;
    double points;
  };
  QVector<Run> runs;  // collected first: a format change splits fragments
  forEachCellBlock(t, [&](const QTextBlock& b) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const double points = fragment.charFormat().font().pointSizeF();
      runs << Run{fragment.position(), fragment.position() + fragment.length(),
                  (points > 0 ? points : defaultPoints) * factor};
    }
  });
  QTextCursor c(t->document());
  c.beginEditBlock();  // laid out again once, not after every run
  for (const Run& r : runs) {
    QTextCharFormat f;
    f.setFontPointSize(r.points);
    c.setPosition(r.from);
    c.setPosition(r.to, QTextCursor::KeepAnchor);
    c.mergeCharFormat(f);
  }
  c.endEditBlock();
}

// Tables wider than the room on the page: first their uncertainties under
// the values, then their column titles wrapped, then smaller type for that
// table alone, so that the rest of the report keeps its size. Whether any
// table was changed.
bool fitWideTables(QTextDocument* d, double room, double slack) {
  QVector<QTextTable*> tables;
  tablesIn(d->rootFrame(), &tables);
  const double defaultPoints = d->defaultFont().pointSizeF();
  bool changed = false;
  for (QTextTable* t : tables) {
    auto tooWide = [&] { return widthOf(d, t) > room + slack; };
    if (!tooWide()) continue;
    changed = true;
    uncertaintiesUnderValues(t);
    if (tooWide()) headerTitlesWrap(t);
    double scale = 1.0;
    for (int i = 0; i < 8 && tooWide() && scale > kSmallestTableScale; ++i) {
      const double next = std::max(kSmallestTableScale, scale * room / widthOf(d, t) * 0.98);
      scaleTableType(t, next / scale, defaultPoints);
      scale = next;
    }
  }
  return changed;
}

// A picture wider than the room on the page is printed as wide as the
// room: made smaller alone, it leaves the type of the report as it is.
// The spectrum picture is printed as wide as the column of an upright page
// (or the room, where less) in either orientation: drawn for that width,
// its labels print at the size they were drawn for, whichever orientation
// the report was made for and whichever it is printed on.
void fitPictures(QTextDocument* d, double room, double column) {
  struct Picture {
    int at;
    QTextImageFormat format;
    double width;
  };
  QVector<Picture> changed;
  const QString spectrum = spectrumPictureAlt();
  // The blocks outside tables, frame by frame: a report's tables hold most
  // of its blocks, and no picture that is fitted here.
  QVector<QTextFrame*> frames{d->rootFrame()};
  while (!frames.isEmpty()) {
    QTextFrame* frame = frames.takeLast();
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        if (!qobject_cast<QTextTable*>(child)) frames << child;
        continue;
      }
      const QTextBlock b = it.currentBlock();
      const QTextBlockFormat block = b.blockFormat();
      const double inside = room - block.leftMargin() - block.rightMargin() -
                            std::max(0.0, block.textIndent()) - block.indent() * d->indentWidth();
      if (!(inside > 0)) continue;
      for (auto f = b.begin(); !f.atEnd(); ++f) {
        const QTextFragment fragment = f.fragment();
        if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) continue;
        const QTextImageFormat image = fragment.charFormat().toImageFormat();
        const bool isSpectrum = image.property(QTextFormat::ImageAltText).toString() == spectrum;
        const double width = isSpectrum ? std::min(column, inside) : std::min(image.width(), inside);
        if (image.width() > 0 && std::abs(width - image.width()) > 0.5)
          changed << Picture{fragment.position(), image, width};
      }
    }
  }
  QTextCursor c(d);
  c.beginEditBlock();
  for (Picture& p : changed) {
    if (p.format.height() > 0) p.format.setHeight(p.format.height() * p.width / p.format.width());
    p.format.setWidth(p.width);
    c.setPosition(p.at);
    c.setPosition(p.at + 1, QTextCursor::KeepAnchor);
    c.setCharFormat(p.format);
  }
  c.endEditBlock();
}

double layoutDpi(const QTextDocument& d) {
  const QPaintDevice* device = d.documentLayout()->paintDevice();
  return device ? device->logicalDpiX() : 96.0;
}

// How wide the document lies out on a page of the given width; `fresh`
// where nothing changed since it was laid out whole on that page.
double laidOutWidth(QTextDocument* d, const QSizeF& page, bool fresh = false) {
  d->setPageSize(page);
  // The layout keeps widths it found before a table's type was changed.
  if (!fresh) d->markContentsDirty(0, d->characterCount());
  return d->documentLayout()->documentSize().width();
}

// Qt lays a document out as far as it is asked for; where a block lies is
// only final once the whole document is laid out.
void layOutWhole(QTextDocument* d) { d->documentLayout()->documentSize(); }

// Where a block's first line lies: a line that does not fit the rest of a
// page goes to the next one, while its block still starts on the first.
double topOf(QTextDocument* d, const QTextBlock& b) {
  const double top = d->documentLayout()->blockBoundingRect(b).top();
  const QTextLayout* layout = b.layout();
  return layout && layout->lineCount() > 0 ? top + layout->lineAt(0).y() : top;
}

int pageOf(QTextDocument* d, const QTextBlock& b) {
  return int(topOf(d, b) / d->pageSize().height());
}

bool isRuleOrEmpty(const QTextBlock& b) {
  return b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth) ||
         b.text().trimmed().isEmpty();
}

// The first block a heading is about: past its rule and empty lines; in a
// table whose head row comes again on every page, its first body row.
QTextBlock contentAfter(const QTextBlock& heading) {
  for (QTextBlock b = heading.next(); b.isValid(); b = b.next()) {
    if (isRuleOrEmpty(b)) continue;
    if (QTextTable* t = QTextCursor(b).currentTable()) {
      const int head = t->format().headerRowCount();
      if (head > 0 && t->rows() > head && t->cellAt(b.position()).row() < head)
        return t->cellAt(head, 0).firstCursorPosition().block();
    }
    return b;
  }
  return {};
}

// A caption in bold right above a table ("Calibration points:").
bool isCaption(const QTextBlock& b) {
  if (!isAllBold(b) || QTextCursor(b).currentTable()) return false;
  const QTextBlock next = contentAfter(b);
  return next.isValid() && QTextCursor(next).currentTable();
}

// The first block of what a heading, a caption or a table's head row
// heads; none for any other block.
QTextBlock headedBy(const QTextBlock& b) {
  if (b.blockFormat().headingLevel() > 0 || isCaption(b)) return contentAfter(b);
  if (QTextTable* t = QTextCursor(b).currentTable()) {
    const int head = t->format().headerRowCount();
    if (head > 0 && t->rows() > head && b == t->cellAt(0, 0).firstCursorPosition().block())
      return t->cellAt(head, 0).firstCursorPosition().block();
  }
  return {};
}

// The table row a block of its first column's cell starts, with the
// table; none for any other block and for rows with a cell over several.
int rowStartedBy(const QTextBlock& b, QTextTable** table) {
  QTextTable* t = QTextCursor(b).currentTable();
  if (!t) return -1;
  const QTextTableCell first = t->cellAt(b.position());
  if (first.column() != 0 || first.firstCursorPosition().block() != b) return -1;
  const int r = first.row();
  for (int c = 0; c < t->columns(); ++c)
    if (t->cellAt(r, c).rowSpan() > 1) return -1;
  *table = t;
  return r;
}

// The page on which a row's last line lies, and the least bottom of the
// first lines of its cells.
int lastPageOfRow(QTextDocument* d, QTextTable* t, int r, double* firstLinesBottom) {
  double bottom = 0;
  *firstLinesBottom = std::numeric_limits<double>::max();
  for (int c = 0; c < t->columns(); ++c) {
    const QTextTableCell cell = t->cellAt(r, c);
    if (cell.column() != c) continue;
    const QTextBlock first = cell.firstCursorPosition().block();
    if (first.layout() && first.layout()->lineCount() > 0)
      *firstLinesBottom =
          std::min(*firstLinesBottom, topOf(d, first) + first.layout()->lineAt(0).height());
    const QTextBlock last = cell.lastCursorPosition().block();
    const QTextLayout* layout = last.layout();
    const double top = d->documentLayout()->blockBoundingRect(last).top();
    if (layout && layout->lineCount() > 0) {
      const QTextLine line = layout->lineAt(layout->lineCount() - 1);
      bottom = std::max(bottom, top + line.y() + line.height());
    }
  }
  return int((bottom - 0.01) / d->pageSize().height());
}

// A row that a page's foot cuts (a value there, its uncertainty on the
// next page under no label) goes to the next page whole. The layout moves
// a row only when the first line of every cell is past the foot: its
// cells are padded at the top until they are.
void keepRowWhole(QTextDocument* d, QTextTable* t, int r) {
  const double height = d->pageSize().height();
  double firstLines = 0;
  const int page = pageOf(d, t->cellAt(r, 0).firstCursorPosition().block());
  if (lastPageOfRow(d, t, r, &firstLines) == page) return;
  const double foot = (page + 1) * height - d->rootFrame()->frameFormat().bottomMargin();
  const double pad = foot - firstLines + 1.0;
  // More than a few lines of it: the row is taller than what is left of a
  // page, or lies out in a way this does not know.
  if (!(pad > 0) || pad > height / 8) return;
  // The row's cells in one edit: the document is laid out again once, not
  // once a cell.
  QTextCursor edit(d);
  edit.beginEditBlock();
  for (int c = 0; c < t->columns(); ++c) {
    QTextTableCell cell = t->cellAt(r, c);
    if (cell.column() != c) continue;
    QTextTableCellFormat f = cell.format().toTableCellFormat();
    f.setTopPadding(f.topPadding() + pad);
    cell.setFormat(f);
  }
  edit.endEditBlock();
  layOutWhole(d);
}

// A heading, caption or head row left at the foot of a page, apart from
// what it heads, starts the next page instead; so does a run of headings
// and captions right above it (the date over the first section's title).
// A table row cut by a page's foot goes to the next page whole.
void keepHeadingsWithNext(QTextDocument* d) {
  const double height = d->pageSize().height();
  if (!(height > 0)) return;
  const double top = d->rootFrame()->frameFormat().topMargin() + 1.0;
  layOutWhole(d);
  for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
    QTextTable* table = nullptr;
    const int row = rowStartedBy(b, &table);
    if (row >= 0) {
      // Head rows come again on every page; the first row under them moves
      // with them, below.
      const int head = table->format().headerRowCount();
      if (row >= head && !(head > 0 && row == head)) keepRowWhole(d, table, row);
    }
    const QTextBlock next = headedBy(b);
    if (!next.isValid()) continue;
    QTextTable* headed = nullptr;
    double unused = 0;
    const int headedRow = rowStartedBy(next, &headed);
    const int lastPage =
        headedRow >= 0 ? lastPageOfRow(d, headed, headedRow, &unused) : pageOf(d, next);
    if (pageOf(d, next) == pageOf(d, b) && lastPage == pageOf(d, b)) continue;
    QTextBlock first = b;
    for (QTextBlock p = b.previous(); p.isValid(); p = p.previous()) {
      if (p.blockFormat().headingLevel() > 0 || isCaption(p))
        first = p;
      else if (!isRuleOrEmpty(p) || QTextCursor(p).currentTable())
        break;
    }
    // Already at the top of its page: what follows is taller than a page.
    if (topOf(d, first) - pageOf(d, first) * height <= top) continue;
    if (QTextTable* t = QTextCursor(first).currentTable()) {
      QTextTableFormat f = t->format();
      f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      t->setFormat(f);
    } else {
      QTextBlockFormat f;
      f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      QTextCursor(first).mergeBlockFormat(f);
    }
    layOutWhole(d);
  }
}

// Prints the laid-out pages, each under a running head: what the report is
// of on the left, the page and the page count on the right.
void printPages(QTextDocument* d, QPrinter* printer, double scale, double dpi,
                const QString& heading) {
  if (!heading.isEmpty()) printer->setDocName(heading);
  QPainter painter(printer);
  if (!painter.isActive()) return;
  layOutWhole(d);
  const QSizeF page = d->pageSize();
  const int pages = d->pageCount();
  const double toDevice = printer->resolution() / dpi * scale;
  const QRectF sheet = printer->pageRect(QPrinter::DevicePixel);
  const double margin = kPageMarginMm / 25.4 * printer->resolution();
  QFont headFont = d->defaultFont();
  headFont.setPointSizeF(kHeadPointSize);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) printer->newPage();
    painter.save();
    painter.scale(toDevice, toDevice);
    const QRectF view(0, i * page.height(), page.width(), page.height());
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    context.palette.setColor(QPalette::Text, Qt::black);
    d->documentLayout()->draw(&painter, context);
    painter.restore();

    painter.setFont(headFont);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(headFont, printer);
    const QRectF band(margin, margin, sheet.width() - 2 * margin, metrics.height());
    const QString number =
        QCoreApplication::translate("ReportPrinting", "Page %1 of %2").arg(i + 1).arg(pages);
    const double numberWidth = metrics.horizontalAdvance(number);
    painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, number);
    const QString left = metrics.elidedText(
        heading, Qt::ElideRight, band.width() - numberWidth - metrics.averageCharWidth() * 4);
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, left);
    painter.setPen(QPen(Qt::gray, printer->resolution() / 300.0));
    const double ruleY = band.bottom() + metrics.descent();
    painter.drawLine(QPointF(band.left(), ruleY), QPointF(band.right(), ruleY));
  }
}

}  // namespace

std::unique_ptr<QPrinter> createReportPrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setFullPage(true);
  printer->setDuplex(QPrinter::DuplexLongSide);
  setUpReportPrinter(printer.get());
  return printer;
}

std::unique_ptr<QTextDocument> paperDocument(const QString& page) {
  auto document = std::make_unique<QTextDocument>();
  document->setHtml(pageForPrinting(page));
  return document;
}

bool printReportPage(const QString& page, QPrinter* printer, QWidget* parent, bool preview) {
  // Laid out on a worker thread while the window says so: a long report
  // takes seconds.
  FittedReport fitted;
  const QRectF inches = printer->pageRect(QPrinter::Inch);
  runShowingProgress(parent,
                     preview ? QCoreApplication::translate("ReportPrinting", "Preparing the print preview...")
                             : QCoreApplication::translate("ReportPrinting", "Preparing the report's pages..."),
                     [&]() {
                       fitted = fitReport(paperDocument(page), inches);
                       // Printed where the printers are: the main thread.
                       fitted.document->moveToThread(QCoreApplication::instance()->thread());
                     });
  if (!preview) {
    printFittedReport(fitted, printer);
    return true;
  }
  QPrintPreviewDialog dialog(printer, parent);
  dialog.setObjectName(QStringLiteral("reportPreview"));
  dialog.setWindowFlags(Qt::Window);
  dialog.setWindowTitle(QStringLiteral("Velotra ") +
                        QCoreApplication::translate("ReportPrinting", "current report print preview"));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
    storeReportPageLayout(p->pageLayout());
    // Another page set-up chosen in the preview: laid out again for it.
    const QRectF now = p->pageRect(QPrinter::Inch);
    if (!fitted.fitsPage(now)) {
      QApplication::setOverrideCursor(Qt::BusyCursor);
      fitted = fitReport(paperDocument(page), now);
      QApplication::restoreOverrideCursor();
    }
    printFittedReport(fitted, p);
  });
  return prompts().exec(&dialog) == QDialog::Accepted;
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

FittedReport fitReport(std::unique_ptr<QTextDocument> d, const QRectF& inches) {
  FittedReport out;
  out.pageInches = inches;
  QTextOption option = d->defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  d->setDefaultTextOption(option);
  prepareTables(d->rootFrame());
  out.heading = d->metaInformation(QTextDocument::DocumentTitle).simplified();

  // The page in the document's own units (its layout's pixels).
  const double dpi = layoutDpi(*d);
  const QSizeF page(inches.width() * dpi, inches.height() * dpi);
  const double mm = dpi / 25.4;
  // Margins of its own on every page, kept at one size on paper whatever
  // the scale; the top one holds the running head.
  auto setMargins = [&](double scale) {
    QTextFrameFormat f = d->rootFrame()->frameFormat();
    f.setMargin(kPageMarginMm * mm / scale);
    f.setTopMargin((kPageMarginMm + kHeadBandMm) * mm / scale);
    d->rootFrame()->setFrameFormat(f);
  };
  setMargins(1.0);
  // The orientation stays the one chosen: a table wider than the page is
  // fitted to it, and only what still is wider makes the type of the whole
  // report smaller until it fits.
  d->setPageSize(page);
  const double slack = kMarginSlackMm * mm;
  const double room = page.width() - 2 * kPageMarginMm * mm;
  const double column = std::min(inches.width(), inches.height()) * dpi - 2 * kPageMarginMm * mm;
  fitPictures(d.get(), room, column);
  // A layout as long as a report's takes seconds: it is not made again
  // where no table was changed.
  const bool tablesChanged = fitWideTables(d.get(), room, slack);
  double need = laidOutWidth(d.get(), page, !tablesChanged);
  double scale = 1.0;
  for (int i = 0; i < 8 && need > (page.width() + slack) / scale && scale > kSmallestScale; ++i) {
    scale = std::max(kSmallestScale, page.width() / need * 0.98);
    setMargins(scale);
    need = laidOutWidth(d.get(), page / scale);
  }
  d->setPageSize(page / scale);
  // Where the type is made smaller, the spectrum picture keeps its width on
  // paper, and so the size of its labels.
  if (scale < 1.0) fitPictures(d.get(), room / scale, column / scale);
  keepHeadingsWithNext(d.get());
  layOutWhole(d.get());
  out.scale = scale;
  out.dpi = dpi;
  out.document = std::move(d);
  return out;
}

void printFittedReport(const FittedReport& report, QPrinter* printer) {
  if (!report.document) return;
  printPages(report.document.get(), printer, report.scale, report.dpi, report.heading);
}

void printFitted(const QTextDocument& source, QPrinter* printer) {
  printFittedReport(fitReport(std::unique_ptr<QTextDocument>(source.clone()), printer->pageRect(QPrinter::Inch)),
                    printer);
}

double textWidthOn(const QPrinter& printer) {
  const QTextDocument d;
  const double dpi = layoutDpi(d);
  return (printer.pageRect(QPrinter::Inch).width() - 2 * kPageMarginMm / 25.4) * dpi;
}

double textColumnPoints(double paperWidthPoints) {
  // A report printer prints the whole page: its own margins alone.
  return paperWidthPoints - 2 * kPageMarginMm / 25.4 * 72.0;
}

QString spectrumPictureAlt() { return ViewText::tr("Spectrum plot"); }

QString reportFileName(const QString& documentPath, const QString& extension) {
  const QFileInfo info(documentPath);
  return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("_Report.") + extension);
}

bool writeReportHtml(const QString& path, const QString& page, QString* error) {
  return saveBytes(path, page.toUtf8(), error);
}

namespace {

// What print puts on the printer (made a PDF printer) into a PDF file,
// which replaces the target only when complete. QPrinter writes by file
// name: it prints into a scratch file first, so a failed export never
// leaves half a PDF over the old one.
bool printIntoPdf(const QString& path, QPrinter* printer, QString* error,
                  const std::function<void(QPrinter*)>& print) {
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    if (error) *error = scratch.errorString();
    return false;
  }
  const QString printed = scratch.filePath(QStringLiteral("report.pdf"));
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(printed);
  print(printer);  // its painter's end completes the file
  std::string bytes, why;
  if (!velotra::readRegularFile(QFile::encodeName(printed).toStdString(), kLargestPdf, &bytes, &why) ||
      bytes.empty()) {
    if (error) *error = why.empty() ? QStringLiteral("the PDF could not be printed") : QString::fromStdString(why);
    return false;
  }
  return saveBytes(path, QByteArray(bytes.data(), int(bytes.size())), error);
}

}  // namespace

bool writePdf(const QString& path, const QTextDocument& document, QPrinter* printer, QString* error) {
  return printIntoPdf(path, printer, error, [&](QPrinter* p) { printFitted(document, p); });
}

bool writeReportPdf(const QString& path, const QString& page, QString* error) {
  return writeReportPdf(path, page, createReportPrinter().get(), error);
}

bool writeReportPdf(const QString& path, const QString& page, QPrinter* printer, QString* error) {
  return printIntoPdf(path, printer, error, [&](QPrinter* p) {
    printFittedReport(fitReport(paperDocument(page), p->pageRect(QPrinter::Inch)), p);
  });
}

}  // namespace reports
