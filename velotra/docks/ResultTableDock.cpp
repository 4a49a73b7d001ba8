/*
 * Turns rows of results into a table on screen, a text file or clipboard text. A dock asks
 * content() for the cells, puts them into its model, which serves them to the view, and measures
 * the column widths itself; for files it takes exportContent() and renders it with tabs or commas.
 * A follower drives the dock: it passes in the document state to show, or none, and disables the
 * dock while a fit holds the document. The handle, the busy flag and the model are shared by these
 * paths, and setUpTable must run before anything touches the table.
 */
#include "ResultTableDock.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <utility>

#include "FileIo.h"
#include "Prompts.h"
#include "VelotraSettings.h"

// The locale may group digits: 1234.5 with format 'f' and precision 2 reads "1,234.50" in US
// English, which a comma file then has to quote. The optional blank goes behind the number, inside
// the cell text.
QString cellNumber(const QLocale& locale, double value, int precision, bool blank, char format) {
  QString s = locale.toString(value, format, precision);
  if (blank) s += QLatin1Char(' ');
  return s;
}

QString cellInteger(const QLocale& locale, qint64 value, bool blank) {
  QString s = locale.toString(value);
  if (blank) s += QLatin1Char(' ');
  return s;
}

namespace {

bool needsQuotes(const QString& cell, QChar separator) {
  return cell.contains(separator) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n')) ||
         cell.contains(QLatin1Char('\r'));
}

// Inner quotes are doubled before the outer pair is added, so 5" tube becomes "5"" tube".
QString quoted(const QString& cell) {
  QString q = cell;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

// Renders the table as UTF-8 with one line per row. The headers fix the number of columns: cells
// beyond them are dropped and missing ones are written as empty text.
QByteArray tableFileBytes(const TableContent& table, bool tabs) {
  const QChar separator = tabs ? QLatin1Char('\t') : QLatin1Char(',');
  QVector<int> widths;
  QStringList header;
  for (QString h : table.headers) {
    // Line breaks are flattened first, so the width counts the header as it is written:
    // "Energy\n(keV)" becomes 12 characters, and a cell "661.7" below it gets 7 trailing blanks in
    // a tab file. The width is taken before any quoting.
    h.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (tabs && h == QLatin1String("ROI label")) h += QStringLiteral("      ");
    widths.push_back(h.size());
    header << (needsQuotes(h, separator) ? quoted(h) : h);
  }
  QString out = header.join(separator) + QLatin1Char('\n');
  for (const QVector<TableCell>& row : table.rows) {
    QStringList cells;
    for (int c = 0; c < widths.size(); ++c) {
      const QString text = c < row.size() ? row[c].text : QString();
      // Quoted cells are not padded. Padding applies to plain cells of tab files only, and
      // leftJustified never shortens a text that is longer than its header.
      if (needsQuotes(text, separator))
        cells << quoted(text);
      else
        cells << (tabs ? text.leftJustified(widths[c], QLatin1Char(' ')) : text);
    }
    out += cells.join(separator) + QLatin1Char('\n');
  }
  return out.toUtf8();
}

QByteArray delimitedTableBytes(const QStringList& headers, const QVector<QStringList>& rows,
                               QChar separator) {
  QString out;
  const auto line = [&](const QStringList& cells) {
    // The separator follows every cell, the last one too: a and b give "a,b," before the line end.
    // Rows are written at their own length, and header line breaks are kept inside quotes.
    for (const QString& text : cells)
      out += (needsQuotes(text, separator) ? quoted(text) : text) + separator;
    out += QLatin1Char('\n');
  };
  line(headers);
  for (const QStringList& row : rows) line(row);
  return out.toUtf8();
}

// Only the exact suffix "txt" selects tabs; every other name gets commas.
bool writeTableFile(const QString& path, const TableContent& table, QString* error) {
  return velotra::replaceFile(
      path, tableFileBytes(table, QFileInfo(path).suffix() == QLatin1String("txt")), error);
}

// The reset makes the view drop its indexes. Pointers obtained from cell() do not survive it
// either.
void ResultTableModel::setContent(TableContent content) {
  beginResetModel();
  content_ = std::move(content);
  endResetModel();
}

int ResultTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : content_.rows.size(); }

int ResultTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : content_.headers.size();
}

// Rows may be shorter than the header list. A position without a cell gives null, which the other
// methods turn into an empty value, a refused edit or no flags.
const TableCell* ResultTableModel::cell(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= content_.rows.size()) return nullptr;
  const QVector<TableCell>& row = content_.rows[index.row()];
  return index.column() < row.size() ? &row[index.column()] : nullptr;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
  const TableCell* c = cell(index);
  if (!c) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return c->text;
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
      return c->background.isValid() ? QVariant(QBrush(c->background)) : QVariant();
    case Qt::UserRole:
      return c->userData;
    default:
      return QVariant();
  }
}

// Replaces the text alone; background and user data stay with the cell. The edit lives in the
// model until the next setContent.
bool ResultTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const TableCell* c = cell(index);
  if (!c || !c->editable || role != Qt::EditRole) return false;
  content_.rows[index.row()][index.column()].text = value.toString();
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

// A position without a cell can be neither selected nor enabled; reselect relies on this to skip
// it.
Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
  const TableCell* c = cell(index);
  if (!c) return Qt::NoItemFlags;
  return c->editable ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
                     : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return section >= 0 && section < content_.headers.size() ? QVariant(content_.headers[section]) : QVariant();
  return QAbstractTableModel::headerData(section, orientation, role);
}

// The callbacks run later, when the follower calls them. The hold callback dereferences widget(),
// so the dock's inner widget must be set by then.
ResultTableDock::ResultTableDock(QWidget* parent, const QString& group,
                                 velotra::DocumentChanges shown)
    : QDockWidget(parent),
      settingsGroup(group),
      follower_(new velotra::DocumentFollower(this, shown)) {
  follower_->show = [this](velotra::DocumentState* state) {
    if (state)
      showDocument(state);
    else
      documentClosed(handle);
  };
  follower_->hold = [this](bool fitted) {
    busy = fitted;
    widget()->setEnabled(!fitted);
  };
}

void ResultTableDock::setUpValueOptions(const ValueOptions& o, bool kev, bool std, bool stdPerc,
                                        bool cps) {
  o.energy->setToolTip(tr("Show values in keV units"));
  o.uncertainty->setToolTip(tr("Show values with their standrad deviations"));
  o.uncertaintyPercent->setToolTip(tr("Show standrad deviations in % units"));
  o.perSecond->setToolTip(tr("Show values in counts per seconds (cps)"));
  o.perSecond->setChecked(cps);
  o.uncertainty->setChecked(std);
  o.uncertaintyPercent->setChecked(stdPerc);
  // Read after the deviation box has been set, because the percent box starts enabled only when
  // deviations are shown.
  o.uncertaintyPercent->setEnabled(o.uncertainty->isChecked());
  o.energy->setChecked(kev);
  o.precision->setRange(0, 6);
  o.precision->setValue(3);
  o.precision->setToolTip(tr("Set the precision for all values in table"));
}

void ResultTableDock::setUpTable(QTableView* table, QSpinBox* precision, QDialogButtonBox* buttons) {
  table_ = table;
  precision_ = precision;
  // The model must be set before the connection below, since setModel gives the view a new
  // selection model.
  table->setModel(&model_);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() { onSelectionChanged(); });
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, this, [this]() { saveAs(); });
  connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QDockWidget::close);
}

int ResultTableDock::precision() const { return precision_ ? precision_->value() : 3; }

// Fills the model afresh and sizes the columns. With blockTableSignals the cleared selection is
// not reported to onSelectionChanged; otherwise that runs while the old rows are still in the
// model.
void ResultTableDock::rebuildTable(bool blockTableSignals) {
  QItemSelectionModel* selection = table_->selectionModel();
  // Both branches yield the earlier blocking state, so the restore at the end also suits a caller
  // that had already blocked the signals.
  const bool was = blockTableSignals ? selection->blockSignals(true) : selection->signalsBlocked();
  selection->clear();
  model_.setContent(content(QLocale()));
  const TableContent& c = model_.content();
  // Columns as wide as their texts. Measured here from the texts alone: the
  // view's own resize asks the style for every cell and is slow for long
  // tables. Digits share one width, so texts differing only in their digits
  // are measured once.
  const QFontMetrics cells(table_->font()), header(table_->horizontalHeader()->font());
  const int margin = 2 * table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 8;
  QHash<QString, int> measured;
  auto advance = [&](const QString& text) {
    // "12.50" and "98.71" both become "00.00" and share one measurement.
    QString shape = text;
    for (QChar& ch : shape)
      if (ch.isDigit()) ch = QLatin1Char('0');
    auto it = measured.constFind(shape);
    if (it == measured.constEnd()) it = measured.insert(shape, cells.horizontalAdvance(text));
    return *it;
  };
  for (int col = 0; col < c.headers.size(); ++col) {
    int width = 0;
    // A header of several lines needs the room of its widest line only. With a margin of 12, a
    // header 50 wide asks for 74 and a cell text 70 wide asks for 82, so the column becomes 82.
    for (const QString& line : c.headers[col].split(QLatin1Char('\n'))) width = qMax(width, header.horizontalAdvance(line));
    width += 2 * margin;
    for (const QVector<TableCell>& row : c.rows)
      if (col < row.size()) width = qMax(width, advance(row[col].text) + margin);
    table_->setColumnWidth(col, width);
  }
  // Fixed stops the user from dragging columns; widths change only from code.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  selection->blockSignals(was);
  table_->viewport()->update();
}

QVector<QPair<int, int>> ResultTableDock::selectedCells() const {
  QVector<QPair<int, int>> cells;
  for (const QModelIndex& i : table_->selectionModel()->selectedIndexes()) cells.push_back({i.row(), i.column()});
  return cells;
}

// Selects by position, not by content: after a rebuild the same row may hold another result.
// Positions that no longer exist are skipped, and the present selection is extended, not replaced.
void ResultTableDock::reselect(const QVector<QPair<int, int>>& cells) {
  for (const auto& c : cells) {
    const QModelIndex i = model_.index(c.first, c.second);
    if (i.isValid() && model_.flags(i) != Qt::NoItemFlags) table_->selectionModel()->select(i, QItemSelectionModel::Select);
  }
}

// A row's data is carried by its first cell. A row that does not exist or has no cells gives an
// invalid QVariant.
QVariant ResultTableDock::rowData(int row) const { return model_.index(row, 0).data(Qt::UserRole); }

void ResultTableDock::copySelection() {
  const QModelIndexList indexes = table_->selectionModel()->selectedIndexes();
  if (indexes.isEmpty()) return;
  QString text;
  for (int i = 0; i < indexes.size(); ++i) {
    text += indexes[i].data(Qt::DisplayRole).toString();
    if (i + 1 < indexes.size())
      text += indexes[i + 1].row() == indexes[i].row() ? QStringLiteral(" \t ") : QStringLiteral(" \r\n ");
  }
  QApplication::clipboard()->setText(text);
}

// Returns false both when the user cancels and when writing fails. The ending of the path, not the
// chosen filter, decides the format.
bool ResultTableDock::saveAs() {
  QString filter;
  const QString path = prompts().saveFileName(
      this, saveCaption(), QString(),
      tr("Tab delimited format") + QStringLiteral(" (*.txt);;") + tr("Comma delimited format") + QStringLiteral(" (*.csv)"),
      &filter);
  if (path.isEmpty()) return false;
  return saveTableToFile(path);
}

bool ResultTableDock::saveTableToFile(const QString& path) {
  QString error;
  if (writeTableFile(path, exportContent(), &error)) return true;
  prompts().critical(nullptr, saveFailedText(), saveFailedText() + QStringLiteral("\n\n") + tr("Reason:") + QStringLiteral(" ") + error);
  return false;
}

void ResultTableDock::documentClosed(HANDLE gxHandle) {
  if (!gxHandle || gxHandle != handle) return;
  // The handle is dropped before the rows are cleared and rebuilt, so nothing called below can
  // reach the closed document through it. The widget is enabled again because the document may
  // close while busy.
  handle = nullptr;
  busy = false;
  widget()->setEnabled(true);
  clearRows();
  rebuildTable(true);
}

void ResultTableDock::setDocumentBusy(HANDLE gxHandle, bool isBusy) {
  if (!gxHandle || gxHandle != handle || busy == isBusy) return;
  busy = isBusy;
  widget()->setEnabled(!busy);
  // F5 is ignored while busy, so the table is read again once the document is free.
  if (!busy) refreshFromDocument();
}

void ResultTableDock::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    velotra::DocumentState* state = follower_->state();
    // The busy test comes first, so the document is not asked for permission during a fit. Without
    // a document state, deletion needs no permission.
    if (!busy && (!state || state->requireChange(this, velotra::DocumentChange::RoisPeaks)))
      deleteSelection();
  } else if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
    copySelection();
  } else if (event->key() == Qt::Key_F5) {
    if (!busy) refreshFromDocument();
  } else if (event->key() == Qt::Key_Escape) {
    table_->setCurrentIndex(QModelIndex());
  }
}

void ResultTableDock::showEvent(QShowEvent* event) {
  QDockWidget::showEvent(event);
  // These early returns leave sizedForRows unset, so a dock first shown floating is still sized
  // when it is later shown docked.
  if (sizedForRows || isFloating() || !table_) return;
  auto* window = qobject_cast<QMainWindow*>(parentWidget());
  if (!window) return;
  sizedForRows = true;
  // Once the window has laid the dock out: only then are the table's part
  // and the rest of the dock known.
  QTimer::singleShot(0, this, [this, window] {
    // Checked again because things may change before the timer fires: restoreDockState, for one,
    // shows the dock before it floats it.
    if (isFloating() || !isVisible()) return;
    const int rows = table_->verticalHeader()->defaultSectionSize() * kRowsShown +
                     table_->horizontalHeader()->height() + 2 * table_->frameWidth();
    // Dock height less table height is what the rest of the dock needs. With a dock of 300, a
    // table of 200 and rows needing 260, 360 is wanted; a window 700 high caps this at 315.
    const int wanted = std::min(height() - table_->height() + rows, window->height() * 9 / 20);
    if (wanted != height()) window->resizeDocks({this}, {wanted}, Qt::Vertical);
  });
}

// With nothing stored the dock starts hidden and docked. Geometry comes last, after the floating
// state it applies to.
void ResultTableDock::restoreDockState() {
  VelotraSettings s;
  s.beginGroup(settingsGroup);
  setVisible(s.value(QStringLiteral("visible"), false).toBool());
  setFloating(s.value(QStringLiteral("floating"), false).toBool());
  if (s.contains(QStringLiteral("geometry"))) restoreGeometry(s.value(QStringLiteral("geometry")).toByteArray());
  s.endGroup();
}

void ResultTableDock::saveDockState() {
  VelotraSettings s;
  s.beginGroup(settingsGroup);
  s.setValue(QStringLiteral("visible"), isVisible());
  s.setValue(QStringLiteral("floating"), isFloating());
  s.setValue(QStringLiteral("geometry"), saveGeometry());
  s.endGroup();
}

void ResultTableDock::closeEvent(QCloseEvent* event) {
  // Clearing a selection still runs onSelectionChanged, so whatever depends on the selected rows
  // is updated before the dock disappears.
  table_->clearSelection();
  saveDockState();
  hide();
  QDockWidget::closeEvent(event);
}
