// The sample editor's material: the composition check, the completer over
// the shared materials list, loading a listed material and storing the
// document's material in the list after a successful Ok.
#include <QCompleter>

#include "DataFiles.h"
#include "FileKinds.h"
#include "Prompts.h"
#include "SampleComposition.h"
#include "SampleDialog.h"
#include "SavingFolders.h"
#include "XmlReaders.h"
#include "gx.h"
#include "ui_SampleDialog.h"

// Needs materialsPath_ to be set. The names read here feed the completer and also decide in
// writeSample whether a changed composition belongs to a listed material.
void dialogSampleEdit::setupMaterialCompleter() {
  ui->lineEditSampleMaterial->setPlaceholderText(
      tr("start typing to get the predefined materials list..."));
  materialNames_ = getIDsFromDataFile(kMaterialsData, materialsPath_);
  completer_ = new QCompleter(materialNames_, this);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  // The popup shows the whole list and moves to the best match instead of hiding the names that do
  // not match.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  ui->lineEditSampleMaterial->setCompleter(completer_);
  connect(completer_, QOverload<const QString&>::of(&QCompleter::activated), this,
          [this](const QString& name) { loadMaterialFromList(name); });
}

// Loads a listed material through a scratch document, so that the form changes only after the name
// was accepted, the list was read and the fractions passed. The document being edited is not
// touched; it receives the material at Ok.
int dialogSampleEdit::loadMaterialFromList(const QString& name) {
  void* scratch = createEmptyDocument();
  if (!scratch) return -1;
  const int set = gxSAMSetSampleMaterial(scratch, name);
  int read = set == 0 ? gxReadGXML(scratch, materialsPath_, GXML_READ_MATERIALS) : -1;
  // The listed composition's fractions are checked as typed ones are: a
  // record that holds one out of range is not taken.
  QString composition;
  if (read == 0 && gxSAMGetSampleComposition(scratch, &composition) == 0) {
    // Only the error about single fractions counts here. A listed composition with a wrong total
    // is still loaded, and checkComposition catches it at Ok.
    const QString error = editors::checkCompositionText(composition).error;
    if (!error.isEmpty()) {
      prompts().warning(this, QString(),
                        tr("The material %1 of the materials list was not taken:").arg(name) +
                            QStringLiteral("\n\n") + materialsPath_ + QLatin1Char('\n') + error);
      read = -1;
    }
  }
  if (set == 0 && read == 0) readMaterial(scratch);
  // Comes after readMaterial, which still reads from the scratch document.
  gxDelHarlin(&scratch);
  return set + read;
}

// Serves both the edited document at opening and the scratch document of a listed material.
void dialogSampleEdit::readMaterial(void* document) {
  QString text;
  if (gxSAMGetSampleMaterial(document, &text) == 0) ui->lineEditSampleMaterial->setText(text);
  if (gxSAMGetSampleComposition(document, &text) == 0)
    ui->textEditSampleMatCompo->setPlainText(text);
  // Must come last: setPlainText emits textChanged, and compositionEdited sets the flag. Cleared
  // earlier, freshly loaded text would count as a change by the user.
  compositionModified_ = false;
}

// Tells the user when a lone entry is taken as the whole: "H2O 95%" sums to 95, misses the
// tolerance, brings up the message and is still valid.
bool dialogSampleEdit::checkComposition() {
  const editors::CompositionCheck c =
      editors::checkCompositionText(ui->textEditSampleMatCompo->toPlainText());
  if (c.singleEntryTakenAsWhole)
    prompts().information(this, QString(),
                          tr("Sample composition") + QStringLiteral("\n\n") +
                              tr("As you have only one entry, its contribution is set to 100%."));
  return c.valid();
}

// Takes name and composition from the document and not from the form, so the list receives what
// the document holds after the write.
bool dialogSampleEdit::saveMaterialToList() {
  QString name, composition;
  if (!doc || gxSAMGetSampleMaterial(doc, &name) != 0 ||
      gxSAMGetSampleComposition(doc, &composition) != 0)
    return false;
  QString error;
  if (editors::writeMaterialRecord(materialsPath_, name, composition, &error)) return true;
  // The sample is set all the same; the list is left as it was.
  prompts().warning(this, QString(),
                    tr("The sample data was set, but the materials list could not be updated.") +
                        QStringLiteral("\n\n") + materialsPath_ + QLatin1Char('\n') + error);
  return false;
}

// Serves as the field's tooltip and as the explanation that writeSample adds to a refused
// composition. The first example adds up: 77.5 + 22.5 = 100.
QString dialogSampleEdit::compositionToolTip() const {
  return tr("Define sample composition, one entry per line, mass fraction in percent.") +
         QLatin1Char('\n') + tr("(NOTE: % sign can be excluded)") + QLatin1Char('\n') +
         tr("Example:") + QStringLiteral("\n C 77.5% \t\t NaCl 5%\n O 22.5% \t") + tr("or") +
         QStringLiteral("\t H2O 95%");
}
