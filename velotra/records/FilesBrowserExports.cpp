// The files browser's exports: the visible table as text, CSV, HTML or PDF,
// the chart as an image, and the statistical report. Every file goes
// through the atomic writer; a failure is reported and keeps the old file.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTextDocument>
#include <algorithm>

#include "FileKinds.h"
#include "FilesBrowser.h"
#include "FilesBrowserChart.h"
#include "FilesBrowserReader.h"
#include "HarlinAdminRecords.h"
#include "ProgressWork.h"
#include "Prompts.h"
#include "QaSchedule.h"
#include "ReportPrinting.h"
#include "ResultTableDock.h"
#include "SavingFolders.h"
#include "UnitsTexts.h"
#include "VelotraFileIo.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_FilesBrowser.h"

namespace {

// error is set only on failure and must not be null. The data goes over as a pointer with its
// size, so zero bytes inside an encoded image do not cut it short.
bool writeBytes(const QString& path, const QByteArray& bytes, QString* error) {
  std::string why;
  if (velotra::replaceFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                           size_t(bytes.size()), &why))
    return true;
  *error = QString::fromStdString(why);
  return false;
}

// The A4 page of the exports, inside which the printing keeps margins of
// its own.
QPageLayout exportPage(QPageLayout::Orientation orientation) {
  // The page has 5 mm margins on each side. Measuring and printing both take their layout from
  // here, so a change of paper or margins moves the column splitting of printRecord along with the
  // printed page.
  return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(5, 5, 5, 5),
                     QPageLayout::Millimeter);
}

// The width left for text on the page, in the layout's pixels: a width in
// the page's HTML is a share of the paper's.
double textWidthOf(QPageLayout::Orientation orientation) {
  // This printer is never printed on; it exists so that the width can be asked for a page laid out
  // as the exports lay it out. The resolution is that of PrinterResolution, the mode printRecord
  // also prints with.
  QPrinter printer(QPrinter::PrinterResolution);
  printer.setPageLayout(exportPage(orientation));
  return reports::textWidthOn(printer);
}

// A rich-text page printed to an A4 PDF as reports are, with the page's
// title and number on every page; the target is replaced only by a
// complete file. Laid out and printed on a worker thread behind a progress
// dialog over parent: a long table takes seconds.
bool printPdf(QWidget* parent, const QString& path, const QString& html,
              QPageLayout::Orientation orientation, QPrinter::PrinterMode mode, QString* error,
              const QFont* font = nullptr) {
  QPrinter printer(mode);
  printer.setPageLayout(exportPage(orientation));
  printer.setOutputFormat(QPrinter::PdfFormat);
  // Without a font of its own the page takes the program's. The font is copied here, before the
  // work starts, so the worker does not have to ask the application object for it.
  const QFont type = font ? *font : QGuiApplication::font();
  bool written = false;
  // The work captures path, html, type, written and printer by reference, so they must outlive it:
  // the call may return only once the work has ended. Only then are written and *error read.
  runShowingProgress(
      parent,
      QCoreApplication::translate("FilesBrowser", "Writing %1...").arg(QDir::toNativeSeparators(path)),
      [&]() {
        // The document is created, laid out and printed inside the work, so it belongs to the
        // thread that uses it and is gone before the progress call returns.
        QTextDocument document;
        document.setDefaultFont(type);
        document.setHtml(html);
        written = reports::writePdf(path, document, &printer, error);
      });
  return written;
}

// The type of the PDF table: small, but read without a magnifier.
QFont tableFont() {
  // printRecord measures the columns and prints the page with this same font. Changing the size at
  // one of the two places only would make the computed parts too wide or too narrow for the paper.
  QFont f = QGuiApplication::font();
  f.setPointSizeF(7);
  return f;
}

// Opens the page and leaves html and body open: each caller must append the closing tags itself.
// The title is escaped here, so it must be passed as plain text.
QString tableHead(const QString& title) {
  return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n") +
         QStringLiteral("<title>%1</title>\n").arg(title.toHtmlEscaped()) +
         QStringLiteral("</head>\n<body bgcolor=#ffffff link=#5000A0>\n");
}

// The headers fix the number of cells in a row. With three headers, a row of two texts gets an
// empty third cell, and a fourth text would be dropped. Headers and cells are escaped here and
// must come in as plain text.
QString tableHtml(const QStringList& headers, const QVector<QStringList>& rows) {
  QString html = QStringLiteral("<table border=1 cellspacing=0 cellpadding=2>\n") +
                 QStringLiteral("<thead><tr bgcolor=#f0f0f0>");
  for (const QString& h : headers) html += QStringLiteral("<th>%1</th>").arg(h.toHtmlEscaped());
  html += QStringLiteral("</tr></thead>\n");
  for (const QStringList& r : rows) {
    html += QStringLiteral("<tr>");
    for (int c = 0; c < headers.size(); ++c)
      html += QStringLiteral("<td>%1</td>").arg(r.value(c).toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
  }
  return html + QStringLiteral("</table>\n");
}

}  // namespace

// Returns for each column the width its widest text needs, in the pixels of the font's metrics.
// Without rows the headers alone decide, which is how printRecord measures group names; without
// headers the result is empty.
QVector<double> filesTableColumnWidths(const QStringList& headers,
                                       const QVector<QStringList>& rows, const QFont& font) {
  const QFontMetricsF metrics(font);
  QFont bold = font;  // the headers' type
  bold.setBold(true);
  const QFontMetricsF headerMetrics(bold);
  // Padding and border of a cell, and some room for the type's rounding.
  const double extra = 2 * 1 + 2 + 2;
  // The widths start at zero, so a column whose header and cells are all empty still ends up with
  // the extra room alone.
  QVector<double> need(headers.size());
  for (int c = 0; c < headers.size(); ++c) {
    // A header breaks at its newlines on paper, where recordHead writes them as line breaks, so
    // its longest line counts and not the whole text. Cells are measured as one line.
    for (const QString& line : headers[c].split(QLatin1Char('\n')))
      need[c] = std::max(need[c], headerMetrics.horizontalAdvance(line));
    for (const QStringList& r : rows)
      need[c] = std::max(need[c], metrics.horizontalAdvance(r.value(c)));
    // The extra is 2 + 2 + 2 = 6 pixels: a column whose widest text takes 40 needs 46.
    need[c] += extra;
  }
  return need;
}

// Fills the parts greedily, keeping the column order. With needs 30, 20, 40, 50, 30, a width of
// 100 and one leading column, the parts are 0 1 2 (90 wide), 0 3 (80) and 0 4 (60): column 3 would
// have made the first part 140, and column 4 the second 110.
QVector<QVector<int>> filesTableColumnGroups(const QVector<double>& need, double width,
                                             int leading) {
  QVector<QVector<int>> groups;
  // Besides giving no parts for no columns, this keeps the clamp below valid, whose upper bound
  // must not be less than 1.
  if (need.isEmpty()) return groups;
  // A count of 0 becomes 1, and a count beyond the table becomes all its columns; then the loop
  // below has nothing to do and one part holds everything.
  leading = std::clamp(leading, 1, int(need.size()));
  // The leading columns name the row: every part of the table repeats them.
  QVector<int> lead;
  double leadWidth = 0;
  for (int c = 0; c < leading; ++c) {
    lead << c;
    leadWidth += need[c];
  }
  QVector<int> group = lead;
  double used = leadWidth;
  for (int c = leading; c < need.size(); ++c) {
    // A part is closed only once it holds a column besides the leading ones. A column too wide for
    // the page therefore gets a part to itself, and no part repeats the leading columns alone.
    if (group.size() > leading && used + need[c] > width) {
      groups << group;
      group = lead;
      used = leadWidth;
    }
    group << c;
    used += need[c];
  }
  // The last part is still open when the loop ends. It is never empty, as it has at least the
  // leading columns.
  groups << group;
  return groups;
}

// Builds the names, headers and rows in the order of columns, so that position i means the same
// column in all three. From here on columns are counted by position in this table, not in the
// model. The proxy must exist; both callers check it first.
FilesBrowser::VisibleTable FilesBrowser::tableOf(const QVector<int>& columns, int leading) const {
  VisibleTable t;
  t.leading = leading;
  for (int c : columns) {
    t.names << columnNames.value(c);
    t.headers << t.names.last().whole();
  }
  // Rows are walked through the proxy, so the export follows its filtering and sorting. A row
  // hidden in the view itself is left out too.
  for (int r = 0; r < proxy->rowCount(); ++r) {
    if (ui->tableViewData->isRowHidden(r)) continue;
    QStringList row;
    // The cell's display text is exported, not the value behind it.
    for (int c : columns) row << proxy->index(r, c).data().toString();
    t.rows << row;
  }
  return t;
}

// alsoKeys brings in columns even when they are hidden. The identity columns stand first and are
// counted in leading; other requested columns follow, then the remaining shown ones.
FilesBrowser::VisibleTable FilesBrowser::visibleTable(const QStringList& alsoKeys) const {
  if (!proxy) return {};
  // What names a row first (those of alsoKeys shown or not), then the rest
  // as the table shows it.
  QVector<int> columns;
  for (const QString& key : identityKeys())
    if (const int c = columnOf(key); c >= 0 && (!ui->tableViewData->isColumnHidden(c) || alsoKeys.contains(key)))
      columns << c;
  // Counted before any further column is added, so only the columns that name a row are repeated
  // in the parts of the printed record.
  const int leading = columns.size();
  // Keys that are also identity keys were taken by the loop above. When the PDF export passes
  // identityKeys(), this loop adds nothing.
  for (const QString& key : alsoKeys)
    if (const int c = columnOf(key); c >= 0 && !columns.contains(c)) columns << c;
  const QHeaderView* header = ui->tableViewData->horizontalHeader();
  // The header is walked by position on the screen and translated to the model's column, so
  // columns the user has moved are exported in the order shown. The contains test keeps those
  // already taken from appearing twice.
  for (int v = 0; v < header->count(); ++v) {
    const int c = header->logicalIndex(v);
    if (!ui->tableViewData->isColumnHidden(c) && !columns.contains(c)) columns << c;
  }
  return tableOf(columns, leading);
}

// Takes the identity columns whether shown or hidden, then the followed parameter. If that
// parameter has no column, or is itself an identity column, the table consists of the identity
// columns alone.
FilesBrowser::VisibleTable FilesBrowser::parameterTable() const {
  if (!proxy) return {};
  QVector<int> columns;
  for (const QString& key : identityKeys())
    if (const int c = columnOf(key); c >= 0) columns << c;
  const int leading = columns.size();
  if (const int c = columnOf(followedParameter); c >= 0 && !columns.contains(c)) columns << c;
  return tableOf(columns, leading);
}

// Serves the text, CSV and HTML exports. The PDF branch of writeTableHtml picks its table itself,
// because it asks for the identity columns even when they are hidden.
FilesBrowser::VisibleTable FilesBrowser::exportedTable(TableScope scope) const {
  return scope == TableScope::Parameter ? parameterTable() : visibleTable();
}

QString FilesBrowser::exportTitle(TableScope scope) const {
  return QStringLiteral("Velotra: ") + (scope == TableScope::Parameter
                                            ? parameterWords(followedParameter)
                                            : tr("files data summary table"));
}

// Writes the table with commas or tabs, under a name that the matching file name helper settles. A
// failure has been shown to the user by the time false is returned, so a caller need not report it
// again.
bool FilesBrowser::writeTableText(const QString& fileName, bool csv, TableScope scope) {
  const VisibleTable v = exportedTable(scope);
  const QString path = csv ? toCsvFileName(fileName) : toTxtFileName(fileName);
  QString error;
  if (writeBytes(path,
                 delimitedTableBytes(v.headers, v.rows, csv ? QLatin1Char(',') : QLatin1Char('\t')),
                 &error))
    return true;
  prompts().critical(
      this, tr("Data couldn't be saved..."),
      tr("Selected file could not be opened for writing.") + QLatin1Char('\n') + error);
  return false;
}

bool FilesBrowser::writeTableHtml(const QString& fileName, bool pdf, TableScope scope) {
  const QString title = exportTitle(scope);
  QString error;
  bool ok = false;
  if (!pdf) {
    const VisibleTable v = exportedTable(scope);
    // The bytes must be UTF-8, since the head written by tableHead declares that charset.
    ok = writeBytes(toHtmlFileName(fileName),
                    (tableHead(title) + tableHtml(v.headers, v.rows) +
                     QStringLiteral("</body>\n</html>\n"))
                        .toUtf8(),
                    &error);
  } else {
    // On paper every part of the record names the row's file, sample and
    // measurement, shown in the window or not.
    ok = printRecord(scope == TableScope::Parameter ? parameterTable() : visibleTable(identityKeys()),
                     toPdfFileName(fileName), title, &error);
  }
  if (ok) return true;
  prompts().critical(
      this, tr("Data couldn't be saved..."),
      tr("Selected file could not be opened for writing.") + QLatin1Char('\n') + error);
  return false;
}

namespace {

// The head of a part of the record: a parameter's group over the columns
// of its leaves, as the parameter tree shows them; a column without a
// group names itself over both rows.
QString recordHead(const QVector<ParameterName>& names, const QVector<int>& columns) {
  // The text is escaped before its newlines become break tags; the other way round the tags would
  // be escaped and printed as text. span is pasted straight after "th" and so begins with a space
  // when it is not empty.
  auto cell = [](const QString& text, const QString& span) {
    return QStringLiteral("<th%1>%2</th>")
        .arg(span, text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
  };
  QString top, bottom;
  // Only neighbours of the same group share a head cell. For columns with the groups none, A, A,
  // B, the top row gets a cell over two rows, A over two columns, and B; the bottom row gets the
  // three leaves of A, A and B.
  for (int i = 0; i < columns.size();) {
    const QString& group = names[columns[i]].group;
    if (group.isEmpty()) {
      top += cell(names[columns[i]].leaf, QStringLiteral(" rowspan=2"));
      ++i;
      continue;
    }
    // The first column compared is the one the group was taken from, so n ends at 1 or more and
    // the outer loop always moves on.
    int n = 0;
    for (; i + n < columns.size() && names[columns[i + n]].group == group; ++n)
      bottom += cell(names[columns[i + n]].leaf, QString());
    top += cell(group, n > 1 ? QStringLiteral(" colspan=%1").arg(n) : QString());
    i += n;
  }
  // Both rows stand inside thead, which Qt repeats on each page that a printed table runs over.
  return QStringLiteral("<thead><tr bgcolor=#f0f0f0>") + top +
         QStringLiteral("</tr>\n<tr bgcolor=#f0f0f0>") + bottom + QStringLiteral("</tr></thead>\n");
}

}  // namespace

// On paper the table is a record to file: each row names its file, its
// sample and its measurement with its start (the file's own date is when
// it was last saved), the parameters are named as the tree names them, a
// group over its leaves, and the table comes in parts as wide as the page,
// one after another, each led by what names the rows, at a type that can
// be read.
bool FilesBrowser::printRecord(const VisibleTable& v, const QString& path, const QString& title,
                               QString* error) {
  const int leading = v.leading;
  // groups and leaves run parallel to v.names: the index c below means the same column in both, in
  // need and in groupNeed.
  QStringList groups, leaves;
  for (const ParameterName& n : v.names) {
    groups << n.group;
    leaves << n.leaf;
  }
  const QFont font = tableFont();
  // A group's name shares the width of its columns.
  QVector<double> need = filesTableColumnWidths(leaves, v.rows, font);
  // Measured without rows, this is the width of the group names alone, in the bold type of the
  // headers.
  const QVector<double> groupNeed = filesTableColumnWidths(groups, {}, font);
  // Each column of a group must carry its share of the group's name. A name needing 120 over three
  // columns asks for 40 of each, so needs of 30, 50 and 35 become 40, 50 and 40.
  for (int c = 0; c < need.size(); ++c)
    if (!groups[c].isEmpty())
      need[c] = std::max(need[c], groupNeed[c] / std::max(1, int(groups.count(groups[c]))));

  // The needs and the page width must be in the same pixels: the table font is the one printed
  // below, and the page is measured in landscape, as it is printed.
  const QVector<QVector<int>> parts =
      filesTableColumnGroups(need, textWidthOf(QPageLayout::Landscape), std::max(1, leading));
  // Both texts go into one arg call, which fills the two places in a single pass. With chained
  // calls a "%2" inside the title would be taken for a placeholder.
  QString html =
      tableHead(title) +
      QStringLiteral("<h3>%1</h3>\n<p>%2</p>\n")
          .arg(title.toHtmlEscaped(),
               tr("%n file(s), exported %1", nullptr, int(v.rows.size()))
                   .arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat))
                   .toHtmlEscaped());
  // Several parts get a heading that counts columns from 1 and leaves out the repeated ones. With
  // two leading columns, a part of the columns 0, 1, 4, 5, 6 is headed "columns 5 to 7".
  for (int g = 0; g < parts.size(); ++g) {
    const QVector<int>& columns = parts[g];
    if (parts.size() > 1)
      html += QStringLiteral("<h4>%1</h4>\n")
                  .arg(tr("Part %1 of %2, columns %3 to %4 of %5")
                           .arg(g + 1)
                           .arg(parts.size())
                           .arg(columns.size() > leading ? columns[leading] + 1 : 1)
                           .arg(columns.last() + 1)
                           .arg(v.headers.size()));
    html += QStringLiteral("<table border=1 cellspacing=0 cellpadding=1>\n") +
            recordHead(v.names, columns);
    for (const QStringList& r : v.rows) {
      html += QStringLiteral("<tr>");
      for (int c : columns) html += QStringLiteral("<td>%1</td>").arg(r.value(c).toHtmlEscaped());
      html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
  }
  html += QStringLiteral("</body>\n</html>\n");
  // The resolution mode and the font repeat those the column widths were computed with; a change
  // to either here has to be made there too.
  return printPdf(this, path, html, QPageLayout::Landscape, QPrinter::PrinterResolution, error, &font);
}

// Asks for a file, settles the format and hands over to one of the two writers, which report their
// own failures. The suggested folder stays empty when the folder structure is switched off in the
// settings.
void FilesBrowser::exportTableData(TableScope scope) {
  VelotraSettings s;
  QString folder;
  if (s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool())
    folder = s.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();
  // The order matters: the position of a filter is the kind used below, 0 for text, 1 for CSV, 2
  // for HTML and 3 for PDF. The list of suffixes has to keep the same order.
  const QStringList filters{tr("Tab delimited format") + QStringLiteral(" (*.txt)"),
                            tr("Comma delimited format") + QStringLiteral(" (*.csv)"),
                            tr("HTML format") + QStringLiteral(" (*.html)"),
                            tr("PDF format") + QStringLiteral(" (*.pdf)")};
  QString selected;
  const QString file = prompts().saveFileName(
      this,
      scope == TableScope::Parameter ? tr("Export the chosen parameter into a file...")
                                     : tr("Export table data into a file..."),
      folder, filters.join(QStringLiteral(";;")), &selected);
  if (file.isEmpty()) return;
  int kind = filters.indexOf(selected);
  if (kind < 0) {
    // No filter reported: the typed suffix decides, else text.
    static const QStringList suffixes{QStringLiteral("txt"), QStringLiteral("csv"),
                                      QStringLiteral("html"), QStringLiteral("pdf")};
    // The suffix is compared in lower case: "data.PDF" gives 3. For "data" or "data.xyz" the
    // search gives -1, which is raised to 0, text.
    kind = std::max(0, int(suffixes.indexOf(QFileInfo(file).suffix().toLower())));
  }
  if (kind < 2)
    writeTableText(file, kind == 1, scope);
  else
    writeTableHtml(file, kind == 3, scope);
}

// The format comes from the last export, then from the filter chosen in the dialog, and finally
// from a known suffix typed by the user, each overruling the one before.
void FilesBrowser::savePlotImage() {
  const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("bmp")};
  VelotraSettings s;
  QString suffix = s.value(QStringLiteral("imageexport/fileformat"), extensions.first()).toString();
  // A stored format outside the list falls back to PNG, so the search for its filter below finds a
  // position.
  if (!extensions.contains(suffix)) suffix = extensions.first();
  const QStringList filters = imageFileFilters(extensions);
  QString selected = filters.value(extensions.indexOf(suffix));
  QString file = prompts().saveFileName(this, tr("Save plot as an image..."),
                                        savingFolderOf(QStringLiteral("Reports")),
                                        filters.join(QStringLiteral(";;")), &selected);
  if (file.isEmpty()) return;
  if (filters.indexOf(selected) >= 0) suffix = extensions[filters.indexOf(selected)];
  QFileInfo info(file);
  // A typed "plot.jpg" is written as JPEG even under the PNG filter. An unknown suffix is kept as
  // part of the name: "plot.v2" with PNG chosen becomes "plot.v2.png".
  if (extensions.contains(info.suffix().toLower()))
    suffix = info.suffix().toLower();
  else
    info = QFileInfo(file + QLatin1Char('.') + suffix);
  settleChart();
  QImage image(chartView->size(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and the render keeps the chart's proportions and may
  // leave strips uncovered, so the ground is painted first.
  image.fill(Qt::white);
  {
    // The painter lives in a block of its own so that painting has ended before the image is
    // encoded.
    QPainter painter(&image);
    chartView->render(&painter, QRectF(), QRect(), Qt::KeepAspectRatio);
  }
  // The picture is encoded in memory first, so the target file is not touched unless the encoding
  // succeeded.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QString error;
  // When the encoding fails, writeBytes is not called and error stays empty; the message then
  // shows the path alone.
  if (!image.save(&buffer, suffix.toLatin1().constData()) ||
      !writeBytes(info.absoluteFilePath(), bytes, &error))
    prompts().warning(this, tr("Plot image could not be saved..."),
                      info.absoluteFilePath() + QLatin1Char('\n') + error);
  s.setValue(QStringLiteral("imageexport/fileformat"), suffix);
}

// Builds the report page, with the settings of qa ahead of the statistics, or the statistics alone
// when qa is null. It works on the live chart: animations are stopped and the view is resized for
// the picture, and both are put back before returning. The 900 pixel picture is shown 800 wide in
// HTML and at most 856 wide on paper.
QString FilesBrowser::reportHtml(bool pdf, const stQAQC* qa) {
  QString html = QStringLiteral(
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Velotra</title>\n"
      "<style>body { font-family: Arial; font-size: 8pt; } td { padding-right: 8px; "
      "}</style>\n</head>\n");
  html += QStringLiteral("<body bgcolor=#ffffff link=#5000A0>\n<br><hr class=s1>\n");
  html += QStringLiteral("<h4>%1</h4>\n")
              .arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
  html += QStringLiteral("<h2>") +
          (qa ? tr("QA/QC analysis report") : tr("Statistical analysis report")) +
          QStringLiteral("</h2>\n<hr class=blockTitle>\n");
  if (qa) {
    html += QStringLiteral("<br><b><i>") + tr("General settings:") +
            QStringLiteral("</i></b>\n<table>\n");
    html += QStringLiteral("<tr>\n<td width=\"25%\">ID:</td>\n<td width=\"75%\">%1</td>\n</tr>\n")
                .arg(qa->id.toHtmlEscaped());
    const QPair<const char*, QString> rows[] = {
        {"Description:", qa->description},
        {"Type:", qa->type != 0 ? tr("Background") : tr("Sample analysis")},
        {"Procedure file:", qa->procedureFile},
        {"Experimental setup file:", qa->setupFile},
        {"Used device SN:", qa->deviceSerialNumber},
        {"Run every:", qaPeriodText(qa->interval)},
        {"Assigned user:", qa->user},
        {"Reference document:", qa->referenceDocument},
        {"Comments:", qa->comments},
        {"Parameter to follow:", qa->parameterToFollow}};
    // The labels are translated and the values escaped here, so the entries above hold plain text.
    for (const auto& r : rows)
      html += QStringLiteral("<tr>\n<td>%1</td>\n<td>%2</td>\n</tr>\n")
                  .arg(tr(r.first), r.second.toHtmlEscaped());
    html += QStringLiteral("</table>\n<br />\n");
  }
  html += QStringLiteral("<br><b><i>") + tr("Statistics summary:") + QStringLiteral("</i></b>\n");
  QString summary = summaryHtml(true);
  // The text must match what summaryHtml writes, letter for letter; otherwise nothing is removed,
  // and nothing reports it.
  summary.remove(QStringLiteral(" class=TableRes cellpadding=0"));
  if (!pdf) summary.replace(QStringLiteral("±"), QStringLiteral("&plusmn;"));
  html += summary + QStringLiteral("<br />\n");
  // With animations on, the picture could catch the chart halfway through a change.
  chart->setAnimationOptions(QtCharts::QChart::NoAnimation);
  const QSize old = chartView->size();
  chartView->resize(900, 400);
  // Drawn at once, the chart would still show the ticks of its size on
  // the screen.
  settleChart();
  QImage image(900, 400, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    chartView->render(&painter, QRectF(0, 0, 900, 400), QRect(), Qt::KeepAspectRatio);
  }
  // The window gets its size back, and the chart is settled again so that its ticks fit the screen
  // once more.
  chartView->resize(old);
  settleChart();
  // The picture is embedded in the page as base64 text, so the report is a single file with no
  // image beside it.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // On paper the picture takes the page's text width, never more: the
  // legend at its right edge stays on the page.
  html += QStringLiteral("<center>\n<img width=\"%1\" src=\"data:image/png;base64, ")
              .arg(pdf ? std::min(856, int(textWidthOf(QPageLayout::Portrait))) : 800);
  html += QString::fromLatin1(png.toBase64()) + QStringLiteral("\"/>\n</center>\n");
  html += QStringLiteral("</body>\n</html>\n");
  // The setting is read back from the combo box, not from the chart, which was switched to no
  // animation above.
  const auto animations =
      QtCharts::QChart::AnimationOptions(ui->comboBoxPlotAnimations->currentData().toInt());
  if (chart->animationOptions() != animations) chart->setAnimationOptions(animations);
  return html;
}

void FilesBrowser::exportReport() {
  VelotraSettings s;
  const QString root =
      s.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();
  // The root folder is the suggestion unless the folder structure is in use; then the QA or the
  // reports folder is, with the root again as its default.
  QString folder = root;
  if (s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool())
    folder = s.value(qaFile.isEmpty() ? QStringLiteral("default_saving_dirs/Reports")
                                      : QStringLiteral("default_saving_dirs/QA"),
                     root)
                 .toString();
  const QStringList extensions{QStringLiteral("html"), QStringLiteral("pdf")};
  const QStringList filters{tr("Hyper Text Markup Language") + QStringLiteral(" (*.html)"),
                            tr("Portable Document Format") + QStringLiteral(" (*.pdf)")};
  QString format =
      s.value(QStringLiteral("reportexport/fileformat"), extensions.first()).toString();
  // After this, format is surely in the list, so the index used for the filter on the next line is
  // valid.
  if (!extensions.contains(format)) format = extensions.first();
  QString selected = filters[extensions.indexOf(format)];
  QString file = prompts().saveFileName(this, tr("Export analysis report into a file..."), folder,
                                        filters.join(QStringLiteral(";;")), &selected);
  if (file.isEmpty()) return;
  // Here the chosen filter beats the typed suffix, unlike in savePlotImage: "report.pdf" under the
  // HTML filter is exported as HTML.
  if (filters.indexOf(selected) >= 0) format = extensions[filters.indexOf(selected)];
  // A typed suffix of the list wins over a filter the dialog did not report.
  const QString typed = QFileInfo(file).suffix().toLower();
  if (filters.indexOf(selected) < 0 && extensions.contains(typed)) format = typed;
  const bool pdf = format == QLatin1String("pdf");

  stQAQC qa;
  const bool qaMode = !qaFile.isEmpty();
  if (qaMode) {
    // The definition is found and read before the page is built, so a failure returns with the
    // chart and the target file untouched.
    const QString definition = qaDefinitionFile(qaFile);
    if (definition.isEmpty() || !QFileInfo(definition).isFile()) {
      prompts().critical(this, tr("QA/QC settings file doesn't exist or it cannot be reached!!!"),
                         tr("Please ensure the corresponding file is available and try again:") +
                             QStringLiteral("\n\n") + QFileInfo(definition).absoluteFilePath());
      return;
    }
    void* doc = createEmptyDocument();
    // The calls stop at the first failure, 0 meaning success: the data is asked for only from a
    // document that was read. The document is then deleted whether or not this worked, ahead of
    // the return below; qa is used after that.
    const bool read = doc && gxReadQAFile(doc, QFileInfo(definition).absoluteFilePath()) == 0 &&
                      gxQAQCGetData(doc, &qa) == 0;
    if (doc) gxDelHarlin(&doc);
    if (!read) {
      prompts().critical(this, tr("QA/QC file couldn't be read or settings couldn't be loaded!!!"),
                         tr("Please check the corresponding file and try again:") +
                             QStringLiteral("\n\n") + QFileInfo(definition).absoluteFilePath());
      return;
    }
  }
  const QString page = reportHtml(pdf, qaMode ? &qa : nullptr);
  QString error;
  const bool ok = pdf ? printPdf(this, toPdfFileName(file), page, QPageLayout::Portrait,
                                 QPrinter::HighResolution, &error)
                      : writeBytes(toHtmlFileName(file), page.toUtf8(), &error);
  if (!ok)
    prompts().critical(
        this, tr("Data couldn't be saved..."),
        tr("Selected file could not be opened for writing.") + QLatin1Char('\n') + error);
  // Reached after a failed write as well, so the chosen format is still suggested next time; a
  // cancelled dialog or an unread definition returns earlier.
  s.setValue(QStringLiteral("reportexport/fileformat"), format);
}
