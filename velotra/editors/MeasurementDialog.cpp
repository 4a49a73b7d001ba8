/*
 * Loads a document's measurement into the form, keeps a snapshot of what was read, and writes the
 * form back on Ok. While loading is true the edit slots ignore signals, so filling the widgets
 * does not count as editing. Live time, real time, start and stop travel through members that the
 * slots update; the texts and tags are read from the widgets at the write. Ok checks the times,
 * asks the state and writes field by field, and a failure puts the snapshot back. Success is
 * announced with the same change flags the state was asked about.
 */
#include "MeasurementDialog.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "DocumentWrites.h"
#include "Prompts.h"
#include "gx.h"
#include "ui_MeasurementDialog.h"
#include "WindowGeometry.h"

namespace {
const QString kMeasurementGeometryKey = QStringLiteral("preferences/measurementdialog/geometry");
}

DialogMeasurement::DialogMeasurement(void* document, QWidget* parent, velotra::DocumentState* state)
    : QDialog(parent), ui(new Ui::DialogMeasurement) {
  // setupUi also connects the slots named on_object_signal to the widgets of that name, so
  // renaming a slot or its widget cuts the link without a build error.
  ui->setupUi(this);
  setWindowTitle(tr("Measurement editor"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  doc = document;
  state_ = state;
  runMenu_ = editors::menuExec();
  start = stop = QDateTime::currentDateTime();
  if (state_)
    connect(state_, &velotra::DocumentState::closing, this, [this]() {
      doc = nullptr;
      reject();
    });
  initDialog();
  editors::restoreGeometry(this, kMeasurementGeometryKey);
}

DialogMeasurement::~DialogMeasurement() = default;

void DialogMeasurement::initDialog() {
  for (QDoubleSpinBox* s : {ui->doubleSpinBoxLiveTime, ui->doubleSpinBoxRealTime}) {
    // Raising the minimum to 0.1 lifts a box that stood at 0 and fires valueChanged; loading is
    // still true here, so no question pops up.
    s->setRange(0.1, 31536000);
    s->setSingleStep(0.1);
  }
  // A start or stop the document does not know shows as "unknown", the
  // edit's least value, until it is set.
  for (QDateTimeEdit* e : {ui->dateTimeEditMeasStart, ui->dateTimeEditMeasStop}) {
    e->setCalendarPopup(true);
    e->setSpecialValueText(tr("unknown"));
  }
  ui->listWidgetMeasTags->setContextMenuPolicy(Qt::CustomContextMenu);
  if (doc && loadMeasurementFromDoc(doc)) {
    connect(ui->lineEditMeasTags, &QLineEdit::returnPressed, this,
            &DialogMeasurement::AddATagToList);
    ui->lineEditID->setFocus();
  }
  // From here on a changed value counts as the user's edit, so this must follow the load.
  loading = false;
}

// Every field is read on its own: one that cannot be read is neither shown
// nor written back, so it cannot overwrite what the document holds.
bool DialogMeasurement::loadMeasurementFromDoc(void* document) {
  Snapshot& s = opened;
  bool all = true;
  if (gxMESGetID(document, &s.id) == 0)
    ui->lineEditID->setText(s.id);
  else
    all = false;
  if (gxMESGetOpName(document, &s.opName) == 0)
    ui->lineEditOpName->setText(s.opName);
  else
    all = false;
  // Plain text both ways.
  if (gxMESGetComments(document, &s.comments) == 0)
    ui->plainTextEditMeasComments->setPlainText(s.comments);
  else
    all = false;
  s.hasTimes = gxSPCGetAcqTimes(document, &s.live, &s.real) == 0;
  if (s.hasTimes) {
    liveTime = s.live;
    realTime = s.real;
    ui->doubleSpinBoxLiveTime->setValue(s.live);
    ui->doubleSpinBoxRealTime->setValue(s.real);
  } else {
    all = false;
  }
  s.hasStart = gxMESGetStart(document, &s.start) == 0;
  if (s.hasStart) {
    start = s.start;
    // An invalid start is an unknown one; the edit's minimum stands for it, and the change slot
    // later turns that minimum back into an invalid value.
    ui->dateTimeEditMeasStart->setDateTime(s.start.isValid() ? s.start
                                                             : ui->dateTimeEditMeasStart->minimumDateTime());
  } else {
    all = false;
  }
  s.hasStop = gxMESGetStop(document, &s.stop) == 0;
  if (s.hasStop) {
    stop = s.stop;
    ui->dateTimeEditMeasStop->setDateTime(s.stop.isValid() ? s.stop : ui->dateTimeEditMeasStop->minimumDateTime());
  } else {
    all = false;
  }
  s.hasTags = gxMESGetTags(document, &s.tags) == 0;
  if (s.hasTags) {
    ui->listWidgetMeasTags->clear();
    ui->listWidgetMeasTags->addItems(s.tags);
  } else {
    all = false;
  }
  return all;
}

// Asks until the first Save; after that timesModified lets further edits of either time through.
// The flag also makes Ok write the times and declare a spectrum change.
bool DialogMeasurement::confirmTimeEdit(const QString& question) {
  if (timesModified) return true;
  const auto answer =
      prompts().message(this, QMessageBox::Question, QString(),
                        question + QStringLiteral("\n\n") + tr("Do you want to save your changes?"),
                        QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save);
  if (answer != QMessageBox::Save) return false;
  timesModified = true;
  return true;
}

void DialogMeasurement::on_doubleSpinBoxLiveTime_valueChanged(double value) {
  if (loading) return;
  // The member, not the box, goes into checkTimes, so a declined edit leaves it as it was.
  if (confirmTimeEdit(tr("Measurement Live time has been modified..."))) liveTime = value;
}

void DialogMeasurement::on_doubleSpinBoxRealTime_valueChanged(double value) {
  if (loading) return;
  if (confirmTimeEdit(tr("Measurement Real time has been modified..."))) realTime = value;
}

void DialogMeasurement::on_dateTimeEditMeasStart_dateTimeChanged(const QDateTime& value) {
  if (loading) return;
  start = value == ui->dateTimeEditMeasStart->minimumDateTime() ? QDateTime() : value;
  startEdited = true;
}

void DialogMeasurement::on_dateTimeEditMeasStop_dateTimeChanged(const QDateTime& value) {
  if (loading) return;
  stop = value == ui->dateTimeEditMeasStop->minimumDateTime() ? QDateTime() : value;
  stopEdited = true;
}

bool DialogMeasurement::checkTimes() {
  const QString failed = tr("Saving measurement data changes failed...") + QStringLiteral("\n\n");
  if (liveTime > realTime) {
    prompts().warning(this, QString(), failed + tr("Live time can't be higher than real time."));
    return false;
  }
  // The bounds the spectrum readers hold a file's start to: a start or stop
  // outside them would be refused when the saved document is read again.
  const QDateTime latest = QDateTime::currentDateTime().addDays(1);
  // An invalid time is an unknown one and skips the test. Year 1900 itself passes, 1899 does not.
  for (const QDateTime& t : {start, stop}) {
    if (t.isValid() && (t.date().year() < 1900 || t > latest)) {
      prompts().warning(
          this, QString(),
          failed + tr("Start and stop must lie between the year 1900 and a day from now."));
      return false;
    }
  }
  // Compared only when both are known. secsTo counts whole seconds, so equal times, or a stop less
  // than a second after the start, give 0 and are refused.
  if (start.isValid() && stop.isValid() && start.secsTo(stop) <= 0) {
    prompts().warning(this, QString(),
                      failed + tr("Start date and time can't be later than stop."));
    return false;
  }
  return true;
}

QStringList DialogMeasurement::shownTags() const {
  QStringList tags;
  for (int i = 0; i < ui->listWidgetMeasTags->count(); ++i)
    tags << ui->listWidgetMeasTags->item(i)->text();
  return tags;
}

// Stops at the first setter that returns non-zero and leaves the earlier writes in the document;
// the caller must then call restore.
bool DialogMeasurement::setMeasurementToDoc(void* document) {
  if (gxMESSetID(document, ui->lineEditID->text().trimmed()) != 0) return false;
  if (gxMESSetOpName(document, ui->lineEditOpName->text().trimmed()) != 0) return false;
  if (gxMESSetComments(document, ui->plainTextEditMeasComments->toPlainText()) != 0) return false;
  // The document merges the tags it is given into its own; the list shown
  // replaces them, so a tag deleted here goes.
  if (opened.hasTags &&
      (gxMESDelAllTags(document) != 0 || gxMESSetTags(document, shownTags()) != 0))
    return false;
  // A member may still be 0 when reading the times failed. With only the real time edited, to 50,
  // liveTime is 0 and takes the box's value, which is at least 0.1.
  if (timesModified) {
    if (liveTime == 0) liveTime = ui->doubleSpinBoxLiveTime->value();
    if (realTime == 0) realTime = ui->doubleSpinBoxRealTime->value();
    if (gxSPCSetAcqTimes(document, liveTime, realTime) != 0) return false;
  }
  // A start that could not be read and was not edited is left out, so the document keeps its own.
  // An invalid start is passed on as it is.
  if ((opened.hasStart || startEdited) && gxMESSetStart(document, start) != 0) return false;
  if ((opened.hasStop || stopEdited) && gxMESSetStop(document, stop) != 0) return false;
  return true;
}

// Return codes are not looked at, so one failing setter does not stop the rest. Tags are deleted
// first because setting them merges.
void DialogMeasurement::restore(void* document, const Snapshot& s) {
  gxMESSetID(document, s.id);
  gxMESSetOpName(document, s.opName);
  gxMESSetComments(document, s.comments);
  if (s.hasTags) {
    gxMESDelAllTags(document);
    gxMESSetTags(document, s.tags);
  }
  if (s.hasTimes) gxSPCSetAcqTimes(document, s.live, s.real);
  if (s.hasStart) gxMESSetStart(document, s.start);
  if (s.hasStop) gxMESSetStop(document, s.stop);
}

void DialogMeasurement::on_buttonBox_clicked(QAbstractButton* button) {
  if (button != ui->buttonBox->button(QDialogButtonBox::Ok)) return;
  // The times are tested before the state is asked, so a form that cannot be saved never gets as
  // far as the state.
  if (!doc || !checkTimes()) return;
  velotra::DocumentChanges what = velotra::DocumentChange::Records;
  if (timesModified) what |= velotra::DocumentChange::Spectrum;
  if (!editors::mayWrite(state_, this, what)) return;
  if (!setMeasurementToDoc(doc)) {
    restore(doc, opened);
    prompts().warning(this, QString(),
                      tr("Saving measurement data...") + QStringLiteral("\n\n") +
                          tr("Failed applying measurement data to the current document."));
    return;
  }
  editors::notifyChanged(state_, what);
  accept();
}

void DialogMeasurement::on_listWidgetMeasTags_currentTextChanged(const QString& text) {
  ui->lineEditMeasTags->setText(text);
}

void DialogMeasurement::AddATagToList() {
  const QString tag = ui->lineEditMeasTags->text().trimmed();
  // A rejected tag stays in the field. Case counts, so Soil and soil can stand side by side.
  if (tag.isEmpty() || shownTags().contains(tag, Qt::CaseSensitive)) return;
  ui->listWidgetMeasTags->addItem(tag);
  ui->lineEditMeasTags->clear();
}

void DialogMeasurement::on_toolButtonAddTag_clicked() {
  if (!ui->lineEditMeasTags->text().isEmpty()) AddATagToList();
}

void DialogMeasurement::on_listWidgetMeasTags_customContextMenuRequested(const QPoint& pos) {
  QListWidget* list = ui->listWidgetMeasTags;
  if (list->count() == 0) return;
  QMenu menu(this);
  QAction* remove = menu.addAction(tr("Delete tag"));
  remove->setEnabled(list->currentItem() != nullptr);
  QAction* clear = menu.addAction(tr("Clear tags"));
  // The position is in viewport coordinates, hence the viewport's mapping. A dismissed menu gives
  // null, which matches neither action.
  QAction* chosen = runMenu_(&menu, list->viewport()->mapToGlobal(pos));
  if (chosen == remove)
    deleteATag();
  else if (chosen == clear)
    clearTags();
}

// Deleting a QListWidgetItem takes it out of its list, so no separate removal is needed.
void DialogMeasurement::deleteATag() { qDeleteAll(ui->listWidgetMeasTags->selectedItems()); }

void DialogMeasurement::clearTags() { ui->listWidgetMeasTags->clear(); }

void DialogMeasurement::closeEvent(QCloseEvent* event) {
  editors::storeGeometry(this, kMeasurementGeometryKey);
  QDialog::closeEvent(event);
}
