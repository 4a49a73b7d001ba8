// The QA/QC dialog's window, form and field reactions. The definitions
// themselves (list, record, files, schedule) are in QualityAssuranceDefinitions.cpp.
#include "QualityAssurance.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDesktopServices>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include "FileKinds.h"
#include "IconsColours.h"
#include "ProcedurePaths.h"
#include "Prompts.h"
#include "PathFieldMarks.h"
#include "QaSchedule.h"
#include "SavingFolders.h"
#include "UnitsTexts.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"
#include "cLibRadiation.h"
#include "gx.h"
#include "ui_QualityAssurance.h"

namespace {

// Written by closeEvent in editor mode and read back in the constructor in that mode alone. The
// alert sets its own height instead.
const char kGeometryKey[] = "preferences/qualityassurance/geometry";
// The state of the alert's check box. initForm reads it in both modes, but closeEvent writes it
// only for the alert, where the box is visible.
const char kAvoidAlertsKey[] = "preferences/qualityassurance/avoidAlerts";

// Read from the settings on each call rather than kept, so a later call sees a changed preference.
// An absent key counts as off.
bool usersSupport() {
  return VelotraSettings()
      .value(QStringLiteral("preferences/program/usersSupport"), false)
      .toBool();
}

QString searchIcon() { return QStringLiteral(":/main/icons/main/Search.png"); }

// The summaries are HTML; what comes from a file is text.
QString esc(const QString& text) { return text.toHtmlEscaped(); }
// Like the two helpers below, this takes HTML and escapes nothing. A value read from a file must
// pass through esc() first, or a "<" in a name would be taken as markup.
QString boldUnderlined(const QString& html) {
  return QStringLiteral("<b><u>") + html + QStringLiteral("</u></b>");
}
QString redBold(const QString& html) {
  return QStringLiteral("<b><font color=red>") + html + QStringLiteral("</font></b>");
}
QString redItalic(const QString& html) {
  return QStringLiteral("<i><font color=red>") + html + QStringLiteral("</font></i>");
}

// A start folder for a file dialog: the field's folder when it exists,
// else the kind's saving folder while the structure is on.
QString startFolder(const QLineEdit* field, const QString& kind) {
  // The file itself need not exist. For "/data/old/a.gpro" the dialog starts in /data/old as long
  // as that folder is there.
  const QFileInfo current(field->text().trimmed());
  // The test for an empty field is needed because an empty path would resolve to the program's
  // current folder, which exists and would hide the saving folder.
  if (!field->text().trimmed().isEmpty() && current.absoluteDir().exists())
    return current.absolutePath();
  VelotraSettings s;
  // An empty kind, as used for the reference document, has no saving folder. The empty result then
  // leaves the start folder to the file dialog. An absent useStructure key counts as on.
  if (kind.isEmpty() || !s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool())
    return QString();
  return savingFolderOf(kind);
}

}  // namespace

// The order of the steps matters. The user's rights must be known before initForm, which disables
// fields by them, and initForm connects the list's selection signal before fillQaList puts
// anything in the list.
QualityAssurance::QualityAssurance(QWidget* parent, void* nukeLibHandle, const stUserData& signedIn,
                                   bool editor, std::function<QDateTime()> clockFunction)
    : QDialog(parent),
      ui(new Ui::QualityAssurance),
      editorMode(editor),
      clock(std::move(clockFunction)) {
  setAttribute(Qt::WA_AlwaysShowToolTips);
  ui->setupUi(this);
  setWindowTitle(QStringLiteral("Velotra: ") +
                 (editor ? tr("QA/QC editor") : tr("QA/QC schedule alert")));
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  // An id of -1 means that nobody is signed in, and mayEdit() then allows editing. mayExecute()
  // has no such exception and looks at the rights alone.
  user = signedIn;
  userId = signedIn.id;
  rights = UserRights::fromCredentials(signedIn.credentials);
  openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  openUsersDatabase();
  // The document may be null. The field reactions test for that and then leave the nuclide list
  // and the summaries empty. The nuclide library is handed over only when the caller gave one.
  scratch = createEmptyDocument();
  if (scratch && nukeLibHandle) gxNUKsetMainNukeLib(scratch, nukeLibHandle);

  initForm();
  checkSchedule();
  fillQaList();
  fillUsersList();

  if (editorMode) {
    VelotraSettings s;
    // With no stored geometry the dialog keeps the size its form gives it.
    if (s.contains(QLatin1String(kGeometryKey)))
      restoreGeometry(s.value(QLatin1String(kGeometryKey)).toByteArray());
  } else if (!due.isEmpty() && ui->listWidgetQAList->count() > 0) {
    // The alert is a short window: the caller's exec shows it here.
    show();
    // Read after show(), when the layout has given the window its place and width. Only the height
    // is replaced: 800 by 450 at (100, 80) becomes 800 by 330 at the same place.
    const QRect g = geometry();
    setGeometry(QRect(g.left(), g.top(), g.width(), 330));
    hide();
  }
}

// Both releases are guarded because closeEvent may have run before. accept() hides the dialog
// without a close event, so after Execute the document and the database are released here.
QualityAssurance::~QualityAssurance() {
  closeUsersDatabase();
  if (scratch) gxDelHarlin(&scratch);
}

// The box has no title. When there is informative text, it follows the main text after an empty
// line in the same message.
void QualityAssurance::tell(QMessageBox::Icon icon, const QString& text,
                            const QString& informative) {
  prompts().message(this, icon, QString(),
                    informative.isEmpty() ? text : text + QStringLiteral("\n\n") + informative);
}

// ---- window set-up ----

void QualityAssurance::openUsersDatabase() {
  // Without users support the file may well not exist; nothing reads it then.
  if (!usersSupport() && !QFileInfo(usersDatabasePath()).isFile()) return;
  // Shared by all the dialogs of the process, so that each gets a connection name of its own:
  // velotra_qa_1, then velotra_qa_2. Qt replaces an existing connection when its name is used
  // again, which would cut off a dialog still open.
  static int serial = 0;
  QString error;
  // The leading :: is needed, because the method of the same name hides the free function here.
  // After a failure the dialog goes on, and fillUsersList finds the database not open.
  if (!::openUsersDatabase(usersDb, QStringLiteral("velotra_qa_%1").arg(++serial), &error))
    prompts().critical(
        this, QString(),
        tr("ERROR: user database cannot be opened!!!") + QStringLiteral("\n\n") + error);
}

void QualityAssurance::closeUsersDatabase() {
  // The connection object is invalid when openUsersDatabase returned early, and there is nothing
  // to close then.
  if (usersDb.isValid()) ::closeUsersDatabase(usersDb);
}

// Sets the starting state of the controls and connects them. Most check boxes get their first
// value before their signal is connected, so the handlers do not run on a half-built form.
void QualityAssurance::initForm() {
  QListWidget* list = ui->listWidgetQAList;
  list->clear();
  list->setMouseTracking(true);
  connect(list, &QListWidget::itemSelectionChanged, this, &QualityAssurance::selectionChanged);

  // Hidden in both modes, the editor included.
  for (QWidget* w : {static_cast<QWidget*>(ui->radioButtonQAOpenedDocs),
                     static_cast<QWidget*>(ui->pushButtonQAOpenedDocs),
                     static_cast<QWidget*>(ui->radioButtonQAFromFile),
                     static_cast<QWidget*>(ui->pushButtonQAFromFile),
                     static_cast<QWidget*>(ui->pushButtonQALoad)})
    w->hide();
  // The alert has no use for the definition's fields or for saving, so the list and the execute
  // button remain as its main parts.
  if (!editorMode) {
    for (QWidget* w : {static_cast<QWidget*>(ui->groupBoxQAGeneralSettings),
                       static_cast<QWidget*>(ui->groupBoxQAProtocol),
                       static_cast<QWidget*>(ui->labelQAExpSettingsFile),
                       static_cast<QWidget*>(ui->lineEditQAExpSettingsFile),
                       static_cast<QWidget*>(ui->pushButtonQASave)})
      w->hide();
    setMaximumHeight(500);
  }
  ui->labelQAAlert->setVisible(!editorMode);
  ui->checkBoxQAAvoidExecution->setVisible(!editorMode);
  ui->labelQAAlertNotifyUser->hide();
  ui->labelQAAlertNotifyUserName->hide();

  // Nothing can be run until the button is enabled, which enableEditing(true) does together with
  // the form's fields.
  ui->pushButtonQAExecute->setEnabled(false);
  // The dialog is accepted only when the check passes. The caller then takes the definition from
  // currentRecord(), so the record must be complete by this point.
  connect(ui->pushButtonQAExecute, &QPushButton::clicked, this, [this] {
    if (validateForExecution()) accept();
  });
  // A signed-in user without the edit right still sees the definitions and can select them, but
  // cannot change or save them.
  if (signedIn() && !mayEdit())
    for (QWidget* w :
         {static_cast<QWidget*>(ui->groupBoxQAGeneralSettings),
          static_cast<QWidget*>(ui->groupBoxQAProtocol),
          static_cast<QWidget*>(ui->labelQAExpSettingsFile),
          static_cast<QWidget*>(ui->lineEditQAExpSettingsFile),
          static_cast<QWidget*>(ui->pushButtonQALoad), static_cast<QWidget*>(ui->pushButtonQASave)})
      w->setEnabled(false);
  // The context menu belongs to the editor. In the alert a right click on the list is not
  // connected to anything here.
  if (editorMode) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            &QualityAssurance::showListContextMenu);
  }

  connect(ui->comboBoxQAType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &QualityAssurance::typeChanged);
  // The nuclide a user picks is remembered apart from the list, which
  // another procedure or settings file refills.
  connect(ui->comboBoxQANuclideToFollow, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { chosenNuclide = ui->comboBoxQANuclideToFollow->itemText(i); });
  // The count's range depends on the unit. The spin box moves a count outside the new range to the
  // nearest limit: with a range of 1 to 6, a count of 10 becomes 6. An unknown code leaves the
  // range as it was.
  connect(
      ui->comboBoxQARepeatType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
      [this](int) {
        if (const QaRepeatUnit* u = qaRepeatUnit(ui->comboBoxQARepeatType->currentData().toInt()))
          ui->spinBoxQARepeatFrec->setRange(u->minimum, u->maximum);
      });
  {
    // The first addItem makes its item current and would signal that before the list is complete.
    // Both boxes stay silent until this block ends.
    const QSignalBlocker b1(ui->comboBoxQAType), b2(ui->comboBoxQARepeatType);
    // The item data, 0 or 1, is what the rest of the class tests as the type. The text is
    // translated and must not be compared.
    ui->comboBoxQAType->addItem(QCoreApplication::translate("QObject", "Sample analysis"), 0);
    ui->comboBoxQAType->addItem(QCoreApplication::translate("QObject", "Background"), 1);
    for (const QaRepeatUnit& u : qaRepeatUnits())
      ui->comboBoxQARepeatType->addItem(QCoreApplication::translate("QObject", u.name), u.code);
    ui->comboBoxQAType->setCurrentIndex(0);
    ui->comboBoxQARepeatType->setCurrentIndex(0);
  }
  // The index is already 0, so setting it again would signal nothing. The signals are sent by hand
  // to let typeChanged fill the parameter list and to give the spin box the range of the first
  // unit.
  emit ui->comboBoxQAType->currentIndexChanged(0);
  emit ui->comboBoxQARepeatType->currentIndexChanged(0);

  procedureSearch =
      ui->lineEditQAProcedureFile->addAction(QIcon(searchIcon()), QLineEdit::TrailingPosition);
  procedureSearch->setToolTip(tr("Search the procedure file"));
  setupSearch =
      ui->lineEditQAExpSettingsFile->addAction(QIcon(searchIcon()), QLineEdit::TrailingPosition);
  setupSearch->setToolTip(tr("Search the file with the experimental settings"));
  referenceSearch =
      ui->lineEditQARefDoc->addAction(QIcon(searchIcon()), QLineEdit::TrailingPosition);
  referenceSearch->setToolTip(tr("Search for the reference document"));
  // textChanged also fires when the code sets the text. A file picked in a dialog is therefore
  // checked and read the same way as a typed one.
  connect(ui->lineEditQAExpSettingsFile, &QLineEdit::textChanged, this,
          &QualityAssurance::checkSetupField);
  connect(ui->lineEditQAProcedureFile, &QLineEdit::textChanged, this,
          &QualityAssurance::checkProcedureField);
  connect(procedureSearch, &QAction::triggered, this, &QualityAssurance::chooseProcedure);
  connect(setupSearch, &QAction::triggered, this, &QualityAssurance::chooseSetup);
  connect(ui->lineEditQARefDoc, &QLineEdit::textChanged, this,
          &QualityAssurance::checkReferenceField);
  connect(referenceSearch, &QAction::triggered, this, &QualityAssurance::chooseReferenceDocument);
  connect(ui->pushButtonQAReviewFile, &QPushButton::clicked, this,
          &QualityAssurance::reviewReferenceDocument);
  ui->pushButtonQAReviewFile->setIcon(QIcon(toolbarIconFolder() + QStringLiteral("FileView.png")));
  // checkReferenceField enables the button once the field names a valid file.
  ui->pushButtonQAReviewFile->setEnabled(false);

  ui->checkBoxQARecalibrate->setChecked(false);
  ui->checkBoxQARecalibrate->setEnabled(false);
  ui->checkBoxQARecalibrate->hide();
  ui->lineEditQARecalibrate->setEnabled(false);
  ui->lineEditQARecalibrate->hide();
  connect(ui->checkBoxQARecalibrate, &QCheckBox::toggled, ui->lineEditQARecalibrate,
          &QWidget::setEnabled);

  ui->checkBoxQANotify->setChecked(false);
  ui->comboBoxQAUsers->setEnabled(false);
  if (usersSupport()) {
    ui->checkBoxQANotify->setToolTip(tr("Select specific user to be notified"));
    connect(ui->checkBoxQANotify, &QCheckBox::toggled, this, [this](bool on) {
      // The list must be enabled before it is filled. If the database is not open, fillUsersList
      // unchecks this box, and the nested toggled(false) disables the list again. In the reverse
      // order this line would enable it last, beside an unchecked box.
      ui->comboBoxQAUsers->setEnabled(on);
      if (on) fillUsersList();
    });
  } else {
    ui->checkBoxQANotify->setToolTip(tr("Users support is not enabled"));
    ui->checkBoxQANotify->setEnabled(false);
  }

  ui->groupBoxQAOpenBrowser->setChecked(false);
  ui->groupBoxQAOpenBrowser->setToolTip(
      tr("Open files browser with statistics analysis after QA/QC execution"));
  connect(ui->groupBoxQAOpenBrowser, &QGroupBox::toggled, this,
          &QualityAssurance::statisticsToggled);
  ui->checkBoxQAParamToFollow->setChecked(false);
  // The controls form a chain: the statistics group enables this box, this box enables the
  // parameter and the reference value's box, and that box enables the value's field.
  ui->checkBoxQAParamToFollow->setEnabled(false);
  connect(ui->checkBoxQAParamToFollow, &QCheckBox::toggled, this, &QualityAssurance::followToggled);
  ui->comboBoxQANuclideToFollow->clear();
  ui->comboBoxQANuclideToFollow->setEnabled(false);
  ui->comboBoxQANuclideToFollow->setToolTip(
      tr("Select a nuclide peak to follow in the statistics files browser"));
  ui->comboBoxQAParamToFollow->setEnabled(false);
  ui->comboBoxQAParamToFollow->setToolTip(
      tr("Select a parameter to follow in the statistics files browser"));
  ui->checkBoxQARefValue->setChecked(false);
  ui->checkBoxQARefValue->setEnabled(false);
  connect(ui->checkBoxQARefValue, &QCheckBox::toggled, ui->lineEditQARefValue,
          &QWidget::setEnabled);
  ui->lineEditQARefValue->setEnabled(false);
  auto* validator = new QDoubleValidator(ui->lineEditQARefValue);
  // Accepts an exponent as well as a plain number, for example 1.5E3 besides 1500.
  validator->setNotation(QDoubleValidator::ScientificNotation);
  ui->lineEditQARefValue->setValidator(validator);

  ui->checkBoxQAAvoidExecution->setChecked(
      VelotraSettings().value(QLatin1String(kAvoidAlertsKey), false).toBool());
  connect(ui->pushButtonQASave, &QPushButton::clicked, this, &QualityAssurance::saveQa);
  // Goes through close() so that closeEvent runs and stores the preference of the current mode.
  // Hiding the dialog or calling reject() would skip that.
  connect(ui->pushButtonQAClose, &QPushButton::clicked, this, &QWidget::close);
}

// Does not look at the user's rights. With true it also enables what initForm disabled for a user
// without the edit right, so a caller has to weigh mayEdit() itself.
void QualityAssurance::enableEditing(bool on) {
  for (QWidget* w : {static_cast<QWidget*>(ui->groupBoxQAGeneralSettings),
                     static_cast<QWidget*>(ui->groupBoxQAProtocol),
                     static_cast<QWidget*>(ui->labelQAExpSettingsFile),
                     static_cast<QWidget*>(ui->lineEditQAExpSettingsFile),
                     static_cast<QWidget*>(ui->pushButtonQASave),
                     static_cast<QWidget*>(ui->pushButtonQAExecute)})
    w->setEnabled(on);
}

// Empties the form only; the record keeps its values. Clearing a path field that held text also
// runs its check through textChanged.
void QualityAssurance::clearForm() {
  for (QLineEdit* e : {ui->lineEditQAID, ui->lineEditQADescription, ui->lineEditQAProcedureFile,
                       ui->lineEditQARecalibrate, ui->lineEditQARefDoc, ui->lineEditQARefValue,
                       ui->lineEditQAExpSettingsFile})
    e->clear();
  ui->plainTextEditQAComments->clear();
  ui->textEditQADetector->clear();
  ui->textEditQASample->clear();
  ui->checkBoxQARecalibrate->setChecked(false);
  ui->checkBoxQANotify->setChecked(false);
  ui->groupBoxQAOpenBrowser->setChecked(false);
  // The spin box limits the value to the current unit's range, so the count ends as 1 only where
  // that range allows 1.
  ui->spinBoxQARepeatFrec->setValue(1);
  ui->comboBoxQAUsers->clear();
  ui->comboBoxQANuclideToFollow->clear();
  // If the old choice stayed, filling the list for the next definition would look for a nuclide of
  // the previous one and could warn that it is missing.
  chosenNuclide.clear();
}

void QualityAssurance::fillUsersList() {
  ui->comboBoxQAUsers->clear();
  if (!usersSupport()) {
    ui->checkBoxQANotify->setEnabled(false);
    ui->comboBoxQAUsers->setEnabled(false);
    return;
  }
  if (!usersDb.isValid() || !usersDb.isOpen()) {
    // Unchecking sends toggled(false), which disables the user list as well, so nobody can be
    // chosen from an empty list.
    ui->checkBoxQANotify->setChecked(false);
    return;
  }
  QSqlQuery q(usersDb);
  // A failed query leaves the list empty without a message.
  if (!q.exec(QStringLiteral("SELECT id, username, familyname, name FROM TovrinUsers"))) return;
  // The data joins the id and the user name with a plus sign: id 7 with user name "lab" gives
  // "7+lab". The two names go into one arg() call, so a percent sign in the first is not mistaken
  // for a place marker.
  while (q.next())
    ui->comboBoxQAUsers->addItem(
        q.value(1).toString() +
            QStringLiteral(" [%1 %2]").arg(q.value(2).toString(), q.value(3).toString()),
        QStringLiteral("%1+").arg(q.value(0).toInt()) + q.value(1).toString());
}

// ---- path fields ----

void QualityAssurance::checkProcedureField() {
  const QString file = ui->lineEditQAProcedureFile->text().trimmed();
  // A true result means that the field names a usable file, which is then read at once.
  if (markPathField(ui->lineEditQAProcedureFile, tr("Full procedure filename"),
                    tr("Not valid procedure filename or the file doesn't exist"))) {
    readProcedureOrSetup(file);
    return;
  }
  // Without a valid file, the procedure read last must not stay in the scratch document, where
  // showSetupSummary would take its preset from it.
  if (scratch) gxPROCClearData(scratch);
  ui->textEditQADetector->clear();
  ui->textEditQASample->clear();
}

void QualityAssurance::checkSetupField() {
  const QString file = ui->lineEditQAExpSettingsFile->text().trimmed();
  if (markPathField(
          ui->lineEditQAExpSettingsFile,
          tr("Experimental settings filename (file must include the detector/device/sample data)"),
          tr("Not valid experimental settings filename or the file doesn't exist"))) {
    readProcedureOrSetup(file);
    return;
  }
  // Only the summaries are emptied here. The procedure in the scratch document stays, since it
  // came from the other field.
  ui->textEditQADetector->clear();
  ui->textEditQASample->clear();
}

void QualityAssurance::checkReferenceField() {
  // Valid means only that the path passes the field check. Whether it is a PDF is tested when the
  // button is clicked.
  const bool valid = markPathField(ui->lineEditQARefDoc, tr("Full filename"),
                                   tr("Not valid filename or the file doesn't exist"));
  ui->pushButtonQAReviewFile->setToolTip(valid
                                             ? tr("Review the reference document")
                                             : tr("Not valid filename or the file doesn't exist"));
  ui->pushButtonQAReviewFile->setEnabled(valid);
}

// Serves both path fields. A .gpro file is read as a procedure; with a full template, that
// template becomes the settings file and is read in turn, and without one the nuclides come from
// the procedure's library. Any other file is read as settings directly.
void QualityAssurance::readProcedureOrSetup(const QString& file) {
  ui->comboBoxQANuclideToFollow->clear();
  ui->textEditQADetector->clear();
  ui->textEditQASample->clear();
  if (!scratch) return;
  const QFileInfo info(file);
  QString settingsFile = file;
  if (info.suffix() == QLatin1String("gpro")) {
    if (gxReadGXML(scratch, info.absoluteFilePath(), GXML_READ_PROCEDURE) != 0) {
      tell(QMessageBox::Warning, tr("Error reading procedure file!!!"), info.absoluteFilePath());
      return;
    }
    // If the field held text, this runs checkSetupField, which can empty the summaries. It has to
    // happen before they are filled further down.
    ui->lineEditQAExpSettingsFile->clear();
    stProcedureData read;
    if (gxPROCGetData(scratch, &read) != 0) {
      setPathFieldInvalid(ui->lineEditQAProcedureFile, tr("Procedure data is not available"));
      return;
    }
    // Relative names in a procedure are the procedure folder's, as for a run.
    const stProcedureData procedure = resolvedProcedureFiles(read, info.absolutePath());
    // Marks the field but does not stop. The nuclides and summaries are still filled, and the
    // summary says that the acquisition is not set.
    if (!procedure.acquire)
      setPathFieldInvalid(ui->lineEditQAProcedureFile,
                          tr("Acquisition is not set within the procedure"));
    if (!procedure.fullTemplate) {
      fillNuclidesToFollow(procedure.libraryFile);
      showSetupSummary();
      // Without a template the user may name a settings file, but only where the procedure field
      // is itself open for editing.
      ui->lineEditQAExpSettingsFile->setEnabled(ui->lineEditQAProcedureFile->isEnabled());
      return;
    }
    settingsFile = procedure.fullTemplateFile;
    // The template decides the settings file, so the field shows its name but cannot be edited.
    ui->lineEditQAExpSettingsFile->setEnabled(false);
    {
      // Shown, not read again: the steps below read it.
      const QSignalBlocker b(ui->lineEditQAExpSettingsFile);
      ui->lineEditQAExpSettingsFile->setText(QFileInfo(settingsFile).absoluteFilePath());
    }
    // The blocked signal kept checkSetupField from running, so the field's valid or invalid mark
    // has to be set by hand.
    markPathField(
        ui->lineEditQAExpSettingsFile,
        tr("Experimental settings filename (file must include the detector/device/sample data)"),
        tr("Not valid experimental settings filename or the file doesn't exist"));
  }
  const QFileInfo settings(settingsFile);
  // Its numbers go into the definition: each in its range, or the reason.
  const int code = settings.isFile()
                       ? gxReadGXMLChecked(scratch, settings.absoluteFilePath(), GXML_READ_QA)
                       : -301;
  if (code == 0) {
    // Must be set before showSetupSummary, which takes an empty setupFile as a sign that there is
    // no data to show.
    record.setupFile = settings.absoluteFilePath();
    fillNuclidesToFollow(settingsFile);
    showSetupSummary();
  } else {
    QString reason;
    // The document's own message is asked for with this code alone. For other failures, or when
    // that message is empty, the file's path is shown instead.
    if (code == -303) gxGetLastMessage(scratch, &reason);
    tell(QMessageBox::Warning,
         tr("Error reading experimental settings file or file doesn't exist!!!"),
         reason.isEmpty() ? settings.absoluteFilePath() : reason);
  }
}

// Adds to the combo box without emptying it. readProcedureOrSetup clears it first; a caller that
// did not would get the lines of two files in one list.
void QualityAssurance::fillNuclidesToFollow(const QString& file) {
  if (!scratch) return;
  // Drops the lines of the file read before, so that they are not listed as belonging to this one.
  gxNUKDeleteAllNucLibRadiations(scratch);
  const QFileInfo info(file);
  if (!file.isEmpty() && info.isFile() &&
      gxReadGXML(scratch, info.absoluteFilePath(), GXML_RADLINES) == 0) {
    int n = 0;
    if (gxNUKGetNucLines(scratch, &n) == 0)
      for (int i = 0; i < n; ++i) {
        cLibRadiation radiation;
        // Lines that cannot be read or have no label are left out, so a position in the combo box
        // need not be the line's index in the document. The label, not the position, identifies
        // the nuclide.
        if (gxNUKGetNucLibRadiation(scratch, i, &radiation) != 0) continue;
        QString label;
        radiation.bGetLabel(&label);
        if (label.isEmpty()) continue;
        ui->comboBoxQANuclideToFollow->addItem(label, label);
        ui->comboBoxQANuclideToFollow->setItemData(ui->comboBoxQANuclideToFollow->count() - 1,
                                                   label, Qt::ToolTipRole);
      }
  }
  // A refilled list keeps the nuclide chosen before; one the new file does
  // not hold is said to be gone, never silently replaced by the first line.
  QComboBox* nuclides = ui->comboBoxQANuclideToFollow;
  // With an empty list nothing is said and the choice is kept, so a later file that holds the
  // nuclide can restore it.
  if (!chosenNuclide.isEmpty() && nuclides->count() > 0) {
    const int at = nuclides->findText(chosenNuclide, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) {
      // Setting the index from code does not send activated, so chosenNuclide stays as it is.
      nuclides->setCurrentIndex(at);
    } else {
      tell(QMessageBox::Warning,
           tr("The nuclide to follow is not in the radiation library of this file:") +
               QLatin1Char(' ') + chosenNuclide,
           QDir::toNativeSeparators(info.absoluteFilePath()) + QStringLiteral("\n") +
               tr("Please choose the nuclide to follow again."));
      // Forgotten after the message, so the next file does not bring the same warning again.
      chosenNuclide.clear();
    }
  }
  const int type = ui->comboBoxQAType->currentData().toInt();
  // A background definition (type 1) follows acquisition values and needs no nuclide, so an empty
  // list does not rule out following there.
  if (ui->comboBoxQANuclideToFollow->count() == 0 && type != 1) {
    ui->checkBoxQAParamToFollow->setChecked(false);
    ui->checkBoxQAParamToFollow->setEnabled(false);
    ui->checkBoxQAParamToFollow->setToolTip(tr("The procedure file doesn't contain nuclides data"));
    return;
  }
  ui->checkBoxQAParamToFollow->setEnabled(ui->groupBoxQAOpenBrowser->isChecked());
  ui->checkBoxQAParamToFollow->setToolTip(
      tr("Select nuclide/parameter to follow in the statistics files browser"));
}

// Shows what the scratch document holds at the moment, so the files must have been read before the
// call. It also changes the record, as it stores the device's serial number there.
void QualityAssurance::showSetupSummary() {
  if (!scratch) return;
  ui->textEditQADetector->clear();
  ui->textEditQASample->clear();
  if (record.setupFile.isEmpty()) {
    ui->textEditQADetector->insertHtml(
        redBold(tr("Detector/Device data not available...")) + QStringLiteral("<br>") +
        redItalic(tr("Ensure you have included a full template file and it contains correct "
                     "Detector and Device data")));
    ui->textEditQASample->insertHtml(
        redBold(tr("Sample data not available...")) + QStringLiteral("<br>") +
        redItalic(tr(
            "Ensure you have included a full template file and it contains correct Sample data")));
    return;
  }
  int detectorType = 0;
  QString name, crystal, serial, model, maker;
  gxDETGetDetectorData(scratch, &detectorType, &name, &crystal, &serial, &model, &maker, nullptr);
  // Starts from the default record, so that fields the next call does not fill still have defined
  // values.
  stDevice device = defaultDeviceRecord();
  gxDEVGetDevice(scratch, &device);
  record.deviceSerialNumber = device.serialNumber;
  QString html =
      boldUnderlined(tr("Detector: ") + esc(name) + QStringLiteral(" - ") + esc(crystal));
  html += QStringLiteral("<br>") + tr("Type: ") + detectorTypeText(detectorType);
  html += QStringLiteral("<br>") + tr("SN: ") + esc(serial);
  html += QStringLiteral("<br>") + tr("Manufacturer: ") + esc(maker) + QStringLiteral("<br />");
  html += QStringLiteral("<br>") + boldUnderlined(tr("Device: ") + esc(device.name));
  html += QStringLiteral("<br>") + tr("SN: ") + esc(device.serialNumber) + QStringLiteral("<br />");
  html +=
      QStringLiteral("<br>") + boldUnderlined(tr("Acquisition preset:")) + QStringLiteral("<br>");
  stProcedureData procedure;
  if (gxPROCGetData(scratch, &procedure) != 0) {
    html += redItalic(tr("Procedure data not available..."));
  } else if (procedure.acquire) {
    // A copy with the procedure's presets, made to reuse the text function for devices. The device
    // read from the file is not changed.
    stDevice presets = device;
    presets.mcaMode = 0;
    // The mode is a sum of bits: 1 when timePresetKind is 0, 2 for a time preset, 4 for a counts
    // preset. Kind 0 with both presets on gives 1 + 2 + 4 = 7; kind 1 with only the counts preset
    // gives 4.
    presets.acquisitionMode = (procedure.timePresetKind == 0 ? 1 : 0) |
                              (procedure.timePresetOn ? 2 : 0) | (procedure.countsPresetOn ? 4 : 0);
    presets.presetValue = static_cast<float>(procedure.timePresetValue);
    presets.presetCounts = procedure.countsPresetParam1;
    presets.phaLowerLevel = procedure.countsPresetParam2;
    presets.phaUpperLevel = procedure.countsPresetParam3;
    html += esc(acquisitionPresetShortText(presets));
  } else {
    html += redItalic(tr("It is not set within the procedure..."));
  }
  ui->textEditQADetector->insertHtml(html);

  QString sampleId;
  int category = 0, geometry = 0;
  gxSAMGetSampleID(scratch, &sampleId);
  gxSAMGetSampleCategory(scratch, &category);
  gxSAMGetSampleType(scratch, &geometry);
  QString sample = boldUnderlined(tr("Sample: ") + esc(sampleId));
  sample += QStringLiteral("<br>") + tr("Category: ") + esc(sampleTypeText(category));
  sample += QStringLiteral("<br>") + tr("Type: ") + esc(sampleGeometryText(geometry));
  double distance = 0;
  // The distance line appears only when the value could be read. %L1 writes it in the locale's
  // form, so 2.5 reads "2,5 cm" where a comma is the decimal sign.
  if (gxEXPSetupGet(scratch, nullptr, nullptr, nullptr, &distance) == 0)
    sample += QStringLiteral("<br>") + tr("Sample-Detector:") +
              QStringLiteral(" %L1 cm").arg(distance, 0, 'g');
  ui->textEditQASample->insertHtml(sample);
}

// ---- follow controls ----

void QualityAssurance::typeChanged() {
  const int type = ui->comboBoxQAType->currentData().toInt();
  // The two types have different columns, so the parameter list is rebuilt and the previously
  // chosen parameter is not kept.
  ui->comboBoxQAParamToFollow->clear();
  const QStringList keys = type == 1 ? acquisitionColumnTitles() : peakColumnTitles();
  for (const QString& key : keys) {
    ui->comboBoxQAParamToFollow->addItem(key);
    ui->comboBoxQAParamToFollow->setItemData(
        ui->comboBoxQAParamToFollow->count() - 1,
        type == 1 ? acquisitionColumnTitle(key) : peakColumnTitle(key), Qt::ToolTipRole);
  }
  // Hidden, not emptied, for a background definition. Changing the type back shows the same
  // nuclides again.
  ui->comboBoxQANuclideToFollow->setVisible(type != 1);
  const bool nuclides = ui->comboBoxQANuclideToFollow->count() > 0;
  // Following needs the statistics group on, and either some nuclide or the background type. A
  // sample analysis with no nuclides therefore leaves the box disabled even with the group on.
  ui->checkBoxQAParamToFollow->setEnabled(ui->groupBoxQAOpenBrowser->isChecked() &&
                                          (nuclides || type == 1));
  if (!nuclides && type != 1) ui->checkBoxQAParamToFollow->setChecked(false);
}

void QualityAssurance::statisticsToggled(bool on) {
  const int type = ui->comboBoxQAType->currentData().toInt();
  ui->checkBoxQAParamToFollow->setEnabled(
      on && (ui->comboBoxQANuclideToFollow->count() > 0 || type == 1));
  ui->checkBoxQARefValue->setEnabled(ui->checkBoxQAParamToFollow->isChecked());
}

void QualityAssurance::followToggled(bool on) {
  const int type = ui->comboBoxQAType->currentData().toInt();
  // The nuclide list stays disabled for a background definition, while the parameter list follows
  // the check box for both types.
  ui->comboBoxQANuclideToFollow->setEnabled(on && type != 1);
  ui->comboBoxQAParamToFollow->setEnabled(on);
  ui->checkBoxQARefValue->setEnabled(on);
  // Unchecking also disables the value's field through its own connection, so no reference value
  // can be typed without a followed parameter.
  if (!on) ui->checkBoxQARefValue->setChecked(false);
}

// ---- search actions and the reference document ----

void QualityAssurance::chooseProcedure() {
  const QString chosen =
      prompts().openFileName(this, tr("Select procedure file"),
                             startFolder(ui->lineEditQAProcedureFile, QStringLiteral("Procedures")),
                             tr("Procedure files") + QStringLiteral(" (*.gpro)"));
  // A cancelled dialog gives an empty text and leaves the field alone. Setting a new text runs
  // checkProcedureField, which reads the file.
  if (!chosen.isEmpty()) ui->lineEditQAProcedureFile->setText(chosen);
}

void QualityAssurance::chooseSetup() {
  const QString chosen = prompts().openFileName(
      this, tr("Select the file with the experimental settings"),
      startFolder(ui->lineEditQAExpSettingsFile, QStringLiteral("Spectra")),
      QStringLiteral("Velotra ") + tr("files") + QStringLiteral(" (*.gxml)"));
  if (!chosen.isEmpty()) ui->lineEditQAExpSettingsFile->setText(chosen);
}

void QualityAssurance::chooseReferenceDocument() {
  // No kind is passed, so only the folder of the document already in the field can serve as the
  // start folder.
  const QString chosen =
      prompts().openFileName(this, tr("Select reference document file"),
                             startFolder(ui->lineEditQARefDoc, QString()), tr("PDF files (*.pdf)"));
  if (!chosen.isEmpty()) ui->lineEditQARefDoc->setText(chosen);
}

void QualityAssurance::reviewReferenceDocument() {
  // Only a PDF that is there goes to the desktop's viewer, as a file URL.
  const QFileInfo file(ui->lineEditQARefDoc->text().trimmed());
  // Tested at the click, because the file may have gone since the field was checked and the field
  // also accepts other kinds of file. The suffix may be in capitals.
  if (!file.isFile() || file.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
    tell(QMessageBox::Warning, tr("The reference document is not an existing PDF file:"),
         file.absoluteFilePath());
    return;
  }
  // The opener can be replaced through setUrlOpener, and calling an empty function would throw.
  if (openUrl) openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

// ---- keys and closing ----

void QualityAssurance::keyPressEvent(QKeyEvent* event) {
  // QDialog would press the default button on Return or Enter and reject on Escape. Accepting the
  // event here keeps those keys from running or dismissing the dialog by accident, and from
  // leaving it without closeEvent storing the preference.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void QualityAssurance::closeEvent(QCloseEvent* event) {
  if (scratch) gxDelHarlin(&scratch);
  closeUsersDatabase();
  VelotraSettings s;
  // Each mode stores only its own preference, so closing the alert does not overwrite the editor's
  // window geometry.
  if (editorMode)
    s.setValue(QLatin1String(kGeometryKey), saveGeometry());
  else
    s.setValue(QLatin1String(kAvoidAlertsKey), ui->checkBoxQAAvoidExecution->isChecked());
  // The base class turns the close into a rejection, so the caller's exec returns as not accepted
  // and no definition is run.
  QDialog::closeEvent(event);
}
