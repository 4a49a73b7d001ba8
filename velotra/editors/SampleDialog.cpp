/*
 * Runs the sample editor: fills the form from a document, turns typed numbers into stored ones and
 * writes the form back on Ok. Mass and volume are kept in members in base units, while the line
 * edits show them divided by the selected unit's factor. Ok goes through acceptSampleData and
 * applySampleData to two passes of writeSample, the first on a scratch document with questions,
 * the second on the real one without. A snapshot taken between the passes undoes a partial second
 * write. The closing signal of the document state clears doc, which the write paths therefore
 * test.
 */
#include "SampleDialog.h"
#include "SampleComposition.h"

#include <QCloseEvent>
#include <QDoubleValidator>
#include <QPushButton>

#include "DataFiles.h"
#include "DocumentWrites.h"
#include "FileKinds.h"
#include "Prompts.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_SampleDialog.h"
#include "WindowGeometry.h"

namespace {
const QString kSampleGeometryKey = QStringLiteral("preferences/sampledialog/geometry");

// One row of a selection box. The code becomes the item's data, so boxes are read and set by code
// and not by position; the text is only marked for translation here and translated when the box is
// filled.
struct SampleEntry {
  int code;
  const char* text;
};
const SampleEntry kCategories[] = {{0, QT_TRANSLATE_NOOP("QObject", "Unknown")},
                                   {1, QT_TRANSLATE_NOOP("QObject", "Reference material")},
                                   {2, QT_TRANSLATE_NOOP("QObject", "Calibration source")},
                                   {3, QT_TRANSLATE_NOOP("QObject", "Generic")}};
const SampleEntry kSampleTypes[] = {{0, QT_TRANSLATE_NOOP("QObject", "Generic")},
                                    {1, QT_TRANSLATE_NOOP("QObject", "Point")},
                                    {2, QT_TRANSLATE_NOOP("QObject", "Marinelli beaker")},
                                    {3, QT_TRANSLATE_NOOP("QObject", "Filter")},
                                    {4, QT_TRANSLATE_NOOP("QObject", "Disc")},
                                    {5, QT_TRANSLATE_NOOP("QObject", "Cylinder")},
                                    {6, QT_TRANSLATE_NOOP("QObject", "Cube")},
                                    {7, QT_TRANSLATE_NOOP("QObject", "Bottle")}};
// Display order of the unit boxes, by unit code.
const int kMassUnits[] = {1, 0, 2, 3};
const int kVolumeUnits[] = {4, 3, 2, 1, 0};
// Must stay equal to the code of "Point" in kSampleTypes, because sampleTypeChanged compares the
// selected item's data with it.
constexpr int kPointType = 1;

// Selects the preferred unit from the settings, code 0 when the key is absent. A code that the box
// does not hold gives -1 from findData, and the selection stays as it was.
void preselect(QComboBox* box, const char* key) {
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("preferences/model"));
  const int at = box->findData(settings.value(QLatin1String(key), 0).toInt());
  settings.endGroup();
  if (at >= 0) box->setCurrentIndex(at);
}

// Selects by code and leaves the box alone for an unknown code, so an unexpected value in a
// document does not empty the selection.
void selectData(QComboBox* box, int code) {
  const int at = box->findData(code);
  if (at >= 0) box->setCurrentIndex(at);
}
}  // namespace

// The order matters: the boxes are filled and preselected before connectSignals, so that filling
// them does not run the slots, and the document is read after it, so that a stored point type does
// reach sampleTypeChanged.
dialogSampleEdit::dialogSampleEdit(void* document, QWidget* parent, velotra::DocumentState* state)
    : QDialog(parent), ui(new Ui::dialogSampleEdit) {
  ui->setupUi(this);
  setWindowTitle(tr("Sample editor"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  doc = document;
  state_ = state;
  if (state_)
    connect(state_, &velotra::DocumentState::closing, this, [this]() {
      // Cleared before reject(), so that nothing run from the rejection can still reach the
      // closing document through doc.
      doc = nullptr;
      reject();
    });

  ui->dateTimeEditSampleDate->setDate(QDate::currentDate());
  ui->comboBoxSampleCategory->clear();
  for (const SampleEntry& e : kCategories)
    ui->comboBoxSampleCategory->addItem(QObject::tr(e.text), e.code);
  ui->comboBoxSampleType->clear();
  for (const SampleEntry& e : kSampleTypes)
    ui->comboBoxSampleType->addItem(QObject::tr(e.text), e.code);

  // One validator, owned by the dialog, serves all four number fields.
  auto* numbers = new QDoubleValidator(this);
  numbers->setNotation(QDoubleValidator::ScientificNotation);
  numbers->setDecimals(6);
  ui->lineEditSampleMass->setValidator(numbers);
  ui->lineEditSampleMassUnc->setValidator(numbers);
  for (int code : kMassUnits) ui->comboBoxSampleMassUnits->addItem(massUnitName(code), code);
  preselect(ui->comboBoxSampleMassUnits, "units/mass");
  ui->lineEditSampleVolume->setValidator(numbers);
  ui->lineEditSampleVolumeUnc->setValidator(numbers);
  for (int code : kVolumeUnits) ui->comboBoxSampleVolumeUnits->addItem(volumeUnitName(code), code);
  preselect(ui->comboBoxSampleVolumeUnits, "units/volume");
  ui->dateTimeEditSampleDate->setCalendarPopup(true);

  // The path has to be known before the completer is set up, since the list of names is read from
  // it.
  materialsPath_ = editors::materialsListPath();
  setupMaterialCompleter();
  compositionModified_ = false;
  connectSignals();
  if (doc) readSampleData();
  ui->textEditSampleMatCompo->setToolTip(compositionToolTip());
  editors::restoreGeometry(this, kSampleGeometryKey);
}

// Defined here, where ui_SampleDialog.h makes the Ui class complete; the unique_ptr in the header
// could not delete a class that is only forward declared.
dialogSampleEdit::~dialogSampleEdit() = default;

// The number fields report through editingFinished, which setText does not emit. The slots can
// therefore rewrite their own field without being called again, but code that sets a field must
// call the slot itself.
void dialogSampleEdit::connectSignals() {
  connect(ui->lineEditSampleMass, &QLineEdit::editingFinished, this, &dialogSampleEdit::massEdited);
  connect(ui->lineEditSampleMassUnc, &QLineEdit::editingFinished, this,
          &dialogSampleEdit::massUncertaintyEdited);
  connect(ui->comboBoxSampleMassUnits, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &dialogSampleEdit::massUnitChanged);
  connect(ui->lineEditSampleVolume, &QLineEdit::editingFinished, this,
          &dialogSampleEdit::volumeEdited);
  connect(ui->lineEditSampleVolumeUnc, &QLineEdit::editingFinished, this,
          &dialogSampleEdit::volumeUncertaintyEdited);
  connect(ui->comboBoxSampleVolumeUnits, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &dialogSampleEdit::volumeUnitChanged);
  connect(ui->textEditSampleMatCompo, &QTextEdit::textChanged, this,
          &dialogSampleEdit::compositionEdited);
  connect(ui->comboBoxSampleType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &dialogSampleEdit::sampleTypeChanged);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &dialogSampleEdit::acceptSampleData);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ui->buttonBox->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
          &dialogSampleEdit::resetSampleData);
}

void dialogSampleEdit::showNumber(QLineEdit* field, double value) {
  // As a person reads a mass or a volume: "2.5", "5000", not "2.500E+00".
  field->setText(readableNumber(value, 6));
}

// Takes over each value whose getter returns 0 and leaves the form's default where it does not. It
// works with the signals connected, so selecting a type or a unit here also runs the matching
// slot.
void dialogSampleEdit::readSampleData() {
  QString text;
  if (gxSAMGetSampleID(doc, &text) == 0) ui->lineEditSampleId->setText(text);
  if (gxSAMGetSampleOperator(doc, &text) == 0) ui->lineEditSampleOperator->setText(text);
  QDateTime date;
  if (gxSAMGetSampleDateTime(doc, &date) == 0 && date.isValid())
    ui->dateTimeEditSampleDate->setDateTime(date);
  int code = 0;
  if (gxSAMGetSampleCategory(doc, &code) == 0) selectData(ui->comboBoxSampleCategory, code);
  // Comes before mass, volume and material: a stored point type makes sampleTypeChanged overwrite
  // those fields, and the values read below then replace what it put there.
  if (gxSAMGetSampleType(doc, &code) == 0) selectData(ui->comboBoxSampleType, code);
  double value = 0, unc = 0;
  int unit = 0;
  if (gxSAMGetSampleMass(doc, &value, &unc, &unit) == 0 && value > 0) {
    mass_ = value;
    massUnc_ = unc;
    selectData(ui->comboBoxSampleMassUnits, unit);
    // Called by hand because selectData emits nothing when the unit was already selected, and the
    // fields would then not show the new numbers. After a real change the slot has simply run
    // twice with the same values.
    massUnitChanged();
  }
  // Cleared so that nothing read for the mass can pass as a volume.
  value = unc = 0;
  unit = 0;
  if (gxSAMGetSampleVolume(doc, &value, &unc, &unit) == 0 && value > 0) {
    volume_ = value;
    volumeUnc_ = unc;
    selectData(ui->comboBoxSampleVolumeUnits, unit);
    volumeUnitChanged();
  }
  readMaterial(doc);
}

// Reads a field in its own locale, shows the number again in the common format and returns it in
// the stored unit. Text that is no number becomes 0, which writeSample later refuses for a mass or
// volume. With a unit factor of 1000, a typed 2.5 is returned as 2500.
double dialogSampleEdit::edited(QLineEdit* field, const QComboBox* units, bool mass) {
  bool ok = false;
  double v = field->locale().toDouble(field->text(), &ok);
  if (!ok) v = 0;
  showNumber(field, v);
  const int code = units->currentData().toInt();
  return v * (mass ? massUnitFactor(code) : volumeUnitFactor(code));
}

void dialogSampleEdit::massEdited() {
  mass_ = edited(ui->lineEditSampleMass, ui->comboBoxSampleMassUnits, true);
}

void dialogSampleEdit::massUncertaintyEdited() {
  massUnc_ = edited(ui->lineEditSampleMassUnc, ui->comboBoxSampleMassUnits, true);
}

void dialogSampleEdit::volumeEdited() {
  volume_ = edited(ui->lineEditSampleVolume, ui->comboBoxSampleVolumeUnits, false);
}

void dialogSampleEdit::volumeUncertaintyEdited() {
  volumeUnc_ = edited(ui->lineEditSampleVolumeUnc, ui->comboBoxSampleVolumeUnits, false);
}

// A new unit only changes what is shown; the stored values stay.
void dialogSampleEdit::massUnitChanged() {
  // The inverse of the conversion in edited(): a stored 2500 with a factor of 1000 is shown as
  // 2.5. Dividing the stored value each time, and not the shown text, keeps repeated unit changes
  // from adding up rounding errors.
  const double f = massUnitFactor(ui->comboBoxSampleMassUnits->currentData().toInt());
  showNumber(ui->lineEditSampleMass, mass_ / f);
  showNumber(ui->lineEditSampleMassUnc, massUnc_ / f);
}

void dialogSampleEdit::volumeUnitChanged() {
  const double f = volumeUnitFactor(ui->comboBoxSampleVolumeUnits->currentData().toInt());
  showNumber(ui->lineEditSampleVolume, volume_ / f);
  showNumber(ui->lineEditSampleVolumeUnc, volumeUnc_ / f);
}

// Runs for text set by code as well as for typing, which is why readMaterial clears the flag after
// it fills the field.
void dialogSampleEdit::compositionEdited() { compositionModified_ = true; }

// Locks the mass, volume and material groups for a point source and fills them with fixed entries.
// Going back to another type only unlocks the groups; the earlier entries do not return.
void dialogSampleEdit::sampleTypeChanged() {
  const bool point = ui->comboBoxSampleType->currentData().toInt() == kPointType;
  ui->groupBoxSampleMassVol->setEnabled(!point);
  ui->groupBoxSampleMat->setEnabled(!point);
  if (!point) return;
  // A point source: one unit of each, no material.
  ui->lineEditSampleMass->setText(QStringLiteral("1."));
  // setText emits no editingFinished, so without this call mass_ would keep its old value while
  // the field shows the new one. The three calls below are needed for the same reason.
  massEdited();
  ui->lineEditSampleMassUnc->setText(QStringLiteral("0."));
  massUncertaintyEdited();
  ui->lineEditSampleVolume->setText(QStringLiteral("1."));
  volumeEdited();
  ui->lineEditSampleVolumeUnc->setText(QStringLiteral("0."));
  volumeUncertaintyEdited();
  ui->lineEditSampleMaterial->clear();
  ui->textEditSampleMatCompo->clear();
}

// Called from applySampleData right before the real write, so it holds the sample as it is at Ok,
// including changes made since the editor opened.
dialogSampleEdit::Snapshot dialogSampleEdit::readSnapshot(void* document) const {
  Snapshot s;
  gxSAMGetSampleID(document, &s.id);
  gxSAMGetSampleOperator(document, &s.op);
  gxSAMGetSampleDateTime(document, &s.date);
  gxSAMGetSampleCategory(document, &s.category);
  gxSAMGetSampleType(document, &s.type);
  gxSAMGetSampleMaterial(document, &s.material);
  gxSAMGetSampleComposition(document, &s.composition);
  // A failed read counts as zero for both numbers, whatever the call left in them.
  if (gxSAMGetSampleMass(document, &s.mass, &s.massUnc, &s.massUnit) != 0) s.mass = s.massUnc = 0;
  if (gxSAMGetSampleVolume(document, &s.volume, &s.volumeUnc, &s.volumeUnit) != 0)
    s.volume = s.volumeUnc = 0;
  if (gxSAMGetSampleDensity(document, &s.density, &s.densityUnc) != 0) s.density = s.densityUnc = 0;
  return s;
}

// Writes back every field, however far the failed pass came. Results are not looked at, so one
// refused field does not stop the ones after it.
void dialogSampleEdit::restore(void* document, const Snapshot& s) const {
  gxSAMSetSampleID(document, s.id);
  gxSAMSetSampleOperator(document, s.op);
  gxSAMSetSampleDateTime(document, s.date);
  gxSAMSetSampleCategory(document, s.category);
  gxSAMSetSampleType(document, s.type);
  gxSAMSetSampleMaterial(document, s.material);
  gxSAMSetSampleComposition(document, s.composition);
  gxSAMSetSampleMass(document, s.mass, s.massUnc, s.massUnit);
  gxSAMSetSampleVolume(document, s.volume, s.volumeUnc, s.volumeUnit);
  gxSAMSetSampleDensity(document, s.density, s.densityUnc);
}

// Writes field by field and stops at the first refusal, which leaves the earlier fields written;
// the caller has to discard or restore the document. With ask set it may open prompts and checks
// the composition, without it the pass is silent.
bool dialogSampleEdit::writeSample(void* document, QStringList* messages, bool ask) {
  // An empty message still fails the pass but adds no reason, which is how a declined question is
  // told apart from a refused value.
  auto fail = [&](const QString& m) {
    if (!m.isEmpty()) messages->append(m);
    return false;
  };
  if (gxSAMSetSampleID(document, ui->lineEditSampleId->text().trimmed()) != 0)
    return fail(tr("Not valid sample ID."));
  if (gxSAMSetSampleOperator(document, ui->lineEditSampleOperator->text().trimmed()) != 0)
    return fail(tr("Not valid sample operator."));
  if (gxSAMSetSampleDateTime(document, ui->dateTimeEditSampleDate->dateTime()) != 0)
    return fail(tr("Not valid sample date/time."));
  if (gxSAMSetSampleCategory(document, ui->comboBoxSampleCategory->currentData().toInt()) != 0)
    return fail(tr("Not valid sample category."));
  if (gxSAMSetSampleType(document, ui->comboBoxSampleType->currentData().toInt()) != 0)
    return fail(tr("Not valid sample type."));
  // A disabled material field skips name and composition together, along with their checks, so
  // this pass leaves the document's own entries as they are.
  if (ui->lineEditSampleMaterial->isEnabled()) {
    const QString name = ui->lineEditSampleMaterial->text().trimmed();
    // Asked only if the composition was edited and the name is, letter for letter, one of those
    // read from the list at opening. "water" beside a listed "Water" counts as a new material and
    // raises no question.
    if (ask && compositionModified_ && materialNames_.contains(name, Qt::CaseSensitive)) {
      const auto answer = prompts().question(
          this, QString(),
          tr("You have changed existing material composition...") + QStringLiteral("\n\n") +
              tr("If you want to define a new material, please set another name.") +
              QLatin1Char('\n') + tr("Do you want to update existing material?"),
          QMessageBox::Yes | QMessageBox::No);
      if (answer != QMessageBox::Yes) return fail(QString());
    }
    if (gxSAMSetSampleMaterial(document, name) != 0)
      return fail(tr("Not valid sample material name."));
    // The fractions are checked once, in the pass that asks: each of them
    // a percentage, then their sum. A sample of no named material and no
    // composition is one of mass and volume alone: there is nothing to add
    // up.
    const bool noMaterial =
        name.isEmpty() && ui->textEditSampleMatCompo->toPlainText().trimmed().isEmpty();
    const QString badFraction =
        ask && !noMaterial ? editors::checkCompositionText(ui->textEditSampleMatCompo->toPlainText()).error
                           : QString();
    if (!badFraction.isEmpty())
      return fail(tr("Not valid sample composition. Please check your definition is right.") +
                  QLatin1Char('\n') + badFraction);
    // The test of ask must come first, because checkComposition can show a message about a single
    // entry and would show it again in the second pass.
    if (ask && !noMaterial && !checkComposition())
      return fail(
          tr("Total fraction contribution must be 100%(±0.1%), please check your entered values."));
    if (gxSAMSetSampleComposition(document, ui->textEditSampleMatCompo->toPlainText().trimmed()) !=
        0)
      return fail(tr("Not valid sample composition. Please check your definition is right.") +
                  QLatin1Char('\n') + compositionToolTip());
  }
  const int massUnit = ui->comboBoxSampleMassUnits->currentData().toInt();
  // Written as !(mass_ > 0) so that a NaN is refused together with zero and negative values. The
  // number goes in as stored, not in the displayed unit, and the unit code goes with it.
  if (!(mass_ > 0) || gxSAMSetSampleMass(document, mass_, massUnc_, massUnit) != 0)
    return fail(tr("Not valid sample mass."));
  const int volumeUnit = ui->comboBoxSampleVolumeUnits->currentData().toInt();
  if (!(volume_ > 0) || gxSAMSetSampleVolume(document, volume_, volumeUnc_, volumeUnit) != 0)
    return fail(tr("Not valid sample volume."));
  // Derived from the stored mass and volume, never typed. It comes after both were found to be
  // above 0, so a zero volume does not reach the calculation.
  const stDataHolder density = sampleDensity(mass_, massUnc_, volume_, volumeUnc_);
  if (!(density.value > 0) ||
      gxSAMSetSampleDensity(document, density.value, density.uncertainty) != 0)
    return fail(tr("Not valid sample density."));
  return true;
}

// Tries the form on a scratch document, asks for permission, then writes the real one. It can
// return false with no message: without a document, after a declined question, or when mayWrite
// refuses.
bool dialogSampleEdit::applySampleData(void* document, QStringList* messages) {
  QStringList ignored;
  if (!messages) messages = &ignored;
  if (!document) return false;
  // Everything is tried on a scratch document first, so a refused value
  // leaves the document's sample whole.
  void* scratch = createEmptyDocument();
  if (!scratch) {
    messages->append(tr("Sample data cannot be checked."));
    return false;
  }
  const bool fits = writeSample(scratch, messages, true);
  // Released before the result is looked at, so that both outcomes free it.
  gxDelHarlin(&scratch);
  if (!fits) return false;
  // Asked only after the form has passed, so an entry that is refused anyway does not bring up the
  // question of writing.
  if (!editors::mayWrite(state_, this, velotra::DocumentChange::Records)) return false;
  const Snapshot before = readSnapshot(document);
  // A value that fitted the scratch document can still be refused here, hence the restore. With
  // ask off the user is not questioned a second time.
  if (!writeSample(document, messages, false)) {
    restore(document, before);
    return false;
  }
  // Sent only after a complete write; a restored document reports no change.
  editors::notifyChanged(state_, velotra::DocumentChange::Records);
  return true;
}

// Keeps the dialog open when the data was not applied, so the entries can be corrected. The
// warning is left out when there is no reason to show, as after a declined update of a listed
// material.
void dialogSampleEdit::acceptSampleData() {
  QStringList messages;
  if (!applySampleData(doc, &messages)) {
    if (!messages.isEmpty())
      prompts().warning(this, QString(),
                        tr("Applying sample data...") + QStringLiteral("\n\n") +
                            tr("Sample data cannot be set:") + QLatin1Char('\n') +
                            messages.join(QLatin1Char('\n')));
    return;
  }
  // Reads the material back from the document, so it must follow the successful write. Its result
  // is not used: the sample is already set, and the dialog closes even if the list could not be
  // updated.
  saveMaterialToList();
  accept();
}

void dialogSampleEdit::resetSampleData() {
  const auto answer = prompts().question(this, QString(),
                                         tr("Reseting sample data...") + QStringLiteral("\n\n") +
                                             tr("Are you sure you want to reset all sample data?"),
                                         QMessageBox::Yes | QMessageBox::Cancel);
  // doc is tested after the answer and not before the question, since the closing signal can clear
  // it in the meantime.
  if (answer != QMessageBox::Yes || !doc) return;
  if (!editors::mayWrite(state_, this, velotra::DocumentChange::Records)) return;
  gxSAMResetSampleData(doc);
  editors::notifyChanged(state_, velotra::DocumentChange::Records);
  // Closes at once, because the form still shows the values from before the reset and is not read
  // again.
  accept();
}

// The geometry is stored first, while the window is still open; the base class then turns the
// close into a reject().
void dialogSampleEdit::closeEvent(QCloseEvent* event) {
  editors::storeGeometry(this, kSampleGeometryKey);
  QDialog::closeEvent(event);
}
