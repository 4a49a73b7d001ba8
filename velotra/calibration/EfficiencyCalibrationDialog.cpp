// The frame of the efficiency calibration dialog: construction, the
// setup-information pane, applying to and removing from the document,
// closing, the kept settings and the file colours.
#include "EfficiencyCalibrationDialog.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "DocumentState.h"
#include "EfficiencyCalibrationPlotWidget.h"
#include "IconsColours.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_EfficiencyCalibrationDialog.h"

namespace {

// Both keys are read by restoreSettings and written by saveSettings; if one is renamed, the window
// geometry or file colours users have already stored are no longer found.
const QString kGeometryKey = QStringLiteral("preferences/efficiencycalibrationdialog/geometry");
const QString kColoursKey = QStringLiteral("preferences/efficiencycalibrationdialog/colors");

// Rich text for the fit label: the natural logarithm of the efficiency is a polynomial in ln(E),
// with one coefficient for each power k. The entities and sub/sup tags need a widget that renders
// HTML.
QString linearFormula() {
  return QStringLiteral(
      "ln(&epsilon;) = &sum;<sub>k</sub> a<sub>k</sub> &#8729; ln<sup>k</sup>(E)");
}

}  // namespace

EfficiencyCalibrationDialog::EfficiencyCalibrationDialog(void* doc, QWidget* parent)
    : QDialog(parent), ui(new Ui::EfficiencyCalibrationDialog) {
  // close() also destroys the dialog, so it must be created on the heap and no pointer to it may
  // be used once it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  ui->setupUi(this);
  setWindowTitle(QStringLiteral("Velotra ") + tr("Efficiency Calibration"));
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  restoreSettings();
  document = doc;

  ui->spinBoxNumParameters->setRange(2, 10);
  ui->spinBoxNumParameters->setValue(5);
  ui->spinBoxNumParametersLowEn->setRange(2, 5);
  ui->spinBoxNumParametersLowEn->setValue(2);
  ui->spinBoxNumParametersLowEn->setToolTip(tr("Number of parameters for the low energy region"));
  // The second argument is data carried by the entry, not its position: the methods carry 1 and 2
  // at indexes 0 and 1, while the curve models below carry 0 and 1, equal to their indexes.
  ui->comboBoxMethod->addItem(tr("Linear"), 1);
  ui->comboBoxMethod->addItem(tr("Non-linear"), 2);
  ui->comboBoxFitCurveModel->addItem(QObject::tr("Single curve"), 0);
  ui->comboBoxFitCurveModel->addItem(QObject::tr("Dual curve"), 1);

  ui->labelComputeEff->hide();
  ui->labelComputeEffPlusMinus->hide();
  ui->doubleSpinBoxComputeEff->setDecimals(3);
  ui->doubleSpinBoxComputeEff->setRange(0, 10000);
  ui->doubleSpinBoxComputeEff->setSingleStep(1);
  ui->doubleSpinBoxComputeEff->hide();
  // Decimals come before range, step and value because a double spin box rounds to its current
  // decimals. With Qt's default of two, the value 0.001 set below would become 0.00.
  ui->doubleSpinBoxComputeEffenStd->setDecimals(3);
  ui->doubleSpinBoxComputeEffenStd->setRange(0, 10000);
  ui->doubleSpinBoxComputeEffenStd->setSingleStep(0.001);
  ui->doubleSpinBoxComputeEffenStd->setValue(0.001);
  ui->doubleSpinBoxComputeEffenStd->hide();
  ui->labelComputedEff->hide();
  ui->lineEditComputedEff->setReadOnly(true);
  ui->lineEditComputedEff->hide();

  ui->labelFitFunction->setText(tr("Fit function:") + QLatin1Char(' ') + linearFormula());
  ui->labelFitFunction->show();
  ui->labelFitCoeffOut->hide();

  // The fit controls start disabled because there is no source to fit yet. setDocument enables the
  // weighting, parameter count, method and run button once the document's own source has loaded.
  ui->textEditResults->setEnabled(false);
  ui->spinBoxNumParameters->setEnabled(false);
  ui->spinBoxNumParametersLowEn->setEnabled(false);
  ui->spinBoxNumParametersLowEn->hide();
  ui->comboBoxMethod->setEnabled(false);
  ui->comboBoxCrossoverPoint->setEnabled(false);
  ui->comboBoxCrossoverPoint->hide();
  ui->pushbuttonRunCalib->setEnabled(false);
  ui->pushbuttonRunCalib->setToolTip(tr("Look for best number of parameters for current settings"));
  ui->checkBoxIncWeight->setCheckable(true);
  ui->checkBoxIncWeight->setChecked(true);
  ui->checkBoxIncWeight->setEnabled(false);
  ui->labelCrossoverPoint->hide();
  ui->textEditSetupInfo->clear();

  // The action role neither accepts nor rejects the dialog, so a click does only what
  // connectSignals attaches to it. Inserting the button into hLayoutButtons then takes it out of
  // the button box's layout and puts it first in that row.
  saveButton_ = new QPushButton(tr("&Save"));
  ui->buttonBoxLoadSave->addButton(saveButton_, QDialogButtonBox::ActionRole);
  ui->hLayoutButtons->insertWidget(0, saveButton_);

  // The plot must exist before arrangeLayout inserts it and connectSignals connects to it. The
  // signals are connected last so that the initial values set above do not start a fit on a
  // half-built dialog.
  setupFileTabs();
  setupPointsTable();
  createPlot();
  arrangeLayout();
  connectSignals();
}

EfficiencyCalibrationDialog::~EfficiencyCalibrationDialog() {
  // The sources and their documents go before the form and the plot.
  documentSources.clear();
  fileSources.clear();
  // This frees only the form structure. The widgets it points to are children of the dialog and
  // are deleted by the base class afterwards.
  delete ui;
}

void EfficiencyCalibrationDialog::setupFileTabs() {
  ui->tabWidgetFiles->setTabText(0, QStringLiteral("Velotra ") + tr("files"));
  for (QTreeWidget* t : {ui->treeWidgetFilesTovrin, ui->treeWidgetFilesEff}) {
    t->clear();
    t->setColumnCount(1);
    t->setHeaderHidden(true);
    // Only with this policy does a tree emit customContextMenuRequested, which connectSignals uses
    // to open the source menu.
    t->setContextMenuPolicy(Qt::CustomContextMenu);
  }
}

void EfficiencyCalibrationDialog::createPlot() {
  plot = new EfficiencyCalibrationPlotWidget(this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  policy.setHorizontalStretch(3);
  policy.setVerticalStretch(1);
  plot->setSizePolicy(policy);
  plot->setMinimumSize(200, 200);
  plot->setMaximumSize(16777215, 16777215);
}

void EfficiencyCalibrationDialog::arrangeLayout() {
  ui->label->hide();
  // Inserting the plot at position 0 moves the existing items to 1 and 2, which the next two calls
  // address. The layout's factor of 5 takes precedence over the stretch of 3 in the plot's size
  // policy, so spare width is shared 5:1:2.
  ui->hLayoutBottom->insertWidget(0, plot, 5);
  ui->hLayoutBottom->setStretch(1, 1);
  ui->hLayoutBottom->setStretch(2, 2);
  ui->splitterTop->setStretchFactor(0, 3);
  ui->splitterTop->setStretchFactor(1, 2);
  ui->splitterBottom->setStretchFactor(0, 2);
  ui->splitterBottom->setStretchFactor(1, 3);
  ui->splitterMain->setStretchFactor(0, 3);
  ui->splitterMain->setStretchFactor(1, 4);
}

// The points table gets the width its columns need, up to half of the
// splitter: a wide window shows the points' figures, not only their names,
// and the plot with its controls keeps the rest.
void EfficiencyCalibrationDialog::fitPointsTableWidth() {
  QSplitter* split = ui->splitterBottom;
  QTableWidget* t = ui->tableWidget;
  const int total = split->width() - split->handleWidth();
  // Before the splitter has been laid out there may be no width to divide; the sizes then stay as
  // they are.
  if (total <= 0) return;
  int need = 2 * t->frameWidth() + t->verticalHeader()->width() +
             t->verticalScrollBar()->sizeHint().width();
  // Each column counts with its current width or its header's size hint, whichever is larger, so
  // that header titles are not cut off.
  for (int c = 0; c < t->columnCount(); ++c)
    need += std::max(t->columnWidth(c), t->horizontalHeader()->sectionSizeHint(c));
  // The right pane gets half the width, or its minimum hint if that is larger. With a total of
  // 1195 and a small hint, rest is 597: a table needing 450 gets 450 and leaves 745, while one
  // needing 900 is held to 598.
  const int rest = std::max(split->widget(1)->minimumSizeHint().width(), total / 2);
  const int table = std::min(need, total - rest);
  // If the share would not exceed the table's own minimum hint, the splitter keeps its present
  // division instead of squeezing the table.
  if (table > t->minimumSizeHint().width()) split->setSizes({table, total - table});
}

void EfficiencyCalibrationDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show sizes the table, so a splitter position the user has chosen survives
  // hiding and showing the dialog again.
  if (pointsTableSized) return;
  pointsTableSized = true;
  fitPointsTableWidth();
}

void EfficiencyCalibrationDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Maximised, the window has the room to show the table whole; the
  // layout has its new size by now.
  const bool maximised = windowState() & Qt::WindowMaximized;
  // The fit runs once on entering the maximised state; further resizes while maximised leave the
  // splitter alone. The flag falls back to false when the window is restored, so the next
  // maximising fits again. A resize before the dialog is visible is left to showEvent.
  if (maximised && !pointsTableSizedMaximised && isVisible()) fitPointsTableWidth();
  pointsTableSizedMaximised = maximised;
}

// The handle used throughout is the one given to the constructor; the parameter is ignored. A null
// documentState is allowed: mayWriteDocument then permits every write and documentWritten tells
// nobody.
void EfficiencyCalibrationDialog::setDocument(void* doc, velotra::DocumentState* documentState) {
  Q_UNUSED(doc);
  state = documentState;
  if (state) {
    // The document goes away: nothing may touch its handle any more.
    connect(state, &velotra::DocumentState::closing, this, [this] {
      document = nullptr;
      close();
    });
  }
  documentFileName.clear();
  // A failed read may leave text behind, so the name is cleared again. An empty name gives the
  // plot the default EfficiencyData.geff below.
  if (gxDOCGetFileName(document, &documentFileName) != 0) documentFileName.clear();
  plot->imageName = documentFileName.isEmpty() ? QStringLiteral("EfficiencyData.geff")
                                               : QFileInfo(documentFileName).fileName();
  // Without a source from the document, neither the rebuild of the first tab nor the enabling of
  // the fit controls below takes place.
  if (!loadDocumentSource(document)) return;
  rebuildSources(0);
  for (QWidget* w :
       {static_cast<QWidget*>(ui->checkBoxIncWeight),
        static_cast<QWidget*>(ui->spinBoxNumParameters), static_cast<QWidget*>(ui->comboBoxMethod),
        static_cast<QWidget*>(ui->pushbuttonRunCalib)})
    w->setEnabled(true);
}

QTreeWidget* EfficiencyCalibrationDialog::tree(int tab) const {
  return tab == 0 ? ui->treeWidgetFilesTovrin : ui->treeWidgetFilesEff;
}

QTableWidget* EfficiencyCalibrationDialog::table() const { return ui->tableWidget; }

int EfficiencyCalibrationDialog::shownTab() const {
  // Any index other than 1 counts as the documents tab, including the -1 a tab widget reports when
  // it has no current page.
  return ui->tabWidgetFiles->currentIndex() == 1 ? 1 : 0;
}

// Returns null while currentIndex is negative, so callers must check. The source belongs to the
// dialog's lists, and the pointer must not be kept after closeEvent has cleared them.
stEfficiencySource* EfficiencyCalibrationDialog::currentSource() const {
  return currentIndex < 0 ? nullptr : sourcesOfTab().at(currentIndex);
}

// Falls back in two steps: the folder stored for this kind, then the stored root, then
// defaultSavingRoot() if no root is stored either.
QString EfficiencyCalibrationDialog::startFolder(const QString& kind) const {
  VelotraSettings s;
  const QString root =
      s.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();
  return s.value(QStringLiteral("default_saving_dirs/") + kind, root).toString();
}

// ---- Setup information ----

void EfficiencyCalibrationDialog::showSetupInfo() {
  ui->textEditSetupInfo->clear();
  const stEfficiencySource* s = currentSource();
  if (!s) return;
  // Lower case lets a name such as A.GXML match the comparisons below.
  const QString suffix = QFileInfo(s->fileName).suffix().toLower();
  QString kind = tr("Unknown file");
  if (shownTab() == 0 || suffix == QLatin1String("gxml"))
    kind = tr("Tovrin file");
  else if (suffix == QLatin1String("geff"))
    kind = tr("Tovrin efficiency file");
  else if (suffix == QLatin1String("ecc"))
    kind = tr("Canberra efficiency file");
  else if (suffix == QLatin1String("dat"))
    kind = tr("Pensora efficiency file");
  else if (suffix == QLatin1String("txt"))
    kind = tr("ASCII efficiency file");
  QString html = QStringLiteral("<u>%1</u><br />").arg(kind);
  if (document && !s->isSameSetupAsDocument(document, nullptr))
    html += QStringLiteral("<br><b><font color='#ff0000'>") + tr("WARNING: different setup!!!") +
            QStringLiteral("</font></b>");
  // The label and the values given to line() come from the source, so they are escaped; otherwise
  // a < in them would be read as markup.
  html += QStringLiteral("<br><b>%1</b>").arg(s->setupLabel.toHtmlEscaped());
  // An empty value turns the title orange to show that the detail is absent. All four strings go
  // into a single arg call, so a sequence like %1 inside a value is not taken for a placeholder.
  auto line = [](const QString& title, const QString& value) {
    const bool empty = value.isEmpty();
    return QStringLiteral("%1%2 %3%4")
        .arg(empty ? QStringLiteral("<font color='#ff9900'>") : QString(), title,
             value.toHtmlEscaped(), empty ? QStringLiteral("</font>") : QString());
  };
  // A document of the documents tab is a stored setup whatever its file.
  const bool stored =
      shownTab() == 0 || suffix == QLatin1String("gxml") || suffix == QLatin1String("geff");
  // These flags choose the lines shown. On the efficiency files tab a geff file gets them all, a
  // dat file lacks the serial number and density, an ecc file shows only the mass and the number
  // of lines, and a txt file only the number of lines.
  const bool table = suffix == QLatin1String("ecc") || suffix == QLatin1String("txt");
  if (stored) html += QStringLiteral("<br>") + line(tr("Detector SN:"), s->detectorSerial);
  if (!table) {
    html += QStringLiteral("<br>") + line(tr("Detector crystal:"), s->crystal);
    html += QStringLiteral("<br>") + tr("Sample type:") + QStringLiteral(" %1").arg(s->sampleType);
  }
  // The same field, sampleDensity, is shown as a density for stored setups but as a mass in grams
  // for ecc files.
  if (stored)
    html += QStringLiteral("<br>") + tr("Sample density:") +
            QStringLiteral(" %L1 g/cm<sup>3</sup>").arg(s->sampleDensity, 0, 'g');
  else if (suffix == QLatin1String("ecc"))
    html += QStringLiteral("<br>") + tr("Sample mass:") +
            QStringLiteral(" %L1 g").arg(s->sampleDensity, 0, 'g');
  if (!table)
    html += QStringLiteral("<br>") + tr("Sample-Detector distance:") +
            QStringLiteral(" %L1 cm").arg(s->sampleDistance, 0, 'g');
  html += QStringLiteral("<br>") + tr("Number of lines:") +
          QStringLiteral(" %L1").arg(static_cast<int>(s->points.size()));
  ui->textEditSetupInfo->insertHtml(html);
  ui->textEditSetupInfo->show();
}

// ---- Applying ----

bool EfficiencyCalibrationDialog::mayWriteDocument() {
  // Must be asked before the dialog's own document is written, with documentWritten called after a
  // successful write. Without a state object there is nobody to ask and writing is allowed.
  return !state || state->requireChange(this, velotra::DocumentChange::Calibrations);
}

void EfficiencyCalibrationDialog::documentWritten() {
  if (state) state->notify(velotra::DocumentChange::Calibrations);
}

// Writes the current source's fit into target and returns false with the reasons appended to
// errors. It neither asks for permission nor announces the change; applyEfficiency does both
// around it.
bool EfficiencyCalibrationDialog::applyToDocument(void* target, QStringList& errors) {
  stEfficiencySource* s = currentSource();
  if (!s) {
    errors << QStringLiteral("- ") + tr("Efficiency data cannot be read");
    return false;
  }
  if (!s->fitValid) {
    errors << QStringLiteral("- ") + tr("Efficiency calibration is not valid");
    return false;
  }
  QStringList missing;
  s->completeSetupFromDocument(target, &missing);
  // The groups the document had, to put back if the new one cannot be stored.
  std::vector<stEfficiency> before;
  int count = 0;
  if (gxCALEffGetNoOfGroups(target, &count) == 0)
    for (int i = 0; i < count; ++i) {
      stEfficiency g;
      if (gxCALEffGetGroup(target, i, &g) == 0) before.push_back(g);
    }
  bool wasDone = false;
  if (gxCALEffIsDone(target, &wasDone) != 0) wasDone = false;
  const stEfficiency& group = *s;
  // The chain stops at the first call that fails, which may leave the document with no groups or
  // with the new one only half set. That is why the recovery below starts by removing all groups
  // again.
  const bool stored = gxCALEffRemoveAllGroups(target) == 0 &&
                      gxCALEffAddGroup(target, group) == 0 && gxCALEffSetGroup(target, group) == 0;
  if (!stored) {
    gxCALEffRemoveAllGroups(target);
    // With groups A and B saved beforehand, both are added back in their old order and A is set as
    // the document's group.
    for (const stEfficiency& g : before) gxCALEffAddGroup(target, g);
    if (!before.empty()) gxCALEffSetGroup(target, before.front());
    // The note goes back with its groups: the first group's file, as the
    // document kept it ("__" keeps the note of a document without groups).
    gxCALEffSetDone(target, wasDone,
                    before.empty() ? QStringLiteral("__") : before.front().fileName);
    errors << QStringLiteral("- ") + tr("The efficiency group could not be stored in the document");
    return false;
  }
  // Storing a group sets its coefficients only when one of them is
  // positive; a curve of negative coefficients is as valid, so they are set
  // here whatever their sign.
  writeEfficiencyCoefficients(target, s->coefficients);
  gxCALEffSetDone(target, true, s->fileName);
  return true;
}

// A null target is refused without a message. Permission and notification apply only when the
// target is the dialog's own document; for any other target the data is just written. Other
// failures are shown to the user with the collected reasons.
bool EfficiencyCalibrationDialog::applyEfficiency(void* target) {
  if (!target) return false;
  const bool own = target == document;
  if (own && !mayWriteDocument()) return false;
  QStringList errors;
  if (!applyToDocument(target, errors)) {
    prompts().message(this, QMessageBox::Critical, QString(),
                      tr("Setting efficiency data to the current document failed, check:") +
                          QStringLiteral("\n\n") + errors.join(QLatin1Char('\n')));
    return false;
  }
  if (own) documentWritten();
  return true;
}

void EfficiencyCalibrationDialog::onOkClicked() {
  bool done = false;
  // A missing document or a failed query counts as not calibrated, so the removal question below
  // is never asked without a document.
  if (!document || gxCALEffIsDone(document, &done) != 0) done = false;
  if (!currentSource()) {
    if (!done) {
      close();
      return;
    }
    const QMessageBox::StandardButton answer = prompts().message(
        this, QMessageBox::Question, QString(),
        tr("No efficiency data...") + QStringLiteral("\n\n") +
            tr("Do you want to remove efficiency data from the current document?"),
        QMessageBox::Yes | QMessageBox::No);
    // Answering No, or being refused the change, leaves the dialog open and the document
    // untouched.
    if (answer != QMessageBox::Yes || !mayWriteDocument()) return;
    gxCALEffRemoveAllGroups(document);
    gxCALEffSetDone(document, false, QString());
    documentWritten();
    emit updateEfficiencyCalibration(false);
    close();
    return;
  }
  // On failure applyEfficiency has already informed the user where needed; the dialog stays open
  // so that the fit can be corrected and applied again.
  if (!applyEfficiency(document)) return;
  emit updateEfficiencyCalibration(false);
  close();
}

void EfficiencyCalibrationDialog::onCancelClicked() {
  bool done = false;
  if (!document || gxCALEffIsDone(document, &done) != 0) done = false;
  // The question is asked only if at least one point is included and the document has no
  // calibration yet; otherwise the dialog closes at once.
  if (includedPointCount() == 0 || done) {
    close();
    return;
  }
  const QMessageBox::StandardButton answer =
      prompts().message(this, QMessageBox::Question, QString(),
                        tr("Efficiency not applied yet...") + QStringLiteral("\n\n") +
                            tr("Do you want to apply your changes?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  if (answer != QMessageBox::Yes || !applyEfficiency(document)) return;
  emit updateEfficiencyCalibration(false);
  close();
}

// Every close() passes through here, also the one made when the document is closing, so the
// sources are released while that signal is being handled. The index is reset together with the
// lists so that currentSource cannot look into an empty one.
void EfficiencyCalibrationDialog::closeEvent(QCloseEvent* event) {
  documentSources.clear();
  fileSources.clear();
  currentIndex = -1;
  saveSettings();
  event->accept();
}

// Escape closes like the window's close button: nothing is asked or written.
void EfficiencyCalibrationDialog::reject() { close(); }

// ---- Settings and colours ----

void EfficiencyCalibrationDialog::restoreSettings() {
  VelotraSettings s;
  if (s.contains(kGeometryKey)) restoreGeometry(s.value(kGeometryKey).toByteArray());
  if (s.contains(kColoursKey)) {
    const QVariant v = s.value(kColoursKey);
    // A stored value of another type is ignored and the palette keeps what it had; nextFileColour
    // fills it as files need colours.
    if (v.canConvert<QList<QColor>>()) colourPalette = v.value<QList<QColor>>();
  }
}

void EfficiencyCalibrationDialog::saveSettings() {
  VelotraSettings s;
  s.setValue(kGeometryKey, saveGeometry());
  s.setValue(kColoursKey, QVariant::fromValue(colourPalette));
}

// Takes the palette slot whose index equals the number of colours in use: with two in use, slot 2.
// If that colour is already taken, the slot is overwritten with a random one; if the palette is
// too short, it grows by one. The result is not entered in fileColours here, but the palette is
// kept by saveSettings.
QColor EfficiencyCalibrationDialog::nextFileColour() {
  const int i = fileColours.size();
  // Components stay below 230, which keeps random colours away from white, and the alpha of 150
  // makes them translucent.
  auto random = [] { return QColor(std::rand() % 230, std::rand() % 230, std::rand() % 230, 150); };
  if (i < colourPalette.size()) {
    if (!fileColours.values().contains(colourPalette[i])) return colourPalette[i];
    colourPalette[i] = random();
    return colourPalette[i];
  }
  colourPalette.append(random());
  return colourPalette.last();
}

void EfficiencyCalibrationDialog::chooseFileColour(QTreeWidgetItem* fileItem) {
  if (!fileItem) return;
  QColorDialog dialog(fileItem->background(0).color(), this);
  dialog.setWindowTitle(tr("Select color"));
  dialog.setOption(QColorDialog::ShowAlphaChannel);
  if (prompts().exec(&dialog) != QDialog::Accepted) return;
  const QColor colour = dialog.selectedColor();
  if (!colour.isValid()) return;
  // The file's present colour is in this list too, so choosing it again also brings up the notice.
  if (fileColours.values().contains(colour)) {
    prompts().information(this, QString(),
                          tr("Selected color is already in use...") + QStringLiteral("\n\n") +
                              tr("Please select another color."));
    return;
  }
  // The item's x holds the file number times 1000 and y the group. For x = 3000 and y = 1, n is 3,
  // the palette slot is 2 and the key below is 3000 + 10000 = 13000.
  const QPoint data = fileItem->data(0, kDataRole).toPoint();
  const int n = data.x() / 1000, g = data.y();
  if (n <= 0 || colourPalette.size() < n) return;
  colourPalette[n - 1] = colour;
  const int key = data.x() + g * 10000;
  fileColours[key] = colour;
  const QColor text = contrastTextColor(colour);
  // Recolouring an item emits itemChanged, which would reach onTreeItemChanged as if the user had
  // edited the tree. The earlier blocking state is kept and put back, in case the signals were
  // blocked already.
  const bool treeBlocked = ui->treeWidgetFilesTovrin->blockSignals(true);
  const bool effBlocked = ui->treeWidgetFilesEff->blockSignals(true);
  fileItem->setBackground(0, colour);
  fileItem->setForeground(0, text);
  for (int i = 0; i < fileItem->childCount(); ++i) {
    fileItem->child(i)->setBackground(0, colour);
    fileItem->child(i)->setForeground(0, text);
  }
  // The table's signals are not blocked, so the flag marks these changes as the dialog's own; it
  // must be reset after the loop, or the tracer no longer follows the current cell.
  fillingTable = true;
  QTableWidget* t = ui->tableWidget;
  // The last row is left out: with five rows, 0 to 3 are visited. Each of these must have items in
  // the include and file columns, as they are used without a null check.
  for (int r = 0; r + 1 < t->rowCount(); ++r) {
    const QPoint rowKey = t->item(r, ColInclude)->data(kDataRole).toPoint();
    // Integer division drops the part of x below 1000, so rows with x of 3004 and 3007 both belong
    // to file 3.
    if (rowKey.x() / 1000 != n || rowKey.y() != g) continue;
    QColor cell = colour;
    // Points not ticked keep a fainter shade of the file's colour, and the text colour is worked
    // out from that shade.
    if (t->item(r, ColInclude)->checkState() != Qt::Checked) cell.setAlpha(50);
    t->item(r, ColFile)->setBackground(cell);
    t->item(r, ColFile)->setForeground(contrastTextColor(cell));
  }
  fillingTable = false;
  ui->treeWidgetFilesTovrin->blockSignals(treeBlocked);
  ui->treeWidgetFilesEff->blockSignals(effBlocked);
  // The points and the residuals are drawn under separate carriers, each the file's key plus its
  // own offset, so both need the new colour before the repaint.
  plot->grapher()->setMarkerColor(colour, key + EfficiencyCalibrationPlotWidget::PointsCarrier, 0);
  plot->grapher()->setMarkerColor(colour, key + EfficiencyCalibrationPlotWidget::ResidualsCarrier,
                                  1);
  plot->update();
}

// ---- Connections ----

void EfficiencyCalibrationDialog::connectSignals() {
  connect(ui->pushbuttonLoadTovrin, &QPushButton::clicked, this, [this] { openDocumentFiles(); });
  connect(ui->pushbuttonLoadEffFiles, &QPushButton::clicked, this,
          [this] { openEfficiencyFiles(); });
  connect(ui->pushbuttonRunCalib, &QPushButton::clicked, this, [this] { fitCurrentSource(true); });
  connect(ui->checkBoxLog, &QCheckBox::toggled, this, [this](bool on) { plot->setLogScale(on); });
  connect(ui->tabWidgetFiles, &QTabWidget::currentChanged, this, [this](int index) {
    rebuildSources(index);
    refreshFitControls();
  });
  for (QTreeWidget* t : {ui->treeWidgetFilesTovrin, ui->treeWidgetFilesEff}) {
    // Both trees share the same handlers, which is why changes made by the code itself must block
    // the signals of both.
    connect(t, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { onTreeItemChanged(item, column); });
    connect(t, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showSourceContextMenu(pos); });
    connect(t, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { selectRowsOfItem(item); });
  }
  connect(ui->tableWidget, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    updateRowColour(item);
    const int fitsBefore = fitCount;
    const bool included = onPointRowChanged(item);
    refreshFitControls();
    // The curve follows the points: a point taken in or out is fitted again
    // unless the refresh just did.
    if (included && fitCount == fitsBefore) {
      // While treeDepth is above 0 the fit is only noted in refitPending, so a change that touches
      // many rows does not run one fit per row.
      if (treeDepth > 0)
        refitPending = true;
      else
        fitCurrentSource(false);
    }
  });
  connect(ui->tableWidget, &QTableWidget::currentItemChanged, this,
          [this](QTableWidgetItem* current, QTableWidgetItem* previous) {
            // Either item may be null, for instance when the table had no current cell before or
            // is being emptied. The old tracer is switched off before the new one is switched on.
            if (fillingTable) return;
            showRowTracer(false, previous);
            showRowTracer(true, current);
          });
  connect(ui->comboBoxMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { fitCurrentSource(false); });
  connect(ui->comboBoxFitCurveModel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int index) { onFitCurveModelChanged(index); });
  connect(ui->comboBoxCrossoverPoint, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int index) { onCrossoverChanged(index); });
  for (QSpinBox* s : {ui->spinBoxNumParameters, ui->spinBoxNumParametersLowEn})
    connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int) { fitCurrentSource(false); });
  connect(ui->checkBoxIncWeight, &QCheckBox::toggled, this,
          [this](bool) { fitCurrentSource(false); });
  for (QDoubleSpinBox* s : {ui->doubleSpinBoxComputeEff, ui->doubleSpinBoxComputeEffenStd}) {
    connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double) { computeEfficiency(); });
    connect(s, &QDoubleSpinBox::editingFinished, this, [this] {
      // The marker line goes away once editing ends, by Enter or by leaving the field.
      plot->showLineMarker(false, 0, QString(), EfficiencyCalibrationPlotWidget::EfficiencyCurve);
    });
  }
  connect(plot, &EfficiencyCalibrationPlotWidget::mouseMoveInPlot, this,
          [this](double x) { showEfficiencyAtCursor(x); });
  connect(plot, &EfficiencyCalibrationPlotWidget::dataPointRemoved, this,
          [this](double x, double y) { uncheckRemovedPoint(x, y); });
  // The comparison is exact, so the energy must be the very value stored with an entry; without a
  // match the selection stays. A changed index then runs onCrossoverChanged through the combo
  // box's own signal.
  connect(plot, &EfficiencyCalibrationPlotWidget::setAsCrossoverPoint, this, [this](double energy) {
    for (int i = 0; i < ui->comboBoxCrossoverPoint->count(); ++i)
      if (ui->comboBoxCrossoverPoint->itemData(i, kDataRole).toDouble() == energy) {
        ui->comboBoxCrossoverPoint->setCurrentIndex(i);
        return;
      }
  });
  connect(saveButton_, &QPushButton::clicked, this, [this] { saveEfficiencyData(); });
  connect(ui->pushButtonOK, &QPushButton::clicked, this, [this] { onOkClicked(); });
  connect(ui->pushButtonCancel, &QPushButton::clicked, this, [this] { onCancelClicked(); });
}
