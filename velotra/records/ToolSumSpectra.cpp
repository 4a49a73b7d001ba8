/*
 * Adds the counts of the listed spectrum files channel by channel and saves the total in a
 * document based on a template. Choosing a template reads it and keeps its detector type, channel
 * count and a few energies, which sumSpectra later compares with the files of the list. One
 * scratch document takes the template and then the listed files in turn, so whatever must outlast
 * a read is copied out of it. The totals go to writeOutput when no overflow stopped the run and at
 * least one file was included. While a run lasts, the running flag keeps the dialog from closing
 * and freeing that document.
 */
#include "ToolSumSpectra.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <limits>

#include "ElidedPaths.h"
#include "FieldMarks.h"
#include "FileKinds.h"
#include "IconsColours.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_ToolSumSpectra.h"

namespace {

const char* const kGeometryKey = "preferences/toolsumspectra/geometry";
const QString kArrow = QStringLiteral("  ==>  ");

// Times up to 10 ms are shown in whole milliseconds, longer ones in seconds with two decimals: 8
// gives "8 ms" and 1234 gives "1.23 s", with the separators of the locale.
QString processingTime(double ms) {
  return ms <= 10 ? QStringLiteral("%L1 ms").arg(ms, 0, 'f', 0)
                  : QStringLiteral("%L1 s").arg(ms * 0.001, 0, 'f', 2);
}

// The path a file is or would be at, with links and "." resolved, so that
// two spellings of one file compare equal.
QString canonicalOf(const QString& path) {
  const QFileInfo info(path);
  if (info.exists()) return info.canonicalFilePath();
  // Qt has no canonical path for a file that does not exist yet, so its folder is resolved and the
  // name put behind it. When the folder is missing too, the plain absolute path has to do.
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

// True when the folder that would hold the file exists and can be written,
// or can be created: its nearest existing ancestor is a writable folder.
// Nothing on disk is touched.
bool outputFolderUsable(const QString& file) {
  QFileInfo folder(QFileInfo(file).absolutePath());
  // With only /data existing, a file /data/a/b/sum.gxml leads from /data/a/b over /data/a to
  // /data, and the answer depends on /data. A folder that is its own parent is the root, which
  // ends the climb.
  while (!folder.exists()) {
    const QString up = folder.absolutePath();
    if (up == folder.absoluteFilePath()) return false;
    folder = QFileInfo(up);
  }
  // The nearest existing ancestor can be a plain file, under which no folder can be created;
  // isDir() rules that out.
  return folder.isDir() && folder.isWritable();
}

// Energies at the first, middle and last channel; empty without a calibration.
std::vector<double> channelEnergies(void* doc, int channels) {
  std::vector<double> energies;
  double c0, u0, c1, u1, c2, u2;
  if (channels <= 0 || gxCALEnGetCoeff(doc, &c0, &u0, &c1, &u1, &c2, &u2) != 0) return energies;
  // Three zero coefficients count as no calibration, the same as a failed call.
  if (c0 == 0 && c1 == 0 && c2 == 0) return energies;
  // For 4096 channels these are 0, 2048 and 4095. A failed conversion drops the energies already
  // collected, so a caller gets either three values or none.
  for (int ch : {0, channels / 2, channels - 1}) {
    double e = 0;
    if (gxCALEnGetEnOfChn(doc, ch, &e) != 0) return {};
    energies.push_back(e);
  }
  return energies;
}

}  // namespace

// The scratch document is made before initWidgets connects the fields, since a template path typed
// there is read into it at once. The library handle is kept because writeOutput creates a second
// document that needs it too.
ToolSumSpectra::ToolSumSpectra(QWidget* parent, void* library)
    : QDialog(parent), ui(std::make_unique<Ui::ToolSumSpectra>()), nukeLibHandle(library) {
  // Closing the dialog also deletes it, so it has to live on the heap and a pointer to it must not
  // be used after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  ui->setupUi(this);
  setWindowFlags(Qt::Window);
  setWindowTitle(QStringLiteral("Velotra: ") + tr("Tool for summing spectra"));
  scratchDocument = createEmptyDocument();
  gxNUKsetMainNukeLib(scratchDocument, nukeLibHandle);
  initWidgets();
  VelotraSettings settings;
  if (settings.contains(kGeometryKey)) restoreGeometry(settings.value(kGeometryKey).toByteArray());
}

ToolSumSpectra::~ToolSumSpectra() {
  // The children go after this object: a focus change among them must not
  // reach its handlers any more.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
  freeDocument();
}

// May be called repeatedly: closeEvent, the destructor and writeOutput all use it, and a call that
// finds null does nothing. Afterwards there is no document to read into until a new one is
// assigned, as writeOutput does.
void ToolSumSpectra::freeDocument() {
  if (scratchDocument) gxDelHarlin(&scratchDocument);
  scratchDocument = nullptr;
}

void ToolSumSpectra::initWidgets() {
  ui->textEditRunInfo->setReadOnly(true);
  QListWidget* list = ui->listWidgetFiles;
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setMouseTracking(true);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  showPathsElidedInMiddle(list);
  connect(list, &QWidget::customContextMenuRequested, this, &ToolSumSpectra::showFilesContextMenu);
  list->clear();
  connect(ui->pushButtonAddFiles, &QPushButton::clicked, this, &ToolSumSpectra::addFiles);
  ui->groupBoxSettings->setEnabled(false);
  ui->radioButtonByChannels->setToolTip(tr("Sum spectra counts per corresponding channel bins"));
  ui->radioButtonByEnergies->setToolTip(
      tr("Sum spectra counts per corresponding energy bins, following the energy calibration"));
  ui->radioButtonByEnergies->setEnabled(false);
  ui->labelSumSpectra->hide();
  ui->radioButtonByChannels->hide();
  ui->radioButtonByEnergies->hide();
  const QString templateTip =
      tr("Select the file which be used as reference for all overall data into the output file");
  ui->labelTemplate->setToolTip(templateTip);
  ui->lineEditTemplateFilename->setToolTip(templateTip);
  const QIcon search(QStringLiteral(":/main/icons/main/Search.png"));
  // Both path fields share their handlers, which find out from sender() which one is meant.
  // addAction() makes the field the parent of the icon's action, and browseFileName depends on
  // that.
  for (QLineEdit* field : {ui->lineEditTemplateFilename, ui->lineEditOutputFilename}) {
    QAction* browse = field->addAction(search, QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, &ToolSumSpectra::browseFileName);
    connect(field, &QLineEdit::textChanged, this, &ToolSumSpectra::onFileNameChanged);
  }
  ui->labelTemplateInfo->clear();
  ui->labelTemplateInfo->hide();
  const QString outputTip = tr("Select the location and name for the output file");
  ui->labelOutputFilename->setToolTip(outputTip);
  ui->lineEditOutputFilename->setToolTip(outputTip);
  connect(ui->buttonBoxExeCancel->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &ToolSumSpectra::reject);
  // A button with the action role emits neither accepted() nor rejected() from the box, so
  // pressing it starts the sum and leaves the dialog open.
  executeButton = ui->buttonBoxExeCancel->addButton(tr("&Execute"), QDialogButtonBox::ActionRole);
  executeButton->setObjectName(QStringLiteral("pushButtonExecute"));
  connect(executeButton, &QPushButton::clicked, this, &ToolSumSpectra::sumSpectra);
  executeButton->setEnabled(false);
  ui->toolButtonOpenFile->setEnabled(false);
  // The path is sent out before accept(), because accepting ends the dialog. The button is enabled
  // only after a successful save, so outputFilePath is set by then.
  connect(ui->toolButtonOpenFile, &QToolButton::clicked, this, [this] {
    emit openOutputFile(outputFilePath);
    accept();
  });
  ui->progressBarRunStatus->setValue(0);
  ui->progressBarRunStatus->setAlignment(Qt::AlignCenter);
  ui->splitter->setChildrenCollapsible(false);
  ui->splitter->setStretchFactor(0, 1);
  ui->splitter->setStretchFactor(1, 3);
}

// Has to be called after each change of the list, as nothing watches the list itself. A sum needs
// two entries: with one the title reads "(1 file)", but the settings and the execute button stay
// disabled.
void ToolSumSpectra::updateFilesList() {
  const int n = ui->listWidgetFiles->count();
  QString title = tr("Files list");
  if (n > 0) title += QStringLiteral(" (%1 %2)").arg(n).arg(n == 1 ? tr("file") : tr("files"));
  ui->groupBoxFiles->setTitle(title);
  ui->groupBoxSettings->setEnabled(n > 1);
  executeButton->setEnabled(n > 1);
}

void ToolSumSpectra::addFiles() {
  VelotraSettings settings;
  QString start =
      settings.value(QStringLiteral("preferences/program/gxmlDir"), defaultSavingRoot()).toString();
  // With the folder structure on, which is the default when nothing is stored, the spectra folder
  // replaces the general one. Its fallbacks are the stored root and then defaultSavingRoot().
  if (settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool())
    start =
        settings
            .value(QStringLiteral("default_saving_dirs/Spectra"),
                   settings.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()))
            .toString();
  const QString filter = QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)");
  const QStringList files = prompts().openFileNames(this, tr("Select files..."), start, filter);
  if (files.isEmpty()) return;
  // Entries are appended without a comparison with those already there, so a path chosen twice
  // stands in the list twice and is summed twice.
  ui->listWidgetFiles->addItems(files);
  updateFilesList();
}

void ToolSumSpectra::showFilesContextMenu(const QPoint& position) {
  QMenu menu(ui->listWidgetFiles);
  const QString icons = toolbarIconFolder();
  menu.addAction(QIcon(icons + QStringLiteral("FileAdd.png")), tr("Add file(s)"), this,
                 &ToolSumSpectra::addFiles);
  const QList<QListWidgetItem*> selected = ui->listWidgetFiles->selectedItems();
  if (!selected.isEmpty())
    menu.addAction(QIcon(icons + QStringLiteral("FileRemove.png")), tr("Remove selected file(s)"),
                   this, [this, selected] {
                     // Deleting an item also takes it out of its list widget. The loop runs over a
                     // captured copy of the selection, which the deletions do not alter.
                     for (QListWidgetItem* item : selected) delete item;
                     updateFilesList();
                   });
  if (ui->listWidgetFiles->count() > 0)
    menu.addAction(QIcon(icons + QStringLiteral("FileRemoveAll.png")), tr("Remove all files"), this,
                   [this] {
                     ui->listWidgetFiles->clear();
                     updateFilesList();
                   });
  // The position arrives in coordinates of the viewport, not of the list widget. exec() returns
  // after the menu is closed, so the menu can be a local object.
  menu.exec(ui->listWidgetFiles->viewport()->mapToGlobal(position));
}

void ToolSumSpectra::browseFileName() {
  // The icon's action sent the signal and its parent is the field to fill. Called in any other
  // way, the method finds no field and does nothing.
  auto* action = qobject_cast<QAction*>(sender());
  auto* field = action ? qobject_cast<QLineEdit*>(action->parent()) : nullptr;
  if (!field) return;
  const QString t = field->text().trimmed();
  QString start;
  if (!t.isEmpty()) {
    const QFileInfo info(t);
    // The path of an existing file gives its folder; any other text is tried as a folder itself.
    start = info.isFile() ? info.absolutePath() : info.absoluteFilePath();
  }
  // A start that is no folder gives way to the saving root, but only while the folder structure is
  // on. So "/data/sum.gxml", not saved yet, opens the root then; with the structure off, the path
  // itself goes to the file prompt.
  if ((t.isEmpty() || !QFileInfo(start).isDir()) &&
      VelotraSettings().value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool())
    start = VelotraSettings()
                .value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot())
                .toString();
  const QString filter = QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)");
  QString chosen =
      field == ui->lineEditTemplateFilename
          ? prompts().openFileName(this, tr("Select template file"), start, filter)
          : prompts().saveFileName(this, tr("Select output location and filename"), start, filter);
  chosen = chosen.trimmed();
  if (chosen.isEmpty()) return;
  // Only the name to save under is adapted; a template is picked among existing files and keeps
  // its name.
  if (field == ui->lineEditOutputFilename) chosen = toGxmlFileName(chosen);
  // Setting the text fires textChanged, so onFileNameChanged checks the chosen path just as it
  // does a typed one.
  field->setText(chosen);
}

// Runs at every edit of either path field, so a template is read as soon as the text names an
// existing file, without a separate confirmation.
void ToolSumSpectra::onFileNameChanged() {
  auto* field = qobject_cast<QLineEdit*>(sender());
  if (field == ui->lineEditTemplateFilename) {
    templateFilePath = field->text().trimmed();
    ui->labelTemplateInfo->hide();
    ui->labelTemplateInfo->clear();
    // An empty field is missing rather than wrong and is not marked red. sumSpectra therefore
    // tests for emptiness besides the mark.
    if (templateFilePath.isEmpty()) {
      markFieldRed(field, false);
    } else if (QFileInfo(templateFilePath).isFile()) {
      markFieldRed(field, false);
      checkTemplateFile();
    } else {
      markFieldRed(field, true);
    }
  } else if (field == ui->lineEditOutputFilename) {
    const QString t = field->text().trimmed();
    // The open button belongs to the file saved last. Naming another path disables it, and typing
    // the old path again does not bring it back; only a new save does. Absolute paths are
    // compared, so a relative spelling of the same path leaves it enabled.
    if (QFileInfo(t).absoluteFilePath() != QFileInfo(outputFilePath).absoluteFilePath())
      ui->toolButtonOpenFile->setEnabled(false);
    markFieldRed(field, !t.isEmpty() && !outputFolderUsable(t));
  }
}

// Reads the template into the scratch document and keeps its type, channel count and energies in
// members. The members are needed because the listed files are read into the same document later,
// when the template is no longer in it.
void ToolSumSpectra::checkTemplateFile() {
  QLabel* info = ui->labelTemplateInfo;
  if (gxReadGXML(scratchDocument, QFileInfo(templateFilePath).absoluteFilePath(),
                 GxmlMask(0xFFFFFFFF)) != 0) {
    info->setStyleSheet(QStringLiteral("color: red"));
    info->setText(tr("File could not be correctly read..."));
  } else {
    QStringList missing;
    if (gxDETGetDetectorType(scratchDocument, &templateDetectorType) != 0)
      missing << tr("- Detector type");
    if (gxSPCGetNoChannels(scratchDocument, &templateChannelCount) != 0 ||
        templateChannelCount <= 0)
      missing << tr("- Number of channels in spectrum");
    templateEnergies = channelEnergies(scratchDocument, templateChannelCount);
    if (missing.isEmpty()) {
      info->setStyleSheet(QStringLiteral("color: black"));
      info->setText((tr("Detector type:") + QStringLiteral(" %L1        ") +
                     tr("Number of channels:") + QStringLiteral(" %L2"))
                        .arg(detectorTypeText(templateDetectorType))
                        .arg(templateChannelCount));
    } else {
      info->setStyleSheet(QStringLiteral("color: red"));
      info->setText(tr("Some data is missing:") + QLatin1Char(' ') +
                    missing.join(QStringLiteral(", ")));
    }
  }
  info->setVisible(!info->text().isEmpty());
}

void ToolSumSpectra::appendLog(const QString& html) {
  // Each line starts in the plain format: append() would carry the red of
  // a failure line into the next one.
  QTextCursor cursor(ui->textEditRunInfo->document());
  cursor.movePosition(QTextCursor::End);
  // An empty document already has one block, which takes the first line, so the log does not begin
  // with a blank one. Later calls open a new block, and an empty string then gives a blank line.
  if (!ui->textEditRunInfo->document()->isEmpty() || cursor.block().previous().isValid())
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  cursor.setCharFormat(QTextCharFormat());
  // The text is read as HTML. Callers must escape file paths, or an & or < in a name would be
  // taken for markup.
  cursor.insertHtml(html);
}

void ToolSumSpectra::reject() {
  // The run processes events between files: a close now would free the
  // document it reads into.
  if (running) return;
  QDialog::reject();
}

void ToolSumSpectra::closeEvent(QCloseEvent* event) {
  // This override does not pass through QDialog::closeEvent and so not through reject(), which is
  // why it tests the running flag itself.
  if (running) {
    event->ignore();
    return;
  }
  freeDocument();
  VelotraSettings().setValue(kGeometryKey, saveGeometry());
  event->accept();
}

void ToolSumSpectra::sumSpectra() {
  // The run processes events between files, so a second start could arrive in the middle of the
  // first.
  if (running) return;
  const QString templateText = ui->lineEditTemplateFilename->text().trimmed();
  const QString outputText = ui->lineEditOutputFilename->text().trimmed();
  QStringList errors;
  // onFileNameChanged has already judged both paths, and the red mark carries its verdict to this
  // point.
  if (templateText.isEmpty() || isFieldRed(ui->lineEditTemplateFilename))
    errors << QStringLiteral("- ") + tr("Missing or not valid template filename");
  if (outputText.isEmpty() || isFieldRed(ui->lineEditOutputFilename))
    errors << QStringLiteral("- ") + tr("Not valid output file location");
  if (!outputText.isEmpty()) {
    // Writing the sum over one of its inputs would destroy it.
    const QString out = canonicalOf(outputText);
    bool clash = !templateText.isEmpty() && canonicalOf(templateText) == out;
    for (int i = 0; i < ui->listWidgetFiles->count() && !clash; ++i)
      clash = canonicalOf(ui->listWidgetFiles->item(i)->text()) == out;
    if (clash)
      errors << QStringLiteral("- ") +
                    tr("The output file must not be the template or one of the listed files");
  }
  if (!errors.isEmpty()) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      tr("Spectra sum cannot be executed...") + QStringLiteral("\n\n") +
                          errors.join(QLatin1Char('\n')));
    return;
  }

  // There is no return between here and the end of the method, so the flag, the cursor and the
  // controls are all put back. A new early exit would have to do the same. The flag also covers
  // the saving and its message box, which runs an event loop of its own.
  running = true;
  outputFilePath.clear();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const int n = ui->listWidgetFiles->count();
  const bool filter = ui->checkBoxFilterFiles->isChecked();
  ui->textEditRunInfo->clear();
  appendLog(tr("Summing spectra..."));
  appendLog(runLogStamp(QDateTime::currentDateTime()) + QStringLiteral("<br>"));
  appendLog(QStringLiteral("%1 ").arg(n) + tr("file(s) will be summed...") +
            QStringLiteral("<br>"));
  // The list and the template must not change during the run: the number of files was taken
  // beforehand, and events are processed inside the loop.
  ui->groupBoxFiles->setEnabled(false);
  ui->groupBoxSettings->setEnabled(false);
  ui->buttonBoxExeCancel->setEnabled(false);
  ui->groupBoxRunInfo->setEnabled(true);
  ui->toolButtonOpenFile->setEnabled(false);
  QProgressBar* bar = ui->progressBarRunStatus;
  bar->reset();
  const QString savedStyle = bar->styleSheet();
  bar->setStyleSheet(QString::fromLatin1(kRunProgressStyle));

  const int channels = std::max(templateChannelCount, 0);
  // The sums have 64 bits although the output takes 32-bit counts, so an addition cannot wrap
  // before it has been compared with the limit.
  std::vector<uint64_t> sums(size_t(channels), 0);
  std::vector<uint32_t> counts;
  double totalLive = 0, totalReal = 0, totalMs = 0;
  int excluded = 0;
  bool stopped = false;
  QElapsedTimer watch;
  for (int i = 0; i < n && !stopped; ++i) {
    QListWidgetItem* item = ui->listWidgetFiles->item(i);
    if (!item) continue;
    const QFileInfo file(item->text());
    appendLog(QString());
    appendLog(tr("File") + QStringLiteral(" %L1/%L2 - ").arg(i + 1).arg(n) +
              runLogStamp(QDateTime::currentDateTime()) + QStringLiteral(" - ") +
              file.absoluteFilePath().toHtmlEscaped());
    if (!file.isFile()) {
      appendLog(kArrow + redHtml(tr("not valid file or file doesn't exist")));
      ++excluded;
    } else {
      watch.restart();
      bool included =
          gxReadGXML(scratchDocument, file.absoluteFilePath(), GxmlMask(0xFFFFFFFF)) == 0;
      if (included) {
        int type = -1;
        double live = 0, real = 0;
        gxDETGetDetectorType(scratchDocument, &type);
        gxSPCGetAcqTimes(scratchDocument, &live, &real);
        counts.clear();
        // An unreadable spectrum counts as one of zero channels. The test for m == 0 below
        // excludes it even when the template's channel count is zero as well.
        const int m = gxSPCGetSpectrum(scratchDocument, &counts) == 0 ? int(counts.size()) : 0;
        // The filter box concerns the detector type alone; with it off, files of other types are
        // summed too.
        const bool typeDiffers = filter && type != templateDetectorType;
        QString line = kArrow + tr("Detector type:") + QLatin1Char(' ') + detectorTypeText(type);
        appendLog(typeDiffers ? redHtml(line) : line);
        // Counts of different channel numbers do not belong to the same
        // bins: such a file (or one whose spectrum cannot be read) is never
        // added, whatever the filter says.
        const bool channelsDiffer = m != templateChannelCount || m == 0;
        line = kArrow + tr("Number of channels:") + QStringLiteral(" %L1").arg(m);
        appendLog(channelsDiffer ? redHtml(line) : line);
        appendLog(kArrow + tr("Acquisition live time:") + QStringLiteral(" %L1s").arg(live));
        appendLog(kArrow + tr("Acquisition real time:") + QStringLiteral(" %L1s").arg(real));
        included = !typeDiffers && !channelsDiffer;
        if (included) {
          const std::vector<double> energies = channelEnergies(scratchDocument, m);
          // One calibrated side and one uncalibrated side differ in size, three against none, and
          // are reported as well. Setting the flag first also keeps the loop from indexing past
          // the shorter list. At the tolerance of 0.5, energies of 661.2 and 661.9 give the
          // warning, 661.2 and 661.6 do not. The file is summed either way.
          bool differs = energies.size() != templateEnergies.size();
          for (size_t k = 0; k < energies.size() && !differs; ++k)
            differs = std::abs(energies[k] - templateEnergies[k]) > kCalibrationTolerance;
          if (differs)
            appendLog(
                kArrow +
                redHtml(
                    tr("WARNING") + QStringLiteral(" : ") +
                    tr("the energy calibration differs from the template's by more than %L1 keV; "
                       "the counts are summed per channel")
                        .arg(kCalibrationTolerance)));
          int overflow = -1;
          // The whole spectrum is tested before any of it is added, so the sums never hold part of
          // a file. A sum of 4294967290 and a count of 10 make 4294967300, above the limit of
          // 4294967295, and stop the run.
          for (int k = 0; k < m && overflow < 0; ++k)
            if (sums[size_t(k)] + counts[size_t(k)] > std::numeric_limits<uint32_t>::max())
              overflow = k;
          if (overflow >= 0) {
            // A wrapped count would be a wrong spectrum that looks right.
            appendLog(redHtml(tr("!!! the counts of channel %L1 exceed %L2: the sum is stopped and "
                                 "nothing is written !!!")
                                  .arg(overflow)
                                  .arg(std::numeric_limits<uint32_t>::max())));
            stopped = true;
            included = false;
          } else {
            // Times are added only along with the counts, so the totals describe exactly the files
            // in the sum.
            totalLive += live;
            totalReal += real;
            for (int k = 0; k < m; ++k) sums[size_t(k)] += counts[size_t(k)];
          }
        }
      }
      const double ms = double(watch.elapsed());
      totalMs += ms;
      const double p = (i + 1) * 100.0 / n;
      // The bar value is cut off and the text rounded: the second of three files gives 66.67, a
      // bar at 66 and the text "67%".
      bar->setValue(int(p));
      const QString percent = QStringLiteral("%L1%").arg(p, 0, 'f', 0);
      bar->setFormat(percent);
      if (stopped) {
        ++excluded;
      } else if (!included) {
        appendLog(redHtml(tr("!!! file not included !!!")));
        ++excluded;
      } else {
        appendLog(kArrow + tr("File") +
                  QStringLiteral(" %L1, %2 (%3) - ").arg(i + 1).arg(processingTime(ms), percent) +
                  tr("successfully summed"));
      }
    }
    // Called after every file, excluded ones too, and before the pending events are handled.
    if (betweenFiles) betweenFiles(i);
    // Lets the log and the bar repaint during the run. Attempts to close are delivered here as
    // well and refused because of the running flag.
    QCoreApplication::processEvents();
  }

  bar->setStyleSheet(savedStyle);
  // Nothing is timed when none of the listed files exists, and the totals are then left out.
  if (totalMs > 0) {
    appendLog(QString());
    appendLog(tr("Total live time:") + QStringLiteral(" %L1s").arg(totalLive));
    appendLog(tr("Total real time:") + QStringLiteral(" %L1s").arg(totalReal));
    appendLog(QString());
    appendLog(tr("Execution finished in") + QLatin1Char(' ') + processingTime(totalMs));
  }
  if (stopped) {
    // Said already in the log.
  } else if (excluded >= n) {
    appendLog(
        redHtml(tr("WARNING") + QStringLiteral(" : ") +
                tr("ALL files excluded... check your input files and/or the base template file")));
  } else if (excluded > 0) {
    appendLog(redHtml(tr("WARNING") + QStringLiteral(" : ") + QStringLiteral("%1 ").arg(excluded) +
                      tr("file(s) excluded...")));
  }
  ui->textEditRunInfo->moveCursor(QTextCursor::End);
  ui->groupBoxFiles->setEnabled(true);
  ui->groupBoxSettings->setEnabled(true);
  ui->buttonBoxExeCancel->setEnabled(true);
  // Undoes the one override set at the start, ahead of the saving, so a failure message appears
  // with the normal cursor. The controls are usable again by now, but the running flag still
  // blocks a new run.
  QApplication::restoreOverrideCursor();

  if (!stopped && excluded < n) {
    std::vector<uint32_t> out(sums.size());
    // The narrowing loses nothing, since the overflow test kept each sum within 32 bits.
    for (size_t k = 0; k < sums.size(); ++k) out[k] = uint32_t(sums[k]);
    QString why;
    if (writeOutput(out, totalLive, totalReal, &why)) {
      appendLog(QString());
      appendLog(tr("Output file successfully saved:") + QLatin1Char(' ') +
                outputFilePath.toHtmlEscaped());
      ui->textEditRunInfo->moveCursor(QTextCursor::End);
      ui->toolButtonOpenFile->setEnabled(true);
    } else {
      outputFilePath.clear();
      // The reason stays empty when writeOutput fails at setting the spectrum or the times; the
      // message then has only its first sentence.
      prompts().message(this, QMessageBox::Warning, QString(),
                        tr("Output file could not be correctly saved...") +
                            (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why));
    }
  }
  running = false;
}

// Builds the result from the template, the summed counts and the total times, and writes it. On
// failure it returns false, with a reason in why where there is one. outputFilePath is set only
// after the file has been written.
bool ToolSumSpectra::writeOutput(const std::vector<uint32_t>& sums, double live, double real,
                                 QString* why) {
  // A fresh document: reading the template into the one that held the last
  // summed file would keep that file's sections the template lacks.
  freeDocument();
  scratchDocument = createEmptyDocument();
  gxNUKsetMainNukeLib(scratchDocument, nukeLibHandle);
  if (gxReadGXML(scratchDocument, QFileInfo(templateFilePath).absoluteFilePath(),
                 GxmlMask(0xFFFFFFFF)) != 0) {
    gxGetLastMessage(scratchDocument, why);
    return false;
  }
  // These calls act on the data just read from the template, so they have to come after the read.
  gxROIDeleteAll(scratchDocument);
  gxPFClearAll(scratchDocument);
  gxDOCClearBackground(scratchDocument);
  // The sums are const and the setter is handed a pointer to mutable data, so it gets a copy.
  std::vector<uint32_t> counts = sums;
  int s = gxSPCSetSpectrum(scratchDocument, counts.data(), int(counts.size()));
  s += gxSPCSetAcqTimes(scratchDocument, live, real);
  const QString path = ui->lineEditOutputFilename->text().trimmed();
  gxDOCSetFileName(scratchDocument, path);
  // A failed setter ends the method before any folder is created or file written.
  if (s != 0) return false;
  const QString folder = QFileInfo(path).absolutePath();
  // outputFolderUsable only judged whether the folder could be created; it is created here.
  // mkpath() adds all missing levels and also succeeds when the folder is already there.
  if (!QDir().mkpath(folder)) {
    *why = tr("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder));
    return false;
  }
  if (gxWriteGXML(scratchDocument, path, GxmlMask(0xFFFFFFFF)) != 0) {
    gxGetLastMessage(scratchDocument, why);
    return false;
  }
  outputFilePath = path;
  return true;
}
