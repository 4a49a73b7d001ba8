// The QA/QC dialog's definitions: the list, the record and the form, the
// .gqa files with their result folders, the schedule and the due list.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSqlQuery>

#include "PathFieldMarks.h"
#include "Prompts.h"
#include "QaSchedule.h"
#include "QualityAssurance.h"
#include "Sarvok.h"
#include "SavingFolders.h"
#include "XmlReaders.h"
#include "gx.h"
#include "ui_QualityAssurance.h"

namespace {

// Joins the two parts of parameterToFollow, as in "SPECTRUM_-_" followed by the parameter's text
// for type 1. formToRecord joins with it and recordToForm splits on it, so a change here would
// leave saved definitions unsplit.
const char kFollowSeparator[] = "_-_";

// Relative text is resolved against the current working directory, and a blank field stays an
// empty string. loadQaFile needs the absolute form to find a path in qaFiles.
QString absolutePathOf(const QString& text) {
  const QString t = text.trimmed();
  return t.isEmpty() ? QString() : QFileInfo(t).absoluteFilePath();
}

}  // namespace

// True means the ID was refused and the user has been told why, so a caller that tests the result
// stops there. saveQa and deleteQa call it for the message alone.
bool QualityAssurance::refuseId(const QString& id) {
  if (isPlainQaId(id)) return false;
  tell(QMessageBox::Warning, tr("The QA/QC ID cannot name a file in the QA/QC folder..."),
       tr("Use a plain name: no \"/\" or \"\\\", not \".\" or \"..\":") + QLatin1Char('\n') + id);
  return true;
}

// ---- schedule ----

void QualityAssurance::checkSchedule() {
  // Each key is a QA/QC ID and each value is what qaIsDue compares with the present moment; saveQa
  // stores the next date there.
  QVariantMap schedule = readQaSchedule();
  if (schedule.isEmpty()) return;
  // The device adapter's discovery, as at every schedule check; the
  // devices found are not used here.
  const int found = FindDevicesEx(0, 100, 1);
  for (int i = 0; i < found; ++i) {
    char name[255] = {}, model[255] = {}, id[255] = {};
    int address = 0;
    GetDeviceInfo(i, name, sizeof name, model, sizeof model, id, sizeof id, &address);
  }
  // due is built anew from one moment taken before the loop, so that all entries are judged by the
  // same time even if midnight passes meanwhile.
  due.clear();
  const QDateTime moment = now();
  // Keys to drop are collected first: removing an entry from the map inside the loop would
  // invalidate the iterator standing on it.
  QStringList gone;
  for (auto it = schedule.cbegin(); it != schedule.cend(); ++it) {
    const QString file = qaDefinitionFile(it.key());
    // An entry without a definition file has nothing to run. It never becomes due and leaves the
    // schedule below.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
      gone << it.key();
      continue;
    }
    if (qaIsDue(it.value(), moment)) due << it.key();
  }
  // The schedule is written back only when an entry was dropped; otherwise the check changes
  // nothing on disk.
  if (gone.isEmpty()) return;
  for (const QString& key : gone) schedule.remove(key);
  writeQaSchedule(schedule);
}

// A due ID alone is not enough, since fillQaList may have found no file that carries it. The
// answer is meaningful only after checkSchedule and then fillQaList have run.
bool QualityAssurance::hasDueEntries() const {
  return !due.isEmpty() && ui->listWidgetQAList->count() > 0;
}

// ---- the list ----

void QualityAssurance::fillQaList() {
  QListWidget* list = ui->listWidgetQAList;
  {
    // Clearing and refilling would otherwise report changes of selection while list and qaFiles do
    // not match yet.
    const QSignalBlocker block(list);
    list->clear();
    qaFiles = getQAFiles();
    QStringList ids, parameters;
    QList<double> references;
    if (!qaFiles.isEmpty()) getIDsFromQAFiles(qaFiles, ids, parameters, references);
    for (int i = 0; i < qaFiles.size(); ++i) {
      // ids runs parallel to qaFiles by index. value(i) gives an empty string past the end, so a
      // file without an ID is left out instead of reading out of range.
      const QString id = ids.value(i).trimmed();
      // The editor lists every definition that has an ID; outside it only the due ones appear, so
      // checkSchedule has to run before this.
      if (id.isEmpty() || (!editorMode && !due.contains(id))) continue;
      auto* item = new QListWidgetItem(id);
      // The path is what ties an item to its file. Row numbers cannot do it, because skipped files
      // make rows and qaFiles indexes drift apart.
      item->setData(Qt::UserRole, qaFiles[i]);
      stQAQC listed;
      // This replaces what scratch held before, so a definition must be read again before it is
      // used. The result only decides the tooltip: a file that cannot be read is still listed.
      const bool read =
          scratch && gxReadQAFile(scratch, qaFiles[i]) == 0 && gxQAQCGetData(scratch, &listed) == 0;
      if (editorMode && due.contains(id)) {
        item->setIcon(QIcon(QStringLiteral(":/main/icons/main/Warning.png")));
        item->setForeground(Qt::red);
        item->setToolTip(read && listed.userId == userId
                             ? tr("Scheduled date is due, you should run this QA")
                             : tr("Scheduled date is due, you should notify the assigned user"));
      }
      list->addItem(item);
    }
  }
  // The entry for a new definition comes last and only with the right to edit. showListContextMenu
  // counts on it when it looks at the length of the list.
  if (editorMode && mayEdit()) {
    auto* item = new QListWidgetItem(tr("New QA"));
    item->setForeground(Qt::blue);
    QFont italic = item->font();
    italic.setItalic(true);
    item->setFont(italic);
    item->setData(Qt::UserRole, QString(QLatin1String("")));
    list->addItem(item);
    // Done after the blocker has gone, so the list reports this selection as it would a click.
    list->setCurrentItem(item);
  }
}

void QualityAssurance::selectionChanged() {
  // Cleared before anything else, so that a load that fails leaves an empty form and not the
  // values of the previous definition.
  clearForm();
  QListWidgetItem* item = ui->listWidgetQAList->currentItem();
  if (!item || !item->data(Qt::UserRole).isValid()) return;
  const QString file = item->data(Qt::UserRole).toString();
  // The "New QA" entry has no file: the form stays clear for typing, and Execute is off because
  // there is nothing saved to run.
  if (file.isEmpty() && editorMode) {
    enableEditing(mayEdit());
    ui->pushButtonQAExecute->setEnabled(false);
    return;
  }
  // This has to come before the load, because loadQaFile sets the Execute button by the user's
  // rights and must have the last word on it.
  if (editorMode) enableEditing(mayEdit());
  loadQaFile(file);
}

void QualityAssurance::showListContextMenu(const QPoint& position) {
  QListWidget* list = ui->listWidgetQAList;
  // With the right to edit, a single entry can only be "New QA", which cannot be deleted; without
  // that right no deletion is offered anyway.
  if (!editorMode || list->count() < 2) return;
  QListWidgetItem* item = list->currentItem();
  // The index is looked up by path in qaFiles, as deleteQa expects, and is not the row in the
  // list. It is -1 when nothing is selected or the path is not a listed file.
  const int index = item ? qaFiles.indexOf(item->data(Qt::UserRole).toString()) : -1;
  QMenu menu(this);
  // Deleting is editing: offered as the "New QA" entry is.
  QAction* remove = index >= 0 && mayEdit() ? menu.addAction(tr("Delete QA")) : nullptr;
  const QPoint global = list->viewport()->mapToGlobal(position);
  // A menuRunner, when set, takes the place of the blocking menu and returns the chosen action
  // itself.
  QAction* chosen = menuRunner ? menuRunner(&menu, global) : menu.exec(global);
  // Both pointers can be null, one when the menu is dismissed and the other when deleting was not
  // offered. Without the first test they would compare equal and deleteQa would be called with -1.
  if (chosen && chosen == remove) deleteQa(index);
}

// ---- loading ----

bool QualityAssurance::loadQaFile(const QString& path) {
  // Only a file that fillQaList has put into qaFiles is read. Any other path, or a missing
  // scratch, takes the failure branch with -301 without touching the disk.
  const QString absolute = absolutePathOf(path);
  // A local copy for the checks: record keeps its former content until the definition has been
  // accepted.
  stQAQC read;
  // Every number of the definition in its range, or the reason.
  const int code =
      scratch && qaFiles.contains(absolute) ? gxReadQAFileChecked(scratch, absolute) : -301;
  if (code != 0 || gxQAQCGetData(scratch, &read) != 0) {
    QString reason;
    // The library's message is fetched for this code only; for the others the warning appears
    // without a reason.
    if (code == -303) gxGetLastMessage(scratch, &reason);
    tell(QMessageBox::Warning, tr("QA/QC settings file couldn't be loaded..."), reason);
    return false;
  }
  // The ID names the definition's file and folder: a file whose ID would
  // reach outside the QA/QC folder is not taken.
  if (refuseId(read.id.trimmed())) return false;
  // Takes the definition from scratch once more, this time into record, so nothing may read
  // another file into scratch between the checks and this call. The user check below relies on the
  // new record.
  recordToForm();
  ui->labelQAAlertNotifyUser->hide();
  ui->labelQAAlertNotifyUserName->hide();
  // The assigned user, or a right to run any: also in the editor, where
  // enableEditing would otherwise leave Execute on without either.
  const bool mayRun = userId == record.userId || mayExecute();
  ui->pushButtonQAExecute->setEnabled(mayRun);
  // The labels say who may run the definition. They are shown only outside the editor and to
  // someone signed in; the name stays empty when the database is closed or has no such user.
  if (!mayRun && !editorMode) {
    ui->labelQAAlertNotifyUser->setVisible(signedIn());
    ui->labelQAAlertNotifyUserName->setVisible(signedIn());
    if (signedIn()) {
      QString name;
      // A negative user ID means that nobody in particular is assigned; formToRecord stores -1 for
      // it.
      if (record.userId < 0) {
        name = tr("any user with permission to run QA/QC");
      } else if (usersDb.isValid() && usersDb.isOpen()) {
        QSqlQuery q(usersDb);
        q.prepare(
            QStringLiteral("SELECT familyname, name, department FROM TovrinUsers WHERE id = ?"));
        q.addBindValue(record.userId);
        if (q.exec() && q.next()) {
          name = QStringLiteral("%1 %2").arg(q.value(0).toString(), q.value(1).toString());
          if (!q.value(2).toString().isEmpty())
            name += QStringLiteral(" (%1)").arg(q.value(2).toString());
        }
      }
      ui->labelQAAlertNotifyUserName->setText(name);
    }
  }
  // Also true when this user may not run the definition: it is loaded and shown, and only Execute
  // stays off.
  return true;
}

// Fills the form from the definition held in scratch. The order matters, because setting some
// fields sets off reactions that fill others: the procedure comes before the settings file, and
// the repeat unit before its count.
void QualityAssurance::recordToForm() {
  if (!scratch || gxQAQCGetData(scratch, &record) != 0) {
    tell(QMessageBox::Warning, tr("QA/QC settings couldn't be loaded..."));
    return;
  }
  // What another definition had chosen is no choice for this one.
  chosenNuclide.clear();
  ui->lineEditQAID->setText(record.id);
  ui->lineEditQADescription->setText(record.description);
  // A type the list does not know falls back to the first entry.
  const int type = ui->comboBoxQAType->findData(record.type);
  ui->comboBoxQAType->setCurrentIndex(type < 0 ? 0 : type);
  // Its reaction reads the procedure, which may bring its own settings file.
  ui->lineEditQAProcedureFile->setText(record.procedureFile);
  // A settings file already brought in by the procedure goes before the one in the record. This
  // works only because selectionChanged has cleared the field before the load.
  if (ui->lineEditQAExpSettingsFile->text().isEmpty())
    ui->lineEditQAExpSettingsFile->setText(record.setupFile);
  ui->checkBoxQARecalibrate->setChecked(record.recalibrate);
  ui->lineEditQARecalibrate->setText(record.recalibrate ? record.recalibrationText : QString());

  // Splits the stored seconds into a unit and a count, the reverse of the product that
  // formToRecord stores.
  const QaPeriod period = qaPeriodOf(record.interval);
  const int unit = ui->comboBoxQARepeatType->findData(period.unitCode);
  {
    const QSignalBlocker b(ui->comboBoxQARepeatType);
    ui->comboBoxQARepeatType->setCurrentIndex(unit);
  }
  // setCurrentIndex sends nothing when the index stays the same. With its own signal blocked and
  // this one sent by hand, the reaction runs exactly once in either case.
  emit ui->comboBoxQARepeatType->currentIndexChanged(unit);
  // The count is bounded while still 64 bits wide, so that a huge value ends at the spin box's
  // maximum and does not wrap when narrowed to int.
  ui->spinBoxQARepeatFrec->setValue(int(qBound<qint64>(
      ui->spinBoxQARepeatFrec->minimum(), period.count, ui->spinBoxQARepeatFrec->maximum())));

  ui->checkBoxQANotify->setChecked(record.userId >= 0);
  if (ui->checkBoxQANotify->isChecked()) {
    // Without users to choose from the box cannot stay ticked, as there would be no entry to take
    // the user from on saving.
    if (ui->comboBoxQAUsers->count() == 0) {
      ui->checkBoxQANotify->setChecked(false);
    } else {
      // The entries carry the ID and the name as one text, such as "7+smith". Both must match, so
      // a user whose name has changed in the database is not found; the warning is shown and the
      // first entry is selected.
      const int entry = ui->comboBoxQAUsers->findData(
          QStringLiteral("%1+%2").arg(record.userId).arg(record.user));
      if (entry < 0) {
        tell(QMessageBox::Warning, tr("Please check user selected for notification..."),
             tr("User from file is different than in database."));
        ui->comboBoxQAUsers->setCurrentIndex(0);
      } else {
        ui->comboBoxQAUsers->setCurrentIndex(entry);
      }
    }
  }
  ui->lineEditQARefDoc->setText(record.referenceDocument);
  ui->plainTextEditQAComments->setPlainText(record.comments);
  ui->groupBoxQAOpenBrowser->setChecked(record.showStatistics);

  if (!record.parameterToFollow.isEmpty()) {
    // Following needs a nuclide in the list, except for type 1, whose first part is the fixed text
    // SPECTRUM.
    ui->checkBoxQAParamToFollow->setChecked(ui->comboBoxQANuclideToFollow->count() > 0 ||
                                            record.type == 1);
    const QStringList parts = record.parameterToFollow.split(QLatin1String(kFollowSeparator));
    if (record.type != 1) {
      const int nuclide = ui->comboBoxQANuclideToFollow->findText(parts.value(0));
      if (nuclide >= 0) ui->comboBoxQANuclideToFollow->setCurrentIndex(nuclide);
      // The name is kept even when the list has no such nuclide.
      chosenNuclide = parts.value(0);
    }
    if (parts.size() >= 2) {
      const int parameter = ui->comboBoxQAParamToFollow->findText(parts[1]);
      if (parameter >= 0) ui->comboBoxQAParamToFollow->setCurrentIndex(parameter);
    }
  } else {
    ui->checkBoxQAParamToFollow->setChecked(false);
  }
  // Zero or less means no reference value and leaves the field as it is. Six significant digits
  // are shown, so 1234.5678 appears as 1234.57, and a later save takes the number from the field.
  if (record.referenceValue > 0)
    ui->lineEditQARefValue->setText(QString::number(record.referenceValue, 'g', 6));
  // A reference value has a meaning only for a followed parameter, so this box depends on the one
  // set above.
  ui->checkBoxQARefValue->setChecked(record.referenceSet && record.referenceValue > 0 &&
                                     ui->checkBoxQAParamToFollow->isChecked());
}

// ---- saving ----

bool QualityAssurance::formToRecord() {
  // Problems are collected, not reported one by one, so the user sees them together. record is
  // changed along the way even if the result is false; it may be written only after true.
  QStringList errors;
  auto error = [&errors](const QString& text) { errors << QStringLiteral("- ") + text; };
  const QString id = ui->lineEditQAID->text().trimmed();
  if (id.isEmpty())
    error(tr("You must enter a valid ID"));
  else if (!isPlainQaId(id))
    error(tr("The ID must be a plain name: no \"/\" or \"\\\", not \".\" or \"..\""));
  else
    record.id = id;
  record.description = ui->lineEditQADescription->text().trimmed();
  record.type = ui->comboBoxQAType->currentData().toInt();
  // A path shown in red counts as not valid, the same rule validateForExecution applies.
  if (!ui->lineEditQAProcedureFile->text().trimmed().isEmpty() &&
      !hasRedText(ui->lineEditQAProcedureFile))
    record.procedureFile = absolutePathOf(ui->lineEditQAProcedureFile->text());
  else
    error(tr("Not valid procedure filename or file doesn't exist"));
  record.recalibrate = ui->checkBoxQARecalibrate->isChecked();
  record.recalibrationText =
      record.recalibrate ? ui->lineEditQARecalibrate->text().trimmed() : QString();
  const QaRepeatUnit* unit = qaRepeatUnit(ui->comboBoxQARepeatType->currentData().toInt());
  // The interval is kept in seconds: a count of 2 with a unit of 604800 seconds gives 1209600.
  // Without a known unit it is 0.
  record.interval = unit ? int(ui->spinBoxQARepeatFrec->value() * unit->seconds) : 0;
  // Starts as nobody assigned, and stays so unless the chosen entry splits into an ID and a name.
  record.userId = -1;
  record.user.clear();
  if (ui->checkBoxQANotify->isChecked()) {
    const QStringList parts = ui->comboBoxQAUsers->currentData().toString().split(QLatin1Char('+'));
    if (parts.size() >= 2) {
      record.userId = parts[0].toInt();
      record.user = parts[1];
    }
  }
  record.showStatistics = ui->groupBoxQAOpenBrowser->isChecked();
  record.parameterToFollow.clear();
  if (ui->checkBoxQAParamToFollow->isChecked())
    record.parameterToFollow = QStringLiteral("%1%2%3").arg(
        record.type == 1 ? QStringLiteral("SPECTRUM")
                         : ui->comboBoxQANuclideToFollow->currentText(),
        QLatin1String(kFollowSeparator), ui->comboBoxQAParamToFollow->currentText());
  bool number = false;
  record.referenceValue = ui->lineEditQARefValue->text().trimmed().toDouble(&number);
  if (!number) {
    record.referenceValue = 0;
    ui->lineEditQARefValue->clear();
  }
  // Has to come before referenceSet is taken from the box, so that no reference is marked as set
  // without a number.
  if (ui->lineEditQARefValue->text().trimmed().isEmpty()) ui->checkBoxQARefValue->setChecked(false);
  record.referenceSet = ui->checkBoxQARefValue->isChecked();
  record.referenceDocument = absolutePathOf(ui->lineEditQARefDoc->text());
  record.comments = ui->plainTextEditQAComments->toPlainText();
  if (!ui->lineEditQAExpSettingsFile->text().trimmed().isEmpty() &&
      !hasRedText(ui->lineEditQAExpSettingsFile))
    record.setupFile = absolutePathOf(ui->lineEditQAExpSettingsFile->text());
  else
    error(tr("Not valid experimental settings filename or file doesn't exist"));
  if (errors.isEmpty()) return true;
  tell(QMessageBox::Warning, tr("QA/QC settings couldn't be set..."),
       errors.join(QLatin1Char('\n')));
  return false;
}

void QualityAssurance::saveQa() {
  if (!formToRecord()) return;
  const QString folder = qaSavingFolder();
  QVariantMap schedule = readQaSchedule();
  // If the schedule already has a key for this ID, that key's spelling is taken over. File, folder
  // and schedule entry then keep one name.
  const QString existing = qaScheduleKey(schedule, record.id);
  if (!existing.isEmpty()) record.id = existing;
  const QString target = qaDefinitionFile(record.id);
  // Without a usable path nothing is written; refuseId is called to explain it, and saving ends
  // whatever it returns.
  if (target.isEmpty()) {
    refuseId(record.id);
    return;
  }
  // Either trace of an earlier definition, its schedule entry or its file, is enough to ask before
  // overwriting.
  if ((!existing.isEmpty() || QFileInfo::exists(target)) &&
      prompts().question(this, QString(),
                         tr("QA/QC with same ID already exists...") + QStringLiteral("\n\n") +
                             tr("Do you want to overwrite it?"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // The definition is written first: if that fails, neither the result folder nor the schedule has
  // been changed.
  if (!writeQaFile(target)) return;
  QString informative;
  // mkdir also returns false when the folder exists already, so the sentence appears only for a
  // newly created one.
  if (QDir(folder).mkdir(record.id))
    informative = tr("Corresponding files directory has been also successfully created.");
  // Counted from now, so saving an existing definition again restarts its period.
  const QDate next = qaNextDate(now(), record.interval);
  schedule[record.id] = next;
  informative += QStringLiteral("\n") + tr("Next QA/QC scheduled on:") + QLatin1Char(' ') +
                 next.toString(Qt::ISODate);
  tell(QMessageBox::Information, tr("QA/QC settings file has been successfully saved..."),
       informative);
  writeQaSchedule(schedule);
  fillQaList();
  // fillQaList has left "New QA" selected. The saved definition is found again by its path, since
  // its row depends on the other files.
  for (int row = 0; row < ui->listWidgetQAList->count(); ++row)
    if (ui->listWidgetQAList->item(row)->data(Qt::UserRole).toString() == target)
      ui->listWidgetQAList->setCurrentRow(row);
}

// The set-up is read into scratch, the record is laid over it, and the result is written. Each
// step needs the one before it, and the chain stops at the first failure, so no file is written
// from a half-filled scratch.
bool QualityAssurance::writeQaFile(const QString& path) {
  // The set-up's numbers go into the definition: they are checked as a
  // definition's are when it is loaded.
  const int code = scratch ? gxReadGXMLChecked(scratch, record.setupFile, GXML_READ_QA) : -301;
  const bool ok =
      code == 0 && gxQAQCSetData(scratch, record) == 0 && gxWriteQAFile(scratch, path) == 0;
  QString reason;
  if (code == -303) gxGetLastMessage(scratch, &reason);
  if (!ok) tell(QMessageBox::Critical, tr("QA/QC settings couldn't be saved..."), reason);
  return ok;
}

// ---- deleting ----

void QualityAssurance::deleteQa(int index) {
  // The right to edit is tested here again and does not rest on the menu having been built
  // correctly.
  if (index < 0 || index >= qaFiles.size() || !mayEdit()) return;
  // A copy, because fillQaList assigns qaFiles anew further down.
  const QString file = qaFiles[index];
  if (!QFileInfo(file).isFile()) {
    tell(QMessageBox::Critical, tr("Error reading QA file or file doesn't exist!!!"),
         QFileInfo(file).absoluteFilePath());
    return;
  }
  // The ID comes from the list entry with the same path. If there is none, nothing is deleted.
  QString id;
  for (int row = 0; row < ui->listWidgetQAList->count(); ++row)
    if (ui->listWidgetQAList->item(row)->data(Qt::UserRole).toString() == file)
      id = ui->listWidgetQAList->item(row)->text();
  if (id.isEmpty()) return;
  // The result folder goes only when the ID names one inside the QA/QC
  // folder; the listed file goes in any case.
  if (isPlainQaId(id)) {
    QDir results(qaResultFolder(id));
    if (results.exists()) {
      // An empty result folder goes without a question. Answering No ends here, before anything
      // has been removed.
      if (!results.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty() &&
          prompts().question(this, QString(),
                             tr("This QA directory contains some analysis files...") +
                                 QStringLiteral("\n\n") + tr("Continue anyway?"),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
      // A folder that could not be emptied is reported, but the definition file is still deleted
      // below.
      if (!results.removeRecursively())
        tell(QMessageBox::Warning, tr("Not all files could be deleted correctly..."),
             tr("Please check directory and delete it manually if possible:") +
                 QStringLiteral("\n") + results.absolutePath());
    }
  } else {
    refuseId(id);
  }
  // The schedule entry goes only once the file is gone, so a definition that could not be deleted
  // stays scheduled. The schedule is written only if it held this ID.
  if (QFile::remove(file)) {
    QVariantMap schedule = readQaSchedule();
    if (!schedule.isEmpty() && schedule.remove(id) > 0) writeQaSchedule(schedule);
  } else {
    tell(QMessageBox::Warning, tr("QA file could not be deleted correctly..."),
         tr("Please check file and delete it manually if possible:") + QStringLiteral("\n") +
             QFileInfo(file).absoluteFilePath());
  }
  // Remembered before the list is rebuilt. The same row then shows the entry that followed the
  // deleted one, or the last entry if there is none; for an empty list rows - 1 is -1, which
  // selects nothing.
  const int row = ui->listWidgetQAList->currentRow();
  clearForm();
  fillQaList();
  const int rows = ui->listWidgetQAList->count();
  ui->listWidgetQAList->setCurrentRow(row >= 0 && row < rows ? row : rows - 1);
}

// ---- executing ----

bool QualityAssurance::validateForExecution() {
  // Judges the fields as they stand in the form, not record, and gathers every problem into one
  // message.
  QStringList errors;
  if (ui->lineEditQAID->text().trimmed().isEmpty())
    errors << QStringLiteral("- ") + tr("Not valid or missing ID");
  if (ui->lineEditQAProcedureFile->text().trimmed().isEmpty() ||
      hasRedText(ui->lineEditQAProcedureFile))
    errors << QStringLiteral("- ") + tr("Not valid procedure");
  if (ui->lineEditQAExpSettingsFile->text().trimmed().isEmpty() ||
      hasRedText(ui->lineEditQAExpSettingsFile))
    errors << QStringLiteral("- ") + tr("Not valid experimental settings");
  if (errors.isEmpty()) return true;
  tell(QMessageBox::Warning, tr("Check your QA/QC settings..."), errors.join(QLatin1Char('\n')));
  return false;
}
