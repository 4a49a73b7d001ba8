/*
 * Reads many documents and shows them together as a file list, a tree of parameters, a table with
 * a row per file and a column per tree leaf, and a plot of the chosen parameter. loadFiles reads
 * on worker threads into documents, which owns the data; shownDocuments points at those that pass
 * the filters, and its order is the row order of list and table. refreshAll then derives peaks,
 * tree, columns, table and plot in that order, later steps using earlier ones. Whatever points
 * into documents has to be emptied before they are freed.
 */
#include "FilesBrowser.h"

#include "DialogPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStandardItemModel>
#include <QTreeWidgetItem>
#include <QtConcurrent>
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "ElidedPaths.h"
#include "FilesBrowserNames.h"
#include "FileKinds.h"
#include "FilesBrowserChart.h"
#include "HarlinRecords.h"
#include "IconsColours.h"
#include "Prompts.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_FilesBrowser.h"

namespace {

// Tree items carry kColumnRole and kNameRole together, so those two numbers have to differ.
// kPathRole may equal kColumnRole because it is set on the file list's items, not on tree items.
constexpr int kColumnRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kNameRole = FilesBrowser::kTreeNameRole;
// A parameter list entry's key (its user data is its column).
constexpr int kKeyRole = Qt::UserRole + 1;

// A tree item's name as keys are made of it (its text is the words).
QString nameOf(const QTreeWidgetItem* item) { return item->data(0, kNameRole).toString(); }

QString tr(const char* text) { return QCoreApplication::translate("FilesBrowser", text); }

struct Section {
  const char* name;
  QStringList leaves;
};

// Why a path cannot be a document, found without reading it; empty when it
// may be one.
QString unreadableReason(const QString& path) {
  // A missing path also fails the later tests, so existence is asked first and the user gets the
  // real reason. This is only a cheap first sieve: the file can still prove damaged when readOne
  // opens it.
  const QFileInfo info(path);
  if (!info.exists()) return tr("the file does not exist");
  if (!info.isFile()) return tr("it is not a regular file");
  if (!info.isReadable()) return tr("it cannot be read");
  if (info.size() == 0) return tr("the file is empty");
  return QString();
}

// The files that could not be read, in one box that fits the screen: how
// many, the first few with their reasons, and every one in the details.
void reportUnreadable(QWidget* parent, const QStringList& failed) {
  // With 13 failures the text names 10 and adds that there are 3 more of 13; the details hold the
  // full entries.
  constexpr int kShown = 10;
  // The box names the files; their folders are in the details.
  QStringList shown;
  for (int i = 0; i < failed.size() && i < kShown; ++i)
    shown << failed[i].mid(failed[i].lastIndexOf(QDir::separator()) + 1);
  QString text =
      tr("Some file(s) could not be read:") + QLatin1Char('\n') + shown.join(QLatin1Char('\n'));
  if (failed.size() > kShown)
    text += QLatin1Char('\n') + tr("... and %1 more (all %2 with their reasons under Show Details)")
                                    .arg(failed.size() - kShown)
                                    .arg(failed.size());
  QMessageBox box(QMessageBox::Warning, tr("Reading file(s)..."), text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("unreadableFiles"));
  box.setDetailedText(failed.join(QLatin1Char('\n')));
  prompts().exec(&box);
}

}  // namespace

FilesBrowser::FilesBrowser(QWidget* parent, const QStringList& files)
    : QDialog(parent), ui(new Ui::FilesBrowser) {
  // The dialog deletes itself when closed, so it has to be made with new and must not be used
  // after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  ui->setupUi(this);
  setObjectName(QStringLiteral("FilesBrowser"));
  setWindowTitle(QStringLiteral("Velotra") + QStringLiteral(": ") + tr("file browser"));
  setWindowModality(Qt::NonModal);
  setMouseTracking(true);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  VelotraSettings settings;
  if (settings.contains(QStringLiteral("preferences/filesbrowser/geometry")))
    restoreGeometry(
        settings.value(QStringLiteral("preferences/filesbrowser/geometry")).toByteArray());
  else
    // Shown beside the window, not run by exec: placed as a dialog would be.
    placeDialog(this, parent);
  hide();
  show();
  // setupPanels makes the models that the loading fills, so it must run before loadFiles. Loading
  // comes last, with the window already shown, because readFiles runs an event loop and shows its
  // progress in the window.
  setupPanels();
  setupChart();
  loadFiles(files);
}

FilesBrowser::~FilesBrowser() {
  // The models are children of the dialog and are deleted only after its members, so without this
  // the table model would for a moment outlive the documents it points into.
  releaseDocuments();
  delete ui;
}

// setupPanels calls this before it makes parameterModel, hence the null test. Users go first and
// the owner after them: the table and shownDocuments hold plain pointers to what documents owns.
// loadedPaths goes too, or readFiles would skip the freed files as already open.
void FilesBrowser::releaseDocuments() {
  if (parameterModel) parameterModel->clear();  // it points into the documents
  shownDocuments.clear();
  documents.clear();
  loadedPaths.clear();
}

// ---------------------------------------------------------------- loading

void FilesBrowser::loadFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  // The controls are off while readFiles runs its event loop, so a filter cannot be changed nor a
  // second load started from the button meanwhile. refreshAll sets them again by whether the list
  // has rows.
  setControlsEnabled(false);
  if (readFiles(files)) setControlsEnabled(true);
  ui->listViewFiles->setModel(filesModel);
  refreshAll();
}

namespace {

// One file read into a document of its own, what the browser shows of it
// taken and the document freed; or why it could not be read. Runs on a
// worker thread: the document is its own, nothing else is touched.
struct ReadOutcome {
  // Shared because the future hands its results out by copy: the copies point to one document, and
  // readFiles moves the data out of it.
  std::shared_ptr<BrowserDocument> read;
  QString failure;  // empty with a document, or when no document could be made
};

ReadOutcome readOne(const QString& path) {
  ReadOutcome r;
  // What is plainly no document costs no document to find out.
  r.failure = unreadableReason(path);
  if (!r.failure.isEmpty()) return r;
  void* doc = createEmptyDocument();
  if (!doc) return r;
  try {
    const int code = gxReadGXML(doc, path, 0xFFFFFFFFu);
    if (code == 0) {
      // The result has to stand on its own, since doc is deleted below before anyone uses it.
      r.read = std::make_shared<BrowserDocument>(readBrowserDocument(doc, path));
    } else {
      QString why;
      gxGetLastMessage(doc, &why);
      // The message may start with the path, which readFiles puts in front itself. For a path of
      // 12 characters the first 14 are cut: the path, the colon and the space.
      if (why.startsWith(path + QStringLiteral(": "))) why = why.mid(path.size() + 2);
      r.failure = tr("not a Velotra document, or a damaged one") + QStringLiteral(" (") +
                  (why.isEmpty() ? tr("error %1").arg(code) : why) + QLatin1Char(')');
    }
  } catch (const std::exception& e) {
    r.failure = tr("reading failed: %1").arg(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    r.failure = tr("reading failed");
  }
  // Both catches lead here, so doc is deleted whether reading worked, failed or threw.
  gxDelHarlin(&doc);
  return r;
}

}  // namespace

// Returns whether any document is open afterwards, so earlier ones count even when each new file
// failed.
bool FilesBrowser::readFiles(const QStringList& files) {
  const int n = files.size();
  if (n == 0) return false;
  // Override cursors stack: a return added between here and restoreOverrideCursor would leave the
  // busy cursor on.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  ui->progressBarLoadingFiles->reset();
  ui->progressBarLoadingFiles->setStyleSheet(
      QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1: 0, x2: 1, stop:0 red, "
                     "stop:0.8 red, stop:1 "
                     "transparent); }"));
  ui->progressBarLoadingFiles->show();
  // A path already open, or twice in the list, is read once.
  QStringList todo;
  QSet<QString> asked;
  for (const QString& path : files)
    if (!loadedPaths.contains(path) && !asked.contains(path)) {
      asked.insert(path);
      todo << path;
    }
  // The files are read side by side on the worker threads, each into a
  // document of its own; the window stays live meanwhile. A close then
  // would free the dialog under the reading, so closeEvent ignores it
  // while this is set.
  reading = true;
  QFutureWatcher<ReadOutcome> watcher;
  QEventLoop wait;
  connect(&watcher, &QFutureWatcherBase::progressValueChanged, this, [this, &todo](int done) {
    ui->progressBarLoadingFiles->setValue(done * 100 / std::max(1, int(todo.size())));
  });
  // Connected before the future is set, so a reading that ends quickly still ends the wait.
  connect(&watcher, &QFutureWatcherBase::finished, &wait, &QEventLoop::quit);
  watcher.setFuture(QtConcurrent::mapped(todo, readOne));
  if (!watcher.isFinished()) wait.exec();
  reading = false;
  QStringList failed;
  const QList<ReadOutcome> outcomes = watcher.future().results();
  for (int i = 0; i < outcomes.size() && i < todo.size(); ++i) {
    const ReadOutcome& r = outcomes[i];
    if (!r.read) {
      if (!r.failure.isEmpty())
        failed << QDir::toNativeSeparators(todo[i]) + QStringLiteral(": ") + r.failure;
      continue;
    }
    // Each document sits in its own allocation, so the plain pointers in shownDocuments stay good
    // when the vector grows. The move works through a const outcome because its shared_ptr points
    // to a document that is not const.
    documents.push_back(std::make_unique<BrowserDocument>(std::move(*r.read)));
    const BrowserDocument& read = *documents.back();
    // Only files that were read are noted, so a failed one can be tried again.
    loadedPaths.insert(read.path);
    // The filter boxes grow first, since a second detector or sample type resets its filter to all
    // and so decides whether this document passes. One that does not pass stays in documents, out
    // of sight until applyFilters lets it in.
    addFilterEntries(read);
    if (passesFilters(read)) {
      // The list row and the shownDocuments entry are added as a pair: removeFiles and
      // syncSelection use one row number for both.
      shownDocuments << &read;
      auto* item = new QStandardItem(read.path);
      item->setData(read.path, kPathRole);
      item->setEditable(false);
      filesModel->appendRow(item);
    }
  }
  QApplication::restoreOverrideCursor();
  ui->progressBarLoadingFiles->hide();
  if (!failed.isEmpty()) reportUnreadable(this, failed);
  return !documents.empty();
}

void FilesBrowser::addFiles() {
  VelotraSettings s;
  const QString home = QDir::home().absoluteFilePath(QStringLiteral("Velotra"));
  // With the folder structure in use, which is the default, the dialog opens in the Spectra
  // folder, else its root, else Velotra under the home folder. With it off gxmlDir counts, with
  // the same fallback.
  QString folder = s.value(QStringLiteral("preferences/program/gxmlDir"), home).toString();
  if (s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool()) {
    const QString root = s.value(QStringLiteral("default_saving_dirs/root"), home).toString();
    folder = s.value(QStringLiteral("default_saving_dirs/Spectra"), root).toString();
  }
  const QStringList chosen = prompts().openFileNames(
      this, tr("Select files for analysis..."), folder,
      QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)"));
  if (!chosen.isEmpty()) loadFiles(chosen);
}

void FilesBrowser::removeFiles(const QList<QModelIndex>& indexes) {
  // Several indexes can lie in one row, and a row taken twice would remove its neighbour as well,
  // so the rows are made unique first.
  QList<int> rows;
  for (const QModelIndex& i : indexes)
    if (!rows.contains(i.row())) rows << i.row();
  // The largest row first, so the rows still to go keep their numbers.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  // The table points into the documents: it lets go of them first.
  parameterModel->clear();
  for (int r : rows) {
    if (r < 0 || r >= shownDocuments.size()) continue;
    const BrowserDocument* doc = shownDocuments[r];
    // The path is read before erase frees the document. Taking it out of loadedPaths lets the file
    // be read again later.
    loadedPaths.remove(doc->path);
    shownDocuments.removeAt(r);
    documents.erase(
        std::find_if(documents.begin(), documents.end(),
                     [doc](const std::unique_ptr<BrowserDocument>& d) { return d.get() == doc; }));
    filesModel->removeRow(r);
  }
  refreshAll();
  refillFilterCombos();
}

void FilesBrowser::removeAllFiles() {
  filesModel->clear();
  peakRows.clear();
  releaseDocuments();
  // refreshAll now finds no shown document, so the title loses its count, the tree its peaks and
  // regions, and rebuildTable clears the plot.
  refreshAll();
  refillFilterCombos();
}

// A change of filter reads no file again: documents keeps what is hidden, and the shown ones are
// picked anew from it, in the order they were loaded.
void FilesBrowser::applyFilters() {
  filesModel->clear();
  parameterModel->clear();
  shownDocuments.clear();
  for (const std::unique_ptr<BrowserDocument>& d : documents) {
    if (!passesFilters(*d)) continue;
    shownDocuments << d.get();
    auto* item = new QStandardItem(d->path);
    item->setData(d->path, kPathRole);
    item->setEditable(false);
    filesModel->appendRow(item);
  }
  ui->listViewFiles->setModel(filesModel);
  refreshAll();
  summaryHtml(false);
  // With no row left refreshAll has switched the controls off, the filter boxes among them. They
  // come back on here, or the user could not undo a filter that hides everything.
  if (shownDocuments.isEmpty()) {
    ui->comboBoxDetectors->setEnabled(true);
    ui->comboBoxSamples->setEnabled(true);
    ui->labelDetectors->setEnabled(true);
    ui->labelSample->setEnabled(true);
  }
}

// The order matters: the tree needs peakRows and roiLabels, rebuildTable numbers the tree's leaves
// as columns and fills the plot list, and plotFollowedParameter looks its parameter up in that
// list.
void FilesBrowser::refreshAll() {
  updateFilesTitle();
  collectRoiLabels();
  collectPeakRows();
  buildParameterTree();
  rebuildTable();
  plotFollowedParameter();
}

// ---------------------------------------------------------------- panels

void FilesBrowser::setupPanels() {
  releaseDocuments();
  filesModel = new QStandardItemModel(this);
  parameterModel = new BrowserTableModel(this);
  sampleTypeFilter = -1;
  detectorFilter.clear();
  qaFile.clear();

  // Set before the handlers below are connected, so this start value neither draws a delimiter nor
  // enables Apply.
  ui->dateTimeEditFilterDateTo->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
  ui->toolButtonFilterDateApply->setEnabled(false);
  connect(ui->groupBoxFilterDate, &QGroupBox::toggled, this, [this] { applyDateFilter(); });
  connect(ui->toolButtonFilterDateApply, &QToolButton::clicked, this,
          [this] { applyDateFilter(); });
  // The two ends bound each other, so the range cannot turn round: with From at 5 May, To accepts
  // nothing earlier. A changed date only enables Apply; the filter runs on its click or when the
  // group box is toggled.
  connect(ui->dateTimeEditFilterDateFrom, &QDateTimeEdit::dateTimeChanged, this,
          [this](const QDateTime& t) {
            drawDelimiter(dateFromDelimiter, t);
            ui->toolButtonFilterDateApply->setEnabled(true);
            ui->dateTimeEditFilterDateTo->setMinimumDateTime(t);
          });
  connect(ui->dateTimeEditFilterDateTo, &QDateTimeEdit::dateTimeChanged, this,
          [this](const QDateTime& t) {
            drawDelimiter(dateToDelimiter, t);
            ui->toolButtonFilterDateApply->setEnabled(true);
            ui->dateTimeEditFilterDateFrom->setMaximumDateTime(t);
          });
  updateFilesTitle();
  ui->progressBarLoadingFiles->hide();

  QTableView* table = ui->tableViewData;
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setAutoScroll(false);
  table->setMouseTracking(true);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QListView* list = ui->listViewFiles;
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setMouseTracking(true);
  list->setAutoScroll(false);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every row is one line, so a thousand rows are laid out without
  // measuring each.
  showPathsElidedInMiddle(list);
  list->setUniformItemSizes(true);
  list->setModel(filesModel);
  // The parameter names are shown whole: the tree scrolls rather than cut them.
  ui->treeWidgetParameters->header()->setStretchLastSection(false);
  ui->treeWidgetParameters->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  connect(list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { showFilesContextMenu(p, false); });
  connect(table, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { showFilesContextMenu(p, true); });
  // setModel gives the view a new selection model, so this is connected after it. The table gets
  // its model, and the matching connection, in rebuildTable.
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { syncSelection(false); });

  // The list is searched by typing any part of a parameter's words.
  QComboBox* parameters = ui->comboBoxParameterToPlot;
  parameters->setEditable(true);
  parameters->setInsertPolicy(QComboBox::NoInsert);
  parameters->setMaxVisibleItems(24);
  parameters->lineEdit()->setPlaceholderText(tr("Type to find a parameter"));
  // The completer searches parameterNames rather than the box's own entries, because those include
  // the kind titles, which are no parameters.
  parameterNames = new QStringListModel(this);
  auto* completer = new QCompleter(parameterNames, parameters);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  completer->setMaxVisibleItems(16);
  parameters->setCompleter(completer);
  // Words that name no parameter give way to the chosen one's again.
  connect(parameters->lineEdit(), &QLineEdit::editingFinished, this, [parameters] {
    if (parameters->currentIndex() >= 0 &&
        parameters->lineEdit()->text() != parameters->itemText(parameters->currentIndex()))
      parameters->setEditText(parameters->itemText(parameters->currentIndex()));
  });
  connect(parameters, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this, parameters](int i) { plotParameter(parameters->itemData(i, kKeyRole).toString()); });
  ui->checkBoxParameterToPlotAll->setToolTip(
      tr("List all possible parameters to plot or only the selected ones"));
  ui->checkBoxParameterToPlotAll->setChecked(true);
  ui->pushButtonParameterToPlotUpdate->setToolTip(
      tr("Update list with only the selected parameters"));
  ui->pushButtonParameterToPlotUpdate->setEnabled(false);
  connect(ui->checkBoxParameterToPlotAll, &QCheckBox::stateChanged, this,
          [this] { rebuildParameterList(); });
  connect(ui->pushButtonParameterToPlotUpdate, &QPushButton::clicked, this,
          [this] { rebuildParameterList(); });

  ui->comboBoxDetectors->clear();
  ui->comboBoxSamples->clear();
  // With more than one entry the first is All detectors, which means no filter, and a lone entry
  // leaves nothing to choose. Either way detectorFilter becomes empty.
  connect(ui->comboBoxDetectors, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int i) {
            detectorFilter = ui->comboBoxDetectors->count() > 1 && i != 0
                                 ? ui->comboBoxDetectors->itemData(i).toString()
                                 : QString();
            applyFilters();
          });
  connect(ui->comboBoxSamples, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int i) {
            sampleTypeFilter = i != 0 && ui->comboBoxSamples->count() > 1
                                   ? ui->comboBoxSamples->itemData(i).toInt()
                                   : -1;
            applyFilters();
          });
  ui->checkBoxOnlyIdentified->setToolTip(
      tr("For the peak's list, include only those associated with identified nuclides"));
  ui->checkBoxOnlyIdentified->setChecked(true);
  connect(ui->checkBoxOnlyIdentified, &QCheckBox::toggled, this, [this] { refreshAll(); });

  ui->pushButtonAddFiles->setToolTip(tr("Add file(s) for analysis (duplicated files are ignored)"));
  ui->pushButtonExportData->setToolTip(
      tr("Export the chosen parameter, or all currently visible table data, into a file"));
  ui->pushButtonExportPlot->setToolTip(tr("Export current plot into an image file"));
  ui->pushButtonExportReport->setToolTip(
      tr("Export current statistical analysis results into a report file"));
  connect(ui->pushButtonAddFiles, &QPushButton::clicked, this, [this] { addFiles(); });
  // The chosen parameter, with what names each row, or the whole table.
  auto* exports = new QMenu(ui->pushButtonExportData);
  exports->setObjectName(QStringLiteral("exportDataMenu"));
  exports
      ->addAction(tr("The chosen parameter, with each file's sample and measurement..."), this,
                  [this] { exportTableData(TableScope::Parameter); })
      ->setObjectName(QStringLiteral("exportParameterAction"));
  exports
      ->addAction(tr("The whole table as it is shown..."), this,
                  [this] { exportTableData(TableScope::Whole); })
      ->setObjectName(QStringLiteral("exportTableAction"));
  ui->pushButtonExportData->setMenu(exports);
  connect(ui->pushButtonExportPlot, &QPushButton::clicked, this, [this] { savePlotImage(); });
  connect(ui->pushButtonExportReport, &QPushButton::clicked, this, [this] { exportReport(); });
  setControlsEnabled(false);
  ui->pushButtonAddFiles->setEnabled(true);
}

// Turns the add button off too, so callers that want it usable enable it again afterwards, as
// updateFilesTitle does.
void FilesBrowser::setControlsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->pushButtonAddFiles, ui->labelDetectors, ui->comboBoxDetectors, ui->labelSample,
           ui->comboBoxSamples, ui->checkBoxOnlyIdentified, ui->pushButtonExportData,
           ui->pushButtonExportPlot, ui->pushButtonExportReport, ui->tableViewData,
           ui->treeWidgetParameters, ui->groupBoxPlot})
    w->setEnabled(on);
}

// The count is of rows shown, not of files loaded, so a filter changes it: "Files list (3 files)".
// It also decides the controls: without rows they are off, except for adding files.
void FilesBrowser::updateFilesTitle() {
  const int n = filesModel ? filesModel->rowCount() : 0;
  QString title = tr("Files list");
  if (n > 0)
    title += QStringLiteral(" (") + QString::number(n) + QLatin1Char(' ') +
             (n == 1 ? tr("file") : tr("files")) + QLatin1Char(')');
  ui->groupBoxFiles->setTitle(title);
  setControlsEnabled(n > 0);
  ui->pushButtonAddFiles->setEnabled(true);
}

// ---------------------------------------------------------------- filters

void FilesBrowser::addFilterEntries(const BrowserDocument& doc) {
  // Adding to an empty box changes its current entry, which without the blockers would run
  // applyFilters in the middle of a load.
  const QSignalBlocker b1(ui->comboBoxDetectors), b2(ui->comboBoxSamples);
  if (!doc.detectorKey.isEmpty() && ui->comboBoxDetectors->findData(doc.detectorKey) < 0)
    ui->comboBoxDetectors->addItem(doc.detectorText, doc.detectorKey);
  if (doc.sampleKnown && ui->comboBoxSamples->findData(doc.sampleType) < 0)
    ui->comboBoxSamples->addItem(sampleGeometryText(doc.sampleType), doc.sampleType);
  // The first detector is alone and needs no All entry. A second makes two, All goes in at 0 and
  // makes three, and the choice falls back to it. The signals are blocked, so detectorFilter has
  // to be cleared by hand.
  if (ui->comboBoxDetectors->count() > 1 &&
      ui->comboBoxDetectors->findText(tr("All detectors")) < 0) {
    ui->comboBoxDetectors->insertItem(0, tr("All detectors"));
    ui->comboBoxDetectors->setCurrentIndex(0);
    detectorFilter.clear();
  }
  // 1000 is only the data of the All samples entry, by which findData sees that it is there
  // already. As a filter, all samples is -1.
  if (ui->comboBoxSamples->count() > 1 && ui->comboBoxSamples->findData(1000) < 0) {
    ui->comboBoxSamples->insertItem(0, tr("All samples"), 1000);
    ui->comboBoxSamples->setCurrentIndex(0);
    sampleTypeFilter = -1;
  }
}

// The boxes are emptied with their signals blocked, so the filter values stay as they were. They
// have no effect then: passesFilters ignores them while a box has fewer than two entries, and
// addFilterEntries resets them when it puts the All entry in.
void FilesBrowser::refillFilterCombos() {
  {
    const QSignalBlocker b1(ui->comboBoxDetectors), b2(ui->comboBoxSamples);
    ui->comboBoxDetectors->clear();
    ui->comboBoxSamples->clear();
  }
  for (const BrowserDocument* doc : shownDocuments) addFilterEntries(*doc);
}

// A document that is not filterable is left out whatever the filters say. Each filter lets
// everything pass when it is unset, its box has under two entries or the first entry is chosen;
// both must pass.
bool FilesBrowser::passesFilters(const BrowserDocument& doc) const {
  if (!doc.filterable) return false;
  const QComboBox* d = ui->comboBoxDetectors;
  const QComboBox* s = ui->comboBoxSamples;
  const bool detector = detectorFilter.isEmpty() || d->count() < 2 || d->currentIndex() == 0 ||
                        doc.detectorKey == detectorFilter;
  const bool sample = sampleTypeFilter == -1 || s->count() <= 1 || s->currentIndex() == 0 ||
                      doc.sampleType == sampleTypeFilter;
  return detector && sample;
}

// ---------------------------------------------------------------- tree and table

void FilesBrowser::collectPeakRows() {
  peakRows.clear();
  bool anyPeak = false;
  // A peak is known when a row has its line (both identified) or its
  // label (else); three sets answer that without walking the rows.
  QSet<QPair<int, int>> lines;
  QSet<QString> labels, unidentifiedLabels;
  const bool onlyIdentified = ui->checkBoxOnlyIdentified->isChecked();
  for (const BrowserDocument* doc : shownDocuments) {
    anyPeak = anyPeak || doc->hasPeaks;
    for (const stFilesBrowserPeak& row : doc->peaks) {
      // An identified peak is judged by its line, so two lines with the same label both stay. It
      // gives way by label only to an unidentified row kept earlier.
      const bool known = row.identified ? lines.contains({row.radiationKey, row.radiationType}) ||
                                              unidentifiedLabels.contains(row.label)
                                        : labels.contains(row.label);
      if (known || (onlyIdentified && !row.identified)) continue;
      peakRows << row;
      labels.insert(row.label);
      if (row.identified)
        lines.insert({row.radiationKey, row.radiationType});
      else
        unidentifiedLabels.insert(row.label);
    }
  }
  // Enabled while there is any peak: with none identified the box must
  // still let the user bring the unidentified ones back.
  ui->checkBoxOnlyIdentified->setEnabled(anyPeak);
  // Stable, so peaks of equal energy keep the order of the files.
  std::stable_sort(
      peakRows.begin(), peakRows.end(),
      [](const stFilesBrowserPeak& a, const stFilesBrowserPeak& b) { return a.energy < b.energy; });
}

// A region is known by its ROITYPE cell, whose group is the region's label; each label is kept
// once, in the order met.
void FilesBrowser::collectRoiLabels() {
  roiLabels.clear();
  for (const BrowserDocument* doc : shownDocuments)
    for (const BrowserCell& c : doc->cells)
      if (c.leaf == QLatin1String("ROITYPE") && !roiLabels.contains(c.group)) roiLabels << c.group;
}

// An item starts with its parent's check mark, so a group must be checked before its children are
// added. With a null parent the item has no owner until addTopLevelItem takes it. Column -1 means
// none: collectParameterKeys numbers the leaves, and groups keep -1.
QTreeWidgetItem* FilesBrowser::addParameterItem(QTreeWidgetItem* parent, const QString& name,
                                                const QString& words) {
  auto* item = new QTreeWidgetItem(parent, QStringList(words.isEmpty() ? name : words));
  item->setData(0, kNameRole, name);
  item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  item->setCheckState(0, parent ? parent->checkState(0) : Qt::Unchecked);
  item->setData(0, kColumnRole, -1);
  return item;
}

// The tree is made anew with its default marks on each refresh, since peaks and regions differ
// with the files shown. The blocker keeps itemChanged from acting on leaves that have no column
// yet.
void FilesBrowser::buildParameterTree() {
  QTreeWidget* tree = ui->treeWidgetParameters;
  const QSignalBlocker blocker(tree);
  tree->clear();
  tree->setColumnCount(1);
  // These keys are not offered for plotting. collectParameterKeys still gives them a column in the
  // table.
  textKeys = QStringList{QStringLiteral("FILE"), QStringLiteral("DATETIME")};
  const QVector<Section> textSections{
      {"MEASUREMENT", {"OPERATOR", "START", "STOP"}},
      {"DEVICE",
       {"NAME", "PATH", "SN", "PRODUCTIONDATE", "FIRMWARE", "FIRMWAREDATE", "DEVTYPE",
        "CAPABILITIES", "HVMAX", "GPIO1MODE", "GPIO1POLARITY", "GPIO2MODE", "GPIO2POLARITY"}},
      {"CALIBRATION", {"DATE"}},
      {"ENERGY", {"INCWEIGHT"}},
      {"FWHM", {"INCWEIGHT"}},
      {"PEAKLIMITS", {"LIMITS", "NSIGMA"}},
      {"NID", {"FWHM_FROMROIS", "STRUCTURAL"}},
      {"PEAKFITTING", {"METHOD"}},
      {"ACTIVITY", {"ATSAMPLEDATE", "ATMEASUREMENTSTART"}},
      {"DETECTOR", {"NAME", "MODEL", "SN", "MANUFACTURER"}},
      {"SAMPLE", {"OPERATOR", "DATE", "CATEGORY", "TYPE", "MAT-NAME", "MAT-COMPOSITION"}}};
  for (const Section& s : textSections)
    for (const QString& f : s.leaves)
      textKeys << QLatin1String(s.name) + QLatin1String(kBrowserKeySeparator) + f;
  // collectPeakRows adds the keys of its peaks; it ran before this.
  for (const stFilesBrowserPeak& p : peakRows)
    textKeys << (p.identified
                     ? p.label + QLatin1String(kBrowserKeySeparator) + QStringLiteral("TYPE")
                     : p.label);

  QTreeWidgetItem* root = addParameterItem(nullptr, tr("All"));
  tree->addTopLevelItem(root);
  root->setExpanded(true);
  // Items are named as keys are made of them, and show their words.
  auto section = [this](QTreeWidgetItem* parent, const char* name) {
    return addParameterItem(parent, QLatin1String(name), sectionWords(QLatin1String(name)));
  };
  auto leaves = [this](QTreeWidgetItem* parent, KeyGroup where, const QStringList& names) {
    for (const QString& n : names)
      addParameterItem(parent, n, parameterName(where, nameOf(parent), n).leaf);
  };
  // FILE goes in first and so becomes column 0, which stays shown whatever its mark; rebuildTable
  // counts on it being there.
  leaves(root, KeyGroup::Root, {"FILE", "DATETIME"});
  for (int i = 0; i < root->childCount(); ++i) root->child(i)->setCheckState(0, Qt::Checked);
  if (!peakRows.isEmpty()) {
    QTreeWidgetItem* peaks = section(root, "PEAKS");
    // Set before the peaks are added, so that they inherit the mark and their columns are shown
    // from the start.
    peaks->setCheckState(0, Qt::Checked);
    peaks->setExpanded(true);
    for (const stFilesBrowserPeak& p : peakRows)
      leaves(addParameterItem(peaks, p.label, lineWords(p.label)), KeyGroup::Peak,
             {"TYPE", "CENTROID", "SIGNIF", "LCHANNEL", "RCHANNEL", "FIT_PCENT", "FIT_EN",
              "FIT_FWHM", "FIT_FWHM_EN", "FIT_FWHM_PERC", "FIT_AREA", "FIT_CONT", "FIT_HEIGHT",
              "QUANT_ACTIVITY", "QUANT_MASS", "QUANT_MDA"});
  }
  if (!roiLabels.isEmpty()) {
    QTreeWidgetItem* rois = section(root, "ROIS");
    rois->setCheckState(0, Qt::Checked);
    for (const QString& l : roiLabels)
      leaves(addParameterItem(rois, l), KeyGroup::Roi,
             {"ROITYPE", "MANUAL", "LCHANNEL", "RCHANNEL", "MAXCHANNEL", "MAXCOUNTS", "INTEGRAL",
              "NETTO"});
  }
  QTreeWidgetItem* measurement = section(root, "MEASUREMENT");
  // The loop at the end takes ID and START by position, as child 0 and child 2, so the order of
  // these names must stay. The same goes for ID as the first leaf of SAMPLE.
  leaves(measurement, KeyGroup::Section, {"ID", "OPERATOR", "START", "STOP"});
  leaves(section(root, "EXPSETUP"), KeyGroup::Section, {"SAM2DET"});
  leaves(section(root, "SPECTRUM"), KeyGroup::Section,
         {"ELT", "ERT", "CHNNLSTART", "CHNNLEND", "CPS-TOTAL", "CPS-WR"});
  leaves(section(root, "DEVICE"), KeyGroup::Section,
         {"NAME",          "PATH",          "SN",           "DEVTYPE",      "PRODUCTIONDATE",
          "FIRMWAREDATE",  "FIRMWARE",      "CAPABILITIES", "ACQMODE",      "PRESETVALUE",
          "MCAMODE",       "INPUTPOLARITY", "PUR",          "BLR",          "COARSEGAIN",
          "FINEGAIN",      "DIGITALGAIN",   "NOCHANNELS",   "ADCLLD",       "ADCULD",
          "PHALLD",        "PHAULD",        "THRESHOLD",    "RISETIME",     "FLATTOP",
          "DIGITALPZ",     "ANALOGPZ",      "ADCRATE",      "PRESETCOUNTS", "MCSNOCHANNELS",
          "MCSLLD",        "MCSULD",        "MCSDWELL",     "HVVALUE",      "HVMAX",
          "BLRRATE",       "PURGUARD",      "TRPGUARD",     "LTTRIM",       "GPIO1MODE",
          "GPIO1POLARITY", "GPIO2MODE",     "GPIO2POLARITY"});
  leaves(section(root, "BACKGROUND"), KeyGroup::Section,
         {"TYPE", "METHOD-SINGLET", "METHOD-MULTIPLET", "AVECHAN"});
  QTreeWidgetItem* calibration = section(root, "CALIBRATION");
  leaves(calibration, KeyGroup::Section, {"DATE"});
  leaves(section(calibration, "ENERGY"), KeyGroup::Section, {"INCWEIGHT", "A0", "A1", "A2"});
  leaves(section(calibration, "FWHM"), KeyGroup::Section, {"INCWEIGHT", "A0", "A1", "A2"});
  QTreeWidgetItem* analysis = section(root, "ANALYSIS");
  leaves(section(analysis, "PEAKSEARCH"), KeyGroup::Section,
         {"METHOD", "LIMITS", "SENSITIVIY", "FILTERWIDTH"});
  leaves(section(analysis, "PEAKLIMITS"), KeyGroup::Section, {"METHOD", "LIMITS", "NSIGMA"});
  leaves(section(analysis, "NID"), KeyGroup::Section,
         {"METHOD", "DELMETHOD", "DELVALUE", "FWHM_FROMROIS", "STRUCTURAL"});
  leaves(section(analysis, "PEAKFITTING"), KeyGroup::Section, {"METHOD"});
  QTreeWidgetItem* quant = section(analysis, "QUANTIFICATION");
  leaves(section(quant, "ACTIVITY"), KeyGroup::Section,
         {"METHOD", "ATSAMPLEDATE", "ATMEASUREMENTSTART"});
  leaves(section(quant, "MDA"), KeyGroup::Section, {"METHOD", "ERROR1", "ERROR2", "ERROR3"});
  leaves(section(root, "DETECTOR"), KeyGroup::Section,
         {"TYPE", "NAME", "MODEL", "SN", "MANUFACTURER"});
  QTreeWidgetItem* sample = section(root, "SAMPLE");
  leaves(sample, KeyGroup::Section,
         {"ID", "OPERATOR", "DATE", "CATEGORY", "TYPE", "DENSITY", "VOLUME", "MASS", "MAT-NAME",
          "MAT-COMPOSITION"});
  // What names a row beside its file: the sample, the measurement and its
  // start, shown from the first.
  for (QTreeWidgetItem* identity : {sample->child(0), measurement->child(0), measurement->child(2)}) {
    identity->setCheckState(0, Qt::Checked);
    updateTreeItemCheckState(identity, -1);
  }

  // This runs on each refresh; without the disconnect the handlers would pile up and one click
  // would be handled several times.
  disconnect(tree, &QTreeWidget::itemChanged, this, nullptr);
  connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    QTreeWidget* t = ui->treeWidgetParameters;
    // The marks set below would send itemChanged again and bring the handler back into itself.
    const QSignalBlocker block(t);
    // Column 0 stays shown even when unchecked. fitColumnWidths passes over hidden columns, so a
    // leaf that is checked now gets its width here.
    if (item->childCount() == 0) {
      const int column = item->data(0, kColumnRole).toInt();
      if (column >= 0) {
        ui->tableViewData->setColumnHidden(column,
                                           column != 0 && item->checkState(0) == Qt::Unchecked);
        ui->tableViewData->resizeColumnToContents(column);
      }
      // A list limited to checked parameters is now out of date; it is refilled when the button is
      // pressed, not on each click.
      ui->pushButtonParameterToPlotUpdate->setEnabled(!ui->checkBoxParameterToPlotAll->isChecked());
    }
    // The whole branch takes the state, not only the next level, so no
    // column stays shown under an unchecked section.
    if (item->childCount() > 0 && item->checkState(0) != Qt::PartiallyChecked) {
      // A partial mark is not passed down, as it says nothing about the single leaves. pending
      // holds the items whose children still have to be set.
      QList<QTreeWidgetItem*> pending{item};
      while (!pending.isEmpty()) {
        QTreeWidgetItem* i = pending.takeLast();
        for (int c = 0; c < i->childCount(); ++c) {
          i->child(c)->setCheckState(0, item->checkState(0));
          pending << i->child(c);
        }
      }
    }
    updateTreeItemCheckState(item, -1);
    hideUncheckedColumns(t->topLevelItem(0));
  });
}

// Walks the tree depth first and numbers its leaves: the count of keys so far is the next column,
// so FILE is 0, DATETIME 1 and the next leaf 2. The number is stored on the leaf and with the key,
// and columnNames grows by one entry each time, so it can be read by column.
void FilesBrowser::collectParameterKeys(QTreeWidgetItem* item, QStringList& keys, bool listAll) {
  const QString group = nameOf(item);
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    QString prefix;
    // A key names the nearest group alone: A0 in ENERGY under CALIBRATION is joined from ENERGY
    // and A0. A new group therefore needs a name of its own, or two columns would share a key.
    // Leaves of the root have no prefix.
    if (item->parent() && group != QLatin1String("ROIS") && group != QLatin1String("PEAKS"))
      prefix = group + QLatin1String(kBrowserKeySeparator);
    if (child->childCount() == 0) {
      const QString key = prefix + nameOf(child);
      const int column = keys.size();
      keys << key;
      child->setData(0, kColumnRole, column);
      columnKeys[column] = key;
      columnOfKey.insert(key, column);
      // CENTROID lies under a peak's label and the label under PEAKS, so it is the grandparent
      // that tells a peak's leaf from a region's.
      const QString above = item->parent() ? nameOf(item->parent()) : QString();
      const KeyGroup where = !item->parent()                        ? KeyGroup::Root
                             : above == QLatin1String("PEAKS")       ? KeyGroup::Peak
                             : above == QLatin1String("ROIS")        ? KeyGroup::Roi
                                                                     : KeyGroup::Section;
      columnNames << parameterName(where, group, nameOf(child));
      // An unidentified peak puts its bare label in textKeys, so the test on group drops all its
      // leaves, while an identified one loses only TYPE.
      if (!textKeys.contains(key) && !textKeys.contains(group) &&
          (listAll || child->checkState(0) != Qt::Unchecked))
        offeredColumns << column;
    }
    collectParameterKeys(child, keys, listAll);
  }
}

// Column numbers hold only until the next call, which numbers the tree afresh; the stores describe
// the same columns and are emptied together.
void FilesBrowser::collectParameters() {
  columnKeys.clear();
  columnOfKey.clear();
  columnNames.clear();
  offeredColumns.clear();
  QTreeWidgetItem* root = ui->treeWidgetParameters->topLevelItem(0);
  if (!root) return;
  QStringList keys;
  collectParameterKeys(root, keys, ui->checkBoxParameterToPlotAll->isChecked());
  fillParameterList();
}

// The offered parameters by kind (activities first, then detection
// limits, areas, centroids, widths and calibrations), each kind under its
// title; in the tree's order within a kind, which is the peaks' by energy.
void FilesBrowser::fillParameterList() {
  QComboBox* combo = ui->comboBoxParameterToPlot;
  // Clearing and filling move the current entry, which would plot each time; plotFollowedParameter
  // sets it afterwards.
  const QSignalBlocker blocker(combo);
  combo->clear();
  QVector<int> order = offeredColumns;
  // Columns 5, 6 and 7 of kinds 0, 2 and 0 come out as 5, 7, 6: kinds together, the order within a
  // kind kept.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return int(columnNames[a].kind) < int(columnNames[b].kind);
  });
  auto* model = qobject_cast<QStandardItemModel*>(combo->model());
  QStringList words;
  int kind = -1;
  for (int column : order) {
    const ParameterName& name = columnNames[column];
    if (int(name.kind) != kind) {
      kind = int(name.kind);
      combo->addItem(parameterKindTitle(name.kind));
      if (QStandardItem* title = model ? model->item(combo->count() - 1) : nullptr) {
        // Without flags a title cannot be chosen. It also gets no column and no key, and by the
        // missing key plotFollowedParameter tells it from a parameter.
        title->setFlags(Qt::NoItemFlags);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
      }
    }
    combo->addItem(name.whole(), column);
    combo->setItemData(combo->count() - 1, columnKeys.value(column), kKeyRole);
    words << name.whole();
  }
  parameterNames->setStringList(words);
}

void FilesBrowser::hideUncheckedColumns(QTreeWidgetItem* item) {
  if (!item) return;
  const int column = item->data(0, kColumnRole).toInt();
  // Groups hold -1 and column 0 names the file, so neither is touched.
  if (column > 0) ui->tableViewData->setColumnHidden(column, item->checkState(0) == Qt::Unchecked);
  for (int i = 0; i < item->childCount(); ++i) hideUncheckedColumns(item->child(i));
}

void FilesBrowser::rebuildTable() {
  parameterModel->clear();
  collectParameters();
  QTreeWidgetItem* root = ui->treeWidgetParameters->topLevelItem(0);
  // The tree and the plot list are kept up even with no file shown; only the table and the plot
  // stay empty.
  if (!root || shownDocuments.isEmpty()) {
    clearPlot();
    return;
  }
  if (columnKeys.isEmpty()) return;
  parameterModel->setTable(columnKeys.values(), columnNames, shownDocuments);
  // Made once, for the first table that has files. The selection model belongs to the model just
  // set, so syncSelection is connected here and not in setupPanels. Until then syncSelection and
  // copyText find no proxy and do nothing.
  if (!proxy) {
    proxy = new QSortFilterProxyModel(this);
    // Rows are never filtered or sorted by it: a cell's colour changing is
    // no reason to look at every row again.
    proxy->setDynamicSortFilter(false);
    proxy->setSourceModel(parameterModel);
    ui->tableViewData->setModel(proxy);
    connect(ui->tableViewData->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { syncSelection(true); });
  }
  // The sample, the measurement and its start stand beside the file.
  QHeaderView* header = ui->tableViewData->horizontalHeader();
  // Position 0 is FILE's. From a header in tree order the sample's ID goes to 1, the measurement's
  // to 2 and its start to 3, so DATETIME, column 1, ends at 4. Places are looked up anew each time
  // since earlier moves shift them; column numbers do not change.
  int at = 1;
  for (const QString& key : identityKeys().mid(1))
    if (const int c = columnOf(key); c >= 0) header->moveSection(header->visualIndex(c), at++);
  // Hidden first, so that fitColumnWidths measures only the columns in view.
  hideUncheckedColumns(root);
  fitColumnWidths();
}

// Columns as wide as their headers and texts, up to a limit (a long
// composition must not push the rest away). Measured on the texts alone
// and on the first rows: the view's own measure of two thousand columns
// of a thousand rows would cost more than reading the files.
void FilesBrowser::fitColumnWidths() {
  QTableView* table = ui->tableViewData;
  const QFontMetrics cells(table->font());
  // With a focus margin of 3 the padding is 2 * 3 + 8 = 14, so a text 100 wide asks for a column
  // of 114.
  const int padding =
      2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 8;
  constexpr int kRowsMeasured = 64, kWidest = 480;
  const int rows = std::min(parameterModel->rowCount(), kRowsMeasured);
  QHeaderView* header = table->horizontalHeader();
  for (int c = 0; c < parameterModel->columnCount(); ++c) {
    if (table->isColumnHidden(c)) continue;  // sized when it is shown
    int width = header->sectionSizeHint(c);
    for (int r = 0; r < rows; ++r)
      if (const BrowserCell* cell = parameterModel->cell(r, c))
        width = std::max(width, cells.horizontalAdvance(cell->text) + padding);
    table->setColumnWidth(c, std::min(width, kWidest));
  }
}

// The tree's leaves are the same, so the numbering comes out as before and the table can stay.
// Only the offered columns differ, by the check marks and the box for all parameters.
void FilesBrowser::rebuildParameterList() {
  if (!ui->treeWidgetParameters->topLevelItem(0)) return;
  collectParameters();
  plotFollowedParameter();
  ui->pushButtonParameterToPlotUpdate->setEnabled(false);
}

// Gives -1 when no leaf of the tree has this key, as for a peak that the shown files lack.
int FilesBrowser::columnOf(const QString& key) const { return columnOfKey.value(key, -1); }

void FilesBrowser::plotFollowedParameter() {
  QComboBox* combo = ui->comboBoxParameterToPlot;
  // A followed parameter that the list no longer holds also leaves i at -1, and the first one with
  // values takes its place. If there is none either, i stays -1 and plotParameter gets an empty
  // key.
  int i = followedParameter.isEmpty() ? -1 : combo->findData(followedParameter, kKeyRole);
  // Nothing followed yet: the first parameter of the list that some file
  // has a value of (an activity, where the files have one).
  for (int r = 0; i < 0 && r < combo->count(); ++r)
    if (columnHasValues(combo->itemData(r).toInt()) && !combo->itemData(r, kKeyRole).isNull()) i = r;
  {
    // Blocked because the signal would plot by itself, and only if the index changed; the call
    // below plots once in either case.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(i);
  }
  plotParameter(combo->itemData(i, kKeyRole).toString());
}

// True at the first cell with something to plot. Text, dates and true or false values do not
// count, and a null cell is passed over.
bool FilesBrowser::columnHasValues(int column) const {
  for (int r = 0; r < parameterModel->rowCount(); ++r)
    if (const BrowserCell* cell = parameterModel->cell(r, column)) {
      const int type = cell->value.userType();
      if (cell->value.isValid() && type != QMetaType::QString && type != QMetaType::QDateTime &&
          type != QMetaType::Bool)
        return true;
    }
  return false;
}

const QStringList& FilesBrowser::identityKeys() {
  // Written as collectParameterKeys joins them, so they must follow kBrowserKeySeparator and the
  // group names. rebuildTable skips the first, FILE, which is in place already.
  static const QStringList keys{QStringLiteral("FILE"), QStringLiteral("SAMPLE_-_ID"),
                                QStringLiteral("MEASUREMENT_-_ID"),
                                QStringLiteral("MEASUREMENT_-_START")};
  return keys;
}

ParameterName FilesBrowser::nameOfColumn(int column) const { return columnNames.value(column); }

QString FilesBrowser::parameterWords(const QString& key) const {
  const int column = columnOf(key);
  return column >= 0 ? columnNames.value(column).whole() : key;
}

// An empty key leaves the parameter as it is, and a reference of 0 or less leaves the constraints
// alone, so either can be set by itself.
void FilesBrowser::setFollowedParameter(const QString& key, double reference) {
  if (!key.isEmpty()) {
    followedParameter = key;
    plotFollowedParameter();
  }
  if (reference > 0) {
    ui->groupBoxPlotManualConstraints->setChecked(true);
    setReferenceValue(reference);  // as stored, not as the box rounds it
  }
}

// ---------------------------------------------------------------- selection, keys, menus

void FilesBrowser::syncSelection(bool fromTable) {
  QItemSelectionModel* source =
      fromTable ? ui->tableViewData->selectionModel() : ui->listViewFiles->selectionModel();
  QItemSelectionModel* target =
      fromTable ? ui->listViewFiles->selectionModel() : ui->tableViewData->selectionModel();
  if (!source || !target || !proxy) return;
  // The target has a handler that calls this function the other way round; its signals are held
  // back so that the two do not chase each other.
  const QSignalBlocker blocker(target);
  target->clearSelection();
  QList<QPointF> selected;
  for (const QModelIndex& i : source->selectedRows(0)) {
    int row = -1;
    QModelIndex targetIndex;
    if (fromTable) {
      row = proxy->mapToSource(i).row();
      if (row < 0 || row >= filesModel->rowCount()) continue;
      targetIndex = filesModel->index(row, 0);
    } else {
      row = i.row();
      // List and table are refilled one after the other, so for a moment a list row may have no
      // table row.
      if (row < 0 || row >= parameterModel->rowCount()) continue;
      targetIndex = proxy->mapFromSource(parameterModel->index(row, 0));
      if (!targetIndex.isValid()) continue;
    }
    target->select(targetIndex, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (fromTable)
      ui->listViewFiles->scrollTo(targetIndex, QAbstractItemView::PositionAtCenter);
    else
      ui->tableViewData->scrollTo(targetIndex, QAbstractItemView::PositionAtCenter);
    // Files without a point in the plot have nothing to mark; the size test covers rows the plot
    // does not know yet.
    if (row < rowHasValue.size() && rowHasValue[row]) selected << plotPoints[row];
  }
  selectedSeries->replace(selected.toVector());
}

// Gives a header line of the columns in view, then the selected rows, with tabs between cells.
// Files a and b with samples 1 and 2 give the two headers, then a and 1, then b and 2. The text is
// empty when nothing is selected, and keyPressEvent then leaves the clipboard alone.
QString FilesBrowser::copyText() const {
  QItemSelectionModel* sel = ui->tableViewData->selectionModel();
  if (!proxy || !sel || !sel->hasSelection()) return QString();
  // In the order the table shows its columns, each named in words.
  const QHeaderView* header = ui->tableViewData->horizontalHeader();
  QString text;
  // v runs over places on screen and logicalIndex turns each into a column number, as rebuildTable
  // has moved some headers.
  for (int v = 0; v < header->count(); ++v)
    if (const int c = header->logicalIndex(v); !ui->tableViewData->isColumnHidden(c))
      text += proxy->headerData(c, Qt::Horizontal, BrowserTableModel::kWordsRole).toString() +
              QLatin1Char('\t');
  text += QStringLiteral("\r\n");
  QModelIndexList indexes = sel->selectedIndexes();
  // Selected cells come in no promised order, so they are sorted by row and then by place on
  // screen, to match the header line.
  std::sort(indexes.begin(), indexes.end(), [header](const QModelIndex& a, const QModelIndex& b) {
    return a.row() != b.row() ? a.row() < b.row()
                              : header->visualIndex(a.column()) < header->visualIndex(b.column());
  });
  QModelIndexList visible;
  for (const QModelIndex& i : indexes)
    if (!ui->tableViewData->isColumnHidden(i.column()) && !ui->tableViewData->isRowHidden(i.row()))
      visible << i;
  // Each cell is compared with the next: a tab within a row, a line end before a new one, nothing
  // after the last.
  for (int k = 0; k < visible.size(); ++k) {
    text += proxy->data(visible[k]).toString();
    if (k + 1 < visible.size())
      text +=
          visible[k + 1].row() != visible[k].row() ? QStringLiteral("\r\n") : QStringLiteral("\t");
  }
  return text;
}

void FilesBrowser::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    const QString text = copyText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
  }
  // Every key is taken here: Escape and Enter must not close the browser.
  event->accept();
}

void FilesBrowser::showFilesContextMenu(const QPoint& position, bool fromTable) {
  QMenu menu(this);
  const QString icons = toolbarIconFolder();
  if (!fromTable)
    menu.addAction(QIcon(icons + QStringLiteral("FileAdd.png")), tr("Add file(s)"), this,
                   [this] { addFiles(); });
  // Read from the list even when the table asked, since syncSelection carries the table's
  // selection over to it.
  const QModelIndexList rows = ui->listViewFiles->selectionModel()->selectedRows();
  if (!rows.isEmpty())
    menu.addAction(QIcon(icons + QStringLiteral("FileRemove.png")), tr("Remove selected file(s)"),
                   this, [this, rows] { removeFiles(rows); });
  if (filesModel->rowCount() > 0)
    menu.addAction(QIcon(icons + QStringLiteral("FileRemoveAll.png")), tr("Remove all files"), this,
                   [this] { removeAllFiles(); });
  QWidget* asking = fromTable ? static_cast<QWidget*>(ui->tableViewData->viewport())
                              : static_cast<QWidget*>(ui->listViewFiles->viewport());
  // The position counts from the viewport, not from the view with its headers, so the viewport
  // turns it into a place on screen. An empty menu, as in the table with no files, is not shown.
  if (!menu.isEmpty()) menu.exec(asking->mapToGlobal(position));
}

void FilesBrowser::closeEvent(QCloseEvent* event) {
  if (reading) {
    event->ignore();
    return;
  }
  VelotraSettings s;
  s.setValue(QStringLiteral("preferences/filesbrowser/geometry"), saveGeometry());
  s.setValue(QStringLiteral("preferences/filesbrowser/plot/antialiasing"),
             ui->checkBoxPlotAntialiasing->isChecked());
  s.setValue(QStringLiteral("preferences/filesbrowser/plot/animations"),
             ui->comboBoxPlotAnimations->currentData());
  s.setValue(QStringLiteral("preferences/filesbrowser/plot/legend"),
             ui->comboBoxPlotLegend->currentData());
  // What was derived from the documents goes before releaseDocuments frees them. The destructor
  // calls it again and then finds nothing left to free.
  columnKeys.clear();
  columnOfKey.clear();
  columnNames.clear();
  peakRows.clear();
  clearPlot();
  filesModel->clear();
  releaseDocuments();
  event->accept();
}
