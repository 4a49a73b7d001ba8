// The Data files page: default template, nuclear and radiation libraries,
// detectors database, and the data files storage location.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "IconsColours.h"
#include "PreferenceDialog.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "VelotraSettings.h"
#include "ui_PreferenceDialog.h"

namespace {
// The library keys are relative to this group and are reached between beginGroup and endGroup, or
// joined to it with a slash. The template, detector, root and structure keys below are full paths
// and need no open group.
const QString kLibraryGroup = QStringLiteral("preferences/nuclearLibrary");
const QString kLibraryKey = QStringLiteral("nuclearLibraryFileLocation");
const QString kTemplateKey = QStringLiteral("preferences/templateFiles/defaultFullTemplate");
const QString kDetectorKey = QStringLiteral("default_data_dirs/DetectorData");
const QString kRootKey = QStringLiteral("default_saving_dirs/root");
const QString kStructureKey = QStringLiteral("default_saving_dirs/useStructure");

// Builds a path in the per-user application data folder. It neither creates the folder nor checks
// that the file is there, so callers test for existence where it matters.
QString appDataFile(const QString& name) {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .absoluteFilePath(name);
}

QString detectorsDefaultFile() { return appDataFile(QStringLiteral("tovrin_detectors.gdat")); }

// One file named two ways (a relative path, "..", a link) is one file.
bool sameFile(const QString& a, const QString& b) {
  // canonicalFilePath resolves links and "..", but is empty for a file that does not exist. Only
  // when both files exist can the canonical names decide; otherwise the absolute names are
  // compared, and links are not followed.
  const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
  if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
  return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The directory counterpart of sameFile. When either directory is missing, cleanPath still folds
// "..", so "/data/x/../y" and "/data/y" compare equal.
bool sameDirectory(const QString& a, const QString& b) {
  const QString ca = QDir(a).canonicalPath(), cb = QDir(b).canonicalPath();
  if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
  return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

// Read-only blocks typing but not setText or clear, so a path changes only through the dialogs and
// buttons of the page. The connection ends with the context object, which keeps a callback that
// captured the dialog from running after the dialog is gone.
void addSearchAction(QLineEdit* edit, QObject* context, std::function<void()> run) {
  edit->setReadOnly(true);
  QAction* search = edit->addAction(QIcon(QStringLiteral(":/main/icons/main/Search.png")),
                                    QLineEdit::TrailingPosition);
  QObject::connect(search, &QAction::triggered, context, [run](bool) { run(); });
}
}  // namespace

void PreferenceDialog::initDataFilesPage() {
  addSearchAction(ui->lineEditFullTemplate, this, [this] { selectDefaultFullTemplate(); });
  ui->toolButtonFullTemplateClear->setToolTip(tr("Clear the default full template file"));
  ui->toolButtonFullTemplateClear->setIcon(QIcon(QStringLiteral(":/main/icons/main/Clear.png")));
  // Clearing changes only the field. The stored template path stays until saveDefaultFullTemplate
  // writes the empty text.
  connect(ui->toolButtonFullTemplateClear, &QToolButton::clicked, ui->lineEditFullTemplate,
          &QLineEdit::clear);
  addSearchAction(ui->lineEditNukLibFile, this, [this] { selectFullNucLib(); });
  ui->toolButtonNukLibRestore->setToolTip(tr("Restore default application library (as installed)"));
  connect(ui->toolButtonNukLibRestore, &QToolButton::clicked, this,
          [this](bool) { restoreDefaultNuclearLibrary(); });
  addSearchAction(ui->lineEditRadLib, this, [this] { selectRadiationLib(); });
  connect(ui->indicatorColorToolButton, SIGNAL(clicked(bool)), this,
          SLOT(showIndicatorColorDialog()));
  // These string-based connections are matched by name at run time, so the slot's spelling here
  // must equal the one declared in the header. Renaming only one of them still compiles, but the
  // button then does nothing.
  connect(ui->indicatorHighColorToolButton, SIGNAL(clicked(bool)), this,
          SLOT(showInidcatorHighlightColorDialog()));
  ui->toolButtonRadLibClear->setToolTip(tr("Clear the default radiations library file"));
  ui->toolButtonRadLibClear->setIcon(QIcon(QStringLiteral(":/main/icons/main/Clear.png")));
  connect(ui->toolButtonRadLibClear, &QToolButton::clicked, ui->lineEditRadLib, &QLineEdit::clear);
  ui->comboBoxIndicatorIntensity->hide();
  ui->labelRadLibIntensityCutoff->hide();
  ui->doubleSpinBoxRadLibIntensityCutoff->hide();
  addSearchAction(ui->lineEditDetectorsDataFile, this, [this] { selectDetectorsDataFile(); });
  connect(ui->toolButtonDetectorsDataFileDefault, &QToolButton::clicked, this,
          [this](bool) { restoreDefaultDetectorsDataFile(); });
}

void PreferenceDialog::loadDefaultFullTemplate() {
  // With nothing stored the field is empty, which stands for no default template.
  ui->lineEditFullTemplate->setText(VelotraSettings().value(kTemplateKey, QString()).toString());
}

void PreferenceDialog::loadNuclearLibrarySettings() {
  VelotraSettings own;
  // While a save cycle runs, reads go through its shared store; otherwise the local one serves.
  // The save methods choose their store in the same way.
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  // The store may be the shared one, so the group has to be closed again before returning. A group
  // left open would prefix the keys of whatever uses the store next.
  s.beginGroup(kLibraryGroup);
  ui->lineEditNukLibFile->setText(s.value(kLibraryKey, QString()).toString());
  ui->lineEditRadLib->setText(s.value(QStringLiteral("defaultRadLines"), QString()).toString());
  // The two fallback colours, here and for the highlight below, are repeated in
  // restoreRadiationLibraryDefaults; change them in both places.
  indicatorColor =
      storedColour(s.value(QStringLiteral("nuclearLibraryIndicatorColor")), QColor(0, 100, 0));
  styleColorButton(ui->indicatorColorToolButton, indicatorColor);
  indicatorHighlightColor =
      storedColour(s.value(QStringLiteral("nuclearLibraryHighLighColor")), QColor(255, 255, 0));
  styleColorButton(ui->indicatorHighColorToolButton, indicatorHighlightColor);
  s.endGroup();
}

void PreferenceDialog::loadDetectorsDataFile() {
  // The default path is shown when nothing is stored, whether or not that file exists. A later
  // save then writes it as an ordinary stored value.
  ui->lineEditDetectorsDataFile->setText(
      VelotraSettings().value(kDetectorKey, detectorsDefaultFile()).toString());
}

void PreferenceDialog::saveDefaultFullTemplate() {
  VelotraSettings own;
  (cycle_ ? *cycle_ : own).setValue(kTemplateKey, ui->lineEditFullTemplate->text().trimmed());
}

// Stores the page's library settings and, when another nuclear library was chosen, first renames
// the previously stored one aside. The file on disk therefore changes during the save, not when
// the new library is picked.
void PreferenceDialog::saveNuclearLibrarySettings() {
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  s.beginGroup(kLibraryGroup);
  // Read before the setValue below overwrites it: this is the only record of which file has to be
  // renamed.
  const QString previous = s.value(kLibraryKey, QString()).toString();
  const QString chosen = ui->lineEditNukLibFile->text().trimmed();
  // The tests run left to right, so the rename is tried only for an existing stored file that
  // differs from the chosen one. If it fails, the field goes back to the previous path and the
  // choice is dropped. If restoreDefaultNuclearLibrary has already renamed the stored file, isFile
  // is false here and nothing is renamed a second time.
  if (QFileInfo(previous).isFile() && !sameFile(previous, chosen) &&
      stampNuclearLibraryFile(this, previous).isEmpty())
    ui->lineEditNukLibFile->setText(previous);
  // The field is read again instead of using the chosen value, because a failed rename has just
  // put the previous path back into it.
  s.setValue(kLibraryKey, ui->lineEditNukLibFile->text().trimmed());
  s.setValue(QStringLiteral("defaultRadLines"), ui->lineEditRadLib->text().trimmed());
  s.setValue(QStringLiteral("nuclearLibraryIndicatorColor"), indicatorColor);
  s.setValue(QStringLiteral("nuclearLibraryHighLighColor"), indicatorHighlightColor);
  s.endGroup();
}

void PreferenceDialog::saveDetectorsDataFile() {
  VelotraSettings own;
  (cycle_ ? *cycle_ : own).setValue(kDetectorKey, ui->lineEditDetectorsDataFile->text().trimmed());
}

// Resets only the field and the two colours in the dialog; the store keeps its values until
// saveNuclearLibrarySettings runs. The nuclear library path is not touched.
void PreferenceDialog::restoreRadiationLibraryDefaults() {
  ui->lineEditRadLib->clear();
  indicatorColor = QColor(0, 100, 0);
  indicatorHighlightColor = QColor(255, 255, 0);
  styleColorButton(ui->indicatorColorToolButton, indicatorColor);
  styleColorButton(ui->indicatorHighColorToolButton, indicatorHighlightColor);
}

void PreferenceDialog::restoreDefaultDetectorsDataFile() {
  const QString file = detectorsDefaultFile();
  // If the default file is missing, the path already shown is kept and no message appears.
  if (QFileInfo(file).isFile()) ui->lineEditDetectorsDataFile->setText(file);
}

QString PreferenceDialog::stampNuclearLibraryFile(QWidget* parent, const QString& file) {
  // A missing file gives an empty result without a warning, while a failed rename gives an empty
  // result after one. A caller that must tell the two apart checks whether the file still exists.
  if (!QFileInfo::exists(file)) return QString();
  const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
  // Exactly four characters are cut, which fits a dot and a three-letter extension: "nukeLib.xml"
  // has 11 characters, 7 remain, and the result is "nukeLib_", the stamp and ".xml". The folder
  // part of the path is kept, so the file stays in its directory.
  const QString stamped = file.left(file.size() - 4) + QLatin1Char('_') +
                          now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".xml");
  // A rename never replaces a file: a stamp name already taken fails here
  // and the library stays where it was.
  if (!QFileInfo::exists(stamped) && QFile::rename(file, stamped)) return stamped;
  prompts().message(parent, QMessageBox::Warning, QString(),
                    tr("The nuclear library file could not be changed...") +
                        QStringLiteral("\n\n") +
                        tr("Please make sure the current directory is writable."));
  return QString();
}

void PreferenceDialog::restoreDefaultNuclearLibrary() {
  const QString info =
      tr("Your current copy will be kept (with date/time stamp) and the default application copy "
         "will be used from now on.") +
      QLatin1Char('\n') +
      tr("If you want to use another file in the future, you can browse for it again.") +
      QStringLiteral("\n\n") + tr("Do you want to proceed?");
  // Any answer other than Yes leaves both the file and the field as they are.
  if (prompts().message(this, QMessageBox::Question, QString(),
                        tr("Restore default nuclear library...") + QStringLiteral("\n\n") + info,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // This is the path shown in the field, which may have been picked in this dialog and not stored
  // yet.
  const QString current = ui->lineEditNukLibFile->text().trimmed();
  const QString copy = appDataFile(QStringLiteral("nukeLib.xml"));
  // The application-data copy is the default: restoring it over itself
  // renames nothing.
  if (!current.isEmpty() && !sameFile(current, copy)) {
    // The rename happens now, without waiting for OK, and a Cancel does not undo it.
    const QString stamped = stampNuclearLibraryFile(this, current);
    // There are three outcomes. After a rename, listeners get the old and new paths and the user
    // is told to restart. If the file is still there, the rename failed and the method stops. If
    // the file never existed, there is nothing to keep and the default copy is simply shown.
    if (!stamped.isEmpty()) {
      emit nuclearLibraryRenamed(current, stamped);
      prompts().message(this, QMessageBox::Warning, QString(),
                        tr("The program must be restarted for this change to take effect."));
    } else if (QFileInfo::exists(current)) {
      return;  // the rename failed and was told: keep the library shown
    }
  }
  // Stored by OK; after a Cancel the stored name is gone and the next start
  // falls back to the same copy.
  ui->lineEditNukLibFile->setText(copy);
}

void PreferenceDialog::selectFullNucLib() {
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  // No group is open here, so the full key is put together from group and key. The dialog starts
  // at the stored library, not at one picked since.
  const QString stored =
      s.value(kLibraryGroup + QLatin1Char('/') + kLibraryKey, QString()).toString();
  const QString file = prompts().openFileName(this, tr("Select nuclear library file"), stored,
                                              tr("XML files (*.xml)"));
  if (file.isEmpty()) return;
  // Only the field changes. The old library is renamed and the new path stored when
  // saveNuclearLibrarySettings runs.
  ui->lineEditNukLibFile->setText(file);
  prompts().message(this, QMessageBox::Warning, QString(),
                    tr("The program must be restarted for this change to take effect."));
}

// Picks the starting folder for a file dialog. With the structure on, the folder stored for the
// kind wins and the shown file is ignored; with it off, the shown file's folder is used if it
// exists, otherwise the root. For example, with root "/data", structure on and no entry for
// "Templates", the result is "/data"; with it off and "/work/t.gxml" shown, it is "/work" if that
// folder exists.
QString PreferenceDialog::fileDialogFolder(const QString& subFolder, const QString& current) const {
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  const QString root = s.value(kRootKey, defaultSavingRoot()).toString();
  if (s.value(kStructureKey, true).toBool())
    return s.value(QStringLiteral("default_saving_dirs/") + subFolder, root).toString();
  const QString shown = current.trimmed();
  // The folder is tested, not the file, so the dialog still opens in the right place after the
  // file itself was deleted or moved.
  if (!shown.isEmpty() && QFileInfo(shown).absoluteDir().exists())
    return QFileInfo(shown).absolutePath();
  return root;
}

void PreferenceDialog::selectRadiationLib() {
  const QString file = prompts().openFileName(
      this, tr("Select default radiation library"),
      fileDialogFolder(QStringLiteral("Radiation_libraries"), ui->lineEditRadLib->text()),
      tr("Radiation lines (*.grad *.gxml)"));
  // A cancelled dialog returns an empty name, and the current choice is kept. The other file
  // selections on this page follow the same rule.
  if (!file.isEmpty()) ui->lineEditRadLib->setText(file);
}

void PreferenceDialog::selectDefaultFullTemplate() {
  const QString file = prompts().openFileName(
      this, tr("Select default full template file"),
      fileDialogFolder(QStringLiteral("Templates"), ui->lineEditFullTemplate->text()),
      tr("Full template") + QStringLiteral(" (*.gxml)"));
  if (!file.isEmpty()) ui->lineEditFullTemplate->setText(file);
}

void PreferenceDialog::selectDetectorsDataFile() {
  // Starts from the folder of the stored database, not from the path shown, and does not use the
  // folder rules of fileDialogFolder.
  const QString stored = VelotraSettings().value(kDetectorKey, QString()).toString();
  const QString file =
      prompts().openFileName(this, tr("Select detectors data file"),
                             QFileInfo(stored).absolutePath(), tr("data files (*.gdat)"));
  if (!file.isEmpty()) ui->lineEditDetectorsDataFile->setText(file);
}

void PreferenceDialog::showIndicatorColorDialog() {
  // The picked colour lives in the member until saveNuclearLibrarySettings stores it.
  pickAndStyle(indicatorColor, ui->indicatorColorToolButton);
}

void PreferenceDialog::showInidcatorHighlightColorDialog() {
  pickAndStyle(indicatorHighlightColor, ui->indicatorHighColorToolButton);
}

// ---- data files storage location ----

void PreferenceDialog::initDataFilesLocation() {
  ui->lineEditDataFilesLocation->setReadOnly(true);
  connect(ui->toolButtonDataFilesRestoreDefault, &QToolButton::clicked, this,
          [this](bool) { restoreDefaultDataFilesLocation(); });
  // toggled is emitted for changes made by code as well as by the user. Code that sets this box
  // must block its signals, or the note pops up unasked.
  connect(ui->checkBoxDataFilesUseStructure, &QCheckBox::toggled, this,
          [this](bool on) { structureNote(on); });
  addSearchAction(ui->lineEditDataFilesLocation, this, [this] { changeDataFilesLocation(); });
}

void PreferenceDialog::structureNote(bool checked) {
  if (!checked) return;
  prompts().message(this, QMessageBox::Warning, QString(),
                    tr("Data files directories structure...") + QStringLiteral("\n\n") +
                        tr("Note that in this case the directories structure will be created at "
                           "selected location "
                           "(if they don't exist)."));
}

void PreferenceDialog::loadDataFilesLocation() {
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  ui->lineEditDataFilesLocation->setText(s.value(kRootKey, defaultSavingRoot()).toString());
  // Without the blocker, loading a stored true into an unchecked box would show the structure
  // note. It lasts to the end of the method and so covers the setChecked below.
  const QSignalBlocker quiet(ui->checkBoxDataFilesUseStructure);
  ui->checkBoxDataFilesUseStructure->setChecked(s.value(kStructureKey, true).toBool());
}

void PreferenceDialog::saveDataFilesLocation() {
  const QString root = ui->lineEditDataFilesLocation->text().trimmed();
  // A failure is reported but not returned, so the caller cannot tell and carries on with whatever
  // follows.
  if (updateFileSavingDirs(root, ui->checkBoxDataFilesUseStructure->isChecked())) return;
  prompts().message(this, QMessageBox::Warning, QString(),
                    tr("Data files storage") + QStringLiteral("\n\n") +
                        tr("The folders of the data files location could not be created:") +
                        QLatin1Char('\n') + root);
}

void PreferenceDialog::restoreDefaultDataFilesLocation() {
  // The default comes from the machine settings, not from the user's own. If they hold no value
  // either, the fallbacks are the same as in loadDataFilesLocation.
  const VelotraMachineSettings machine;
  const QString root = machine.value(kRootKey, defaultSavingRoot()).toString();
  const bool structure = machine.value(kStructureKey, true).toBool();
  const QString shown = ui->lineEditDataFilesLocation->text().trimmed();
  // Both the directory and the check box must match for there to be nothing to do. The box is
  // compared as shown, so a change not yet stored is enough to bring up the question.
  if (sameDirectory(shown, root) && ui->checkBoxDataFilesUseStructure->isChecked() == structure)
    return;
  const QString info =
      tr("Restoring the files directory location to the default:") + QStringLiteral("\n\n") + root +
      QStringLiteral("\n(") +
      (structure ? tr("Using directories structure") : tr("Not using directories structure")) +
      QStringLiteral(")\n\n") + tr("Continue?");
  if (prompts().message(this, QMessageBox::Question, QString(),
                        tr("Restoring default location...") + QStringLiteral("\n\n") + info,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // The change takes effect at once, before OK. The controls follow only after it succeeded, so
  // they keep showing the location in use.
  if (updateFileSavingDirs(root, structure)) {
    ui->lineEditDataFilesLocation->setText(root);
    const QSignalBlocker quiet(ui->checkBoxDataFilesUseStructure);
    ui->checkBoxDataFilesUseStructure->setChecked(structure);
    return;
  }
  // A failed change left every key as it was: the shown location stays in use.
  prompts().message(
      this, QMessageBox::Critical, QString(),
      tr("Default location cannot be set or you don't have permission to write on it.") +
          QStringLiteral("\n\n") + root);
}

namespace {
// What a copy into the new location did, for the summary.
struct CopyReport {
  // Each entry that copyKind looks at ends up in exactly one of these lists, named as kind and
  // file, such as "Templates/a.gxml".
  QStringList copied, kept, failed, left;
};

void copyKind(const QDir& from, const QDir& to, const QString& kind, CopyReport* report) {
  // Hidden and system entries are requested although they are not copied, so that the summary can
  // name them as left behind. Without these flags they would be missing from the report.
  const QFileInfoList entries = from.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden |
                                                   QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& e : entries) {
    const QString name = kind + QLatin1Char('/') + e.fileName();
    // Folders are not descended into; only the visible regular files directly in the kind's folder
    // are copied. The isFile test also holds back entries such as links whose target is gone.
    if (e.isDir() || e.isHidden() || !e.isFile()) {
      report->left.append(name);
      continue;
    }
    const QString target = to.absoluteFilePath(e.fileName());
    // QFile::copy would refuse an existing target anyway. Testing first lets the report count it
    // as kept and not as failed.
    if (QFileInfo::exists(target))
      report->kept.append(name);
    else if (QFile::copy(e.absoluteFilePath(), target))
      report->copied.append(name);
    else
      report->failed.append(name);
  }
}

// Builds one section of the summary, or nothing when the list is empty, so its title disappears
// too. The title gives the full count but at most 20 names are listed: 23 names give "23", 20
// lines and "...", while exactly 20 give no dots.
QString listed(const QString& title, const QStringList& names) {
  if (names.isEmpty()) return QString();
  const int shown = 20;
  // The count is filled in before the names are appended, so a file name that contains "%1" is
  // shown unchanged.
  QString text = QStringLiteral("\n\n") + title.arg(names.size());
  for (int i = 0; i < names.size() && i < shown; ++i) text += QStringLiteral("\n  ") + names.at(i);
  if (names.size() > shown) text += QStringLiteral("\n  ...");
  return text;
}
}  // namespace

// Moves the data files location as soon as the user confirms, without waiting for OK, and then
// offers to copy the existing files.
void PreferenceDialog::changeDataFilesLocation() {
  // Taken from the store and before updateFileSavingDirs runs, because the copy at the end still
  // needs the old location as its source.
  const QString oldRoot =
      QDir(VelotraSettings().value(kRootKey, QString()).toString()).absolutePath();
  const QString chosen =
      prompts().existingDirectory(this, tr("Select data files root saving directory"), oldRoot);
  // A cancelled dialog, a directory that does not exist and the location already in use all end
  // here without a message.
  if (chosen.isEmpty() || !QDir(chosen).exists() || sameDirectory(chosen, oldRoot)) return;
  // The box counts as shown, even if its state has not been stored. The same value decides the
  // note, the folders created and whether a copy is offered.
  const bool structure = ui->checkBoxDataFilesUseStructure->isChecked();
  const QString note = structure ? tr("Files directories structure will be created at new "
                                      "location, go back and uncheck the "
                                      "corresponding option if not desire.")
                                 : tr("Files directories structure won't be created at new "
                                      "location, go back and check the "
                                      "corresponding option if desire.");
  if (prompts().message(this, QMessageBox::Question, QString(),
                        tr("Changing files directory location...") + QStringLiteral("\n\n") +
                            tr("Do you confirm you want to change your files directory location?") +
                            QStringLiteral("\n\nNOTE:\n") + note,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  const QString newRoot = QDir(chosen).absolutePath();
  // On failure the field is left alone and still shows the earlier location.
  if (!updateFileSavingDirs(newRoot, structure)) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      tr("Changing files directory location...") + QStringLiteral("\n\n") +
                          tr("Directories could not be created in the new location."));
    return;
  }
  ui->lineEditDataFilesLocation->setText(newRoot);
  // The copy goes from subfolder to subfolder, so without the structure there is no target for it
  // and the method is done.
  if (!structure) return;
  // Answering No skips only the copy; the new location is already in force.
  if (prompts().message(
          this, QMessageBox::Question, QString(),
          tr("Changing files directory location...") + QStringLiteral("\n\n") +
              tr("Do you want to copy your current files to the new directories structure?") +
              QLatin1Char('\n') + tr("Note that existing files won't be overwritten."),
          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // Copies only: the old files stay where they are, and a file of the same
  // name in the new place is never replaced.
  CopyReport report;
  for (const QString& kind : savingSubFolders()) {
    // With old root "/data", new root "/store" and kind "Templates", files go from
    // "/data/Templates" to "/store/Templates". A kind that has no folder in the old location is
    // skipped and does not appear in the summary.
    const QDir from(QDir(oldRoot).absoluteFilePath(kind));
    if (!from.exists()) continue;
    copyKind(from, QDir(QDir(newRoot).absoluteFilePath(kind)), kind, &report);
  }
  const QString summary =
      tr("Files copied: %1.").arg(report.copied.size()) +
      listed(tr("Kept in the new location, not overwritten (%1):"), report.kept) +
      listed(tr("Could not be copied (%1):"), report.failed) +
      listed(tr("Left in the old location, not copied (folders and hidden files, %1):"),
             report.left) +
      QStringLiteral("\n\n") + tr("The files in the old location are left as they were.");
  // Only failed copies turn the summary into a warning; files kept or left behind are expected
  // results.
  prompts().message(this, report.failed.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                    QString(),
                    tr("Changing files directory location...") + QStringLiteral("\n\n") + summary);
}
