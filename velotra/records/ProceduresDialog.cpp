/*
 * Edits the analysis procedure stored in a document, or in execute mode hides the editing groups
 * and asks for sample data before a run. The constructor runs initWidgets, which connects the
 * handlers, then updateFromDocument, which fills the form; from then on the handlers mark fields
 * red, switch dependent widgets and call clearSaved. Saving goes through validate, which checks
 * the form into a copy, and commit, which writes that copy to the document; executing does the
 * same unless the editor's form counts as saved. Relative file names are resolved against
 * procedureFolder_, which follows the last procedure file loaded or saved.
 */
#include "ProceduresDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <vector>

#include "ExtFileDialog.h"
#include "FieldMarks.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "IconsColours.h"
#include "OutputNames.h"
#include "ProcedurePaths.h"
#include "ProgramTables.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "UnitsTexts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_ProceduresDialog.h"

namespace {

// Two keys, because hideEditingWidgets leaves execute mode with a much smaller window whose
// geometry must not replace the editor's.
const char* kGeometryKey = "preferences/proceduresdialog/geometry";
const char* kGeometryForSampleKey = "preferences/proceduresdialog/geometryForSample";
const int kRightSaveFiles = actionCode(UserAction::SaveFiles);
const int kRightProceduresEdit = actionCode(UserAction::ProceduresEdit);
const int kRightProceduresExecute = actionCode(UserAction::ProceduresExecute);

// Scientific text with three decimals in the default locale: 1250 becomes 1.250E+03 where the
// decimal sign is a point. sampleValueEdited reads such text back through the widget's locale.
QString exponent(double v) { return QStringLiteral("%L1").arg(v, 0, 'E', 3); }

bool usersSupport() { return userSession().usersSupport(); }

bool useStructure() {
  return VelotraSettings().value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
}

QString savingRoot() {
  return VelotraSettings()
      .value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot())
      .toString();
}

// A kind with no setting of its own falls back to the common root: "Rois" looks for
// default_saving_dirs/Rois first and takes savingRoot() if that is not set.
QString kindFolder(const QString& kind) {
  return VelotraSettings()
      .value(QStringLiteral("default_saving_dirs/") + kind, savingRoot())
      .toString();
}

// A click into a date field selects the section under it: digits typed
// then replace that section, where a full section would take none.
class SectionOnClick : public QObject {
 public:
  // The date field is the QObject parent and so deletes the helper. Mouse events arrive at the
  // line edit inside the field, hence the filter goes there; if no such child is found, nothing is
  // installed and eventFilter does not meet a null text_.
  explicit SectionOnClick(QDateTimeEdit* edit)
      : QObject(edit), edit_(edit), text_(edit->findChild<QLineEdit*>()) {
    if (text_) text_->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      QDateTimeEdit* edit = edit_;
      QLineEdit* text = text_;
      // The filter sees the release before the line edit does, so the section is selected one
      // event loop turn later, once the click has been handled. With edit as the context, the call
      // is dropped if the field is destroyed first. A selection the user made by dragging is kept.
      QTimer::singleShot(0, edit, [edit, text] {
        if (text->selectedText().isEmpty()) edit->setSelectedSection(edit->currentSection());
      });
    }
    // False hands the event on, so the line edit still does its own mouse handling.
    return false;
  }

 private:
  QDateTimeEdit* edit_;
  QLineEdit* text_;
};

}  // namespace

// Stores its arguments, builds the widgets, fills them from the document and finally takes away
// what the user's rights exclude. The steps depend on one another in this order.
ProceduresDialog::ProceduresDialog(void* document, bool connected, uint32_t rights0,
                                   uint32_t rights1, uint32_t rights2, bool execute,
                                   QWidget* parent)
    : QDialog(parent), ui(new Ui_ProceduresDialog) {
  ui->setupUi(this);
  setWindowTitle(tr("Analysis procedures editor"));
  // With CustomizeWindowHint Qt adds no default title bar buttons, so the hints named here are the
  // full set; the editor gets a maximize button as well.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (!execute) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  executeMode = execute;
  saved = false;
  // Must be set before initWidgets, which already uses these members: checkName asks hasRight, and
  // setUpAcquisitionPresets reads the region from doc.
  doc = document;
  deviceConnected = connected;
  userRights[0] = rights0;
  userRights[1] = rights1;
  userRights[2] = rights2;
  openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  initWidgets();
  updateFromDocument();
  // Gives the record an output name built from the form as now filled. The result can be ignored,
  // since on failure the form has already been put back to a usable choice.
  checkFileNameOptions(&procedure);
  // Comes after the form is filled, because filling it enables widgets and applyUserRights can
  // only disable them.
  applyUserRights();

  VelotraSettings settings;
  if (executeMode) {
    hideEditingWidgets();
    if (settings.contains(QLatin1String(kGeometryForSampleKey))) {
      restoreGeometry(settings.value(QLatin1String(kGeometryForSampleKey)).toByteArray());
    } else {
      // With no stored geometry, the window is shown for a moment so that it has a real position;
      // setGeometry keeps that corner and asks for 300 by 100, which the window's minimum size may
      // enlarge.
      show();
      setGeometry(QRect(geometry().topLeft(), QSize(300, 100)));
      hide();
    }
  } else if (settings.contains(QLatin1String(kGeometryKey))) {
    restoreGeometry(settings.value(QLatin1String(kGeometryKey)).toByteArray());
  }
}

// Frees only the struct of pointers; the widgets are children of the dialog and are deleted with
// it.
ProceduresDialog::~ProceduresDialog() { delete ui; }

void ProceduresDialog::closeEvent(QCloseEvent* event) {
  VelotraSettings().setValue(QLatin1String(executeMode ? kGeometryForSampleKey : kGeometryKey),
                             saveGeometry());
  event->accept();
}

// ---- construction ----

void ProceduresDialog::addBrowseAction(QLineEdit* field) {
  QAction* browse = field->addAction(QIcon(QStringLiteral(":/main/icons/main/Search.png")),
                                     QLineEdit::TrailingPosition);
  connect(browse, &QAction::triggered, this, [this, field] { browseForFile(field); });
}

// Wires a path field: the search icon opens browseForFile, and a change of text, typed or set by
// code, runs checkForValidFile at once. Setting the same text again emits no signal, so code that
// needs a fresh verdict must call the check itself.
void ProceduresDialog::addFileField(QLineEdit* field) {
  addBrowseAction(field);
  connect(field, &QLineEdit::textChanged, this, [this, field] {
    clearSaved();
    checkForValidFile(field);
  });
}

// Builds the form in steps that must not change the procedure's name: its handler runs checkName,
// which uses saveButton_, and that button is created only further down. The closing checkName call
// then sets the button's first state.
void ProceduresDialog::initWidgets() {
  setUpGeneralFields();
  setUpSampleQuantities();
  setUpAcquisitionPresets();
  setUpTemplateFiles();
  setUpOutputNames();

  // The sample and "only from file" follow their files from the start.
  checkForValidFile(ui->lineEditProcQuantifyEffFile);
  checkForValidFile(ui->lineEditProcModelROIs);

  // Buttons.
  loadButton_ = ui->buttonBoxProcLoadSave->addButton(tr("&Load"), QDialogButtonBox::ActionRole);
  saveButton_ = ui->buttonBoxProcLoadSave->addButton(tr("&Save"), QDialogButtonBox::ActionRole);
  executeButton_ =
      ui->buttonBoxProcExeCancel->addButton(tr("&Execute"), QDialogButtonBox::ActionRole);
  loadButton_->setObjectName(QStringLiteral("pushButtonLoad"));
  saveButton_->setObjectName(QStringLiteral("pushButtonSave"));
  executeButton_->setObjectName(QStringLiteral("pushButtonExecute"));
  connect(loadButton_, &QPushButton::clicked, this, &ProceduresDialog::loadProcedure);
  connect(saveButton_, &QPushButton::clicked, this, &ProceduresDialog::saveProcedure);
  connect(executeButton_, &QPushButton::clicked, this, &ProceduresDialog::executeClicked);

  // The empty name.
  checkName();
}

// The procedure's name, operator and reference document, and the sample's
// operator, ID and date.
void ProceduresDialog::setUpGeneralFields() {
  Ui_ProceduresDialog* f = ui;
  connect(f->lineEditProcName, &QLineEdit::textChanged, this, [this] {
    checkName();
    clearSaved();
  });
  connect(f->lineEditProcOperator, &QLineEdit::textChanged, this, &ProceduresDialog::clearSaved);

  // Reference document.
  f->pushButtonProcRefDoc->setIcon(QIcon(toolbarIconFolder() + QStringLiteral("FileView.png")));
  // Stays disabled until checkReferenceDocument has found an existing PDF.
  f->pushButtonProcRefDoc->setEnabled(false);
  connect(f->pushButtonProcRefDoc, &QPushButton::clicked, this,
          &ProceduresDialog::openReferenceDocument);
  QAction* refBrowse = f->lineEditProcRefDoc->addAction(
      QIcon(QStringLiteral(":/main/icons/main/Search.png")), QLineEdit::TrailingPosition);
  connect(refBrowse, &QAction::triggered, this, [this] {
    const QFileInfo current(resolved(ui->lineEditProcRefDoc->text().trimmed()));
    // An empty start folder leaves the choice to the file dialog when the named file's folder does
    // not exist.
    const QString start = current.absoluteDir().exists() ? current.absolutePath() : QString();
    const QString chosen = prompts().openFileName(this, tr("Select reference document file"), start,
                                                  tr("PDF files (*.pdf)"));
    if (!chosen.isEmpty()) ui->lineEditProcRefDoc->setText(chosen);
  });
  connect(f->lineEditProcRefDoc, &QLineEdit::textChanged, this, [this] {
    checkReferenceDocument();
    clearSaved();
  });

  // Sample texts and date.
  connect(f->lineEditProcSampleOperator, &QLineEdit::textChanged, this,
          &ProceduresDialog::clearSaved);
  connect(f->lineEditProcSampleID, &QLineEdit::textChanged, this, &ProceduresDialog::clearSaved);
  f->dateTimeEditProcSampleDateTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // Set before dateTimeChanged is connected, so filling in the present time neither runs the check
  // for future dates nor counts as an edit.
  f->dateTimeEditProcSampleDateTime->setDateTime(now());
  f->dateTimeEditProcSampleDateTime->setCalendarPopup(true);
  new SectionOnClick(f->dateTimeEditProcSampleDateTime);
  connect(f->dateTimeEditProcSampleDateTime, &QDateTimeEdit::dateTimeChanged, this, [this] {
    checkSampleDate();
    clearSaved();
  });
  // editingFinished comes when the user leaves the field or presses Return, not at every key and
  // not after setText. The file name's ID box therefore follows finished input, and
  // readDocumentData has to set that box itself.
  connect(f->lineEditProcSampleID, &QLineEdit::editingFinished, this,
          &ProceduresDialog::sampleIdEdited);
}

// The sample's mass and volume and their units, the preferred unit first.
void ProceduresDialog::setUpSampleQuantities() {
  Ui_ProceduresDialog* f = ui;
  // No lower bound is set, so a negative number can be typed; sampleValueEdited then marks it red
  // instead of the keys being refused.
  auto* validator = new QDoubleValidator(this);
  validator->setNotation(QDoubleValidator::ScientificNotation);
  validator->setDecimals(6);
  for (QLineEdit* e : {f->lineEditSampleMass, f->lineEditSampleMassUnc, f->lineEditSampleVolume,
                       f->lineEditSampleVolumeUnc}) {
    e->setValidator(validator);
    // Room for a whole number such as -1.000E+00, also in the narrow sample request.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-0.000E+00")) + 12);
  }
  for (QLabel* l : {f->labelProcSampleMass, f->labelProcSampleVolume})
    l->setMinimumWidth(qMax(35, l->sizeHint().width()));

  // Units, the preferred one first; handlers only after the lists are set.
  VelotraSettings settings;
  // The item data is the unit code that massUnitFactor and the record use; the position in the
  // list is something else. Code 0 is "g" at index 1, while index 0 holds "kg" with code 1, so
  // units have to be looked up with findData.
  f->comboBoxSampleMassUnits->clear();
  f->comboBoxSampleMassUnits->addItem(QObject::tr("kg"), 1);
  f->comboBoxSampleMassUnits->addItem(QObject::tr("g"), 0);
  f->comboBoxSampleMassUnits->addItem(QObject::tr("mg"), 2);
  f->comboBoxSampleMassUnits->addItem(QString(QChar(0x03BC)) + QObject::tr("g"), 3);
  int at = f->comboBoxSampleMassUnits->findData(
      settings.value(QStringLiteral("preferences/model/units/mass"), 0));
  // An unknown preference gives -1 and leaves the first entry, "kg", selected.
  if (at >= 0) f->comboBoxSampleMassUnits->setCurrentIndex(at);
  for (QLineEdit* e : {f->lineEditSampleMass, f->lineEditSampleMassUnc})
    connect(e, &QLineEdit::editingFinished, this, [this, e] { sampleValueEdited(e); });
  connect(f->comboBoxSampleMassUnits, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { unitChanged(true); });
  // Codes and positions run in opposite directions here: "L" is code 4 at index 0 and the default
  // code 0, cubic centimetres, stands at index 4.
  f->comboBoxSampleVolumeUnits->clear();
  f->comboBoxSampleVolumeUnits->addItem(QObject::tr("L"), 4);
  f->comboBoxSampleVolumeUnits->addItem(QObject::tr("dL"), 3);
  f->comboBoxSampleVolumeUnits->addItem(QObject::tr("mL"), 2);
  f->comboBoxSampleVolumeUnits->addItem(QObject::tr("m") + QChar(0x00B3), 1);
  f->comboBoxSampleVolumeUnits->addItem(QObject::tr("cm") + QChar(0x00B3), 0);
  at = f->comboBoxSampleVolumeUnits->findData(
      settings.value(QStringLiteral("preferences/model/units/volume"), 0));
  if (at >= 0) f->comboBoxSampleVolumeUnits->setCurrentIndex(at);
  for (QLineEdit* e : {f->lineEditSampleVolume, f->lineEditSampleVolumeUnc})
    connect(e, &QLineEdit::editingFinished, this, [this, e] { sampleValueEdited(e); });
  connect(f->comboBoxSampleVolumeUnits, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { unitChanged(false); });
}

// The acquisition's presets: time, counts and the counts' region.
void ProceduresDialog::setUpAcquisitionPresets() {
  Ui_ProceduresDialog* f = ui;
  f->groupBoxProcAcq->setCheckable(true);
  f->groupBoxProcAcq->setChecked(false);
  // Two decimals: with one, the lower limit of 0.01 s would round to 0.
  f->doubleSpinBoxProcAcqTime->setDecimals(2);
  f->doubleSpinBoxProcAcqTime->setRange(0.01, 31536000);
  f->doubleSpinBoxProcAcqTime->setSingleStep(0.1);
  f->doubleSpinBoxProcAcqTime->setAccelerated(true);
  f->radioButtonProcAcqLT->setChecked(true);
  f->spinBoxProcAcqCounts->setRange(1, 2147483646);
  f->spinBoxProcAcqCounts->setSingleStep(100);
  f->spinBoxProcAcqCounts->setAccelerated(true);
  f->spinBoxProcAcqCounts->setValue(1000);
  for (QSpinBox* s : {f->spinBoxProcAcqCountsChnStart, f->spinBoxProcAcqCountsChnEnd}) {
    // The range must come before the region is filled in below, since a spin box silently moves
    // values outside its range to the nearest end.
    s->setRange(0, 16384);
    s->setSingleStep(1);
  }
  for (QSpinBox* s :
       {f->spinBoxProcAcqCounts, f->spinBoxProcAcqCountsChnStart, f->spinBoxProcAcqCountsChnEnd})
    connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, &ProceduresDialog::clearSaved);
  connect(f->doubleSpinBoxProcAcqTime, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &ProceduresDialog::clearSaved);
  connect(f->radioButtonProcAcqLT, &QRadioButton::toggled, this, &ProceduresDialog::clearSaved);
  // The document's own region is the starting value for the channels; a result other than 0 counts
  // as failure and leaves the boxes as they are.
  int first = 0, last = 0;
  if (doc && gxPMGetRegion(doc, &first, &last) == 0) {
    f->spinBoxProcAcqCountsChnStart->setValue(first);
    f->spinBoxProcAcqCountsChnEnd->setValue(last);
  }
  // Index 0 stands for no region, with data -1 instead of a pair of channels. setDocument adds the
  // real regions behind it, so stored indexes count this entry too.
  f->comboBoxProcAcqCountsROI->addItem(tr("(none)"), -1);
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(f->checkBoxProcAcqTime),
                             static_cast<QAbstractButton*>(f->checkBoxProcAcqCounts),
                             static_cast<QAbstractButton*>(f->checkBoxProcAcqCountsROI)})
    connect(b, &QAbstractButton::toggled, this, [this] {
      acquisitionToggled();
      clearSaved();
    });
  connect(f->groupBoxProcAcq, &QGroupBox::toggled, this, [this] {
    acquisitionToggled();
    clearSaved();
  });
  connect(f->comboBoxProcAcqCountsROI, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &ProceduresDialog::roiChosen);
  f->checkBoxProcAcqTime->setChecked(true);
  // Called directly as well, because setChecked emits nothing when the box was already checked,
  // and the widgets would then keep whatever state they had.
  acquisitionToggled();
}

// The full template, or the separate calibration, model, library and
// quantification files, and the report.
void ProceduresDialog::setUpTemplateFiles() {
  Ui_ProceduresDialog* f = ui;
  // Its group stands for the separate files.
  f->groupBoxProcFullTemplate->setCheckable(true);
  f->groupBoxProcFullTemplate->setChecked(true);
  // The full template and the separate files exclude each other. An unchecked group box disables
  // its own contents by itself; the four groups of separate files need this handler to take the
  // opposite state.
  auto fullTemplateToggled = [this] {
    const bool separate = !ui->groupBoxProcFullTemplate->isChecked();
    for (QWidget* g :
         {static_cast<QWidget*>(ui->groupBoxProcCalib),
          static_cast<QWidget*>(ui->groupBoxProcModel), static_cast<QWidget*>(ui->groupBoxProcLib),
          static_cast<QWidget*>(ui->groupBoxProcQuantification)})
      g->setEnabled(separate);
    clearSaved();
  };
  connect(f->groupBoxProcFullTemplate, &QGroupBox::toggled, this, fullTemplateToggled);
  // The group was checked before the handler was connected, so one call brings the four groups
  // into line.
  fullTemplateToggled();

  // File fields.
  addFileField(f->lineEditProcFullTemplateFile);
  addFileField(f->lineEditProcCalibEnFwhmFile);
  addFileField(f->lineEditProcQuantifyEffFile);
  addFileField(f->lineEditProcModelROIs);
  connect(f->checkBoxProcModelROIs, &QCheckBox::toggled, this, &ProceduresDialog::clearSaved);
  addFileField(f->lineEditProcModelAnalysis);
  f->labelProcQuantifySettings->hide();
  f->lineEditProcQuantifySettings->hide();
  addFileField(f->lineEditProcLibFile);
  f->groupBoxProcReport->setCheckable(true);
  f->groupBoxProcReport->setChecked(false);
  connect(f->groupBoxProcReport, &QGroupBox::toggled, this, &ProceduresDialog::clearSaved);
  addFileField(f->lineEditProcReportFile);
  connect(f->checkBoxProcReportPrint, &QCheckBox::toggled, this, &ProceduresDialog::clearSaved);
  connect(f->checkBoxProcReportSave, &QCheckBox::toggled, this, &ProceduresDialog::clearSaved);
}

// The output file's name stamps and folder.
void ProceduresDialog::setUpOutputNames() {
  Ui_ProceduresDialog* f = ui;
  // The ID stamp stays off until there is a sample ID. Date and time start checked, so that
  // checkFileNameOptions finds at least one stamp in a new form.
  f->checkBoxProcFileNameID->setChecked(false);
  f->checkBoxProcFileNameID->setEnabled(false);
  f->checkBoxProcFileNameDate->setChecked(true);
  f->checkBoxProcFileNameTime->setChecked(true);
  f->lineEditProcFileNameCustom->setEnabled(false);
  // This field holds a folder, not a file; checkForValidFile and browseForFile both single it out
  // and treat it accordingly.
  addFileField(f->lineEditProcFileNamePath);
  for (QCheckBox* b :
       {f->checkBoxProcFileNameID, f->checkBoxProcFileNameDate, f->checkBoxProcFileNameTime})
    connect(b, &QCheckBox::toggled, this, &ProceduresDialog::clearSaved);
  connect(f->checkBoxProcFileNameCustom, &QCheckBox::toggled, this, [this](bool on) {
    ui->lineEditProcFileNameCustom->setEnabled(on);
    // Works only after the field has been enabled in the line before, since Qt gives a disabled
    // widget no focus.
    if (on) ui->lineEditProcFileNameCustom->setFocus();
    clearSaved();
  });
  connect(f->lineEditProcFileNameCustom, &QLineEdit::textChanged, this,
          &ProceduresDialog::clearSaved);
}

// Leaves the sample group and the row with the execute button out of the list. The hidden widgets
// still hold the values read from the record, and validate goes on reading them, so they must be
// filled in execute mode too.
void ProceduresDialog::hideEditingWidgets() {
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->groupBoxProcGeneral, ui->groupBoxProcAcq, ui->groupBoxProcFullTemplate,
           ui->groupBoxProcCalib, ui->groupBoxProcModel, ui->groupBoxProcLib,
           ui->groupBoxProcReport, ui->groupBoxProcFileName, ui->labelProcQuantifySettings,
           ui->lineEditProcQuantifySettings, ui->labelProcQuantifyEffFile,
           ui->lineEditProcQuantifyEffFile, ui->buttonBoxProcLoadSave})
    w->hide();
}

// Rights are bits spread over three 32-bit words: code 37 is word 1, bit 5. Codes outside 0 to 69
// are denied, which also keeps the index at 2 or below, since 69 / 32 = 2.
bool ProceduresDialog::hasRight(int code) const {
  return code >= 0 && code < 70 && ((userRights[code / 32] >> (code % 32)) & 1u);
}

// Does nothing without user support. It only disables and never enables, so it has to run again
// after anything that may have switched these widgets on, as readProcedureFile does. Disabling the
// acquisition group also tells validate to keep the record's presets.
void ProceduresDialog::applyUserRights() {
  if (!usersSupport()) return;
  if (!hasRight(kRightProceduresEdit)) {
    const QString tip = tr("You do not have privileges to edit procedures.");
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->groupBoxProcGeneral, ui->groupBoxProcAcq, ui->groupBoxProcFullTemplate,
             ui->groupBoxProcCalib, ui->groupBoxProcModel, ui->groupBoxProcLib,
             ui->groupBoxProcReport, ui->groupBoxProcFileName}) {
      w->setEnabled(false);
      w->setToolTip(tip);
    }
  }
  if (!hasRight(kRightSaveFiles)) {
    saveButton_->setEnabled(false);
    saveButton_->setToolTip(tr("You do not have privileges to save data into files."));
  }
  if (!hasRight(kRightProceduresExecute)) {
    executeButton_->setEnabled(false);
    executeButton_->setToolTip(tr("You do not have privileges to execute procedures."));
  }
}

// ---- live checks of the fields ----

QString ProceduresDialog::resolved(const QString& text) const {
  return procedureFilePath(text.trimmed(), procedureFolder_);
}

bool ProceduresDialog::isRegularFile(const QString& text) const {
  return !text.trimmed().isEmpty() && QFileInfo(resolved(text)).isFile();
}

// Runs at each change of the name. The right to save is tested again here, and last, because
// otherwise typing a name would enable the button that applyUserRights had disabled, and the wrong
// reason would stand in the tool tip.
void ProceduresDialog::checkName() {
  const bool named = !ui->lineEditProcName->text().trimmed().isEmpty();
  saveButton_->setEnabled(named);
  saveButton_->setToolTip(named ? QString() : tr("You must set the procedure Name/ID"));
  if (usersSupport() && !hasRight(kRightSaveFiles)) {
    saveButton_->setEnabled(false);
    saveButton_->setToolTip(tr("You do not have privileges to save data into files."));
  }
}

// Only an existing PDF file is offered to the desktop's viewer: the text may
// come from a procedure file.
void ProceduresDialog::checkReferenceDocument() {
  const QFileInfo file(resolved(ui->lineEditProcRefDoc->text()));
  // An empty name fails and turns red here, unlike in checkForValidFile, where an empty field
  // stays unmarked.
  const bool valid = !ui->lineEditProcRefDoc->text().trimmed().isEmpty() && file.isFile() &&
                     file.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
  markFieldRed(ui->lineEditProcRefDoc, !valid);
  const QString bad = tr("Not valid filename or the file doesn't exist");
  ui->lineEditProcRefDoc->setToolTip(valid ? tr("Full filename") : bad);
  ui->pushButtonProcRefDoc->setToolTip(valid ? tr("Review the reference document") : bad);
  ui->pushButtonProcRefDoc->setEnabled(valid);
}

void ProceduresDialog::openReferenceDocument() {
  // The file may have been deleted or renamed since the text last changed, so it is checked again
  // just before opening, and the button's state gives the answer.
  checkReferenceDocument();
  if (!ui->pushButtonProcRefDoc->isEnabled()) return;
  openUrl_(
      QUrl::fromLocalFile(QFileInfo(resolved(ui->lineEditProcRefDoc->text())).absoluteFilePath()));
}

void ProceduresDialog::checkSampleDate() {
  QDateTimeEdit* e = ui->dateTimeEditProcSampleDateTime;
  // The clock is read when the date changes, and validate later looks at the mark instead of
  // comparing again.
  const bool future = e->dateTime() > now();
  markFieldRed(e, future);
  e->setToolTip(future ? tr("Sample measurement date/time cannot be in the future") : QString());
}

// Finishing an edit with an ID present checks the ID stamp again, even if the user had cleared it;
// a blank ID clears and disables it.
void ProceduresDialog::sampleIdEdited() {
  const bool has = !ui->lineEditProcSampleID->text().trimmed().isEmpty();
  ui->checkBoxProcFileNameID->setChecked(has);
  ui->checkBoxProcFileNameID->setEnabled(has);
  clearSaved();
}

// Turns typed text into the record's quantity. The number is multiplied by the factor of the
// selected unit, so the record holds base units: with a factor of 1000, an entry of 2.5 is kept as
// 2500. validate later tests these stored numbers and not the text.
void ProceduresDialog::sampleValueEdited(QLineEdit* field) {
  bool ok = false;
  double value = locale().toDouble(field->text().trimmed(), &ok);
  // Text that is no number, or an infinite one, becomes 0, which is red for a mass or volume but
  // allowed for an uncertainty.
  if (!ok || !std::isfinite(value)) value = 0;
  const bool uncertainty =
      field == ui->lineEditSampleMassUnc || field == ui->lineEditSampleVolumeUnc;
  const bool mass = field == ui->lineEditSampleMass || field == ui->lineEditSampleMassUnc;
  markFieldRed(field, uncertainty ? value < 0 : value <= 0);
  if (mass) {
    const double grams = value * massUnitFactor(ui->comboBoxSampleMassUnits->currentData().toInt());
    (uncertainty ? procedure.sampleMass.uncertainty : procedure.sampleMass.value) = grams;
  } else {
    const double cm3 =
        value * volumeUnitFactor(ui->comboBoxSampleVolumeUnits->currentData().toInt());
    (uncertainty ? procedure.sampleVolume.uncertainty : procedure.sampleVolume.value) = cm3;
  }
  // Rewrites the entry in the common notation. setText does not emit editingFinished, so this does
  // not call the method again.
  field->setText(exponent(value));
  clearSaved();
}

// The reverse of sampleValueEdited: divides the stored base value by the factor of the record's
// unit. It reads that unit from procedure and not from the combo box, so callers must store the
// unit first.
void ProceduresDialog::showSampleQuantities(bool mass) {
  if (mass) {
    const double f = massUnitFactor(procedure.massUnit);
    ui->lineEditSampleMass->setText(exponent(procedure.sampleMass.value / f));
    ui->lineEditSampleMassUnc->setText(exponent(procedure.sampleMass.uncertainty / f));
  } else {
    const double f = volumeUnitFactor(procedure.volumeUnit);
    ui->lineEditSampleVolume->setText(exponent(procedure.sampleVolume.value / f));
    ui->lineEditSampleVolumeUnc->setText(exponent(procedure.sampleVolume.uncertainty / f));
  }
}

// Changes the unit shown, not the quantity: a stored 2500 appears as 2.500E+03 with a factor of 1
// and as 2.500E+00 with a factor of 1000. The unit is stored before the numbers are shown, because
// showSampleQuantities divides by it.
void ProceduresDialog::unitChanged(bool mass) {
  if (mass)
    procedure.massUnit = ui->comboBoxSampleMassUnits->currentData().toInt();
  else
    procedure.volumeUnit = ui->comboBoxSampleVolumeUnits->currentData().toInt();
  showSampleQuantities(mass);
  clearSaved();
}

// Every preset widget follows its own box and the group, whichever changed.
void ProceduresDialog::acquisitionToggled() {
  const bool group = ui->groupBoxProcAcq->isChecked();
  const bool time = group && ui->checkBoxProcAcqTime->isChecked();
  ui->frameProcAcqTime->setEnabled(time);
  ui->doubleSpinBoxProcAcqTime->setEnabled(time);
  const bool counts = group && ui->checkBoxProcAcqCounts->isChecked();
  ui->frameProcAcqCounts->setEnabled(counts);
  ui->spinBoxProcAcqCounts->setEnabled(counts);
  // The region list depends on its own box and the group, but not on the counts box.
  ui->comboBoxProcAcqCountsROI->setEnabled(group && ui->checkBoxProcAcqCountsROI->isChecked());
}

void ProceduresDialog::roiChosen(int index) {
  // Index 0 is "(none)" and -1 means no selection. Neither has channel limits: reading them as a
  // point would give (0, 0) and overwrite the channels the user entered.
  if (index <= 0 || index >= ui->comboBoxProcAcqCountsROI->count()) return;
  // The point carries a channel pair: for an entry "ROI-0 [100-250]" x is 100 and y is 250.
  const QPoint limits = ui->comboBoxProcAcqCountsROI->itemData(index).toPoint();
  ui->spinBoxProcAcqCountsChnStart->setValue(limits.x());
  ui->spinBoxProcAcqCountsChnEnd->setValue(limits.y());
  clearSaved();
}

// Gives a field its mark and passes the verdict on to the widgets that depend on it. An empty
// field is not red, because some files are optional; whether a file may be missing is decided in
// validate.
void ProceduresDialog::checkForValidFile(QLineEdit* field) {
  const QString text = field->text().trimmed();
  if (field == ui->lineEditProcFileNamePath) {
    // The output folder is tested as typed, whereas the file fields go through resolved() and so
    // also find names relative to the procedure file.
    markFieldRed(field, !text.isEmpty() && !QFileInfo(text).isDir());
    return;
  }
  const bool exists = isRegularFile(text);
  markFieldRed(field, !text.isEmpty() && !exists);
  if (field == ui->lineEditProcModelROIs) {
    // Cleared before it is disabled, so the box cannot stay checked with no regions file behind
    // it.
    if (!exists) ui->checkBoxProcModelROIs->setChecked(false);
    ui->checkBoxProcModelROIs->setEnabled(exists);
  } else if (field == ui->lineEditProcQuantifyEffFile) {
    // Sample data is wanted only with an efficiency file. checkEfficiencyFile later reads this
    // enabled state as the verdict on that file.
    ui->groupBoxProcSample->setEnabled(exists);
  }
}

// One table gives each file field its filter and its settings folder. The output folder has no
// entry, so it starts from the saving root and takes the separate branch for directories.
void ProceduresDialog::browseForFile(QLineEdit* field) {
  struct Kind {
    QLineEdit* field;
    QString filter;
    QString folder;
  };
  const Kind kinds[] = {
      {ui->lineEditProcFullTemplateFile,
       QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)"),
       QStringLiteral("Spectra")},
      {ui->lineEditProcCalibEnFwhmFile, tr("Calibration file") + QStringLiteral(" (*.gcal)"),
       QStringLiteral("Calibrations")},
      {ui->lineEditProcQuantifyEffFile, tr("Efficiency file") + QStringLiteral(" (*.geff)"),
       QStringLiteral("Efficiency_calibrations")},
      {ui->lineEditProcModelROIs, tr("ROIs file") + QStringLiteral(" (*.groi)"),
       QStringLiteral("Rois")},
      {ui->lineEditProcModelAnalysis, tr("Model settings file") + QStringLiteral(" (*.gmod)"),
       QStringLiteral("Models")},
      {ui->lineEditProcLibFile, tr("Radiations file") + QStringLiteral(" (*.grad)"),
       QStringLiteral("Radiation_libraries")},
      {ui->lineEditProcReportFile, tr("Report template file") + QStringLiteral(" (*.grep)"),
       QStringLiteral("Report_templates")},
  };
  const QString text = field->text().trimmed();
  QString start;
  if (!text.isEmpty()) {
    const QFileInfo named(resolved(text));
    // A path that names no file is kept whole, as it may itself be a folder; if it is not, the
    // next test replaces it.
    start = named.isFile() ? named.absolutePath() : named.absoluteFilePath();
  }
  // Reached with an empty field or a start folder that does not exist. Without the folder
  // structure, start stays as it is and the dialog has to cope with it.
  if (text.isEmpty() || !QDir(start).exists()) {
    if (useStructure()) {
      start = savingRoot();
      for (const Kind& k : kinds)
        if (k.field == field) start = kindFolder(k.folder);
    }
  }
  if (field == ui->lineEditProcFileNamePath) {
    const QString chosen = prompts().existingDirectory(this, tr("Select directory"), start);
    if (!chosen.isEmpty()) field->setText(chosen);
    return;
  }
  QString filter;
  for (const Kind& k : kinds)
    if (k.field == field) filter = k.filter;
  const QString chosen = prompts().openFileName(this, tr("Select file"), start, filter).trimmed();
  if (chosen.isEmpty()) return;
  // The dialog may return a typed name that does not exist. Such a name is refused with a warning,
  // and the field keeps its old text, selected for correction.
  if (QFileInfo(chosen).isFile()) {
    field->setText(chosen);
    // Normally the change handler has done this already, but choosing the path that is already in
    // the field emits no signal. If the file has appeared in the meantime, these two lines are
    // what enables the dependent widgets.
    if (field == ui->lineEditProcModelROIs) ui->checkBoxProcModelROIs->setEnabled(true);
    if (field == ui->lineEditProcQuantifyEffFile) ui->groupBoxProcSample->setEnabled(true);
    return;
  }
  prompts().warning(this, QString(), tr("File doesn't exist or filename isn't valid..."));
  field->setFocus();
  field->selectAll();
}

// Rebuilds the list of regions from the document passed in and leaves the member doc as it is. It
// has to be called after construction, when the list holds "(none)" alone; a null document is
// ignored.
void ProceduresDialog::setDocument(void* document) {
  if (!document) return;
  int count = 0;
  if (gxROIGetNoOfRois(document, &count) != 0 || count <= 0) {
    // With no regions the preset is switched off, and acquisitionToggled is called directly
    // because a box that was already clear emits nothing.
    ui->checkBoxProcAcqCountsROI->setChecked(false);
    acquisitionToggled();
    ui->checkBoxProcAcqCountsROI->setEnabled(false);
    return;
  }
  std::vector<void*> rois(static_cast<size_t>(count), nullptr);
  int got = 0;
  if (gxROIGetHandlersN(document, rois.data(), count, &got) != 0 || got <= 0) return;
  QComboBox* list = ui->comboBoxProcAcqCountsROI;
  // Clearing, filling and selecting would otherwise run roiChosen, which would replace the
  // channels already in the form by a region's limits.
  const QSignalBlocker block(list);
  list->clear();
  list->insertItem(0, tr("(none)"), -1);
  int position = 1;
  for (int i = 0; i < got; ++i) {
    int first = 0, last = 0;
    // A region with unreadable limits is left out, so position and i can drift apart: if region 1
    // of three fails, "ROI-2" stands at position 2. The label keeps the document's numbering.
    if (gxROIGetLimits(document, rois[static_cast<size_t>(i)], &first, &last) != 0) continue;
    list->insertItem(position++, QStringLiteral("ROI-%L1 [%L2-%L3]").arg(i).arg(first).arg(last),
                     QPoint(first, last));
  }
  // The stored index is a position in this list, with "(none)" as 0; one past the end is ignored.
  if (procedure.countsPresetIndex >= 0 && procedure.countsPresetIndex < list->count())
    list->setCurrentIndex(procedure.countsPresetIndex);
}

// ---- the form and the record ----

bool ProceduresDialog::checkFileNameOptions(stProcedureData* target) {
  // A custom stamp with blank text would add nothing to the name, so its box is cleared before the
  // boxes are counted.
  if (ui->lineEditProcFileNameCustom->text().trimmed().isEmpty()) {
    ui->checkBoxProcFileNameCustom->setChecked(false);
    ui->lineEditProcFileNameCustom->setEnabled(false);
    clearSaved();
  }
  int checked = 0;
  for (QCheckBox* b : {ui->checkBoxProcFileNameID, ui->checkBoxProcFileNameDate,
                       ui->checkBoxProcFileNameTime, ui->checkBoxProcFileNameCustom})
    if (b->isChecked()) ++checked;
  if (checked > 0) {
    target->fileName = outputFileName();
    return true;
  }
  prompts().warning(this, QString(),
                    tr("Procedure filename structure...") + QStringLiteral("\n\n") +
                        tr("You must select at least one option."));
  const bool was = ui->checkBoxProcFileNameID->blockSignals(true);
  // The replacement is the ID stamp when there is a sample ID, otherwise date and time together.
  if (!ui->lineEditProcSampleID->text().trimmed().isEmpty()) {
    ui->checkBoxProcFileNameID->setEnabled(true);
    ui->checkBoxProcFileNameID->setChecked(true);
  } else {
    ui->checkBoxProcFileNameID->setChecked(false);
    ui->checkBoxProcFileNameID->setEnabled(false);
    ui->checkBoxProcFileNameDate->setChecked(true);
    ui->checkBoxProcFileNameTime->setChecked(true);
  }
  ui->checkBoxProcFileNameID->blockSignals(was);
  return false;
}

// A connected device means new data, named by the stamps and the present time; two calls can
// therefore give different names. Otherwise the name follows the document's file, and the stamp
// boxes have no influence on it.
QString ProceduresDialog::outputFileName() const {
  QString stem;
  if (deviceConnected) {
    const bool id = ui->checkBoxProcFileNameID->isChecked();
    const bool custom = ui->checkBoxProcFileNameCustom->isChecked();
    // Each stamp is made safe on its own; a dot inside one no longer cuts
    // off the stamps after it.
    stem = outputStamp(id ? ui->lineEditProcSampleID->text() : QString(),
                       custom ? ui->lineEditProcFileNameCustom->text() : QString(),
                       ui->checkBoxProcFileNameDate->isChecked(),
                       ui->checkBoxProcFileNameTime->isChecked(), now());
  } else {
    QString file;
    if (doc && gxDOCGetFileName(doc, &file) == 0 && !file.isEmpty() &&
        QFileInfo(file).absoluteDir().exists())
      // "sample.2024.gxml" gives "sample.2024", cut once more at its last dot.
      stem = QFileInfo(QFileInfo(file).completeBaseName()).completeBaseName();
  }
  return outputPath(ui->lineEditProcFileNamePath->text(), stem, QStringLiteral(".gpro"));
}

// Chooses an output folder, then fills the form. The saving root or the home folder comes first,
// and the document's own folder serves only when that one does not exist. readDocumentData runs
// afterwards because the record may name another folder.
void ProceduresDialog::updateFromDocument() {
  QString folder = useStructure() ? savingRoot() : QDir::homePath();
  if (folder.isEmpty() || !QDir(folder).exists()) {
    QString file;
    if (doc && gxDOCGetFileName(doc, &file) == 0 && !file.isEmpty() &&
        QFileInfo(file).absoluteDir().exists())
      folder = QFileInfo(file).absolutePath();
  }
  ui->lineEditProcFileNamePath->setText(folder);
  readDocumentData();
  // Must come last: outputFileName reads the stamps, sample ID and folder from the filled form.
  if (procedure.fileName.isEmpty()) procedure.fileName = outputFileName();
}

void ProceduresDialog::readDocumentData() {
  saved = true;
  stProcedureData stored;
  const bool found = doc && gxPROCGetData(doc, &stored) == 0;
  // Without a stored procedure the member keeps its present contents, and found decides below how
  // much of the form is filled.
  if (found) procedure = stored;

  // The document's sample is a fallback for a record with no ID, no mass and no volume. A single
  // one of them present means that the record describes its own sample, and mixing the two would
  // join data of different samples.
  if (procedure.sampleId.trimmed().isEmpty() && procedure.sampleMass.value <= 0 &&
      procedure.sampleVolume.value <= 0 && doc) {
    QString text;
    if (gxSAMGetSampleID(doc, &text) == 0) procedure.sampleId = text;
    if (gxSAMGetSampleOperator(doc, &text) == 0) procedure.sampleOperator = text;
    // A procedure's own sample date stays: it dates that procedure's sample,
    // while the document's is only its default (the day it was opened).
    QDateTime date;
    if ((!found || !procedure.sampleDate.isValid()) && gxSAMGetSampleDateTime(doc, &date) == 0 &&
        date.isValid())
      procedure.sampleDate = date;
    double v = 0, u = 0;
    int unit = 0;
    if (gxSAMGetSampleMass(doc, &v, &u, &unit) == 0 && v > 0) {
      procedure.sampleMass = {v, u};
      procedure.massUnit = unit;
    }
    // Cleared so that the mass read above cannot be mistaken for a volume.
    v = u = 0;
    unit = 0;
    if (gxSAMGetSampleVolume(doc, &v, &u, &unit) == 0 && v > 0) {
      procedure.sampleVolume = {v, u};
      procedure.volumeUnit = unit;
    }
  }

  Ui_ProceduresDialog* f = ui;
  f->lineEditProcSampleOperator->setText(procedure.sampleOperator);
  f->lineEditProcSampleID->setText(procedure.sampleId);
  // The date field ignores an invalid date, so the time set during construction stays in that
  // case.
  f->dateTimeEditProcSampleDateTime->setDateTime(procedure.sampleDate);
  // A record without procedure data or a quantity has no unit of its own:
  // the preferred unit stays and becomes the record's.
  for (bool mass : {true, false}) {
    QComboBox* units = mass ? f->comboBoxSampleMassUnits : f->comboBoxSampleVolumeUnits;
    int& unit = mass ? procedure.massUnit : procedure.volumeUnit;
    const double value = mass ? procedure.sampleMass.value : procedure.sampleVolume.value;
    const int at = units->findData(unit);
    // The blocker keeps unitChanged from running, which would count as an edit and write to the
    // record while it is being shown.
    if ((found || value > 0) && at >= 0) {
      const QSignalBlocker block(units);
      units->setCurrentIndex(at);
    }
    // Taken back from the combo box so that record and display agree even when the stored code is
    // not in the list. The stored value is in base units, so a change of unit does not alter the
    // quantity.
    unit = units->currentData().toInt();
    showSampleQuantities(mass);
  }
  // From here on the fields describe a stored procedure; with none, they stay as they were.
  if (!found) return;

  // Filling the fields runs their handlers; reading from a copy keeps what is still to come
  // independent of them.
  const stProcedureData p = procedure;
  f->lineEditProcName->setText(p.id);
  f->lineEditProcOperator->setText(p.operatorName);
  f->lineEditProcRefDoc->setText(p.referenceDocument);
  f->groupBoxProcAcq->setChecked(p.acquire);
  f->checkBoxProcAcqTime->setChecked(p.timePresetOn);
  (p.timePresetKind != 0 ? f->radioButtonProcAcqRT : f->radioButtonProcAcqLT)->setChecked(true);
  f->doubleSpinBoxProcAcqTime->setValue(p.timePresetValue);
  f->checkBoxProcAcqCounts->setChecked(p.countsPresetOn);
  f->spinBoxProcAcqCounts->setValue(p.countsPresetParam1);
  // Channels first, then the region: selecting another region runs roiChosen, so its limits in
  // this document win over the stored channels.
  f->spinBoxProcAcqCountsChnStart->setValue(p.countsPresetParam2);
  f->spinBoxProcAcqCountsChnEnd->setValue(p.countsPresetParam3);
  int rois = 0;
  if (doc && gxROIGetNoOfRois(doc, &rois) == 0 && rois > 0) {
    f->checkBoxProcAcqCountsROI->setChecked(p.countsPresetFlag);
    // In the constructor the list holds "(none)" alone, so an index above 0 is out of range here
    // and is applied later by setDocument.
    if (p.countsPresetIndex >= 0 && p.countsPresetIndex < f->comboBoxProcAcqCountsROI->count())
      f->comboBoxProcAcqCountsROI->setCurrentIndex(p.countsPresetIndex);
  }
  // Boxes whose state did not change have emitted nothing, so the dependent widgets are brought up
  // to date here.
  acquisitionToggled();
  f->lineEditProcFullTemplateFile->setText(p.fullTemplateFile);
  f->groupBoxProcFullTemplate->setChecked(p.fullTemplate);
  f->lineEditProcCalibEnFwhmFile->setText(p.energyCalibrationFile);
  f->lineEditProcQuantifyEffFile->setText(p.efficiencyFile);
  f->lineEditProcModelROIs->setText(p.roiFile);
  f->lineEditProcModelAnalysis->setText(p.modelFile);
  f->lineEditProcQuantifySettings->setText(p.spareText);
  f->lineEditProcLibFile->setText(p.libraryFile);
  // A field whose text did not change keeps its mark from another folder.
  for (QLineEdit* e : {f->lineEditProcFullTemplateFile, f->lineEditProcCalibEnFwhmFile,
                       f->lineEditProcQuantifyEffFile, f->lineEditProcModelROIs,
                       f->lineEditProcModelAnalysis, f->lineEditProcLibFile})
    checkForValidFile(e);
  // Only after the checks above, since checkForValidFile clears and disables this box while the
  // regions file is missing.
  if (!p.roiFile.isEmpty() && f->checkBoxProcModelROIs->isEnabled())
    f->checkBoxProcModelROIs->setChecked(p.roiFileOnly);
  checkReferenceDocument();
  f->groupBoxProcReport->setChecked(p.includeReport);
  f->lineEditProcReportFile->setText(p.reportTemplate);
  checkForValidFile(f->lineEditProcReportFile);
  f->checkBoxProcReportPrint->setChecked(p.reportOption1);
  f->checkBoxProcReportSave->setChecked(p.reportOption2);

  {
    // Blocked because the handlers would call clearSaved and move the focus to the custom field.
    // What they would have done for the custom field's enabled state is done by hand at the end of
    // the block.
    const QSignalBlocker b1(f->checkBoxProcFileNameID), b2(f->checkBoxProcFileNameDate),
        b3(f->checkBoxProcFileNameTime), b4(f->checkBoxProcFileNameCustom),
        b5(f->lineEditProcFileNameCustom);
    const bool hasId = !f->lineEditProcSampleID->text().isEmpty();
    f->checkBoxProcFileNameID->setEnabled(hasId);
    // The ID stamp needs both the stored choice and an ID to print.
    f->checkBoxProcFileNameID->setChecked(hasId && p.fileNameOption1);
    f->checkBoxProcFileNameDate->setChecked(p.fileNameOption2);
    f->checkBoxProcFileNameTime->setChecked(p.fileNameOption3);
    f->checkBoxProcFileNameCustom->setChecked(p.fileNameOption4);
    // Without text the stored custom option is dropped, so the form no longer matches the record
    // and does not count as saved.
    if (p.custom.trimmed().isEmpty()) {
      f->checkBoxProcFileNameCustom->setChecked(false);
      saved = false;
    }
    f->lineEditProcFileNameCustom->setText(p.custom);
    f->lineEditProcFileNameCustom->setEnabled(f->checkBoxProcFileNameCustom->isChecked());
  }
  // Only an output named with its folder moves the output folder; a bare
  // name goes to the folder shown, not to wherever the program was started.
  const QFileInfo output(p.fileName);
  if (!p.fileName.isEmpty() && output.isAbsolute() && output.absoluteDir().exists())
    f->lineEditProcFileNamePath->setText(output.absolutePath());
}

// Checks the form into a copy of the record and notes what goes into the
// document's sample; nothing is written until the caller commits.
bool ProceduresDialog::validate(stProcedureData* out, SampleWrite* sample) {
  Ui_ProceduresDialog* f = ui;
  // Starts from the record, so whatever is not read from the form below keeps its stored value.
  // That includes mass and volume, which sampleValueEdited has already put there.
  stProcedureData p = procedure;
  SampleWrite s;
  QStringList errors;
  QWidget* firstBad = nullptr;
  // Errors are collected so that the user sees them together; the first field at fault gets the
  // focus in the end.
  auto error = [&](const QString& text, QWidget* field) {
    errors << QStringLiteral("- ") + text;
    if (!firstBad) firstBad = field;
  };
  auto goOn = [this](const QString& text, const QString& informative) {
    return prompts().question(this, QString(),
                              text + QStringLiteral("\n\n") + informative + QLatin1Char('\n') +
                                  tr("Continue anyway?")) == QMessageBox::Yes;
  };

  const QString name = f->lineEditProcName->text().trimmed();
  if (name.isEmpty())
    error(tr("Not valid procedure name"), f->lineEditProcName);
  else
    p.id = name;
  p.operatorName = f->lineEditProcOperator->text().trimmed();
  p.referenceDocument = f->lineEditProcRefDoc->text().trimmed();

  // A user without the right to edit has this group disabled, and the record's presets then stay
  // untouched.
  if (f->groupBoxProcAcq->isEnabled()) {
    p.acquire = f->groupBoxProcAcq->isChecked();
    p.timePresetOn = f->checkBoxProcAcqTime->isChecked();
    // 0 is LT and 1 is RT, the same coding that readDocumentData uses to select the radio button.
    p.timePresetKind = f->radioButtonProcAcqLT->isChecked() ? 0 : 1;
    p.timePresetValue = f->doubleSpinBoxProcAcqTime->value();
    p.countsPresetOn = f->checkBoxProcAcqCounts->isChecked();
    p.countsPresetParam1 = f->spinBoxProcAcqCounts->value();
    p.countsPresetParam2 = f->spinBoxProcAcqCountsChnStart->value();
    p.countsPresetParam3 = f->spinBoxProcAcqCountsChnEnd->value();
    p.countsPresetFlag = f->checkBoxProcAcqCountsROI->isChecked();
    p.countsPresetIndex = f->comboBoxProcAcqCountsROI->currentIndex();
  }

  // With a full template the separate file names are left as the record had them and the sample is
  // not checked. The flags in s stay false, so commit then writes nothing to the document's
  // sample.
  p.fullTemplate = f->groupBoxProcFullTemplate->isChecked();
  if (p.fullTemplate) {
    const QString file = f->lineEditProcFullTemplateFile->text();
    if (!isFieldRed(f->lineEditProcFullTemplateFile) && isRegularFile(file))
      p.fullTemplateFile = QFileInfo(resolved(file)).absoluteFilePath();
    else
      error(tr("Not valid full template filename"), f->lineEditProcFullTemplateFile);
    p.roiFileOnly = false;
  } else {
    // Emptied first, so that a file which is missing, or which the user agrees to do without,
    // leaves an empty name and not the one from an earlier check.
    p.energyCalibrationFile.clear();
    p.efficiencyFile.clear();
    p.modelFile.clear();
    p.roiFile.clear();
    p.spareText.clear();
    p.libraryFile.clear();
    // Calibration, model, regions and report names are kept as typed, possibly relative, and rest
    // on the field's mark. Library and efficiency are looked up again and stored as absolute
    // paths.
    const QString calibration = f->lineEditProcCalibEnFwhmFile->text().trimmed();
    if (calibration.isEmpty() || isFieldRed(f->lineEditProcCalibEnFwhmFile))
      error(tr("Missing or not valid energy/FWHM calibration filename"),
            f->lineEditProcCalibEnFwhmFile);
    else
      p.energyCalibrationFile = calibration;
    const QString model = f->lineEditProcModelAnalysis->text().trimmed();
    if (model.isEmpty() || isFieldRed(f->lineEditProcModelAnalysis))
      error(tr("Missing or not valid analysis model filename"), f->lineEditProcModelAnalysis);
    else
      p.modelFile = model;
    // The regions file is optional: an empty field is not red and simply gives an empty name.
    if (isFieldRed(f->lineEditProcModelROIs)) {
      error(tr("Not valid ROIs filename"), f->lineEditProcModelROIs);
    } else {
      p.roiFile = f->lineEditProcModelROIs->text().trimmed();
      p.roiFileOnly = !p.roiFile.isEmpty() && f->checkBoxProcModelROIs->isEnabled() &&
                      f->checkBoxProcModelROIs->isChecked();
    }
    const QString library = f->lineEditProcLibFile->text();
    // A missing library is a choice, not an error. The question comes only while there are no
    // errors, since agreeing would be pointless if the procedure is going to be refused anyway; a
    // "no" ends the validation at once.
    if (isRegularFile(library)) {
      p.libraryFile = QFileInfo(resolved(library)).absoluteFilePath();
    } else if (errors.isEmpty() && !goOn(tr("Missing or not valid radiations library filename..."),
                                         tr("Peak identification won't be included."))) {
      return false;
    }
    const QString efficiency = f->lineEditProcQuantifyEffFile->text();
    // Sample data is demanded only when an efficiency file exists, as without one there is no
    // quantification to use it.
    bool takeSample = false;
    if (isRegularFile(efficiency)) {
      p.efficiencyFile = QFileInfo(resolved(efficiency)).absoluteFilePath();
      takeSample = true;
    } else if (errors.isEmpty() &&
               !goOn(tr("Missing or not valid efficiency calibration filename..."),
                     tr("Quantification analysis won't be included."))) {
      return false;
    }
    if (takeSample) {
      // An empty operator is not an error: the record keeps its old one and the document's is not
      // written.
      const QString sampleOperator = f->lineEditProcSampleOperator->text().trimmed();
      if (!sampleOperator.isEmpty()) {
        p.sampleOperator = sampleOperator;
        s.operatorSet = true;
      }
      const QString id = f->lineEditProcSampleID->text().trimmed();
      if (id.isEmpty()) {
        error(tr("Not valid sample ID"), f->lineEditProcSampleID);
      } else {
        p.sampleId = id;
        s.idSet = true;
      }
      if (isFieldRed(f->dateTimeEditProcSampleDateTime)) {
        error(tr("Not valid sample date/time"), f->dateTimeEditProcSampleDateTime);
      } else {
        // Whole seconds: what a procedure file keeps.
        const QDateTime d = f->dateTimeEditProcSampleDateTime->dateTime();
        p.sampleDate =
            QDateTime(d.date(), QTime(d.time().hour(), d.time().minute(), d.time().second()));
        s.dateSet = true;
      }
      // Tests the stored number and sets the mark anew, because showSampleQuantities changes the
      // text without judging it.
      if (p.sampleMass.value <= 0) {
        error(tr("Not valid sample mass"), f->lineEditSampleMass);
        markFieldRed(f->lineEditSampleMass, true);
      } else {
        markFieldRed(f->lineEditSampleMass, false);
        s.massSet = true;
      }
      if (p.sampleVolume.value <= 0) {
        error(tr("Not valid sample volume"), f->lineEditSampleVolume);
        markFieldRed(f->lineEditSampleVolume, true);
      } else {
        markFieldRed(f->lineEditSampleVolume, false);
        s.volumeSet = true;
      }
      // Density needs both quantities. It is computed from base units, so the units selected in
      // the form do not affect it.
      if (s.massSet && s.volumeSet) {
        const stDataHolder density =
            sampleDensity(p.sampleMass.value, p.sampleMass.uncertainty, p.sampleVolume.value,
                          p.sampleVolume.uncertainty);
        s.density = density.value;
        s.densityUnc = density.uncertainty;
        s.densitySet = true;
      }
      s.any = s.operatorSet || s.idSet || s.dateSet || s.massSet || s.volumeSet;
    }
  }

  p.includeReport = f->groupBoxProcReport->isChecked();
  if (p.includeReport) {
    const QString report = f->lineEditProcReportFile->text().trimmed();
    if (report.isEmpty() || isFieldRed(f->lineEditProcReportFile))
      error(tr("Missing or not valid report template filename"), f->lineEditProcReportFile);
    else
      p.reportTemplate = report;
    p.reportOption1 = f->checkBoxProcReportPrint->isChecked();
    p.reportOption2 = f->checkBoxProcReportSave->isChecked();
  }

  const QFileInfo location(f->lineEditProcFileNamePath->text().trimmed());
  if (f->lineEditProcFileNamePath->text().trimmed().isEmpty() || !location.isDir() ||
      !location.isReadable()) {
    VelotraSettings settings;
    // Used when the output folder is empty, missing or unreadable: the reports folder of the
    // structure or, without it, the general directory from the settings. The user must agree
    // before it is taken.
    const QString fallback =
        useStructure()
            ? kindFolder(QStringLiteral("Reports"))
            : settings.value(QStringLiteral("preferences/program/gxmlDir"), defaultSavingRoot())
                  .toString();
    if (prompts().question(
            this, QString(),
            tr("Missing or not valid output location path...") + QStringLiteral("\n\n") +
                tr("The following path will be used by default:") + QLatin1Char('\n') + fallback +
                QStringLiteral("\n\n") + tr("Continue anyway?")) != QMessageBox::Yes) {
      f->lineEditProcFileNamePath->setFocus();
      return false;
    }
    // Has to be in the field before checkFileNameOptions runs, because the output name is built
    // from that text.
    f->lineEditProcFileNamePath->setText(fallback);
  }

  if (!checkFileNameOptions(&p)) return false;
  p.fileNameOption1 = f->checkBoxProcFileNameID->isChecked();
  p.fileNameOption2 = f->checkBoxProcFileNameDate->isChecked();
  p.fileNameOption3 = f->checkBoxProcFileNameTime->isChecked();
  p.fileNameOption4 = f->checkBoxProcFileNameCustom->isChecked();
  // The custom text is stored only while its box is checked; readDocumentData treats a blank one
  // as an option that is off.
  p.custom = p.fileNameOption4 ? f->lineEditProcFileNameCustom->text().trimmed() : QString();

  // Reported after the folder and the stamps have been settled. *out and *sample are written on
  // success alone, so callers must not use them after false.
  if (!errors.isEmpty()) {
    prompts().warning(this, QString(),
                      tr("Procedure data cannot be set...") + QStringLiteral("\n\n") +
                          errors.join(QLatin1Char('\n')));
    if (firstBad) firstBad->setFocus();
    return false;
  }
  *out = p;
  *sample = s;
  return true;
}

// Expects the results of a successful validate. The flags limit what is written to the sample, so
// data that was not checked does not overwrite the document's. Mass and volume go out in base
// units together with the code of the unit to show.
void ProceduresDialog::commit(const stProcedureData& validated, const SampleWrite& sample) {
  procedure = validated;
  if (sample.operatorSet) gxSAMSetSampleOperator(doc, procedure.sampleOperator);
  if (sample.idSet) gxSAMSetSampleID(doc, procedure.sampleId);
  if (sample.dateSet) gxSAMSetSampleDateTime(doc, procedure.sampleDate);
  if (sample.massSet)
    gxSAMSetSampleMass(doc, procedure.sampleMass.value, procedure.sampleMass.uncertainty,
                       procedure.massUnit);
  if (sample.volumeSet)
    gxSAMSetSampleVolume(doc, procedure.sampleVolume.value, procedure.sampleVolume.uncertainty,
                         procedure.volumeUnit);
  if (sample.densitySet) gxSAMSetSampleDensity(doc, sample.density, sample.densityUnc);
  // Sent once the sample's values are written, so a receiver that reads the sample finds the new
  // ID; the procedure record follows afterwards, before currentDocChanged.
  if (sample.idSet) emit sampleIDChanged();
  gxPROCSetData(doc, procedure);
  emit currentDocChanged();
}

void ProceduresDialog::executeClicked() {
  // The editor may skip validation when the form is unchanged since it was loaded or saved.
  // Execute mode validates each time, since its purpose is to take in new sample data.
  if (!saved || executeMode) {
    stProcedureData validated;
    SampleWrite sample;
    if (!validate(&validated, &sample)) return;
    commit(validated, sample);
  }
  // The run reads the files the record names: names still relative belong
  // to the procedure file's folder, as in a silent run, not to the folder
  // the program was started from; a relative output goes to the output
  // folder the form shows.
  stProcedureData run;
  // Empty until a procedure file has been loaded or saved; with no folder to resolve against, the
  // names stay as they are. The record is read back from the document because validation may have
  // been skipped above.
  if (!procedureFolder_.isEmpty() && gxPROCGetData(doc, &run) == 0) {
    stProcedureData resolved = resolvedProcedureFiles(run, procedureFolder_);
    resolved.fileName =
        procedureFilePath(run.fileName, ui->lineEditProcFileNamePath->text().trimmed());
    gxPROCSetData(doc, resolved);
  }
  // Closes the dialog with the result Accepted; nothing in this method starts the run itself.
  accept();
}

// ---- procedure files ----

void ProceduresDialog::loadProcedure() {
  const bool structure = useStructure();
  ExtFileDialog dialog(this, 0);
  dialog.setObjectName(QStringLiteral("procedureLoadDialog"));
  dialog.setWindowTitle(tr("Load the Procedure data from file..."));
  if (structure) dialog.setDirectory(kindFolder(QStringLiteral("Procedures")));
  const QStringList filters{tr("Procedure file") + QStringLiteral(" (*.gpro)"),
                            QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)")};
  dialog.setNameFilters(filters);
  dialog.setUpToOpen(QFileDialog::AnyFile, tr("Procedure ID from selected file:"));
  // Shows the procedure ID of the highlighted file before it is opened, or a red notice when none
  // can be read. The connection ends with the dialog, so capturing it by reference is valid.
  connect(&dialog, &QFileDialog::currentChanged, &dialog, [&dialog](const QString& path) {
    // A file that is no GXML file of that kind reads as a blank.
    const QString id = readFileIds({path}, kSectionProcedure).value(0);
    if (!id.trimmed().isEmpty()) {
      dialog.setLineEditText(id);
      dialog.setLineEditStyleSheet(QStringLiteral("QLineEdit { font-weight: bold; }"));
    } else {
      dialog.setLineEditText(tr("Not a procedure file"));
      dialog.setLineEditStyleSheet(QStringLiteral("QLineEdit { font-weight: bold; color: red;}"));
    }
  });
  // With the folder structure on, the folder follows the filter: procedure files come from
  // "Procedures", full documents from "Spectra".
  connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog, filters, structure](const QString& filter) {
        if (structure)
          dialog.setDirectory(kindFolder(filter == filters.first() ? QStringLiteral("Procedures")
                                                                   : QStringLiteral("Spectra")));
      });
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // Reading fills the form, and the handlers this sets off call clearSaved. The flag is therefore
  // set only when the read is over; a failed read leaves it alone.
  if (readProcedureFile(dialog.selectedFiles().first())) saved = true;
}

// Read into a scratch document, so that the active document keeps its own
// file name (a .gxml read would name the document after it) and a file that
// cannot be read changes nothing.
bool ProceduresDialog::readProcedureFile(const QString& path) {
  // If no scratch document can be made, or the path is no regular file, the code becomes -301 and
  // the ordinary error path below handles it.
  void* scratch = createEmptyDocument();
  // Every number of the procedure in its range, as a run checks it.
  const int code = scratch && QFileInfo(path).isFile()
                       ? gxReadGXMLChecked(scratch, path, GXML_READ_PROCEDURE)
                       : -301;
  const bool read = code == 0;
  QString reason;
  // The reason belongs to the scratch document and must be fetched before that is deleted.
  if (code == -303) gxGetLastMessage(scratch, &reason);
  stProcedureData loaded;
  const bool hasProcedure = read && gxPROCGetData(scratch, &loaded) == 0;
  // Deleted before the first return, so success and failure both release it; loaded already holds
  // what is needed.
  if (scratch) gxDelHarlin(&scratch);
  if (!read) {
    prompts().critical(this, QString(),
                       reason.isEmpty() ? tr("Procedure data cannot be load...")
                                        : tr("Procedure data cannot be load...") +
                                              QStringLiteral("\n\n") + reason);
    return false;
  }
  // A readable file without a procedure removes the one in the document, instead of leaving the
  // old one under the new file's name.
  if (hasProcedure)
    gxPROCSetData(doc, loaded);
  else
    gxPROCClearData(doc);
  // Set before the form is filled, because the checks of the file fields resolve relative names
  // against it.
  procedureFolder_ = QFileInfo(path).absolutePath();
  updateFromDocument();
  // Filling the form may have enabled what the user's rights exclude, for example the save button.
  applyUserRights();
  emit currentDocChanged();
  return true;
}

// Validates, asks for a file, commits and writes, in that order. Cancelling the dialog or refusing
// to overwrite leaves the document as it was, although validate may already have changed marks or
// the output folder in the form.
void ProceduresDialog::saveProcedure() {
  stProcedureData validated;
  SampleWrite sample;
  if (!validate(&validated, &sample)) return;
  // Spaces become underscores, so the ID "Soil run 2" proposes a name starting with "Soil_run_2".
  // Taking fileName() drops a folder part that a slash in the ID would produce.
  const QString proposed =
      QFileInfo(fileGetNameGpro(QString(validated.id).replace(QLatin1Char(' '), QLatin1Char('_'))))
          .fileName();
  const QString folder =
      useStructure() ? kindFolder(QStringLiteral("Procedures")) : defaultSavingRoot();
  ExtFileDialog dialog(this, 0);
  dialog.setObjectName(QStringLiteral("procedureSaveDialog"));
  dialog.setWindowTitle(tr("Save the Procedure data into a file..."));
  dialog.setDirectory(folder);
  dialog.selectFile(proposed);
  dialog.setNameFilter(tr("Procedure file") + QStringLiteral(" (*.gpro)"));
  dialog.setUpToSave(QString());
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The name is completed before the test for an existing file, so that the question concerns the
  // file that will really be written.
  const QString file = fileGetNameGpro(dialog.selectedFiles().first());
  if (QFileInfo::exists(file) &&
      prompts().question(this, QString(),
                         tr("File already exists...") + QStringLiteral("\n\n") +
                             tr("Overwrite this file?") + QLatin1Char('\n') + file) !=
          QMessageBox::Yes)
    return;
  // Relative names are read from the procedure file's folder: written into
  // another folder, they become absolute.
  const QString from =
      QDir(procedureFolder_.isEmpty() ? QDir::currentPath() : procedureFolder_).absolutePath();
  const QString to = QFileInfo(file).absolutePath();
  // Compares the paths as text. Two spellings of one folder count as a move, which does no more
  // than make the names absolute.
  const bool moved = from != to;
  if (moved) validated = resolvedProcedureFiles(validated, from);
  // gxWriteGXML writes what the document holds, so the commit has to come first. If writing fails,
  // the document keeps the new data and procedureFolder_ still names the old folder.
  commit(validated, sample);
  if (!writeProcedureFile(file)) return;
  procedureFolder_ = to;
  if (moved) {
    // The form shows what the file now holds.
    ui->lineEditProcRefDoc->setText(procedure.referenceDocument);
    ui->lineEditProcCalibEnFwhmFile->setText(procedure.energyCalibrationFile);
    ui->lineEditProcModelROIs->setText(procedure.roiFile);
    ui->lineEditProcModelAnalysis->setText(procedure.modelFile);
    if (procedure.includeReport) ui->lineEditProcReportFile->setText(procedure.reportTemplate);
  }
  // Last, because the setText calls above run handlers that call clearSaved.
  saved = true;
}

bool ProceduresDialog::writeProcedureFile(const QString& path) {
  if (gxWriteGXML(doc, path, GXML_WRITE_PROCEDURE) != 0) {
    prompts().critical(this, QString(), tr("Procedure data cannot be saved..."));
    return false;
  }
  return true;
}

// Looks at the sample group's enabled state instead of testing the file again, since
// checkForValidFile enables that group only for an existing efficiency file. The editor passes
// without a test, because a procedure may be edited and saved before it has such a file.
bool ProceduresDialog::checkEfficiencyFile() {
  if (!executeMode || ui->groupBoxProcSample->isEnabled()) return true;
  prompts().warning(this, QString(),
                    tr("Procedure is missing a valid efficiency calibration file...") +
                        QStringLiteral("\n\n") + tr("Please check your procedure settings"));
  return false;
}
