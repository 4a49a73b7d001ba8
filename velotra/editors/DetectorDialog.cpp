/*
 * Builds the detector form, fills it from a document, checks it and writes it back. The
 * constructor wires the widgets first and then loads the resolution radiations, the detector and
 * the names for completion. On "Save" the form goes into the document, and the database record is
 * then read back from that document, so the two steps cannot be swapped. Resolution points live in
 * the list rows: the item data holds key and keV, the text is for display. The document pointer is
 * borrowed and becomes null when the document's state announces closing, so code that uses it has
 * to test it first.
 */
#include "DetectorDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QCompleter>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QPushButton>
#include <algorithm>

#include "CDetector.h"
#include "DataFiles.h"
#include "DocumentWrites.h"
#include "IconsColours.h"
#include "Prompts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_DetectorDialog.h"
#include "WindowGeometry.h"

namespace {
// Shared by the restore in the constructor and the store in closeEvent; both must use the same
// key.
const QString kDetectorGeometryKey = QStringLiteral("preferences/detectordialog/geometry");

// One row of the type combo. The text is the untranslated source, passed through tr() when the
// combo is filled.
struct TypeEntry {
  const char* text;
  // Written to the document as the detector type, so rows may be reordered but a changed number
  // would alter what stored detectors mean.
  int code;
};

// Class headers carry 0 and cannot be chosen.
const TypeEntry kDetectorTypes[] = {
    {QT_TRANSLATE_NOOP("DetectorDialog", "low resolution:"), 0},
    {QT_TRANSLATE_NOOP("DetectorDialog", "BGO"), 6},
    {QT_TRANSLATE_NOOP("DetectorDialog", "CaF2"), 9},
    {QT_TRANSLATE_NOOP("DetectorDialog", "CdWO4"), 10},
    {QT_TRANSLATE_NOOP("DetectorDialog", "GSO"), 8},
    {QT_TRANSLATE_NOOP("DetectorDialog", "PVT"), 11},
    {QT_TRANSLATE_NOOP("DetectorDialog", "YAP"), 7},
    {QT_TRANSLATE_NOOP("DetectorDialog", "medium resolution:"), 0},
    {QT_TRANSLATE_NOOP("DetectorDialog", "CeBr3"), 3},
    {QT_TRANSLATE_NOOP("DetectorDialog", "CsI(Tl)"), 5},
    {QT_TRANSLATE_NOOP("DetectorDialog", "LaBr3"), 2},
    {QT_TRANSLATE_NOOP("DetectorDialog", "NaI(Tl)"), 1},
    {QT_TRANSLATE_NOOP("DetectorDialog", "SrI2(Eu)"), 4},
    {QT_TRANSLATE_NOOP("DetectorDialog", "high resolution:"), 0},
    {QT_TRANSLATE_NOOP("DetectorDialog", "CdZn"), 12},
    {QT_TRANSLATE_NOOP("DetectorDialog", "CdZnTe"), 13},
    {QT_TRANSLATE_NOOP("DetectorDialog", "HPGe"), 15},
    {QT_TRANSLATE_NOOP("DetectorDialog", "Si(Li) or Si"), 14},
};
}  // namespace

// Both hooks are set to their desktop defaults here and can be replaced later through the setters.
// The member doc has to be set before any loading, because radiationLabel() reads it even when the
// detector comes from another document.
DetectorDialog::DetectorDialog(void* document, bool deviceConnected, QWidget* parent,
                               velotra::DocumentState* state)
    : QDialog(parent), ui(new Ui::DetectorDialog) {
  ui->setupUi(this);
  setWindowTitle(tr("Detector editor"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  doc = document;
  state_ = state;
  deviceConnected_ = deviceConnected;
  openUrl_ = editors::desktopOpener();
  runMenu_ = editors::menuExec();
  if (state_)
    connect(state_, &velotra::DocumentState::closing, this, [this]() {
      // Cleared before reject(), so that whatever runs while the dialog closes finds null instead
      // of a document that is going away.
      doc = nullptr;
      reject();
    });
  initDialog();
  // Has to follow initDialog(), which disables the resolution widgets; this call enables them
  // again once there is a radiation to choose.
  loadResolutionEnergies(doc);
  loadDetectorFromDoc(doc);
  // The path must be known before the completer is built, since the completer reads its names from
  // that file.
  databasePath_ = editors::detectorDatabasePath();
  initDetectorCompleter();
  editors::restoreGeometry(this, kDetectorGeometryKey);
}

// Defaulted here and not in the header, because the unique_ptr can delete the form class only
// where its full definition is included.
DetectorDialog::~DetectorDialog() = default;

void DetectorDialog::initDialog() {
  // The spin box clamps to this range and rounds to whole numbers, on loading too: 2500.6 becomes
  // 2501 and 7000 becomes 6000.
  ui->doubleSpinBoxDetVoltage->setRange(-6000, 6000);
  ui->doubleSpinBoxDetVoltage->setDecimals(0);
  // Today stands until a certificate is loaded and replaces it.
  ui->dateEditDetDate->setDate(QDate::currentDate());
  ui->dateEditDetDate->setCalendarPopup(true);

  QComboBox* types = ui->comboBoxDetType;
  types->clear();
  for (const TypeEntry& t : kDetectorTypes) {
    types->addItem(tr(t.text), t.code);
    // The item-flags role of the combo's model: 0 makes a header unselectable.
    if (t.code == 0) types->setItemData(types->count() - 1, 0, Qt::UserRole - 1);
  }

  // Resolution group.
  ui->labelDetResAt->setText(tr("FWHM") + QLatin1Char('@'));
  // A set minimum width beats the text's own: at least 45, never less than
  // the text needs.
  ui->labelDetResAt->setMinimumWidth(std::max(45, ui->labelDetResAt->sizeHint().width()));
  // With a validator set, returnPressed is emitted only for acceptable input. The add button has
  // no such filter, so addResolutionPointFromInput() checks the value itself.
  auto* validator = new QDoubleValidator(ui->lineEditDetResFwhm);
  validator->setDecimals(3);
  ui->lineEditDetResFwhm->setValidator(validator);
  QComboBox* units = ui->comboBoxDetResFwhmUnit;
  units->clear();
  // The codes 0, 1 and 2 are the ones fwhmUnitFactor() switches on. The texts must match those
  // addResolutionPoint() puts in a row, because resolutionRowSelected() finds the unit again by
  // its text.
  units->addItem(QStringLiteral("%"), 0);
  units->addItem(tr("eV"), 1);
  units->addItem(tr("keV"), 2);
  {
    VelotraSettings settings;
    settings.beginGroup(QStringLiteral("preferences/model"));
    const int preferred = settings.value(QStringLiteral("units/fwhm"), 2).toInt();
    settings.endGroup();
    // A stored code that is not in the combo gives -1 and leaves the first entry, percent,
    // selected.
    const int at = units->findData(preferred);
    if (at >= 0) units->setCurrentIndex(at);
  }
  connect(ui->lineEditDetResFwhm, &QLineEdit::returnPressed, this,
          &DetectorDialog::addResolutionPointFromInput);
  connect(ui->toolButtonDetResAdd, &QToolButton::clicked, this,
          &DetectorDialog::addResolutionPointFromInput);
  // Disabled until loadResolutionEnergies() has put at least one radiation in the combo.
  for (QWidget* w :
       std::initializer_list<QWidget*>{ui->toolButtonDetResAdd, ui->lineEditDetResFwhm,
                                       ui->comboBoxDetResFwhmUnit, ui->listWidgetDetResLines})
    w->setEnabled(false);
  ui->listWidgetDetResLines->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->listWidgetDetResLines, &QListWidget::customContextMenuRequested, this,
          &DetectorDialog::showResolutionMenu);
  // Fires when another row becomes current and also when the current row's text changes, which is
  // why addResolutionPoint() blocks signals while it replaces a row.
  connect(ui->listWidgetDetResLines, &QListWidget::currentTextChanged, this,
          &DetectorDialog::resolutionRowSelected);

  // Reference document.
  QAction* search = ui->lineEditDetRefDoc->addAction(
      QIcon(QStringLiteral(":/main/icons/main/Search.png")), QLineEdit::TrailingPosition);
  search->setObjectName(QStringLiteral("actionDetRefDocSearch"));
  connect(search, &QAction::triggered, this, &DetectorDialog::browseForFile);
  connect(ui->lineEditDetRefDoc, &QLineEdit::textChanged, this, &DetectorDialog::checkReferenceDoc);
  ui->toolButtonDetRefDocView->setIcon(QIcon(toolbarIconFolder() + QStringLiteral("FileView.png")));
  ui->toolButtonDetRefDocView->setEnabled(false);
  connect(ui->toolButtonDetRefDocView, &QToolButton::clicked, this,
          &DetectorDialog::openReferenceDocument);

  // ActionRole does not close the dialog by itself; saveDetectorToDoc() calls accept(), so a
  // failed check leaves the form open with its input.
  QPushButton* save = ui->buttonBoxDetOkCancel->addButton(tr("Save"), QDialogButtonBox::ActionRole);
  save->setObjectName(QStringLiteral("pushButtonDetSave"));
  connect(save, &QPushButton::clicked, this, &DetectorDialog::saveDetectorToDoc);
}

// Fills the form from the dialog's own document or from the scratch document of a database lookup.
// Identity and certificate are read separately, and a part that cannot be read leaves its fields
// as they were.
void DetectorDialog::loadDetectorFromDoc(void* document) {
  if (!document) return;
  int type = 0;
  QString name, serial, model, maker, comments;
  if (gxDETGetDetectorData(document, &type, &name, nullptr, &serial, &model, &maker, &comments) ==
      0) {
    // A type code missing from the combo gives -1 and keeps the current selection.
    const int at = ui->comboBoxDetType->findData(type);
    if (at >= 0) ui->comboBoxDetType->setCurrentIndex(at);
    ui->lineEditDetName->setText(name.trimmed());
    ui->lineEditDetSN->setText(serial.trimmed());
    ui->lineEditDetModel->setText(model.trimmed());
    ui->lineEditDetManufacturer->setText(maker.trimmed());
    // Plain text both ways: "a<b" or a line break stays what it is.
    ui->textEditDetComments->setPlainText(comments.trimmed());
  }
  CDetector::detCert cert;
  if (gxDETGetDetectorCertificate(document, &cert) == 0) {
    ui->dateEditDetDate->setDate(cert.date);
    ui->doubleSpinBoxDetVoltage->setValue(cert.biasVoltage);
    ui->lineEditDetRefDoc->setText(cert.referenceDocument);
    // Called directly because setText() emits no textChanged when the text stays the same, for
    // instance empty on first load; the colour and the view button would then not be set.
    checkReferenceDoc();
    ui->listWidgetDetResLines->clear();
    for (const QPointF& p : cert.resolutionPoints) {
      // The key travels as a double inside QPointF, which holds any int exactly, so the cast loses
      // nothing.
      const int key = static_cast<int>(p.x());
      // A stored point is kept even when the library cannot name its
      // radiation: dropping it here would drop it from the next save.
      QString label = radiationLabel(key);
      if (label.isEmpty()) label = QStringLiteral("#%1").arg(key);
      auto* row =
          new QListWidgetItem(tr("FWHM") + QStringLiteral("@(") + label +
                              QStringLiteral(") = %L1 %2").arg(p.y(), 0, 'f', 2).arg(tr("keV")));
      // Saving reads this value, not the text: 1.2345 keV is shown as 1.23 but written back as
      // 1.2345.
      row->setData(Qt::UserRole, QPointF(key, p.y()));
      ui->listWidgetDetResLines->addItem(row);
    }
  }
}

// Works in a fixed order: check the form, read the old detector, ask for permission, write, and
// restore on failure. Nothing in the document is touched before permission is given.
bool DetectorDialog::setDetectorToDoc() {
  const QString name = ui->lineEditDetName->text().trimmed();
  const QString model = ui->lineEditDetModel->text().trimmed();
  const QString serial = ui->lineEditDetSN->text().trimmed();
  const QString maker = ui->lineEditDetManufacturer->text().trimmed();
  const QString comments = ui->textEditDetComments->toPlainText().trimmed();
  struct Check {
    bool failed;
    const char* message;
    QWidget* field;
  };
  // Tested in this order, and the first failure is the one reported and focused. A date of
  // tomorrow gives daysTo() = -1 and fails; today gives 0 and passes.
  const Check checks[] = {
      {name.isEmpty(), QT_TR_NOOP("Not valid detector name"), ui->lineEditDetName},
      {model.isEmpty(), QT_TR_NOOP("Not valid detector model"), ui->lineEditDetModel},
      {serial.isEmpty(), QT_TR_NOOP("Not valid detector serial number"), ui->lineEditDetSN},
      {maker.isEmpty(), QT_TR_NOOP("Not valid detector manufacturer"), ui->lineEditDetManufacturer},
      {ui->dateEditDetDate->date().daysTo(QDate::currentDate()) < 0,
       QT_TR_NOOP("Not valid detector certification date"), ui->dateEditDetDate},
  };
  for (const Check& c : checks) {
    if (!c.failed) continue;
    prompts().warning(this, QString(), tr(c.message));
    c.field->setFocus(Qt::OtherFocusReason);
    return false;
  }
  if (!doc) return false;

  // The old detector is read before anything is written, both to compare the type and to have
  // something to put back.
  const int type = ui->comboBoxDetType->currentData().toInt();
  int oldType = 0;
  QString oldName, oldCrystal, oldSerial, oldModel, oldMaker, oldComments;
  CDetector::detCert oldCert;
  const bool haveOld = gxDETGetDetectorData(doc, &oldType, &oldName, &oldCrystal, &oldSerial,
                                            &oldModel, &oldMaker, &oldComments) == 0 &&
                       gxDETGetDetectorCertificate(doc, &oldCert) == 0;
  // A new detector type adapts the document's calibration models as well.
  velotra::DocumentChanges what = velotra::DocumentChange::Records;
  // If the old detector cannot be read, the type counts as changed, so permission covers the
  // calibrations as well.
  if (!haveOld || oldType != type) what |= velotra::DocumentChange::Calibrations;
  if (!editors::mayWrite(state_, this, what)) return false;

  CDetector::detCert cert;
  cert.date = ui->dateEditDetDate->date();
  cert.referenceDocument = ui->lineEditDetRefDoc->text().trimmed();
  cert.biasVoltage = ui->doubleSpinBoxDetVoltage->value();
  cert.resolutionPoints = resolutionPoints();
  // The certificate is written only after the data was accepted, so a refusal there leaves new
  // data beside the old certificate.
  const bool written =
      gxDETSetDetectorData(doc, type, name, QString(), serial, model, maker, comments) == 0 &&
      gxDETSetDetectorCertificate(doc, cert) == 0;
  if (!written) {
    // Half a detector is worse than the old one.
    if (haveOld) {
      // Both parts are put back, whichever of the two writes failed.
      gxDETSetDetectorData(doc, oldType, oldName, oldCrystal, oldSerial, oldModel, oldMaker,
                           oldComments);
      gxDETSetDetectorCertificate(doc, oldCert);
    }
    prompts().warning(this, QString(),
                      tr("The document refused the detector data; nothing was changed."));
    return false;
  }
  // Reports the same set of changes that permission was asked for, and only after both writes
  // succeeded.
  editors::notifyChanged(state_, what);
  return true;
}

// The document comes first because updateDetectorsDatabase() reads its record from there. A
// database failure is reported but still closes the dialog, since the document already holds the
// detector.
void DetectorDialog::saveDetectorToDoc() {
  if (!setDetectorToDoc()) return;
  if (!updateDetectorsDatabase()) {
    QString text =
        tr("Your detector data was successfully set...") + QStringLiteral("\n\n") +
        tr("But the detectors database file could not be updated with this detector data...");
    if (!databaseError_.isEmpty()) text += QStringLiteral("\n\n") + databaseError_;
    prompts().message(this, QMessageBox::Warning, QString(), text);
  }
  accept();
}

void DetectorDialog::browseForFile() {
  const QString text = ui->lineEditDetRefDoc->text().trimmed();
  // An empty text would resolve to the working directory, hence the separate test for it below.
  // With "/docs/cert.pdf" the dialog starts in "/docs" if that folder exists.
  const QString folder = QFileInfo(text).absolutePath();
  const QString start = !text.isEmpty() && QDir(folder).exists() ? folder : QString();
  const QString file = prompts().openFileName(this, tr("Select reference document file"), start,
                                              tr("PDF files (*.pdf)"));
  // An empty result keeps the old text; a new one runs checkReferenceDoc() through textChanged.
  if (!file.isEmpty()) ui->lineEditDetRefDoc->setText(file);
}

void DetectorDialog::checkReferenceDoc() {
  const QFileInfo info(ui->lineEditDetRefDoc->text().trimmed());
  // fileName() is empty for a path ending in a slash, so "/docs/" is refused even if the folder
  // exists.
  const bool valid = !ui->lineEditDetRefDoc->text().trimmed().isEmpty() && info.exists() &&
                     !info.fileName().isEmpty();
  if (valid) {
    // An empty palette drops the red override and returns the field to its inherited colours.
    ui->lineEditDetRefDoc->setPalette(QPalette());
    ui->lineEditDetRefDoc->setToolTip(tr("Full filename"));
    ui->toolButtonDetRefDocView->setToolTip(tr("Review the reference document"));
  } else {
    QPalette red = ui->lineEditDetRefDoc->palette();
    red.setColor(QPalette::All, QPalette::Text, Qt::red);
    ui->lineEditDetRefDoc->setPalette(red);
    const QString bad = tr("Not valid filename or the file doesn't exist");
    ui->lineEditDetRefDoc->setToolTip(bad);
    ui->toolButtonDetRefDocView->setToolTip(bad);
  }
  ui->toolButtonDetRefDocView->setEnabled(valid);
}

void DetectorDialog::openReferenceDocument() {
  // Only a file that is there goes to the desktop's handler, never a text
  // that happens to read as some other kind of address.
  const QFileInfo info(ui->lineEditDetRefDoc->text().trimmed());
  // Checked again because checkReferenceDoc() runs on text changes, and the file may have gone
  // since.
  if (ui->lineEditDetRefDoc->text().trimmed().isEmpty() || !info.isFile()) {
    prompts().warning(this, QString(), tr("Not valid filename or the file doesn't exist"));
    return;
  }
  openUrl_(QUrl::fromLocalFile(info.absoluteFilePath()));
}

// QLineEdit passes Return on to its parent after emitting returnPressed. Without this, adding a
// resolution point with Enter could also press one of the dialog's buttons, and Escape would
// reject the dialog.
void DetectorDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void DetectorDialog::closeEvent(QCloseEvent* event) {
  // Stored before the base class handles the event, while the window still has its final size and
  // position.
  editors::storeGeometry(this, kDetectorGeometryKey);
  QDialog::closeEvent(event);
}
