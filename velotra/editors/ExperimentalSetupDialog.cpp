/*
 * Edits one record of the document through a form. The constructor loads the fields, edits stay in
 * the widgets, and Ok reads them back, asks the state for leave, writes them in a single call and
 * then announces the change. Changing the distance to zero disables Ok, and the write tests for
 * zero again. When the state signals closing, the document pointer is dropped before the dialog
 * rejects itself, and a null pointer turns loading and writing into plain failures.
 */
#include "ExperimentalSetupDialog.h"

#include <QCloseEvent>
#include <QPushButton>

#include "DocumentWrites.h"
#include "Prompts.h"
#include "gx.h"
#include "ui_ExperimentalSetupDialog.h"
#include "WindowGeometry.h"

namespace {
const QString kSetupGeometryKey = QStringLiteral("preferences/experimentalsetupdialog/geometry");
}

DialogExperimentalSetup::DialogExperimentalSetup(void* document, QWidget* parent,
                                                 velotra::DocumentState* state)
    : QDialog(parent), ui(new Ui::DialogExperimentalSetup) {
  ui->setupUi(this);
  setWindowTitle(tr("Experimental setup editor"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  doc = document;
  state_ = state;
  if (state_)
    connect(state_, &velotra::DocumentState::closing, this, [this]() {
      doc = nullptr;
      reject();
    });
  initDialog();
  editors::restoreGeometry(this, kSetupGeometryKey);
}

// Defined here, where the Ui class is complete, because unique_ptr needs the full type to delete
// it.
DialogExperimentalSetup::~DialogExperimentalSetup() = default;

void DialogExperimentalSetup::initDialog() {
  QDoubleSpinBox* distance = ui->doubleSpinBoxExpSetupDistance;
  distance->setRange(0, 1000);
  distance->setSingleStep(1);
  distance->setDecimals(3);
  distance->setToolTip(tr("Distance from sample to detector must be positive non-zero"));
  // Connected before the load below, so a distance changed by the load also colours the box and
  // switches Ok.
  connect(distance, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &DialogExperimentalSetup::distanceChanged);
  if (doc) loadSetupFromDoc();
}

void DialogExperimentalSetup::distanceChanged(double distance) {
  const bool positive = distance > 0;
  ui->doubleSpinBoxExpSetupDistance->setStyleSheet(
      QStringLiteral("QDoubleSpinBox { background-color: %1; }")
          .arg(positive ? QStringLiteral("white") : QStringLiteral("red")));
  ui->buttonBoxExpSetup->button(QDialogButtonBox::Ok)->setEnabled(positive);
}

bool DialogExperimentalSetup::loadSetupFromDoc() {
  QString id, name, comments;
  double distance = 0;
  // One call reads all four values, so a failure leaves the form as it was.
  if (!doc || gxEXPSetupGet(doc, &id, &name, &comments, &distance) != 0) return false;
  ui->lineEditExpSetupID->setText(id);
  ui->lineEditExpSetupName->setText(name);
  // Plain text, as it is stored: markup is shown, never rendered.
  ui->plainTextEditExpSetupComments->setPlainText(comments);
  ui->doubleSpinBoxExpSetupDistance->setValue(distance);
  return true;
}

bool DialogExperimentalSetup::setSetupToDoc() {
  const QString name = ui->lineEditExpSetupName->text().trimmed();
  const QString id = ui->lineEditExpSetupID->text().trimmed();
  const QString comments = ui->plainTextEditExpSetupComments->toPlainText();
  const double distance = ui->doubleSpinBoxExpSetupDistance->value();
  // The range starts at 0 and the box rounds to three decimals, so 0 is the one bad value left:
  // 0.0004 rounds to 0 and is refused, 0.001 passes.
  if (distance == 0) {
    prompts().critical(this, QString(), tr("Distance from sample to detector cannot be zero."));
    return false;
  }
  if (!doc || !editors::mayWrite(state_, this, velotra::DocumentChange::Records)) return false;
  if (gxEXPSetupSet(doc, id, name, comments, distance) != 0) return false;
  editors::notifyChanged(state_, velotra::DocumentChange::Records);
  return true;
}

void DialogExperimentalSetup::on_buttonBoxExpSetup_clicked(QAbstractButton* button) {
  if (button != ui->buttonBoxExpSetup->button(QDialogButtonBox::Ok)) return;
  if (setSetupToDoc()) {
    // accept hides the dialog without a close event, so closeEvent does not store the geometry on
    // this path.
    editors::storeGeometry(this, kSetupGeometryKey);
    accept();
    return;
  }
  // A failed Ok keeps the dialog open: the user corrects or cancels.
  prompts().warning(this, QString(),
                    tr("Failed applying experimental setup data to the current document."));
}

void DialogExperimentalSetup::closeEvent(QCloseEvent* event) {
  editors::storeGeometry(this, kSetupGeometryKey);
  QDialog::closeEvent(event);
}
