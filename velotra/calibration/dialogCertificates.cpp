// The certificate editor's frame: the header, applying to and removing from
// the document, the reference-date rule, closing, and the ".gref" files.
#include "dialogCertificates.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <cstring>
#include <vector>

#include "DocumentState.h"
#include "ExtFileDialog.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "IconsColours.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_dialogCertificates.h"

namespace {

// The constructor reads the window geometry under this key and closeEvent writes it, so both go
// through this one constant.
const QString kGeometryKey = QStringLiteral("preferences/certificate/geometry");

// A document for one read, freed when it goes out of scope.
struct ReadDocument {
  // The handle can come back null, so readCertificateFile tests h before its first use. The struct
  // owns the handle: a copy would hold the same one and free it a second time.
  void* h = createEmptyDocument();
  ~ReadDocument() {
    if (h) gxDelHarlin(&h);
  }
};

// Room for more than the editor keeps, so that a longer text is seen whole.
constexpr int kTextRoom = 4096;

// The header texts too long to keep, by name; empty when all fit.
QStringList textsTooLong(const QByteArray& id, const QByteArray& name, const QByteArray& comments) {
  // The size counts UTF-8 bytes, not characters. A text of exactly kMaxHeaderBytes still fits and
  // one byte more does not.
  const auto tooLong = [](const QByteArray& text) {
    return text.size() > dialogCertificates::kMaxHeaderBytes;
  };
  QStringList names;
  if (tooLong(id)) names << QCoreApplication::translate("dialogCertificates", "ID");
  if (tooLong(name)) names << QCoreApplication::translate("dialogCertificates", "Name");
  if (tooLong(comments)) names << QCoreApplication::translate("dialogCertificates", "Comments");
  return names;
}

QString tooLongReason(const QStringList& names) {
  // The sentence starts in lower case because the load messages put it after the file path.
  // applyCertificate, which shows it as a paragraph of its own, raises the first letter itself.
  return QCoreApplication::translate("dialogCertificates",
                                     "these texts are longer than %1 bytes and cannot be kept:")
             .arg(dialogCertificates::kMaxHeaderBytes) +
         QLatin1Char(' ') + names.join(QStringLiteral(", "));
}

}  // namespace

// The widgets get their lists and starting values before connectSignals runs, so filling them
// calls none of the handlers. The content itself arrives later through setDocument, which reads
// the certificate from the document and then declares it unchanged.
dialogCertificates::dialogCertificates(void* doc, QWidget* parent)
    : QDialog(parent), ui(new Ui::dialogCertificates) {
  ui->setupUi(this);
  lines.clear();
  lookupRadiations.clear();
  setWindowFlags(Qt::Window);
  unchanged = true;
  activityUnit = 0;
  setFileTitle(QString());
  // Showing a menu and opening a link go through these two function members, so another function
  // can be put in place of the blocking menu or the desktop's viewer without touching the handlers
  // that call them.
  menuRunner = [](QMenu* menu, const QPoint& pos) { return menu->exec(pos); };
  urlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  document = doc;
  ui->dateTimeCertificateAssayDate->setCalendarPopup(true);
  ui->dateTimeCertificateAssayDate->setDateTime(QDateTime::currentDateTime());
  ui->dateTimeCertificateAssayDate->setEnabled(false);
  ui->dateTimeCertificateAssayDate->hide();
  ui->labelAssayDate->hide();

  // This start time is the limit for reference dates: linesAfterStart and onSourceDateChanged both
  // compare against it. The source date begins at the same moment, which the rule allows.
  gxMESGetStart(document, &measurementStart);
  ui->dateTimeSource->setCalendarPopup(true);
  ui->dateTimeSource->setDateTime(measurementStart);

  const QStringList types = {tr("Generic"), tr("Point"), tr("Marinelli beaker"),
                             tr("Filter"),  tr("Disc"),  tr("Cylinder"),
                             tr("Cube"),    tr("Bottle")};
  // Each entry carries its own position as data, from 0 for Generic to 7 for Bottle. Inserting a
  // type in the middle would shift the numbers of those after it.
  for (int i = 0; i < types.size(); ++i) ui->comboBoxType->addItem(types[i], i);
  const QStringList units = {tr("Bq"), tr("kBq"), tr("MBq"),
                             tr("Ci"), tr("mCi"), QStringLiteral("μ") + tr("Ci")};
  // The unit codes are the positions 0 to 5, and the saved activity preference is looked up by
  // them. A preference of 3, for example, selects Ci.
  for (int i = 0; i < units.size(); ++i) ui->comboBoxCertificateActivityUnit->addItem(units[i], i);
  ui->comboBoxCertificateActivityStdUnit->addItem(tr("Activity"), 0);
  // The percent entry takes 6, the first number after the activity units 0 to 5, so it cannot be
  // mistaken for one of them.
  ui->comboBoxCertificateActivityStdUnit->addItem(QStringLiteral("%"), 6);

  VelotraSettings settings;
  const int unit = settings.value(QStringLiteral("preferences/model/units/activity"), 0).toInt();
  // A stored number that matches no unit, such as 9, gives index -1 and the box keeps its first
  // entry.
  const int index = ui->comboBoxCertificateActivityUnit->findData(unit);
  if (index >= 0) ui->comboBoxCertificateActivityUnit->setCurrentIndex(index);
  // The unit is read back from the box instead of taken from the setting, so activityUnit agrees
  // with what is shown even when the setting matched nothing.
  activityUnit = ui->comboBoxCertificateActivityUnit->currentData().toInt();

  // One validator serves both activity fields, and the dialog owns it as its parent. It accepts
  // exponents, so 1.5e3 can be typed.
  auto* validator = new QDoubleValidator(this);
  validator->setNotation(QDoubleValidator::ScientificNotation);
  validator->setDecimals(6);
  ui->lineEditCertificateActivity->setValidator(validator);
  ui->lineEditCertificateActivityStd->setValidator(validator);

  ui->pushButtonCertificateActivitySet->setToolTip(
      tr("Set activity value to selected lines in table"));
  ui->pushButtonCertificateActivitySetAll->setToolTip(
      tr("Set activity value to all lines in table"));
  ui->groupBoxLineData->setEnabled(false);
  ui->groupBoxActivityAtDate->setEnabled(false);
  ui->dateTimeActAtDateTime->setCalendarPopup(true);
  ui->pushButtonViewFile->setIcon(QIcon(toolbarIconFolder() + QStringLiteral("FileView.png")));
  ui->pushButtonViewFile->setEnabled(false);
  searchAction = ui->lineEditOriginalCertificate->addAction(
      QIcon(QStringLiteral(":/main/icons/main/Search.png")), QLineEdit::TrailingPosition);
  searchAction->setToolTip(tr("Search for the reference document"));

  setupTable(true);
  ui->pushButtonRemoveLine->setToolTip(tr("Remove selected line(s) from the table"));
  ui->pushButtonClearTable->setToolTip(tr("Remove all lines from the table"));

  loadButton_ = new QPushButton(tr("&Load"));
  loadButton_->setToolTip(tr("Load certificate data from file"));
  saveButton_ = new QPushButton(tr("&Save"));
  saveButton_->setToolTip(tr("Save certificate data into a file"));
  ui->buttonBoxLoadSave->addButton(loadButton_, QDialogButtonBox::ActionRole);
  ui->buttonBoxLoadSave->addButton(saveButton_, QDialogButtonBox::ActionRole);
  // Inserting the buttons here takes them out of the button box's own layout and places Load, then
  // Save, ahead of whatever the OK/Cancel row already holds.
  ui->hLayoutOkCancel->insertWidget(0, loadButton_);
  ui->hLayoutOkCancel->insertWidget(1, saveButton_);
  ui->pushButtonRemoveCertificate->setText(tr("&Remove"));
  ui->pushButtonRemoveCertificate->setToolTip(tr("Remove certificate data from current document"));
  // The load and save buttons and the search action must exist by now, because connectSignals uses
  // all three.
  connectSignals();
  // This comes after the connections so that the toggled handler runs, which disables the date
  // field and sets it to the current time.
  ui->checkBoxActAtDateTime->setChecked(true);

  if (settings.contains(kGeometryKey)) restoreGeometry(settings.value(kGeometryKey).toByteArray());
}

dialogCertificates::~dialogCertificates() {
  // QDialog's destructor hides it, and the field losing the focus then says
  // its editing finished, when this is no longer a dialogCertificates.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  // This frees only the structure of pointers. The widgets are children of the dialog and go with
  // QObject's own cleanup.
  delete ui;
}

QTableWidget* dialogCertificates::table() const { return ui->tableWidgetCertificateContents; }

// The constructor calls this once; a second call would make every handler run twice per signal.
void dialogCertificates::connectSignals() {
  connect(ui->lineEditCertificateId, &QLineEdit::editingFinished, this,
          [this] { onHeaderEdited(); });
  connect(ui->lineEditCertificateIdName, &QLineEdit::editingFinished, this,
          [this] { onHeaderEdited(); });
  // QTextEdit has no editingFinished signal, so comments report each change of text, including
  // those made by code. That is why readCertificate and clearHeader raise readingHeader while they
  // fill the fields.
  connect(ui->textEditCertificateComments, &QTextEdit::textChanged, this,
          [this] { onHeaderEdited(); });
  // The label follows the assay date field, which the constructor hides, so each markChanged also
  // renews the shown time of the last update.
  connect(ui->dateTimeCertificateAssayDate, &QDateTimeEdit::dateTimeChanged, this,
          [this](const QDateTime& v) {
            ui->labelLastUpdateDateTime->setText(QLocale().toString(v, QLocale::ShortFormat));
          });
  connect(ui->lineEditOriginalCertificate, &QLineEdit::textChanged, this,
          [this] { checkReferenceDocument(); });
  connect(searchAction, &QAction::triggered, this, [this] { searchReferenceDocument(); });
  connect(ui->pushButtonViewFile, &QPushButton::clicked, this, [this] { viewReferenceDocument(); });
  connect(ui->dateTimeSource, &QDateTimeEdit::dateTimeChanged, this,
          [this](const QDateTime& v) { onSourceDateChanged(v); });
  // While the box is checked the field is locked at the moment of checking; it does not run on
  // with the clock. Unchecking unlocks it and keeps that time as the starting value.
  connect(ui->checkBoxActAtDateTime, &QCheckBox::toggled, this, [this](bool on) {
    ui->dateTimeActAtDateTime->setEnabled(!on);
    if (on) ui->dateTimeActAtDateTime->setDateTime(QDateTime::currentDateTime());
  });
  connect(ui->pushButtonActAtDateTime, &QPushButton::clicked, this,
          [this] { updateAllActivitiesAtDate(); });
  connect(loadButton_, &QPushButton::clicked, this, [this] { loadCertificateFile(); });
  connect(saveButton_, &QPushButton::clicked, this, [this] { saveCertificateFile(); });
  connect(ui->pushButtonRemoveCertificate, &QPushButton::clicked, this,
          [this] { removeCertificate(); });
  // OK and Cancel take the same path: with nothing pending the dialog closes at once, otherwise
  // confirmClose asks whether to apply, discard or stay.
  for (QPushButton* b : {ui->pushButtonOK, ui->pushButtonCancel})
    connect(b, &QPushButton::clicked, this, [this] {
      if (confirmClose()) accept();
    });

  QTableWidget* t = ui->tableWidgetCertificateContents;
  connect(t, &QTableWidget::cellChanged, this,
          [this](int row, int column) { lookUpNuclide(row, column); });
  // buildTableMenu may return null, in which case nothing is shown. Otherwise the menu belongs to
  // this handler, which deletes it once menuRunner returns. The position is given relative to the
  // viewport, so the viewport does the mapping, not the table.
  connect(t, &QTableWidget::customContextMenuRequested, this, [this, t](const QPoint& pos) {
    if (QMenu* menu = buildTableMenu()) {
      menuRunner(menu, t->viewport()->mapToGlobal(pos));
      delete menu;
    }
  });
  connect(t, &QTableWidget::itemSelectionChanged, this, [this] {
    showLineData();
    updateLineButtons();
  });
  connect(ui->pushButtonRemoveLine, &QPushButton::clicked, this, [this] { removeSelectedLines(); });
  connect(ui->pushButtonClearTable, &QPushButton::clicked, this, [this] { clearTable(); });
  // The table is emptied first, so lines from an earlier fill are not kept. With merging on, the
  // library lines follow those of the certificate.
  connect(ui->pushButtonCertLines, &QPushButton::clicked, this, [this] {
    clearTable();
    readCertificateLines();
    if (ui->checkBoxMergeLines->isChecked()) readLibraryLines();
  });
  connect(ui->pushButtonRadLines, &QPushButton::clicked, this, [this] {
    clearTable();
    readLibraryLines();
  });
  // With merging on, the certificate button also reads the library lines, so the separate library
  // button is hidden.
  connect(ui->checkBoxMergeLines, &QCheckBox::toggled, this, [this](bool on) {
    ui->pushButtonRadLines->setVisible(!on);
    updatePopulateButtons();
  });
  connect(ui->comboBoxCertificateActivityStdUnit,
          QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { convertActivityFields(); });
  connect(ui->comboBoxCertificateActivityUnit, QOverload<int>::of(&QComboBox::currentIndexChanged),
          this, [this](int) {
            convertActivityFields();
            updateActivityHeaders();
          });
  connect(ui->pushButtonCertificateActivitySet, &QPushButton::clicked, this,
          [this] { setActivityToSelected(); });
  connect(ui->pushButtonCertificateActivitySetAll, &QPushButton::clicked, this,
          [this] { setActivityToAll(); });
}

void dialogCertificates::setDocument(void* doc, const QString& fileName,
                                     velotra::DocumentState* documentState) {
  document = doc;
  state = documentState;
  if (state) {
    // The document goes away: end without touching it again.
    connect(state, &velotra::DocumentState::closing, this, [this] {
      // Clearing the pointer makes mayWriteDocument refuse any later write, and setting unchanged
      // keeps confirmClose from asking about edits that have nowhere to go.
      document = nullptr;
      unchanged = true;
      reject();
    });
  }
  // The title comes before the reading because readCertificate names certificateFileName in its
  // message about texts that are too long.
  setFileTitle(fileName);
  readCertificate();
  // This is set after the reading, so nothing that filling the editor may have marked counts as an
  // edit by the user.
  unchanged = true;
  updatePopulateButtons();
}

bool dialogCertificates::mayWriteDocument() {
  // Without a document the answer is no and nothing is asked. With a document but no state object,
  // writing is allowed; otherwise requireChange decides. Callers ask this after their own checks
  // and right before the first write.
  return document && (!state || state->requireChange(this, velotra::DocumentChange::Calibrations));
}

void dialogCertificates::documentWritten() {
  // Callers report once after a whole group of writes, not after each line, so listeners do not
  // react to a half-filled certificate.
  if (state) state->notify(velotra::DocumentChange::Calibrations);
}

// ---- Header ----

// A document may bring texts longer than the editor keeps (written by
// another program): they are shown whole and said at once, with the words
// of a refused load, and applying refuses them until shortened, so that
// none is cut unseen.
void dialogCertificates::readCertificate() {
  clearTable();
  std::vector<char> id(kTextRoom), name(kTextRoom), comments(kTextRoom), date(kTextRoom);
  // While this flag is set, onHeaderEdited still updates the save button but does not mark a
  // change.
  readingHeader = true;
  QStringList tooLong;
  if (!document || gxCERTGetDataN(document, id.data(), name.data(), comments.data(), date.data(),
                                  kTextRoom) != 0) {
    clearHeader();
  } else {
    ui->lineEditCertificateId->setText(QString::fromUtf8(id.data()).trimmed());
    ui->lineEditCertificateIdName->setText(QString::fromUtf8(name.data()).trimmed());
    // A date that is not in ISO form gives an invalid QDateTime, which the edit ignores, so the
    // field keeps the value it had.
    ui->dateTimeCertificateAssayDate->setDateTime(
        QDateTime::fromString(QString::fromUtf8(date.data()).trimmed(), Qt::ISODate));
    ui->textEditCertificateComments->setPlainText(QString::fromUtf8(comments.data()).trimmed());
    readCertificateLines();
    tooLong = textsTooLong(id.data(), name.data(), comments.data());
  }
  // The texts to compare with are taken from the widgets, not from the buffers: trimming and the
  // text edit may have altered them, and comparing with the raw text would report an edit nobody
  // made.
  shownId = ui->lineEditCertificateId->text();
  shownName = ui->lineEditCertificateIdName->text();
  shownComments = ui->textEditCertificateComments->toPlainText();
  readingHeader = false;
  if (!tooLong.isEmpty())
    prompts().message(this, QMessageBox::Critical, QString(),
                      tr("Certificate data cannot be load...") + QStringLiteral("\n\n") +
                          QDir::toNativeSeparators(certificateFileName) + QStringLiteral("\n") +
                          tooLongReason(tooLong));
}

void dialogCertificates::clearHeader() {
  // The previous value is saved and put back because readCertificate calls this while its own
  // reading is still under way; plainly clearing the flag would end that protection too early.
  const bool reading = readingHeader;
  readingHeader = true;
  ui->lineEditCertificateId->clear();
  ui->lineEditCertificateIdName->clear();
  ui->dateTimeCertificateAssayDate->setDateTime(QDateTime::currentDateTime());
  ui->textEditCertificateComments->clear();
  readingHeader = reading;
  clearTable();
}

// An edited identifier, name or comment is a change to apply, like an
// edited line.
void dialogCertificates::onHeaderEdited() {
  // This runs before the readingHeader test, since the save button must also follow texts filled
  // in by code.
  updateSaveState();
  if (readingHeader) return;
  // A field that merely loses the focus also reports its editing finished, so only a text that
  // differs from the last one read or applied counts. Typing the old text again does not take the
  // mark back.
  if (ui->lineEditCertificateId->text() != shownId ||
      ui->lineEditCertificateIdName->text() != shownName ||
      ui->textEditCertificateComments->toPlainText() != shownComments)
    markChanged();
}

void dialogCertificates::setFileTitle(const QString& fileName) {
  // The name is kept as given, even when empty. Only the title falls back to CertificateData.gref,
  // and a full path such as /data/src.gref appears there as src.gref.
  certificateFileName = fileName;
  const QString shown =
      fileName.isEmpty() ? QStringLiteral("CertificateData.gref") : QFileInfo(fileName).fileName();
  setWindowTitle(tr("Certificate Data:") + QLatin1Char(' ') + shown);
}

void dialogCertificates::markChanged() {
  unchanged = false;
  // The assay date serves as the time of the last edit, and applyCertificate writes it to the
  // document with the header.
  ui->dateTimeCertificateAssayDate->setDateTime(QDateTime::currentDateTime());
}

void dialogCertificates::updateSaveState() {
  // Comments may stay empty, but an identifier, a name and at least one line are needed before
  // saving is offered.
  const bool ok = !ui->lineEditCertificateId->text().isEmpty() &&
                  !ui->lineEditCertificateIdName->text().isEmpty() && !hasNoLines();
  saveButton_->setEnabled(ok);
  saveButton_->setToolTip(ok ? tr("Save certificate data into a file")
                             : tr("Some data is missing (check id, name and/or nuclides content)"));
}

// ---- The reference-date rule ----

QStringList dialogCertificates::linesAfterStart() const {
  QStringList names;
  // A date equal to the start passes. With a start at 10:00, a line dated 10:00 is fine and one
  // dated 10:01 is late. A nuclide with three late lines is named once.
  for (const stCertificateLine& l : lines)
    if (l.referenceDate > measurementStart && !names.contains(l.nuclide)) names << l.nuclide;
  return names;
}

void dialogCertificates::showDateWarning(const QStringList& names) {
  prompts().message(
      this, QMessageBox::Warning, QString(),
      tr("Loading certificate data...") + QStringLiteral("\n\n") +
          tr("Source reference date/time MUST be prior to the measurement start date/time. Some "
             "nuclides in the table don't fulfill this condition. Please check:") +
          QLatin1Char('\n') + names.join(QStringLiteral(", ")) + QLatin1Char('\n') +
          tr("You must update or remove them."));
}

void dialogCertificates::onSourceDateChanged(const QDateTime& value) {
  if (value > measurementStart) {
    ui->dateTimeSource->setStyleSheet(QStringLiteral("color: red"));
    ui->dateTimeSource->setToolTip(
        tr("Source reference date/time MUST be prior to the measurement start."));
    unchanged = false;
  } else {
    ui->dateTimeSource->setStyleSheet(QStringLiteral("color: black"));
    ui->dateTimeSource->setToolTip(QString());
    // An activity cannot be asked for at a time before the source's reference date. Raising the
    // minimum also moves the field forward if it held an earlier time.
    ui->dateTimeActAtDateTime->setMinimumDateTime(value);
  }
}

// ---- Applying ----

bool dialogCertificates::applyCertificate() {
  const QStringList late = linesAfterStart();
  if (!late.isEmpty()) {
    showDateWarning(late);
    return false;
  }
  const QString title = tr("Updating certificate data...");
  // Everything is checked before the document is touched.
  if (hasNoLines()) {
    prompts().message(
        this, QMessageBox::Warning, QString(),
        title + QStringLiteral("\n\n") + tr("Certificate contents table cannot be empty..."));
    return false;
  }
  // The texts are converted before their length is checked because the limit counts UTF-8 bytes:
  // "μCi" has three characters but takes four bytes.
  QByteArray id = ui->lineEditCertificateId->text().toUtf8();
  QByteArray name = ui->lineEditCertificateIdName->text().toUtf8();
  QByteArray comments = ui->textEditCertificateComments->toPlainText().toUtf8();
  QByteArray date = ui->dateTimeCertificateAssayDate->dateTime().toString(Qt::ISODate).toUtf8();
  const QStringList tooLong = textsTooLong(id, name, comments);
  if (!tooLong.isEmpty()) {
    QString reason = tooLongReason(tooLong);
    reason[0] = reason[0].toUpper();
    prompts().message(this, QMessageBox::Warning, QString(),
                      title + QStringLiteral("\n\n") + reason);
    return false;
  }
  if (!mayWriteDocument()) return false;
  // The header goes first. If it is refused, the old lines have not been removed yet.
  if (gxCERTSetData(document, id.data(), name.data(), comments.data(), date.data()) != 0) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      title + QStringLiteral("\n\n") + tr("Certificate data could not be set..."));
    return false;
  }
  // The lines are replaced as a whole, not compared one by one, so lines deleted in the editor
  // vanish from the document too.
  gxCERTRemoveAllLines(document);
  int failed = 0;
  // Table rows and entries of lines share the same index. Blank rows, such as the input row, are
  // passed over without counting as failures, and a refused line does not stop the rest: with four
  // filled rows, one blank and one refusal, three lines are written and failed is 1.
  for (int row = 0; row < static_cast<int>(lines.size()); ++row)
    if (!isRowEmpty(row) && gxCERTAddLine(document, lines[static_cast<size_t>(row)]) != 0) ++failed;
  // Listeners are told even when some lines failed, because the document has been altered by then.
  documentWritten();
  if (failed > 0) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      title + QStringLiteral("\n\n") +
                          tr("%1 certificate line(s) could not be added.").arg(failed));
    // Returning false leaves unchanged as it was, so pending edits stay pending and confirmClose
    // keeps the dialog open.
    return false;
  }
  shownId = ui->lineEditCertificateId->text();
  shownName = ui->lineEditCertificateIdName->text();
  shownComments = ui->textEditCertificateComments->toPlainText();
  unchanged = true;
  return true;
}

// The result says whether the dialog may close. Apply allows it only if applying succeeded,
// Discard allows it without writing, and Cancel or a failed apply keeps the editor open.
bool dialogCertificates::confirmClose() {
  if (unchanged) return true;
  const QMessageBox::StandardButton answer =
      prompts().message(this, QMessageBox::Question, QString(),
                        tr("Certificate data has changed...") + QStringLiteral("\n\n") +
                            tr("Do you want to apply your changes?"),
                        QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Apply);
  if (answer == QMessageBox::Apply) return applyCertificate();
  return answer == QMessageBox::Discard;
}

void dialogCertificates::removeCertificate() {
  const QMessageBox::StandardButton answer = prompts().message(
      this, QMessageBox::Question, QString(),
      tr("Removing certificate data...") + QStringLiteral("\n\n") +
          tr("All certificate data will be removed from the current document...") +
          QLatin1Char('\n') + tr("Continue?"),
      QMessageBox::Yes | QMessageBox::No);
  // The removal acts on the document at once and does not wait for an apply. Declining either the
  // question or the change leaves both document and editor as they were.
  if (answer != QMessageBox::Yes || !mayWriteDocument()) return;
  gxCERTRemove(document);
  documentWritten();
  clearHeader();
  unchanged = true;
  accept();
}

void dialogCertificates::keyPressEvent(QKeyEvent* event) {
  // These keys are swallowed because QDialog would let Enter press a default button and Escape
  // reject the dialog, which would close it without confirmClose being asked.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void dialogCertificates::closeEvent(QCloseEvent* event) {
  if (!confirmClose()) {
    event->ignore();
    return;
  }
  // The geometry is stored only once closing is certain, not when the user chooses to stay.
  VelotraSettings s;
  s.setValue(kGeometryKey, saveGeometry());
  event->accept();
}

// ---- The reference document ----

void dialogCertificates::checkReferenceDocument() {
  QLineEdit* edit = ui->lineEditOriginalCertificate;
  // Surrounding blanks are ignored. The suffix is what follows the last dot, in either case, so
  // scan.PDF passes and scan.pdf.exe does not. An empty field fails as well, since it names no
  // file.
  const QFileInfo file(edit->text().trimmed());
  // Only an existing PDF is offered for viewing: the path may come from a
  // file made elsewhere.
  if (file.isFile() && !file.fileName().isEmpty() &&
      file.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
    // An empty palette drops the red set for an earlier bad path and returns to the inherited
    // colours.
    edit->setPalette(QPalette());
    edit->setToolTip(tr("Full filename"));
    ui->pushButtonViewFile->setToolTip(tr("Review the reference document"));
    ui->pushButtonViewFile->setEnabled(true);
    return;
  }
  QPalette p = edit->palette();
  // Each colour group is set, or the red would disappear when the window loses the focus or the
  // field is disabled.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setColor(g, QPalette::Text, Qt::red);
  edit->setPalette(p);
  edit->setToolTip(tr("Not valid filename or the file doesn't exist"));
  ui->pushButtonViewFile->setToolTip(tr("Not valid filename or the file doesn't exist"));
  ui->pushButtonViewFile->setEnabled(false);
}

void dialogCertificates::searchReferenceDocument() {
  const QFileInfo current(ui->lineEditOriginalCertificate->text().trimmed());
  // The search starts in the folder of the current path even if the file itself is missing:
  // /docs/a.pdf starts in /docs. The empty path is tested separately because it would otherwise
  // resolve to the working directory.
  const QString folder = current.absoluteDir().exists() && !current.filePath().isEmpty()
                             ? current.absolutePath()
                             : QString();
  const QString chosen = prompts().openFileName(this, tr("Select reference document file"), folder,
                                                tr("PDF files (*.pdf)"));
  // Setting the text fires textChanged, so checkReferenceDocument judges the chosen file. A
  // cancelled search leaves the field alone.
  if (!chosen.isEmpty()) ui->lineEditOriginalCertificate->setText(chosen);
}

void dialogCertificates::viewReferenceDocument() {
  // The test is repeated here because the file can be moved or deleted after the button was
  // enabled.
  const QFileInfo file(ui->lineEditOriginalCertificate->text().trimmed());
  if (!file.isFile() || file.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
    return;
  urlOpener(QUrl::fromLocalFile(file.absoluteFilePath()));
}

// ---- Certificate files ----

QString dialogCertificates::startFolder(const QString& kind) const {
  VelotraSettings s;
  const QString root =
      s.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();
  // The folder set for this kind wins, then the configured root, then defaultSavingRoot.
  return s.value(QStringLiteral("default_saving_dirs/") + kind, root).toString();
}

void dialogCertificates::loadCertificateFile() {
  VelotraSettings settings;
  const bool useStructure =
      settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
  ExtFileDialog dialog(this, 0);
  dialog.setWindowTitle(tr("Load the certificate data from file..."));
  dialog.setDirectory(useStructure ? startFolder(QStringLiteral("Certificates"))
                                   : QFileInfo(certificateFileName).absolutePath());
  const QStringList filters = {
      tr("Certificate file") + QStringLiteral(" (*.gref)"),
      QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)")};
  dialog.setNameFilters(filters);
  dialog.setUpToOpen(QFileDialog::AnyFile, tr("Certificate ID from selected file:"));
  connect(&dialog, &QFileDialog::currentChanged, &dialog, [&dialog](const QString& path) {
    dialog.showFileIdentifier(path, kSectionCertificate, tr("Not a certificate file"));
  });
  // With the folder structure in use, switching the filter also switches the folder: certificate
  // files start in Certificates, the other kind in Spectra.
  connect(&dialog, &QFileDialog::filterSelected, &dialog,
          [this, &dialog, filters, useStructure](const QString& f) {
            if (useStructure)
              dialog.setDirectory(startFolder(f == filters.first() ? QStringLiteral("Certificates")
                                                                   : QStringLiteral("Spectra")));
          });
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  // A refused file returns before the title and the change mark are touched, so pending edits
  // still count as pending.
  if (!readCertificateFile(path)) return;
  setFileTitle(path);
  unchanged = true;
}

// The file is read into a document of its own; only a certificate read
// whole reaches the edited document. Texts longer than the editor can keep
// refuse the file: cutting them would change the certificate unseen.
bool dialogCertificates::readCertificateFile(const QString& path) {
  ReadDocument file;
  bool present = false;
  int count = 0;
  std::vector<char> id(kTextRoom), name(kTextRoom), comments(kTextRoom), date(kTextRoom);
  QString reason;
  int code = 0;
  // Each step of this chain relies on the one before it, and the first failure sets the reason. An
  // empty reason at the end therefore means that the count and the four texts have been filled.
  if (!file.h)
    reason = tr("no document could be made to read it into");
  else if ((code = gxReadGXMLChecked(file.h, path, GXML_READ_CERTIFICATE)) != 0) {
    // Every number of the lines in its range, or the reason naming it.
    if (code == -303) gxGetLastMessage(file.h, &reason);
    // Only code -303 has a message fetched for it. Other codes, and -303 with an empty message,
    // get this general sentence with the number.
    if (reason.isEmpty()) reason = tr("the file cannot be read as a Velotra file (error %1)").arg(code);
  } else if (gxCERTIsCertificate(file.h, &present) != 0 || !present)
    reason = tr("the file holds no certificate");
  else if (gxCERTGetNoOfLines(file.h, &count) != 0 ||
           gxCERTGetDataN(file.h, id.data(), name.data(), comments.data(), date.data(),
                            kTextRoom) != 0)
    reason = tr("the certificate's data cannot be read");
  if (reason.isEmpty()) {
    const QStringList tooLong = textsTooLong(id.data(), name.data(), comments.data());
    if (!tooLong.isEmpty()) reason = tooLongReason(tooLong);
  }
  if (!reason.isEmpty()) {
    prompts().message(this, QMessageBox::Critical, QString(),
                      tr("Certificate data cannot be load...") + QStringLiteral("\n\n") +
                          QDir::toNativeSeparators(path) + QStringLiteral("\n") + reason);
    return false;
  }
  // The lines are collected before the edited document is touched, so the writing below no longer
  // depends on the file's document.
  std::vector<stCertificateLine> read;
  for (int i = 0; i < count; ++i) {
    stCertificateLine line;
    if (gxCERTGetLine(file.h, i, &line) == 0) read.push_back(line);
  }
  if (!mayWriteDocument()) return false;
  gxCERTSetData(document, id.data(), name.data(), comments.data(), date.data());
  gxCERTRemoveAllLines(document);
  for (const stCertificateLine& line : read) gxCERTAddLine(document, line);
  documentWritten();
  // The editor is refilled from the document, not from the file's buffers, so it shows what the
  // document actually holds after the writes.
  readCertificate();
  return true;
}

void dialogCertificates::saveCertificateFile() {
  VelotraSettings settings;
  const bool useStructure =
      settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
  ExtFileDialog dialog(this, 0);
  dialog.setWindowTitle(tr("Save the certificate data into a file..."));
  dialog.setDirectory(useStructure ? startFolder(QStringLiteral("Certificates"))
                                   : QFileInfo(certificateFileName).absolutePath());
  dialog.selectFile(QFileInfo(fileGetNameGref(certificateFileName)).fileName());
  dialog.setNameFilters({tr("Certificate file") + QStringLiteral(" (*.gref)")});
  dialog.setUpToSave(QString());
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The chosen name goes through fileGetNameGref before the overwrite question, so the user is
  // asked about the very path that will be written.
  const QString path = fileGetNameGref(dialog.selectedFiles().first());
  if (!confirmOverwrite(this, path)) return;
  if (!writeCertificateFile(path)) return;
  setFileTitle(path);
  unchanged = true;
}

bool dialogCertificates::writeCertificateFile(const QString& path) {
  // The file is written from the document, not from the editor's fields, so the edits must be
  // applied first. Saving thus changes the document too, and a failed write afterwards does not
  // undo that.
  if (!applyCertificate()) return false;
  if (gxWriteGXML(document, path, GXML_WRITE_CERTIFICATE) == 0) return true;
  prompts().message(this, QMessageBox::Critical, QString(),
                    tr("Certificate data cannot be saved..."));
  return false;
}
