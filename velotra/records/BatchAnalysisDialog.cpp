/*
 * Lets the user list spectrum files, choose the settings to analyse them with, and run them one
 * after another as a batch. The constructor builds the form; its signals then keep red marks,
 * enabled groups and the file count current, while the sample quantities go straight into the
 * shared batch member as they are edited. Execute calls executeBatch, which starts only after
 * validateSettings has copied the rest of the form into batch and returned true. A listed file
 * that exists is handed out through the runBatchAtMW signal with its own copy of batch, and the
 * outcome filled in through a pointer is logged in list order even though outputs may finish
 * later. viewResults reads the output folder from batch, so it depends on a validation having set
 * it.
 */
#include "BatchAnalysisDialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleValidator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QTextCursor>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <deque>

#include "FieldMarks.h"
#include "IconsColours.h"
#include "OutputNames.h"
#include "PartialFileCheck.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "gxml_kept_lists.h"
#include "ui_BatchAnalysisDialog.h"

namespace {

// Shared by the constructor, which restores the window from it, and closeEvent, which saves it;
// both must use the same key.
const char* const kGeometryKey = "preferences/batchanalysisdialog/geometry";

// Tests only that the trimmed text is an existing file, not its type or content; a folder or an
// empty text gives false.
bool namesFile(const QString& text) { return QFileInfo(text.trimmed()).isFile(); }
QString absolutePath(const QString& text) {
  // Empty text stays empty instead of being resolved against the current directory, so an optional
  // file left out is recorded as an empty path.
  const QString t = text.trimmed();
  return t.isEmpty() ? QString() : QFileInfo(t).absoluteFilePath();
}

}  // namespace

// The order matters: setupWidgets rearranges what setupUi has made, and fitToScreen comes last so
// that it also corrects a restored geometry that no longer suits the screen.
BatchAnalysisDialog::BatchAnalysisDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::BatchAnalysisDialog>()) {
  ui->setupUi(this);
  setWindowTitle(tr("Batch analysis setup"));
  setWindowFlags(Qt::Window);
  setupWidgets();
  VelotraSettings settings;
  if (settings.contains(QLatin1String(kGeometryKey)))
    restoreGeometry(settings.value(QLatin1String(kGeometryKey)).toByteArray());
  fitToScreen();
}

// Defined here, where the generated form class is complete, because the unique_ptr needs the whole
// type to delete it.
BatchAnalysisDialog::~BatchAnalysisDialog() = default;

// The form asks for 866 x 1011 pixels and its setup pane alone needs more
// height than a 900-pixel screen has: the pane scrolls (setupWidgets), and
// the window takes no more than the screen offers.
void BatchAnalysisDialog::fitToScreen() {
  // screenAt gives null when the window's centre lies on no screen, for instance when the geometry
  // was saved on a monitor that has since been unplugged; the primary screen then stands in.
  QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect avail = screen->availableGeometry();
  // Room for the title bar and frame, which the window's size leaves out.
  const int frame = 40;
  // Only ever shrinks the window. With 860 pixels of available height a window 1011 high becomes
  // 820, which leaves the 40 for the frame; a smaller window keeps its size.
  const QSize size(qMin(width(), avail.width()), qMin(height(), avail.height() - frame));
  if (size != this->size()) resize(size);
  // geometry() leaves out the frame, so the window is put 20 pixels below the top of the available
  // area to keep its title bar in reach.
  if (!avail.contains(geometry())) move(avail.topLeft() + QPoint(0, frame / 2));
}

void BatchAnalysisDialog::setupWidgets() {
  // The setup pane scrolls in height; Execute and Cancel stay below it, in
  // sight however far it is scrolled.
  auto* pane = new QWidget;
  pane->setObjectName(QStringLiteral("setupPane"));
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("scrollAreaSetup"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The splitter gives up its second widget and leaves it without a parent; the group box gets its
  // new owner when the scroll area takes it below.
  ui->splitterTop->replaceWidget(1, pane);
  // Both steps are needed: removeItem takes the button row out of the old layout but leaves its
  // parent set, and addLayout refuses a layout that still has one.
  ui->groupBoxSetup->layout()->removeItem(ui->horizontalLayoutButtons);
  ui->horizontalLayoutButtons->setParent(nullptr);
  column->addWidget(scroll, 1);
  column->addLayout(ui->horizontalLayoutButtons);
  scroll->setWidget(ui->groupBoxSetup);
  pane->show();
  // A widget given a new parent becomes hidden, so the group box has to be shown again explicitly.
  ui->groupBoxSetup->show();
  // Without a horizontal bar, anything wider than the pane would be out of reach; fitSetupWidth
  // keeps the pane wide enough for its contents.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // Files
  ui->listWidgetFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ui->listWidgetFiles->setMouseTracking(true);
  ui->listWidgetFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  ui->listWidgetFiles->clear();
  connect(ui->listWidgetFiles, &QWidget::customContextMenuRequested, this, &BatchAnalysisDialog::showFilesMenu);
  connect(ui->pushButtonAddFiles, &QPushButton::clicked, this, &BatchAnalysisDialog::addFiles);
  ui->textEditRunInfo->setReadOnly(true);

  ui->labelName->setToolTip(tr("Batch name or ID, used as filename default hint"));
  ui->lineEditName->setToolTip(ui->labelName->toolTip());
  ui->labelOperator->setToolTip(tr("Batch operator name"));
  ui->lineEditOperator->setToolTip(ui->labelOperator->toolTip());
  ui->groupBoxGeneral->hide();
  ui->labelSampleOperator->setToolTip(tr("Sample operator name"));
  ui->lineEditSampleOperator->setToolTip(ui->labelSampleOperator->toolTip());

  ui->dateTimeEditSampleDateTime->setDateTime(QDateTime::currentDateTime());
  ui->dateTimeEditSampleDateTime->setCalendarPopup(true);

  // Sample values
  numberValidator = new QDoubleValidator(this);
  // The validator sets no lower bound, so negative numbers can still be typed; sampleValueEdited
  // is what refuses them.
  numberValidator->setNotation(QDoubleValidator::ScientificNotation);
  numberValidator->setDecimals(6);
  for (QLineEdit* f : {ui->lineEditSampleMass, ui->lineEditSampleMassUnc, ui->lineEditSampleVolume,
                       ui->lineEditSampleVolumeUnc}) {
    f->setValidator(numberValidator);
    connect(f, &QLineEdit::editingFinished, this, [this, f] { sampleValueEdited(f); });
  }
  VelotraSettings settings;
  // Units are kept as codes, not as row numbers: the boxes list them from large to small, and each
  // row carries its code as item data. Anyone adding a row must give it the code that
  // massUnitFactor or volumeUnitFactor expects.
  const int massUnit = settings.value(QStringLiteral("preferences/model/units/mass"), 0).toInt();
  const int volumeUnit = settings.value(QStringLiteral("preferences/model/units/volume"), 0).toInt();
  QComboBox* mass = ui->comboBoxSampleMassUnits;
  mass->clear();
  mass->addItem(QObject::tr("kg"), 1);
  mass->addItem(QObject::tr("g"), 0);
  mass->addItem(QObject::tr("mg"), 2);
  mass->addItem(QString::fromUtf8("\xce\xbc") + QObject::tr("g"), 3);
  // findData turns the code into a row: mass code 0 is found at row 1, "g". An unknown code gives
  // -1, which qMax turns into the first row, "kg".
  mass->setCurrentIndex(qMax(0, mass->findData(massUnit)));
  QComboBox* volume = ui->comboBoxSampleVolumeUnits;
  volume->clear();
  volume->addItem(QObject::tr("L"), 4);
  volume->addItem(QObject::tr("dL"), 3);
  volume->addItem(QObject::tr("mL"), 2);
  volume->addItem(QObject::tr("m") + QString::fromUtf8("\xc2\xb3"), 1);
  volume->addItem(QObject::tr("cm") + QString::fromUtf8("\xc2\xb3"), 0);
  volume->setCurrentIndex(qMax(0, volume->findData(volumeUnit)));
  // Connected only after the boxes are filled and set, because clear, addItem and setCurrentIndex
  // also change the current index and would run unitChanged while the form is still being built.
  connect(mass, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { unitChanged(true); });
  connect(volume, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { unitChanged(false); });
  // Sample data count only together with an efficiency calibration, so the group stays off until
  // checkForValidFile or browseForFile finds such a file named.
  ui->groupBoxSample->setEnabled(false);

  // Template
  ui->groupBoxFullTemplate->setToolTip(tr("It will use a unique entire template file"));
  ui->groupBoxFullTemplate->setCheckable(true);
  ui->radioButtonFullTemplateFile->setText(tr("From file") + QStringLiteral(" Velotra:"));
  ui->radioButtonFullTemplateFile->setToolTip(tr("It will use a unique entire template file (gxml format)"));
  ui->radioButtonProcFile->setToolTip(tr("It will use the templates from a procedure file (gpro format)"));

  for (QLineEdit* f : {ui->lineEditFullTemplateFile, ui->lineEditProcFile, ui->lineEditCalibEnFwhmFile,
                       ui->lineEditCalibEffFile, ui->lineEditModelROIs, ui->lineEditModelAnalysis,
                       ui->lineEditLibFile, ui->lineEditReportFile, ui->lineEditOutputPath}) {
    // The action belongs to its line edit, and browseForFile finds the field again through that
    // link, so one slot can serve all these fields.
    QAction* browse = f->addAction(QIcon(QStringLiteral(":/main/icons/main/Search.png")), QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, &BatchAnalysisDialog::browseForFile);
    // Both slots identify the field through sender(), so they work only when reached by a signal;
    // called directly they return without doing anything.
    connect(f, &QLineEdit::textChanged, this, &BatchAnalysisDialog::checkForValidFile);
  }

  connect(ui->groupBoxFullTemplate, &QGroupBox::toggled, this, &BatchAnalysisDialog::templateModeChanged);
  // Only this button of the pair is watched: whatever it is not, the procedure file is, so a
  // single signal switches both fields.
  connect(ui->radioButtonFullTemplateFile, &QRadioButton::toggled, this, [this](bool on) {
    ui->lineEditFullTemplateFile->setEnabled(on);
    ui->lineEditProcFile->setEnabled(!on);
  });
  ui->groupBoxFullTemplate->setChecked(true);
  // Making a group box checkable already checks it, so the setChecked before this changes nothing
  // and sends no signal. Emitting toggled by hand runs templateModeChanged once and brings the
  // other groups into the matching state; the radio button below is treated alike.
  emit ui->groupBoxFullTemplate->toggled(true);
  ui->radioButtonFullTemplateFile->setChecked(true);
  emit ui->radioButtonFullTemplateFile->toggled(true);

  ui->labelModelROIs->setToolTip(tr("File containing manual ROIs to include"));
  ui->lineEditModelROIs->setToolTip(ui->labelModelROIs->toolTip());
  ui->lineEditModelROIs->setPlaceholderText(tr("if provided, manual ROIs from this file will be used first..."));
  ui->checkBoxModelROIs->setToolTip(tr("Use only ROIs from the given file, no further search is done..."));
  ui->checkBoxModelROIs->setChecked(false);
  ui->checkBoxModelROIs->setEnabled(false);
  ui->labelModelAnalysis->setToolTip(tr("File containing background, peak find, NID and fitting settings"));
  ui->lineEditModelAnalysis->setToolTip(ui->labelModelAnalysis->toolTip());
  ui->labelModelQuantify->setToolTip(tr("File containing quantification (activity and MDA) settings"));
  ui->lineEditModelQuantify->setToolTip(ui->labelModelQuantify->toolTip());
  ui->labelModelQuantify->hide();
  ui->lineEditModelQuantify->hide();
  ui->labelLibFile->setToolTip(tr("File containing library radiations for NID matching"));
  ui->lineEditLibFile->setToolTip(ui->labelLibFile->toolTip());

  ui->groupBoxReport->setCheckable(true);
  // Has to follow setCheckable, which turns the check on; a report is therefore left out unless
  // the user asks for it.
  ui->groupBoxReport->setChecked(false);

  // Output
  ui->groupBoxOutputFiles->setToolTip(tr("Location and optional stamps for output files: ") +
                                      QStringLiteral("\"filename_Custom_Date_Time\""));
  ui->checkBoxOutputStampDate->setChecked(true);
  ui->checkBoxOutputStampTime->setChecked(true);
  ui->checkBoxOutputStampCustom->setToolTip(tr("Optional custom suffix to add to the filename"));
  ui->lineEditOutputStampCustom->setToolTip(ui->checkBoxOutputStampCustom->toolTip());
  ui->lineEditOutputStampCustom->setEnabled(false);
  connect(ui->checkBoxOutputStampCustom, &QCheckBox::toggled, this, [this](bool on) {
    ui->lineEditOutputStampCustom->setEnabled(on);
    ui->lineEditOutputStampCustom->setFocus();
  });
  connect(ui->lineEditOutputStampCustom, &QLineEdit::editingFinished, this, [this] {
    // A custom suffix without text counts as none: the box is unticked, and the hand-sent signal
    // disables the field even if the box was unticked already. The name stamp is then composed
    // again from the result.
    if (ui->lineEditOutputStampCustom->text().trimmed().isEmpty()) {
      ui->checkBoxOutputStampCustom->setChecked(false);
      emit ui->checkBoxOutputStampCustom->toggled(false);
    }
    checkFileNameOptions();
  });

  // ActionRole makes the button neither accept nor reject the dialog, so the window stays open to
  // show the run's progress and log.
  executeButton = ui->buttonBoxExeCancel->addButton(tr("&Execute"), QDialogButtonBox::ActionRole);
  executeButton->setObjectName(QStringLiteral("pushButtonExecute"));
  connect(executeButton, &QPushButton::clicked, this, &BatchAnalysisDialog::executeBatch);
  // Stays off until updateFilesTitle counts at least one listed file.
  executeButton->setEnabled(false);

  ui->toolButtonResults->setEnabled(false);
  connect(ui->toolButtonResults, &QToolButton::clicked, this, &BatchAnalysisDialog::viewResults);
  ui->progressBarBatch->setValue(0);
  ui->progressBarBatch->setAlignment(Qt::AlignCenter);

  fitSetupWidth();
  ui->splitterTop->setCollapsible(0, false);
  // Extra width goes almost wholly to the first pane, 20 parts against 1, since the setup pane is
  // already as wide as its rows need.
  ui->splitterTop->setStretchFactor(0, 20);
  ui->splitterTop->setStretchFactor(1, 1);
}

// Only the height scrolls: the pane is as wide as its widest row. The rows
// know their width once the style has polished them, which the first show
// does; asked before, they give less and the pane cuts them.
void BatchAnalysisDialog::fitSetupWidth() {
  // Found by the object name that setupWidgets gives it; the two names must stay the same, or the
  // width is silently left unset.
  auto* scroll = findChild<QScrollArea*>(QStringLiteral("scrollAreaSetup"));
  if (!scroll) return;
  ui->groupBoxSetup->ensurePolished();
  for (QWidget* w : ui->groupBoxSetup->findChildren<QWidget*>()) w->ensurePolished();
  // Makes the layout take in the sizes the polishing has just changed; otherwise minimumSizeHint
  // could still answer from older values.
  if (QLayout* l = ui->groupBoxSetup->layout()) l->activate();
  // The vertical scroll bar takes its width from the viewport, so it is added on top. Rows needing
  // 500 pixels with a 16-pixel bar and no frame give a minimum of 516.
  scroll->setMinimumWidth(ui->groupBoxSetup->minimumSizeHint().width() +
                          scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * scroll->frameWidth());
}

void BatchAnalysisDialog::showEvent(QShowEvent* event) {
  fitSetupWidth();
  QDialog::showEvent(event);
}

// ---- live behaviour of the form ----

void BatchAnalysisDialog::templateModeChanged(bool on) {
  // A full template replaces the separate calibration, model, library and quantification choices,
  // so these groups are enabled exactly when the template group is unchecked.
  for (QWidget* w : {static_cast<QWidget*>(ui->groupBoxCalib), static_cast<QWidget*>(ui->groupBoxModel),
                     static_cast<QWidget*>(ui->groupBoxLib), static_cast<QWidget*>(ui->groupBoxQuantification)})
    w->setEnabled(!on);
  // Leaving template mode is not enough for the sample group: the efficiency field must also hold
  // text that is not marked red. An empty field is never red, hence the separate test for it.
  ui->groupBoxSample->setEnabled(!on && !ui->lineEditCalibEffFile->text().trimmed().isEmpty() &&
                                 !isFieldRed(ui->lineEditCalibEffFile));
}

// Runs at each change of text in a connected field and updates its red mark together with the
// controls that depend on it. It only guides the user; validateSettings tests the files again
// before a run.
void BatchAnalysisDialog::checkForValidFile() {
  auto* field = qobject_cast<QLineEdit*>(sender());
  if (!field) return;
  if (field == ui->lineEditOutputPath) {
    const QString t = field->text().trimmed();
    // This field wants a folder, not a file. Empty is no error here, because validateSettings then
    // offers the default folder.
    markFieldRed(field, !t.isEmpty() && !QFileInfo(t).isDir());
    return;
  }
  const bool fileField =
      field == ui->lineEditFullTemplateFile || field == ui->lineEditProcFile || field == ui->lineEditCalibEnFwhmFile ||
      field == ui->lineEditCalibEffFile || field == ui->lineEditModelROIs || field == ui->lineEditModelAnalysis ||
      field == ui->lineEditModelQuantify || field == ui->lineEditLibFile || field == ui->lineEditReportFile;
  if (!fileField) return;
  const bool empty = field->text().trimmed().isEmpty();
  const bool valid = !empty && namesFile(field->text());
  // Three states are told apart: empty is neither valid nor red, a name without a file is red, and
  // a name with one is valid.
  markFieldRed(field, !empty && !valid);
  if (field == ui->lineEditModelROIs) {
    // The tick is removed before the box is disabled, so that "only these ROIs" does not stay set
    // for a file that is no longer named.
    if (!valid) ui->checkBoxModelROIs->setChecked(false);
    ui->checkBoxModelROIs->setEnabled(valid);
  } else if (field == ui->lineEditCalibEffFile) {
    ui->groupBoxSample->setEnabled(valid);
  }
}

// Opens the chooser that suits the field whose search icon was clicked. The field's own text
// decides the start folder where it can, and cancelling leaves the field as it was.
void BatchAnalysisDialog::browseForFile() {
  auto* action = qobject_cast<QAction*>(sender());
  QLineEdit* field = nullptr;
  if (action)
    for (QWidget* w : action->associatedWidgets())
      if ((field = qobject_cast<QLineEdit*>(w))) break;
  if (!field) return;

  struct Kind {
    QLineEdit* field;
    QString filter;
    QString subFolder;
  };
  const QString velotraFile = QStringLiteral("Velotra") + QLatin1Char(' ') + tr("file");
  // One row per file field: the name filter and the settings key of its usual folder. "root" marks
  // a kind without a folder of its own. The output path has no row because it asks for a folder
  // and is dealt with before the table is searched.
  const QVector<Kind> kinds = {
      {ui->lineEditFullTemplateFile, velotraFile + QStringLiteral(" (*.gxml)"), QStringLiteral("Templates")},
      {ui->lineEditProcFile, tr("Procedure file") + QStringLiteral(" (*.gpro)"), QStringLiteral("Procedures")},
      {ui->lineEditCalibEnFwhmFile, tr("Calibration file") + QStringLiteral(" (*.gcal)"), QStringLiteral("Calibrations")},
      {ui->lineEditCalibEffFile, tr("Efficiency file") + QStringLiteral(" (*.geff)"),
       QStringLiteral("Efficiency_calibrations")},
      {ui->lineEditModelROIs, tr("ROIs file") + QStringLiteral(" (*.groi)"), QStringLiteral("Rois")},
      {ui->lineEditModelAnalysis, tr("Model settings file") + QStringLiteral(" (*.gmod)"), QStringLiteral("Models")},
      {ui->lineEditModelQuantify, tr("Quantify settings file") + QStringLiteral(" (*.gqtf)"), QStringLiteral("root")},
      {ui->lineEditLibFile, tr("Radiations file") + QStringLiteral(" (*.grad)"), QStringLiteral("Radiation_libraries")},
      {ui->lineEditReportFile, tr("Report template file") + QStringLiteral(" (*.grep)"),
       QStringLiteral("Report_templates")},
  };

  // Start in the folder of what the field names; else, with the folder
  // structure on, in the kind's own folder below the saving root.
  VelotraSettings settings;
  const QString text = field->text().trimmed();
  QString start;
  // Text naming a file starts the chooser in that file's folder; other text is taken as a folder
  // itself and dropped below if no such folder exists.
  if (!text.isEmpty()) start = QFileInfo(text).isFile() ? QFileInfo(text).absolutePath() : QFileInfo(text).absoluteFilePath();
  const bool fromRoot = start.isEmpty() || !QDir(start).exists();
  const QString root = settings.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();
  const bool structure = settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
  // With the folder structure switched off, start keeps its empty or missing path and the choice
  // is left to the file chooser.
  if (fromRoot && structure) start = root;

  if (field == ui->lineEditOutputPath) {
    const QString folder = prompts().existingDirectory(this, tr("Select directory"), start);
    if (!folder.trimmed().isEmpty()) field->setText(folder);
    return;
  }
  for (const Kind& k : kinds) {
    if (k.field != field) continue;
    // Only a start not taken from the field moves to the kind's own folder; if that setting is
    // absent, the saving root remains.
    if (fromRoot && structure && k.subFolder != QLatin1String("root"))
      start = settings.value(QStringLiteral("default_saving_dirs/") + k.subFolder, root).toString();
    const QString chosen = prompts().openFileName(this, tr("Select file"), start, k.filter).trimmed();
    if (chosen.isEmpty()) return;
    if (QFileInfo(chosen).isFile()) {
      field->setText(chosen);
      // setText signals only when the text really changes. Picking the file the field already
      // names would not run checkForValidFile, so the dependent controls are enabled here as well.
      if (field == ui->lineEditModelROIs) ui->checkBoxModelROIs->setEnabled(true);
      if (field == ui->lineEditCalibEffFile) ui->groupBoxSample->setEnabled(true);
    } else {
      prompts().warning(this, QString(), tr("File doesn't exist or filename isn't valid..."));
      field->setFocus();
      field->selectAll();
    }
    return;
  }
}

// Checks one sample value, stores it in batch independently of the unit shown, and rewrites the
// field in a uniform format. A refused value leaves the stored one untouched.
void BatchAnalysisDialog::sampleValueEdited(QLineEdit* field) {
  const bool isMass = field == ui->lineEditSampleMass || field == ui->lineEditSampleMassUnc;
  const bool isUnc = field == ui->lineEditSampleMassUnc || field == ui->lineEditSampleVolumeUnc;
  bool ok = false;
  // Read with the field's own locale, so the decimal sign is the one the user sees. Text that is
  // no number counts as 0, which the next test refuses for a mass or volume but accepts for an
  // uncertainty.
  double value = field->locale().toDouble(field->text().trimmed(), &ok);
  if (!ok) value = 0;
  // An uncertainty may be zero, while a mass or volume must be greater than zero.
  if (isUnc ? value < 0 : value <= 0) {
    QString message;
    if (field == ui->lineEditSampleMass) message = tr("Not valid sample mass");
    else if (field == ui->lineEditSampleMassUnc) message = tr("Not valid sample mass uncertainty");
    else if (field == ui->lineEditSampleVolume) message = tr("Not valid sample volume");
    else message = tr("Not valid sample volume uncertainty");
    prompts().warning(this, QString(), message);
    field->setFocus();
    field->selectAll();
    return;
  }
  const QComboBox* units = isMass ? ui->comboBoxSampleMassUnits : ui->comboBoxSampleVolumeUnits;
  const int code = units->currentData().toInt();
  const double factor = isMass ? massUnitFactor(code) : volumeUnitFactor(code);
  // A reference to the one member this field feeds, so that the assignment below writes into batch
  // itself.
  double& stored = field == ui->lineEditSampleMass      ? batch.sampleMass
                   : field == ui->lineEditSampleMassUnc ? batch.sampleMassUnc
                   : field == ui->lineEditSampleVolume  ? batch.sampleVolume
                                                        : batch.sampleVolumeUnc;
  stored = value * factor;
  // Typing 12.5 leaves 1.250E+01 in the field. Only the display is rounded to three decimals;
  // batch has received the value as typed. Setting the text from code sends no editingFinished, so
  // this does not call the method again.
  field->setText(field->locale().toString(value, 'E', 3));
}

// The sample itself stays the same when its unit changes; only the figures shown are converted.
// They come from batch rather than from the rounded texts, so a value shown as 1.500E+00 becomes
// 1.500E+03 in a unit a thousand times smaller, and switching back and forth loses nothing.
void BatchAnalysisDialog::unitChanged(bool mass) {
  const QComboBox* units = mass ? ui->comboBoxSampleMassUnits : ui->comboBoxSampleVolumeUnits;
  const int code = units->currentData().toInt();
  const double factor = mass ? massUnitFactor(code) : volumeUnitFactor(code);
  QLineEdit* value = mass ? ui->lineEditSampleMass : ui->lineEditSampleVolume;
  QLineEdit* unc = mass ? ui->lineEditSampleMassUnc : ui->lineEditSampleVolumeUnc;
  value->setText(value->locale().toString((mass ? batch.sampleMass : batch.sampleVolume) / factor, 'E', 3));
  unc->setText(unc->locale().toString((mass ? batch.sampleMassUnc : batch.sampleVolumeUnc) / factor, 'E', 3));
}

// ---- the file list ----

void BatchAnalysisDialog::updateFilesTitle() {
  // Has to be called after each change to the list, because Execute is enabled from this count.
  // One file gives "Files list (1 file)", three give "(3 files)", none the bare title.
  const int n = ui->listWidgetFiles->count();
  QString title = tr("Files list");
  if (n > 0) title += QStringLiteral(" (%1 %2)").arg(n).arg(n == 1 ? tr("file") : tr("files"));
  ui->groupBoxFiles->setTitle(title);
  executeButton->setEnabled(n > 0);
}

void BatchAnalysisDialog::addFiles() {
  VelotraSettings settings;
  QString start = settings.value(QStringLiteral("preferences/program/gxmlDir"), defaultSavingRoot()).toString();
  // With the folder structure on, the spectra folder is used, then the saving root, then the
  // built-in default, whichever is set first; with it off, the general file folder applies.
  if (settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool())
    start = settings
                .value(QStringLiteral("default_saving_dirs/Spectra"),
                       settings.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()))
                .toString();
  const QString filter = QStringLiteral("Velotra") + QLatin1Char(' ') + tr("file") + QStringLiteral(" (*.gxml);;") +
                         tr("Drovix ZXML file") + QStringLiteral(" (*.zxml);;") + tr("IAEA SPE file") +
                         QStringLiteral(" (*.spe);;") + tr("Ortec CHN file") + QStringLiteral(" (*.chn);;") +
                         tr("Canberra CNF file") + QStringLiteral(" (*.cnf);;") +
                         QStringLiteral("ANSI 42.42 (*.N42, *.xml)");
  const QStringList files = prompts().openFileNames(this, tr("Select files for batch analysis"), start, filter);
  if (files.isEmpty()) return;
  // Files are added to those already listed, and the same file may appear twice; executeBatch's
  // name plan deals with output names that meet.
  ui->listWidgetFiles->addItems(files);
  updateFilesTitle();
}

// Built afresh at each request, so that the remove entries appear only when there is something for
// them to act on.
void BatchAnalysisDialog::showFilesMenu(const QPoint& position) {
  QMenu menu(this);
  const QString icons = toolbarIconFolder();
  menu.addAction(QIcon(icons + QStringLiteral("FileAdd.png")), tr("Add file(s)"), this, &BatchAnalysisDialog::addFiles);
  const QList<QListWidgetItem*> selected = ui->listWidgetFiles->selectedItems();
  if (!selected.isEmpty())
    menu.addAction(QIcon(icons + QStringLiteral("FileRemove.png")), tr("Remove selected file(s)"), this, [this, selected] {
      // Deleting an item also takes it out of its list widget. The captured selection is still
      // valid because the menu is modal and the action runs before exec returns.
      for (QListWidgetItem* item : selected) delete item;
      updateFilesTitle();
    });
  if (ui->listWidgetFiles->count() > 0)
    menu.addAction(QIcon(icons + QStringLiteral("FileRemoveAll.png")), tr("Remove all files"), this, [this] {
      ui->listWidgetFiles->clear();
      updateFilesTitle();
    });
  // A scroll area reports the position relative to its viewport, so it must be the viewport that
  // maps it to the screen.
  menu.exec(ui->listWidgetFiles->viewport()->mapToGlobal(position));
}

void BatchAnalysisDialog::viewResults() {
  const QDir out(batch.outputFolder);
  QStringList files;
  // An empty path would make QDir mean the current directory and list unrelated files. QDir::Time
  // puts the newest first, so Reversed gives the oldest first; documents of earlier runs in the
  // same folder are included.
  if (!batch.outputFolder.isEmpty())
    for (const QFileInfo& f : out.entryInfoList({QStringLiteral("*.gxml")}, QDir::Files, QDir::Time | QDir::Reversed))
      files << f.absoluteFilePath();
  emit viewResultsRequested(files);
}

void BatchAnalysisDialog::closeEvent(QCloseEvent* event) {
  VelotraSettings settings;
  settings.setValue(QLatin1String(kGeometryKey), saveGeometry());
  QDialog::closeEvent(event);
}

// ---- settings, stamps and the run ----

// Custom, date, time: the order the output group's tool tip shows. The
// custom text becomes part of every output name, so it is made safe.
QString BatchAnalysisDialog::composeNameStamp() const {
  // Text left in the field while its box is unticked must not reach the names, so it is passed on
  // as empty.
  const QString custom =
      ui->checkBoxOutputStampCustom->isChecked() ? ui->lineEditOutputStampCustom->text() : QString();
  return outputStamp(QString(), custom, ui->checkBoxOutputStampDate->isChecked(),
                     ui->checkBoxOutputStampTime->isChecked(), clock());
}

// Keeps batch's stamp in step while the form is edited; validateSettings composes it again for the
// run itself.
void BatchAnalysisDialog::checkFileNameOptions() { batch.nameStamp = composeNameStamp(); }

QString BatchAnalysisDialog::formatElapsed(double ms) {
  // Up to 10 ms are shown as whole milliseconds, longer times as seconds with two decimals: 7.6
  // gives "8 ms" and 1234 gives "1.23 s".
  if (ms <= 10) return QStringLiteral("%L1 ms").arg(ms, 0, 'f', 0);
  return QStringLiteral("%L1 s").arg(ms * 0.001, 0, 'f', 2);
}

// Used when the output field names no usable folder. With the folder structure on it is the
// reports folder, or else the saving root; with it off, the general file folder.
QString BatchAnalysisDialog::defaultOutputFolder() const {
  VelotraSettings s;
  const QString home = defaultSavingRoot();
  if (s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool())
    return s.value(QStringLiteral("default_saving_dirs/Reports"),
                   s.value(QStringLiteral("default_saving_dirs/root"), home))
        .toString();
  return s.value(QStringLiteral("preferences/program/gxmlDir"), home).toString();
}

// Copies the form into batch from top to bottom and stops at the first problem. Missing required
// input is refused and gets the focus; for a missing optional part the user is asked whether to go
// on without it. After a false return batch may be half filled, so only a true return makes it fit
// for a run.
bool BatchAnalysisDialog::validateSettings() {
  // Returns false in all cases, so a failed check can warn, set the focus and leave the method in
  // one statement.
  auto refuse = [this](const QString& text, QWidget* focus, bool select = false) {
    prompts().warning(this, QString(), text);
    focus->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(focus); edit && select) edit->selectAll();
    return false;
  };
  auto goOn = [this](const QString& text, const QString& informative) {
    return prompts().message(this, QMessageBox::Question, QString(), text + QStringLiteral("\n\n") + informative,
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };

  batch.batchName = ui->lineEditName->text().trimmed();
  batch.batchOperator = ui->lineEditOperator->text().trimmed();
  batch.useFullTemplate = ui->groupBoxFullTemplate->isChecked();
  QLineEdit* candidate = ui->radioButtonFullTemplateFile->isChecked() ? ui->lineEditFullTemplateFile
                         : ui->radioButtonProcFile->isChecked()       ? ui->lineEditProcFile
                                                                      : nullptr;
  const QString templateText = candidate ? candidate->text().trimmed() : QString();
  if (batch.useFullTemplate && !namesFile(templateText))
    return refuse(tr("Not valid full template filename"), candidate ? candidate : ui->lineEditFullTemplateFile);
  // Recorded even when the template group is off; useFullTemplate tells whether the path counts.
  batch.templateFile = absolutePath(templateText);
  // Cleared first, since the branches below set only the files that apply. Otherwise a file from
  // an earlier run would survive when the user now chooses a template or goes on without that
  // part.
  batch.calibrationFile.clear();
  batch.efficiencyFile.clear();
  batch.roisFile.clear();
  batch.analysisModelFile.clear();
  batch.quantifySettingsFile.clear();
  batch.radiationLibraryFile.clear();

  if (batch.useFullTemplate) {
    batch.roisFileOnly = false;
  } else {
    if (!namesFile(ui->lineEditCalibEnFwhmFile->text()))
      return refuse(tr("Not valid energy/FWHM calibration filename"), ui->lineEditCalibEnFwhmFile);
    batch.calibrationFile = absolutePath(ui->lineEditCalibEnFwhmFile->text());
    // The ROIs file is optional: only a name that names no file is refused.
    const QString rois = ui->lineEditModelROIs->text().trimmed();
    if (!rois.isEmpty() && !namesFile(rois)) return refuse(tr("Not valid ROIs filename"), ui->lineEditModelROIs);
    batch.roisFile = absolutePath(rois);
    // The option means something only with a ROIs file; on its own it would leave the analysis
    // without any ROIs to use.
    batch.roisFileOnly = !rois.isEmpty() && ui->checkBoxModelROIs->isEnabled() && ui->checkBoxModelROIs->isChecked();
    if (!namesFile(ui->lineEditModelAnalysis->text()))
      return refuse(tr("Not valid analysis model filename"), ui->lineEditModelAnalysis);
    batch.analysisModelFile = absolutePath(ui->lineEditModelAnalysis->text());

    // The efficiency file is optional, but once it is given, quantification needs the sample's
    // operator, ID, date, mass and volume, and each of these is then required.
    if (namesFile(ui->lineEditCalibEffFile->text())) {
      batch.efficiencyFile = absolutePath(ui->lineEditCalibEffFile->text());
      const QString sampleOperator = ui->lineEditSampleOperator->text().trimmed();
      if (sampleOperator.isEmpty()) return refuse(tr("Not valid sample operator"), ui->lineEditSampleOperator);
      batch.sampleOperator = sampleOperator;
      const QString id = ui->lineEditSampleID->text().trimmed();
      if (id.isEmpty()) return refuse(tr("Not valid sample ID"), ui->lineEditSampleID);
      batch.sampleId = id;
      const QDateTime when = ui->dateTimeEditSampleDateTime->dateTime();
      // secsTo is negative when the sample date lies after the present: a sample at 10:00:05
      // checked at 10:00:00 gives -5 and is refused, while the same second passes.
      if (when.secsTo(clock()) < 0) return refuse(tr("Not valid sample date/time"), ui->dateTimeEditSampleDateTime);
      batch.sampleDateTime = when;
      // Tests the value sampleValueEdited has stored, not the text in the field. Written as a
      // negated comparison, it also refuses a value that is not a number.
      if (!(batch.sampleMass > 0)) return refuse(tr("Not valid sample mass"), ui->lineEditSampleMass, true);
      if (!(batch.sampleVolume > 0)) return refuse(tr("Not valid sample volume"), ui->lineEditSampleVolume, true);
    } else if (!goOn(tr("Not valid efficiency calibration filename..."),
                     tr("Quantification analysis won't be included.") + QLatin1Char('\n') + tr("Continue anyway?"))) {
      return false;
    }
    if (namesFile(ui->lineEditLibFile->text()))
      batch.radiationLibraryFile = absolutePath(ui->lineEditLibFile->text());
    else if (!goOn(tr("Not valid radiations library filename..."),
                   tr("Peak identification won't be included.") + QLatin1Char('\n') + tr("Continue anyway?")))
      return false;
  }

  // The template path is stored either way, but it has to name a file only when the report is
  // switched on.
  batch.reportIncluded = ui->groupBoxReport->isChecked();
  if (batch.reportIncluded && !namesFile(ui->lineEditReportFile->text()))
    return refuse(tr("Not valid report template filename"), ui->lineEditReportFile);
  batch.reportTemplateFile = absolutePath(ui->lineEditReportFile->text());

  batch.nameDate = ui->checkBoxOutputStampDate->isChecked();
  batch.nameTime = ui->checkBoxOutputStampTime->isChecked();
  batch.nameCustom = ui->checkBoxOutputStampCustom->isChecked();
  batch.nameCustomText = batch.nameCustom ? ui->lineEditOutputStampCustom->text().trimmed() : QString();
  // Taken afresh at every run: a stamp kept from an earlier run would give
  // this run's files that run's names.
  batch.nameStamp = composeNameStamp();

  batch.outputFolder = ui->lineEditOutputPath->text().trimmed();
  const QFileInfo out(batch.outputFolder);
  // An empty, missing or unreadable folder does not end the run: the default is offered, made if
  // necessary, and shown in the field so that the user sees where the files go.
  if (batch.outputFolder.isEmpty() || !out.isDir() || !out.isReadable()) {
    const QString folder = defaultOutputFolder();
    if (!goOn(tr("Not valid output location path..."), tr("The following path will be used by default:") +
                                                            QLatin1Char('\n') + folder + QStringLiteral("\n\n") +
                                                            tr("Continue anyway?")))
      return false;
    // The default folder may not have been made yet.
    if (!QDir().mkpath(folder)) return refuse(tr("The output folder could not be made:") + QLatin1Char(' ') + folder, ui->lineEditOutputPath);
    ui->lineEditOutputPath->setText(folder);
    batch.outputFolder = folder;
  }
  return true;
}

// Every line as rich text that keeps its spaces, so that plain and red
// lines indent alike.
void BatchAnalysisDialog::appendLine(const QString& html) {
  // The text goes in as markup, so callers must escape whatever comes from outside, as
  // executeBatch does with paths and failure reasons.
  ui->textEditRunInfo->append(QStringLiteral("<span style=\"white-space:pre-wrap\">") + html +
                              QStringLiteral("</span>"));
}

namespace {

// Every spectrum of a batch takes and frees the same large blocks (its
// picture, report and document). With the heap's defaults they go back to
// the system after each spectrum and the next has them faulted in and zeroed
// again; while a batch runs the heap keeps them (1,000 spectra: about a
// seventh less system time, 7 % less processor time). Afterwards the pad and
// the trim threshold take glibc's default values again and what the heap
// kept goes back to the system. What does not come back: setting either
// option turns glibc's dynamic mmap threshold off for the rest of the
// process (mallopt(3)), so from the first batch on, blocks above the
// threshold of that moment are always mapped afresh and unmapped on free.
struct BatchHeap {
#ifdef __GLIBC__
  BatchHeap() {
    // While a batch runs, the heap grows 64 MiB beyond each need and gives its top back only when
    // more than 256 MiB lie free there.
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  }
  ~BatchHeap() {
    mallopt(M_TOP_PAD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    // Restoring the threshold does not by itself release what was kept; this call hands the free
    // memory back.
    malloc_trim(0);
  }
#endif
};

// The heap's memory in use, in MB; nothing where it cannot be told.
double heapInUseMB() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
  // mallinfo2 exists from glibc 2.33 on. Large blocks are mapped outside the ordinary heap and
  // counted apart, so both figures are added to see the whole.
  const struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd) / (1 << 20);
#else
  // With 0 returned each time, the difference executeBatch computes never exceeds its memory
  // limit, and only the number of waiting files holds it back.
  return 0;
#endif
}

}  // namespace

// Analyses the listed files in order while the outputs of earlier ones are still being written.
// Files with outputs under way queue in pending; the lines of the oldest are already in the log
// and those of the others are held back until their turn. Any file that does not join the queue
// first empties it, which keeps the log in list order.
void BatchAnalysisDialog::executeBatch() {
  if (!validateSettings()) return;
  // Declared before the other locals and so destroyed after them: the queue and its documents are
  // already freed when the destructor trims the heap.
  const BatchHeap heap;
  const PartialFileCheckMemo checks;
  const KeptRadiationLists lists;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int n = ui->listWidgetFiles->count();
  ui->textEditRunInfo->clear();
  appendLine(tr("Batch analysis starts..."));
  appendLine(runLogStamp(clock()) + QStringLiteral("<br>"));
  appendLine(QStringLiteral("%1 ").arg(n) + tr("file(s) will be analyzed...") + QStringLiteral("<br>"));

  // processEvents runs between files, so the list, the setup and the buttons are locked; otherwise
  // the user could change the list or start a second run inside this one.
  ui->groupBoxFiles->setEnabled(false);
  ui->groupBoxSetup->setEnabled(false);
  ui->buttonBoxExeCancel->setEnabled(false);
  ui->groupBoxRunInfo->setEnabled(true);
  ui->toolButtonResults->setEnabled(false);
  ui->progressBarBatch->reset();
  const QString oldStyle = ui->progressBarBatch->styleSheet();
  ui->progressBarBatch->setStyleSheet(QLatin1String(kRunProgressStyle));

  QStringList listed;
  for (int j = 0; j < n; ++j)
    if (QListWidgetItem* item = ui->listWidgetFiles->item(j)) listed << absolutePath(item->text());
  // Made before the first analysis, so the plan knows the run's input paths before it gives out
  // any output name.
  BatchNamePlan names(batch.outputFolder, batch.nameStamp, listed + batchInputFiles(batch));

  double total = 0;
  int failed = 0;
  QElapsedTimer timer;
  // A file's outputs are written while the next files are analysed, up to
  // kWritesAhead files behind: a write waits on the disk (each file is
  // synced before it takes its name) and on the report's picture, drawn
  // meanwhile on a thread of its own. With fewer files behind, the analysis
  // waited whenever the disk stalled longer than those files' analysis
  // (1,000 germanium spectra took 14-16.5 s with three, 12.7-13.8 with eight).
  // The log still reads in turn: a file's lines come after the result of the
  // file before, its result once both of its outputs are in place.
  constexpr std::size_t kWritesAhead = 8;
  // The files waiting for their outputs hold their documents, pages and
  // pictures, and their writes the texts being written: those behind the
  // newest hold at most kWaitingMB of the heap beyond what it held when the
  // newest last waited alone. A 16k-channel germanium spectrum waits with
  // about 2.5 MB, so that three of them wait where eight short ones may: a
  // batch of them peaked at 94 MB with eight waiting, and takes 78 MB in as
  // little time (10.7-11.3 s and 11.0-11.4 s for 1,000 on two cores).
  constexpr double kWaitingMB = 6.0;
  // Negative means that no file has waited alone yet, so there is nothing to compare the heap
  // with.
  double heapOneWaiting = -1;
  // What is needed to report a file later: its opening lines, its outcome with the writes still
  // going on, its number counted from 1, and the milliseconds its analysis took.
  struct Pending {
    QStringList lines;
    stBatchOutcome outcome;
    int k = 0;
    double ms = 0;
  };
  std::deque<Pending> pending;
  const auto logResult = [&](int k, double t, const stBatchOutcome& outcome) {
    // The total adds up the times reported per file, not the clock time from start to end.
    total += t;
    // The share of the list reached with this file: the first of three gives 33.3, shown as "33%"
    // and as 33 on the bar. There is no division by zero, as an empty list never gets here.
    const double p = k * 100.0 / n;
    const QString head = QStringLiteral("  ==>  ") + tr("File") +
                         QStringLiteral(" %L1, %2 (%3) - ")
                             .arg(k)
                             .arg(formatElapsed(t))
                             .arg(QStringLiteral("%L1%").arg(p, 0, 'f', 0));
    if (outcome.analysed) {
      appendLine(head + tr("successfully analyzed"));
    } else {
      ++failed;
      QString why = tr("analysis failed");
      if (!outcome.reason.isEmpty()) why += QStringLiteral(": ") + outcome.reason;
      // The reason may hold markup characters or line breaks; it is escaped and put on one line so
      // that the log keeps one entry per result.
      appendLine(head + redHtml(why.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1Char(' '))));
    }
    ui->progressBarBatch->setValue(static_cast<int>(p));
  };
  // The oldest pending file's result, then the next one's lines.
  const auto finishFront = [&]() {
    Pending& front = pending.front();
    timer.restart();
    finishBatchOutcome(&front.outcome);
    // A file is charged with its analysis plus the time spent here finishing its outputs: 40 ms
    // and 3 ms are reported as 43 ms. The reference must not be used after the pop below.
    logResult(front.k, front.ms + timer.nsecsElapsed() * 1e-6, front.outcome);
    pending.pop_front();
    // The next file is now the oldest, so its held-back lines are due.
    if (!pending.empty())
      for (const QString& line : pending.front().lines) appendLine(line);
  };
  // Results whose outputs are written, in turn, and older ones until no
  // more than `behind` files are pending.
  const auto finishPending = [&](std::size_t behind) {
    // Only the front is looked at: a later file whose outputs are ready still waits for those
    // before it. With 0 the queue is emptied completely.
    while (!pending.empty() && (pending.size() > behind || batchOutcomeReady(pending.front().outcome)))
      finishFront();
  };
  for (int j = 0; j < n; ++j) {
    const int k = j + 1;
    QListWidgetItem* item = ui->listWidgetFiles->item(j);
    if (item) {
      const QString path = absolutePath(item->text());
      QStringList lines = {tr("File") + QStringLiteral(" %L1/%L2 - ").arg(k).arg(n) + runLogStamp(clock()) +
                           QStringLiteral(" - ") + path.toHtmlEscaped()};
      if (QFileInfo(path).isFile()) {
        // Each file gets its own copy, so its stamp and output mode never reach batch or the next
        // file.
        stBatchSettings copy = batch;
        copy.outputsLater = true;
        bool renamed = false;
        copy.nameStamp = names.stampFor(path, &renamed);
        if (renamed)
          lines << QStringLiteral("  ==>  ") + tr("Output name already used in this run, saved as:") +
                       QLatin1Char(' ') + QFileInfo(names.documentPath(path, copy.nameStamp)).fileName().toHtmlEscaped();
        stBatchOutcome outcome;
        timer.restart();
        // The outcome is a local passed by pointer and read on the next lines, so the receiver
        // must be connected directly; a queued connection would leave it unfilled here.
        emit runBatchAtMW(path, copy, &outcome);
        // Has to be read before any pending file is finished, because finishFront restarts the
        // same timer.
        const double t = timer.nsecsElapsed() * 1e-6;
        if (outcome.writing) {
          // Leaves at most seven files waiting, so that adding this one makes no more than eight.
          finishPending(kWritesAhead - 1);
          // The present heap already includes this file, as the baseline included the one measured
          // then, so the difference stands for the files behind it. At a baseline of 50 MB, 57.5
          // MB in use finishes the oldest; at 55 MB the loop stops.
          while (!pending.empty() && heapOneWaiting >= 0 && heapInUseMB() - heapOneWaiting > kWaitingMB)
            finishFront();
          // With nothing before it this file is the oldest: the baseline is measured anew and its
          // lines can go into the log at once.
          if (pending.empty()) {
            heapOneWaiting = heapInUseMB();
            for (const QString& line : lines) appendLine(line);
          }
          pending.push_back(Pending{lines, std::move(outcome), k, t});
        } else {
          // No write is under way for this outcome, so its result could be logged now; the older
          // files come first to keep the order.
          finishPending(0);
          for (const QString& line : lines) appendLine(line);
          finishBatchOutcome(&outcome);
          logResult(k, t, outcome);
        }
      } else {
        finishPending(0);
        for (const QString& line : lines) appendLine(line);
        appendLine(QStringLiteral("  ==>  ") + redHtml(tr("not valid file or file doesn't exist")));
        // Counted here because logResult, which counts the other failures, is not called for a
        // file that was never analysed.
        ++failed;
      }
    }
    // Lets the window repaint the log and the progress bar, as the loop otherwise holds the
    // interface thread.
    QCoreApplication::processEvents();
  }
  // The last files may still be waiting for their outputs; their results must be in before the
  // totals are printed and the controls unlocked.
  finishPending(0);

  ui->progressBarBatch->setStyleSheet(oldStyle);
  // Stays 0 when no listed file could be analysed, and the closing time is then left out.
  if (total > 0) {
    appendLine(QString());
    appendLine(tr("Analysis finished in") + QLatin1Char(' ') + formatElapsed(total));
  }
  if (failed > 0)
    appendLine(
        redHtml(tr("WARNING") + QStringLiteral(" : %1 ").arg(failed) + tr("file(s) failed...")));
  ui->textEditRunInfo->moveCursor(QTextCursor::End);
  ui->groupBoxFiles->setEnabled(true);
  ui->groupBoxSetup->setEnabled(true);
  ui->buttonBoxExeCancel->setEnabled(true);
  ui->toolButtonResults->setEnabled(true);
  // Balances setOverrideCursor above, since Qt stacks override cursors. An early return added in
  // between would leave the wait cursor on and the form locked.
  QApplication::restoreOverrideCursor();
}
