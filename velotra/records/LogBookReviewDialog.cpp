/*
 * Shows the log book of user actions in a table that can be filtered, sorted, stripped of columns
 * and exported. loadLogBook() turns the entries into rows of an item model, and a filter proxy
 * stands between that model and the table. Changes to the filters and column switches end in
 * layoutColumns(), which shares out the widths and then fits the rows in view. Exports read the
 * proxy and the visible columns, so they hold what the filters let through. The proxy is null
 * until a load succeeds, and the layout and export code tests for that.
 */
#include "LogBookReviewDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "FileKinds.h"
#include "LogBook.h"
#include "LogBookChain.h"
#include "MySortFilterProxyModel.h"
#include "Prompts.h"
#include "RecordFiles.h"
#include "SavingFolders.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "ui_LogBookReviewDialog.h"

namespace {

const char* const kGeometryKey = "preferences/usersLogbookDialog/geometry";
// Column numbers follow the titles in the constructor and the cells loadLogBook() appends. The
// proxy also reads user, date, time and action by position, so a moved column must change in all
// these places.
constexpr int kCommentsColumn = 4;
constexpr int kFileColumn = 5;
constexpr int kSeparatorId = 0;

// The typed value goes under Qt::UserRole beside the text, so the proxy can compare ids and dates
// without parsing. Without a value the role stays unset. The model owns the item once it is in a
// row.
QStandardItem* cell(const QString& text, const QVariant& data = QVariant()) {
  auto* item = new QStandardItem(text);
  item->setEditable(false);
  if (data.isValid()) item->setData(data, Qt::UserRole);
  return item;
}

// A CSV field as RFC 4180 has it: quoted, with its quotes doubled, when it
// holds a comma, a quote or a line break.
QString csvField(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
      !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
    return text;
  // Doubling comes before the outer quotes are added, or those would be doubled too: a"b becomes
  // "a""b".
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A tab-separated value has no quoting: a tab or line break inside a value
// would split it, so each becomes a blank.
QString tsvField(QString text) {
  for (QChar c : {QLatin1Char('\t'), QLatin1Char('\n'), QLatin1Char('\r')})
    text.replace(c, QLatin1Char(' '));
  return text;
}

}  // namespace

LogBookReviewDialog::LogBookReviewDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::LogBookReviewDialog>()) {
  ui->setupUi(this);
  ui->labelChain->hide();
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(QStringLiteral("Velotra: ") + tr("review user actions logbook"));
  const char* titles[] = {"Username", "Date", "Time", "Action", "Comments", "File"};
  for (int i = 0; i < 6; ++i) columnTitles.insert(i, tr(titles[i]));

  // The table follows the dialog's size, with the column switches above it.
  auto* box = new QVBoxLayout(ui->groupBoxDataTable);
  columnsRow = new QHBoxLayout;
  box->addLayout(columnsRow);
  box->addWidget(ui->tableViewData);

  QTableView* table = ui->tableViewData;
  table->setSortingEnabled(true);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table, &QWidget::customContextMenuRequested, this, &LogBookReviewDialog::showFileMenu);
  connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
          [this] { resizeShownRows(); });
  connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { resizeShownRows(); });
  table->installEventFilter(this);
  // Rows not yet fitted to their text look like fitted one-line rows.
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().lineSpacing() + 6);

  ui->dateTimeEditFilterDateTime1->setDate(QDate::currentDate());
  ui->dateTimeEditFilterDateTime2->setDateTime(QDateTime::currentDateTime());
  // finishCombo() takes an empty combo to mean that the log book gave no ids, so any items from
  // the form must go first.
  ui->comboBoxFilterUsername->clear();
  ui->comboBoxFilterAction->clear();
  connect(ui->pushButtonClose, &QPushButton::clicked, this, &QWidget::close);
  connect(ui->pushButtonExport, &QPushButton::clicked, this, &LogBookReviewDialog::exportTable);
  VelotraSettings settings;
  if (settings.contains(kGeometryKey)) restoreGeometry(settings.value(kGeometryKey).toByteArray());
}

// The base class deletes the child widgets after this class's members, ui among them, are gone, so
// a signal sent that late would run a handler on destroyed members.
LogBookReviewDialog::~LogBookReviewDialog() {
  // The children go after this object: a focus change among them must not
  // reach its handlers any more.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
}

bool LogBookReviewDialog::loadLogBook() { return loadLogBook(logBookPath()); }

// Puts the fixed choices above the names gathered from the log book. The names are sorted first,
// so that All, the none choice and the divider keep indexes 0, 1 and 2; applyComboFilters() knows
// the divider by that index. A combo without names stays empty.
void LogBookReviewDialog::finishCombo(QComboBox* combo, const QString& noneText) {
  if (combo->count() == 0) return;
  combo->model()->sort(0);
  combo->insertItem(0, tr("All"), MySortFilterProxyModel::kAll);
  // Entries with id -1 get no item of their own in loadLogBook(); this one choice stands for them.
  combo->insertItem(1, noneText, -1);
  combo->insertItem(2, QStringLiteral("--"), kSeparatorId);
  if (auto* items = qobject_cast<QStandardItemModel*>(combo->model()))
    items->item(2)->setFlags(Qt::NoItemFlags);
  combo->setCurrentIndex(0);
}

// What the chain says of the log book, in a line above the table.
QString LogBookReviewDialog::chainNote(const QString& path, bool* altered) {
  // The first case that holds decides the line, and an altered log book comes before the others.
  // The flag is set in every case, since loadLogBook() colours the line by it.
  const logbook::ChainReport r = checkLogBook(path);
  *altered = !r.intact();
  if (!r.intact()) {
    // Relies on a report that is not intact carrying at least one finding. With three findings the
    // first is quoted and the line counts 2 more.
    QString text = tr("The log book was altered: %1").arg(r.findings.first().text);
    if (r.findings.size() > 1)
      text += QLatin1Char(' ') + tr("(%n more finding(s); velotra --verify-logbook lists them all.)", nullptr,
                                    int(r.findings.size() - 1));
    return text;
  }
  if (r.entries == 0) return QString();
  if (r.unchained == r.entries)
    return tr("Every entry was written before log books were chained: an edit of them cannot be seen.");
  const QString held = r.sources.isEmpty()
                           ? tr("no record of it outside the log book could be read here")
                           : tr("held against %1").arg(r.sources.join(QStringLiteral(", ")));
  // Takes the unchained entries to be the first ones: with 40 of them the line says entries 1-40,
  // covered from entry 41 on.
  if (r.unchained > 0)
    return tr("Entries 1-%1 were written before the log book was chained and are covered from entry %2 on; "
              "the log book follows its chain up to entry %3 (%4).")
        .arg(r.unchained)
        .arg(r.unchained + 1)
        .arg(r.head.seq)
        .arg(held);
  return tr("The log book follows its chain up to entry %1 (%2).").arg(r.head.seq).arg(held);
}

// Reads first and builds the view afterwards, so a failed read returns with the table and filters
// untouched. The rest adds to the dialog: combo items, column switches and connections are
// appended, not replaced, so it expects a dialog that has not been loaded yet.
bool LogBookReviewDialog::loadLogBook(const QString& path) {
  QVector<LogBookEntry> entries;
  loadError_.clear();
  QStringList notes;
  bool altered = false;
  const bool off = !usersSupportEnabled();
  if (off && !QFileInfo::exists(path)) {
    // A normal state, not a fault: there is simply nothing written yet.
    notes << tr("Users support is off: the log book is written only while it is on, and none has been "
                "written yet (%1).")
                 .arg(QDir::toNativeSeparators(path));
  } else {
    if (!readLogBook(path, &entries, &loadError_)) return false;
    if (off) notes << tr("Users support is off: nothing is written to the log book now.");
    const QString chain = chainNote(path, &altered);
    if (!chain.isEmpty()) notes << chain;
  }
  ui->labelChain->setText(notes.join(QLatin1Char(' ')));
  ui->labelChain->setVisible(!notes.isEmpty());
  ui->labelChain->setStyleSheet(altered ? QStringLiteral("color: #b00000; font-weight: bold;") : QString());

  model = new QStandardItemModel(this);
  QComboBox* users = ui->comboBoxFilterUsername;
  QComboBox* actions = ui->comboBoxFilterAction;
  QSet<int> userIds, actionIds;
  // The earliest day starts at today and only moves back. The latest starts invalid, so it also
  // tells whether any entry had a valid date.
  QDate earliest = QDate::currentDate(), latest;
  QDate lastDate;
  for (const LogBookEntry& e : entries) {
    if (e.date.isValid() && e.date != lastDate) {
      lastDate = e.date;
      if (e.date < earliest) earliest = e.date;
      if (!latest.isValid() || latest < e.date) latest = e.date;
    }
    const QString action = e.actionName.isEmpty() ? userActionName(e.actionId) : e.actionName;
    QStandardItem* date = cell(e.date.toString(Qt::ISODate), e.date);
    // The proxy tests the range on this joined value; the date alone under Qt::UserRole would lose
    // the time of day.
    date->setData(QDateTime(e.date, e.time), MySortFilterProxyModel::kDateTimeRole);
    model->appendRow({cell(e.userName, e.userId), date, cell(e.time.toString(Qt::ISODate), e.time),
                      cell(action, e.actionId), cell(e.comments), cell(e.fileName)});
    if (e.userId != -1 && !userIds.contains(e.userId)) {
      userIds.insert(e.userId);
      users->addItem(e.userName, e.userId);
    }
    if (e.actionId != -1 && !actionIds.contains(e.actionId)) {
      actionIds.insert(e.actionId);
      actions->addItem(action, e.actionId);
    }
  }
  // Both combos must be complete before their signals are connected further down, or filling them
  // would run applyComboFilters() while the proxy is still null.
  finishCombo(users, tr("None"));
  finishCombo(actions, userActionName(-1));

  QDateTimeEdit* from = ui->dateTimeEditFilterDateTime1;
  QDateTimeEdit* to = ui->dateTimeEditFilterDateTime2;
  if (latest.isValid()) {
    // The range ends with the last day, not at this moment's time of day on
    // it: entries made later that day would be hidden otherwise.
    const QDateTime first(earliest, QTime(0, 0)), last(latest, QTime(23, 59, 59));
    // The limits go in first because the edit forces its value into them. For entries from 3 to 9
    // May, both past, the range runs from 3 May 00:00:00 to 9 May 23:59:59, so the filter starts
    // out as wide as the dated entries.
    from->setDateTimeRange(first, last);
    from->setDateTime(first);
    to->setDateTimeRange(first, last);
    to->setDateTime(last);
  }
  createColumnCheckBoxes();

  proxy = new MySortFilterProxyModel(this);
  proxy->setDynamicSortFilter(true);
  proxy->setSourceModel(model);
  ui->tableViewData->setModel(proxy);
  // Log-book order until the user sorts by a column.
  ui->tableViewData->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  proxy->sort(-1);
  // Set directly, since the edits were filled before they were connected and no signal has told
  // the proxy.
  proxy->setFilterMinimumDateTime(from->dateTime());
  proxy->setFilterMaximumDateTime(to->dateTime());
  connect(users, &QComboBox::currentTextChanged, this, [this] { applyComboFilters(); });
  connect(actions, &QComboBox::currentTextChanged, this, [this] { applyComboFilters(); });
  connect(from, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
    proxy->setFilterMinimumDateTime(d);
    layoutColumns();
  });
  connect(to, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
    proxy->setFilterMaximumDateTime(d);
    layoutColumns();
  });
  ui->tableViewData->setWordWrap(true);
  ui->tableViewData->setTextElideMode(Qt::ElideMiddle);
  layoutColumns();
  return true;
}

void LogBookReviewDialog::applyComboFilters() {
  QComboBox* users = ui->comboBoxFilterUsername;
  QComboBox* actions = ui->comboBoxFilterAction;
  // The separator is only a divider: landing on it (by a program or a
  // keyboard) means every row again.
  for (QComboBox* c : {users, actions})
    if (c->count() > 2 && c->currentIndex() == 2) {
      c->setCurrentIndex(0);
      return;  // the change of the current text comes back here
    }
  // An empty combo has no current data, so its filter gets 0.
  proxy->setFilterUserId(users->count() ? users->currentData().toInt() : 0);
  proxy->setFilterActionId(actions->count() ? actions->currentData().toInt() : 0);
  layoutColumns();
}

// Needs the rows to be in the model already: its columns come from the appended rows, so a log
// book without entries gets neither titles nor switches.
void LogBookReviewDialog::createColumnCheckBoxes() {
  for (int c = 0; c < model->columnCount(); ++c)
    model->setHeaderData(c, Qt::Horizontal, columnTitles.value(c));
  columnsRow->addStretch(1);
  for (int c = 0; c < model->columnCount(); ++c) {
    auto* box = new QCheckBox(columnTitles.value(c), ui->groupBoxDataTable);
    box->setObjectName(QStringLiteral("checkBoxColumn%1").arg(c));
    box->setChecked(true);
    connect(box, &QCheckBox::toggled, this, [this, c](bool on) {
      ui->tableViewData->setColumnHidden(c, !on);
      layoutColumns();
    });
    columnsRow->addWidget(box);
    columnsRow->addStretch(1);
    columnBoxes << box;
  }
}

// The columns left switched on, in model order. The layout and the exports share this list, which
// is empty before a load.
QList<int> LogBookReviewDialog::visibleColumns() const {
  QList<int> shown;
  if (!proxy) return shown;
  for (int c = 0; c < proxy->columnCount(); ++c)
    if (!ui->tableViewData->isColumnHidden(c)) shown << c;
  return shown;
}

// Measures the visible columns, divides the table's width among them and then refits the rows,
// since a new width wraps the texts differently.
void LogBookReviewDialog::layoutColumns() {
  if (!proxy) return;
  const QList<int> shown = visibleColumns();
  if (shown.isEmpty()) return;
  QTableView* table = ui->tableViewData;
  QHeaderView* header = table->horizontalHeader();
  // A stretched section does not keep a width set on it, so the stretch the previous call left on
  // the last column has to go first.
  header->setSectionResizeMode(QHeaderView::Interactive);
  // Each column wants the width of its title and of the texts in view.
  // Where the table has room every column gets that and the comments take
  // what is left; where it has not, the short columns keep theirs and the
  // comments and file names share the rest as they need it, so an empty
  // file column never squeezes the comments.
  // The view's own size: at its resize the viewport has not followed yet.
  const int available =
      table->contentsRect().width() -
      (table->verticalScrollBar()->isVisible() ? table->verticalScrollBar()->width() : 0);
  const QAbstractItemView* view = table;  // the table's own hint, through the public base
  QHash<int, int> width;
  int fixedSum = 0, flexibleWant = 0;
  QList<int> flexible;
  for (int c : shown) {
    width[c] = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
    if (c == kCommentsColumn || c == kFileColumn) {
      flexible << c;
      flexibleWant += width[c];
    } else {
      fixedSum += width[c];
    }
  }
  const int rest = available - fixedSum;
  if (!flexible.isEmpty() && rest > 0) {
    if (flexibleWant <= rest) {
      const int receiver = flexible.contains(kCommentsColumn) ? kCommentsColumn : flexible.first();
      // With 600 left and wants of 300 for comments and 100 for files, the comments get 300 + 200
      // = 500. If the comments are hidden, the file column takes the spare width.
      width[receiver] += rest - flexibleWant;
    } else {
      for (int c : flexible) {
        const int title = header->sectionSizeHint(c);
        // Shares by need: with 600 left and wants of 900 and 300, the columns get 600 * 900 / 1200
        // = 450 and 600 * 300 / 1200 = 150. No column goes below the width of its title. The
        // product is taken in 64 bits so that it cannot overflow an int, and flexibleWant is above
        // a positive rest here, so it is not zero.
        width[c] = std::max(std::min(title, width[c]), int(qint64(rest) * width[c] / flexibleWant));
      }
    }
  }
  for (int c = 0; c < proxy->columnCount(); ++c)
    table->setColumnWidth(c, table->isColumnHidden(c) ? 0 : width.value(c));
  // The integer division can leave a few pixels over; the last visible column stretches to take
  // them in.
  header->setSectionResizeMode(shown.last(), QHeaderView::Stretch);
  resizeShownRows();
}

void LogBookReviewDialog::resizeShownRows() {
  // Fitting every row of a long log book to its wrapped text would cost
  // more than the filtering; the rows in view are enough.
  QTableView* table = ui->tableViewData;
  if (!proxy || proxy->rowCount() == 0 || !table->isVisible()) return;
  const int first = std::max(0, table->rowAt(0));
  int last = table->rowAt(table->viewport()->height() - 1);
  // A negative answer means the rows end above the bottom edge. The loop then runs to the proxy's
  // last row, but no further than 100 past the first: with 500 rows and first at 450 it stops at
  // 499.
  if (last < 0) last = std::min(proxy->rowCount() - 1, first + 100);
  for (int r = first; r <= last; ++r) table->resizeRowToContents(r);
}

// Only watches: the event is passed on, so the table still handles its own resize.
bool LogBookReviewDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->tableViewData && event->type() == QEvent::Resize) layoutColumns();
  return QDialog::eventFilter(watched, event);
}

// Opens a menu only on a filled cell of the file column. The position is in viewport coordinates,
// hence the viewport's mapToGlobal() at the end.
void LogBookReviewDialog::showFileMenu(const QPoint& position) {
  const QModelIndex index = ui->tableViewData->indexAt(position);
  if (!index.isValid() || index.column() != kFileColumn) return;
  const QString file = index.data().toString();
  if (file.isEmpty()) return;
  QMenu menu(this);
  // The file is looked up as the menu opens. Opening is left to whoever receives the signal; a
  // device connection or a missing file gets a disabled line that says why nothing can be opened.
  if (QFileInfo(file).isFile()) {
    menu.addAction(tr("Open this file"), this, [this, file] { emit sendOpenFileToMW(file); });
  } else if (file.startsWith(QLatin1Char(':'))) {
    menu.addAction(tr("Device connection, no file to open"))->setEnabled(false);
  } else {
    menu.addAction(tr("File does not exist"))->setEnabled(false);
  }
  menu.exec(ui->tableViewData->viewport()->mapToGlobal(position));
}

void LogBookReviewDialog::exportTable() {
  VelotraSettings settings;
  QString start;
  if (settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool())
    start =
        settings.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();
  // The order of these filters must match the case numbers of the switch below.
  const QStringList filters = {tr("Tab delimited format") + QStringLiteral(" (*.txt)"),
                               tr("Comma delimited format") + QStringLiteral(" (*.csv)"),
                               tr("HTML format") + QStringLiteral(" (*.html)"),
                               tr("PDF format") + QStringLiteral(" (*.pdf)")};
  QString chosen = filters.first();
  const QString file = prompts().saveFileName(this, tr("Export table data into a file..."), start,
                                              filters.join(QStringLiteral(";;")), &chosen);
  if (file.isEmpty()) return;
  // A filter text not in the list gives -1, which is raised to 0 and so ends in the tab-separated
  // default.
  switch (std::max(0, int(filters.indexOf(chosen)))) {
    case 1: exportDelimitedText(toCsvFileName(file), true); break;
    case 2: exportHtml(toHtmlFileName(file), false); break;
    case 3: exportHtml(toPdfFileName(file), true); break;
    default: exportDelimitedText(toTxtFileName(file), false);
  }
}

// Makes a title line, then one line per proxy row. Values A and B become A, tab, B, tab, LF as
// text, but A,B and CRLF as CSV.
QByteArray LogBookReviewDialog::delimitedText(bool comma) const {
  const QList<int> shown = visibleColumns();
  // Tab-separated lines end with their separator, as the program always
  // wrote them; CSV follows RFC 4180: comma-separated, CRLF line ends.
  const auto line = [&](const QStringList& values) {
    if (comma) return values.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    QString out;
    for (const QString& v : values) out += v + QLatin1Char('\t');
    return out + QLatin1Char('\n');
  };
  QStringList values;
  for (int c : shown)
    values << (comma ? csvField(columnTitles.value(c)) : tsvField(columnTitles.value(c)));
  QString out = line(values);
  // The null test covers a call before any load: there are no visible columns then either, so only
  // an empty title line comes out.
  for (int r = 0; proxy && r < proxy->rowCount(); ++r) {
    values.clear();
    for (int c : shown) {
      const QString text = proxy->index(r, c).data().toString();
      values << (comma ? csvField(text) : tsvField(text));
    }
    out += line(values);
  }
  return out.toUtf8();
}

// The HTML file and the PDF are both made from this page, with the same columns and rows as
// delimitedText().
QString LogBookReviewDialog::htmlPage() const {
  const QList<int> shown = visibleColumns();
  QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
  page += QStringLiteral("<title>%1</title>\n")
              .arg((QStringLiteral("Velotra: ") + tr("summary of users control logbook"))
                       .toHtmlEscaped());
  page += QStringLiteral(
      "</head>\n<body bgcolor=#ffffff link=#5000A0>\n<table border=1 cellspacing=0 "
      "cellpadding=2>\n");
  page += QStringLiteral("<thead><tr bgcolor=#f0f0f0>");
  for (int c : shown)
    page += QStringLiteral("<th>%1</th>").arg(columnTitles.value(c).toHtmlEscaped());
  page += QStringLiteral("</tr></thead>\n");
  for (int r = 0; proxy && r < proxy->rowCount(); ++r) {
    page += QStringLiteral("<tr>");
    // Escaping keeps a < or & in a comment as text. Each arg() fills the only place in its string,
    // so a %1 inside a cell is not replaced again.
    for (int c : shown)
      page +=
          QStringLiteral("<td>%1</td>").arg(proxy->index(r, c).data().toString().toHtmlEscaped());
    page += QStringLiteral("</tr>\n");
  }
  page += QStringLiteral("</table>\n</body>\n</html>\n");
  return page;
}

bool LogBookReviewDialog::exportDelimitedText(const QString& fileName, bool comma) {
  QString why;
  if (writeWholeFile(fileName, delimitedText(comma), &why)) return true;
  prompts().message(this, QMessageBox::Critical, QString(),
                    tr("Data couldn't be saved...") + QStringLiteral("\n\n") +
                        tr("Selected file could not be opened for writing.") +
                        QStringLiteral("\n") + why);
  return false;
}

// False comes back only after the user was told, with the writer's own reason as the last line of
// the message.
bool LogBookReviewDialog::exportHtml(const QString& fileName, bool pdf) {
  QString why;
  const QString page = htmlPage();
  if (pdf ? writePdfPage(fileName, page, true, &why)
          : writeWholeFile(fileName, page.toUtf8(), &why))
    return true;
  prompts().message(this, QMessageBox::Critical, QString(),
                    tr("Data couldn't be saved...") + QStringLiteral("\n\n") +
                        (pdf ? tr("The PDF file could not be written.")
                             : tr("Selected file could not be opened for writing.")) +
                        QStringLiteral("\n") + why);
  return false;
}

// The Close button calls QWidget::close() and so passes here too; the constructor reads the
// geometry back under the same key.
void LogBookReviewDialog::closeEvent(QCloseEvent* event) {
  VelotraSettings().setValue(kGeometryKey, saveGeometry());
  QDialog::closeEvent(event);
}
